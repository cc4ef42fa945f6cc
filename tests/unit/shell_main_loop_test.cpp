// shell_main_loop_test.cpp -- frame pacing, suspension, the engine clocks,
// FRAMERATE and ENGINE_SET, and the corner escape, on the virtual clock.
#include <gtest/gtest.h>

#include <vector>

#include "base/command_ids.h"
#include "base/engine_state.h"
#include "platform/headless/headless.h"
#include "platform/time.h"
#include "shell/engine_commands.h"
#include "shell/engine_reset.h"
#include "runtime/window_math.h"
#include "shell/headless_script.h"
#include "shell/main_loop.h"
#include "shell/main_window.h"
#include "shell/startup.h"
#include "shell/subsystem_hooks.h"
#include "vm/commands_core.h"

namespace {

namespace hl = platform::headless;

class Pacing : public ::testing::Test {
protected:
    void SetUp() override {
        shell::ResetEngine();
        hl::Reset();
        hl::GetConfig().virtualClock = true;
        hl::SetClock(100000);
    }
    void TearDown() override { shell::ResetEngine(); }

    // One frame whose work takes `work` ms, then the pacer. Returns the
    // pacer's verdict; *waited gets the time the pacer slept.
    static int Frame(uint32_t work, uint32_t* waited = nullptr) {
        hl::AdvanceClock(work);
        uint32_t before = platform::TimeGetTime();
        int r = shell::Pace();
        if (waited) *waited = platform::TimeGetTime() - before;
        return r;
    }
};

TEST_F(Pacing, PeriodSequencesAt60And30FramesPerSecond) {
    struct Case {
        int rate;
        std::vector<uint32_t> periods;
    } cases[] = {
        {60, {16, 17, 16, 17, 17, 16, 17, 17, 16, 17, 17, 16}},
        {30, {33, 33, 33, 34, 33, 33}},
    };
    for (const auto& c : cases) {
        SetUp();
        runtime::g_pacer.frameRate = c.rate;
        Frame(0);  // the first frame only sets the reference time
        std::vector<uint32_t> waits;
        for (size_t i = 1; i < c.periods.size() + 1; ++i) {
            uint32_t w;
            EXPECT_EQ(Frame(0, &w), 0);
            waits.push_back(w);
        }
        // The first period belongs to the first frame, which does not wait.
        std::vector<uint32_t> expected(c.periods.begin() + 1, c.periods.end());
        expected.push_back(waits.back());
        EXPECT_EQ(waits, expected) << c.rate;
    }
}

TEST_F(Pacing, FirstFrameIsLateByFarButNeitherSleepsNorSkips) {
    uint32_t waited;
    EXPECT_EQ(Frame(0, &waited), 0);
    EXPECT_EQ(waited, 0u);
    EXPECT_EQ(runtime::g_pacer.referenceTime, 100000u);
    EXPECT_EQ(runtime::g_pacer.currentFrameTime, 100000u);
}

TEST_F(Pacing, LateFramesSkipDrawingOnlyWithTheSwitch) {
    struct Case {
        int frameSkip;
        uint32_t work;  // the frame's own time; the measured frame's period is 16 ms
        int skip;
    } cases[] = {
        {1, 10, 0},   // on time
        {1, 40, 0},   // late by less than 3 periods
        {1, 16 + 47, 0},
        {1, 16 + 48, 1},  // 3 periods late
        {1, 16 + 249, 1},
        {1, 16 + 250, 0},  // 250 ms late or more counts as not late at all
        {0, 16 + 100, 0},
    };
    for (const auto& c : cases) {
        SetUp();
        runtime::g_pacer.frameSkip = c.frameSkip;
        Frame(0);
        Frame(0);
        EXPECT_EQ(Frame(c.work), c.skip) << c.work << " skip switch " << c.frameSkip;
    }
}

TEST_F(Pacing, LatenessCarriesIntoTheNextReferenceAndWrapsWhenOvertaken) {
    Frame(0);
    Frame(0);  // periods from here: 16, 17, 17, 16
    uint32_t lateStart = platform::TimeGetTime();
    EXPECT_EQ(Frame(16 + 20), 0);  // 20 ms late
    EXPECT_EQ(runtime::g_pacer.referenceTime, lateStart + 36 + 20);
    // The next frame works for 30 ms: at least the lateness, so it waits
    // for its own period plus the lateness, measured from the late frame's end.
    uint32_t end = platform::TimeGetTime();
    uint32_t waited;
    EXPECT_EQ(Frame(30, &waited), 0);
    EXPECT_EQ(platform::TimeGetTime() - end, 17u + 20u);
    EXPECT_EQ(waited, 7u);

    // Late again by 20, then a frame shorter than the lateness: its elapsed
    // time wraps, which counts as very late: no wait, no skip, reference = now.
    Frame(17 + 20);
    uint32_t before = platform::TimeGetTime();
    EXPECT_EQ(Frame(5, &waited), 0);
    EXPECT_EQ(waited, 0u);
    EXPECT_EQ(runtime::g_pacer.referenceTime, before + 5);
}

TEST_F(Pacing, FrameRateCommandGuardsZeroAndNegativeRates) {
    for (int64_t r : {0LL, -5LL, -0x7FFFFFFFFFFFFFFFLL}) {
        vm::ApplyFrameRate({true, r}, {});
        EXPECT_EQ(runtime::g_pacer.frameRate, 1) << r;
    }
    EXPECT_EQ(runtime::FramePeriodStep(0), 1000u * 65536u);
    vm::ApplyFrameRate({true, 30}, {true, 0});
    EXPECT_EQ(runtime::g_pacer.frameRate, 30);
    EXPECT_EQ(runtime::g_pacer.frameSkip, 0);
    vm::ApplyFrameRate({}, {true, 1});
    EXPECT_EQ(runtime::g_pacer.frameRate, 30);
}

// ---- suspension and clocks --------------------------------------------------------

class Clocks : public Pacing {
protected:
    void SetUp() override {
        Pacing::SetUp();
        runtime::ResetClocks(platform::TimeGetTime());
    }
};

TEST_F(Clocks, SuspensionTimeDoesNotCount) {
    hl::AdvanceClock(1000);
    shell::Suspend();
    hl::AdvanceClock(5000);
    shell::Suspend();  // a second suspend keeps the first start
    hl::AdvanceClock(500);
    shell::Resume();
    for (int k = 0; k < 4; ++k) EXPECT_EQ(runtime::ReadClock(k), 1000u) << k;
    hl::AdvanceClock(10);
    shell::Resume();  // not suspended: nothing happens
    EXPECT_EQ(runtime::ReadClock(0), 1010u);
    // The unpaused millisecond clock leaves out ended pauses and the one running now.
    const uint32_t start = platform::TimeGetTime() - 1010 - 5500;
    EXPECT_EQ(runtime::UnpausedTime(), start + 1010);
    shell::DebugPause();
    hl::AdvanceClock(40);
    EXPECT_EQ(runtime::UnpausedTime(), start + 1010);
    shell::DebugResume();
    hl::AdvanceClock(2);
    EXPECT_EQ(runtime::UnpausedTime(), start + 1012);
}

TEST_F(Clocks, EngineSetStopsAndRestartsClocksAcrossSuspensions) {
    vm::OptionalArg p[vm::kEngineSetParams];
    hl::AdvanceClock(100);
    p[base::param::kEngineSetClock1] = {true, 0};  // stop clock 1
    shell::CmdEngineSet(p);
    hl::AdvanceClock(50);
    EXPECT_EQ(runtime::ReadClock(1), 100u);
    EXPECT_EQ(runtime::ReadClock(0), 150u);
    shell::Suspend();
    hl::AdvanceClock(1000);
    shell::Resume();  // only running clocks are compensated
    EXPECT_EQ(runtime::ReadClock(0), 150u);
    EXPECT_EQ(runtime::ReadClock(1), 100u);
    shell::CmdEngineSet(p);  // unchanged value: nothing happens
    EXPECT_EQ(runtime::ReadClock(1), 100u);
    p[base::param::kEngineSetClock1] = {true, 1};
    shell::CmdEngineSet(p);
    hl::AdvanceClock(7);
    EXPECT_EQ(runtime::ReadClock(1), 107u);
    EXPECT_EQ(runtime::ReadClock(0), 157u);
}

TEST_F(Clocks, EngineSetSizeNeedsBothValuesAboveZero) {
    vm::OptionalArg p[vm::kEngineSetParams];
    p[base::param::kEngineSetWidth] = {true, 1024};
    shell::CmdEngineSet(p);
    EXPECT_EQ(runtime::g_settings.width, 800);
    p[base::param::kEngineSetHeight] = {true, 0};
    shell::CmdEngineSet(p);
    EXPECT_EQ(runtime::g_settings.width, 800);
    p[base::param::kEngineSetHeight] = {true, 768};
    shell::CmdEngineSet(p);
    EXPECT_EQ(runtime::g_settings.width, 1024);
    EXPECT_EQ(runtime::g_settings.height, 768);
}

TEST_F(Clocks, DeactivationSuspendsCommandsUnlessRunningInTheBackground) {
    hl::Reset();
    hl::GetConfig().virtualClock = true;
    ASSERT_TRUE(shell::CreateMainWindow("test-class", "t", 64, 64, true));
    runtime::g_clocks.backgroundRun = 0;
    runtime::ResetClocks(platform::TimeGetTime());

    hl::SetWindowActive(shell::g_mainWindow.handle, false);
    shell::UpdateActivity();
    EXPECT_TRUE(shell::CommandsSuspended());
    hl::AdvanceClock(300);
    hl::SetWindowActive(shell::g_mainWindow.handle, true);
    shell::UpdateActivity();
    EXPECT_FALSE(shell::CommandsSuspended());
    EXPECT_EQ(runtime::ReadClock(0), 0u);

    // A minimised window counts as inactive even with the focus.
    hl::SetWindowIconic(shell::g_mainWindow.handle, true);
    shell::UpdateActivity();
    EXPECT_TRUE(shell::CommandsSuspended());

    // The background switch lifts the suspension at once.
    runtime::g_clocks.backgroundRun = 1;
    shell::UpdateActivity();
    EXPECT_FALSE(shell::CommandsSuspended());
    EXPECT_FALSE(runtime::g_clocks.suspended);
}

TEST_F(Clocks, SuspendedCommandWaitsAndGivesUpWhenTheEngineEnds) {
    static int ran;
    ran = 0;
    auto handler = []() {
        ++ran;
        return 0;
    };
    runtime::g_clocks.backgroundRun = 0;
    // Not suspended: runs at once.
    EXPECT_EQ(shell::RunSuspensionAware(handler), 0);
    EXPECT_EQ(ran, 1);
    // Suspended and quitting: does not run.
    shell::Suspend();
    base::SetQuitFlag();
    EXPECT_EQ(shell::RunSuspensionAware(handler), 1);
    EXPECT_EQ(ran, 1);
}

TEST_F(Clocks, CornerEscapeAsksAfterAllFourCorners) {
    runtime::SetDebugMode(true);
    auto& m = base::g_engine.machine;
    m.desktopWidth = 1000;
    m.desktopHeight = 500;
    hl::QueueDialogAnswer(platform::kIdNo);
    const int corners[4][2] = {{0, 0}, {8, 491}, {991, 8}, {999, 499}};
    for (int round = 0; round < 2; ++round) {
        for (auto& c : corners) {
            hl::SetCursorPos(c[0], c[1]);
            for (int i = 0; i < 1024; ++i) shell::CornerEscapeAfterCommand();
        }
    }
    // The first round was answered no, the second yes (the default first button).
    ASSERT_EQ(hl::Dialogs().size(), 2u);
    EXPECT_EQ(hl::Dialogs()[0].flags, platform::kMbIconInformation | platform::kMbYesNo);
    EXPECT_TRUE(base::QuitRequested());
}

TEST_F(Clocks, CornerEscapeIsOffOutsideDebugMode) {
    hl::SetCursorPos(0, 0);
    for (int i = 0; i < 4 * 1024 * 4; ++i) shell::CornerEscapeAfterCommand();
    EXPECT_TRUE(hl::Dialogs().empty());
}

TEST(HeadlessScript, ParsesEventsAndRefusesBadLines) {
    shell::HeadlessScript s;
    std::string err;
    ASSERT_TRUE(shell::ParseHeadlessScript("# session\nanswer yes\n10 deactivate\n12 cursor 5 6 # move\n20 close\n",
                                           &s, &err))
        << err;
    EXPECT_EQ(s.answers, std::vector<int>{platform::kIdYes});
    ASSERT_EQ(s.events.size(), 3u);
    EXPECT_EQ(s.events[1].action, "cursor");
    EXPECT_EQ(s.events[1].x, 5);
    for (const char* bad : {"answer maybe\n", "x close\n", "5 jump\n", "5 cursor 1\n", "5 close now\n"}) {
        shell::HeadlessScript t;
        EXPECT_FALSE(shell::ParseHeadlessScript(bad, &t, &err)) << bad;
        EXPECT_EQ(err.rfind("line 1:", 0), 0u) << err;
    }
}

}  // namespace

namespace {

TEST(HeadlessScript, PlayerInputActions) {
    struct Case {
        const char* line;
        const char* action;
        std::vector<int64_t> values;
    };
    const Case good[] = {
        {"3 key down a", "key", {1, 0x41}},
        {"3 key up enter", "key", {0, 0x0D}},
        {"3 key down f12", "key", {1, 0x7B}},
        {"3 key down 0x2E", "key", {1, 0x2E}},
        {"4 mouse 10 -20", "mouse", {10, -20}},
        {"5 button down middle", "button", {1, 4}},
        {"6 wheel -2", "wheel", {-2}},
        {"7 size bottom_right 1000 700", "size", {runtime::kSizeBottomRight, 1000, 700}},
        {"8 fullscreen off", "fullscreen", {0}},
        {"9 joystick 15 0 65535 5", "joystick", {15, 0, 65535, 5}},
        {"10 maximize", "maximize", {}},
        {"10 closebox", "closebox", {}},
    };
    for (const Case& c : good) {
        shell::HeadlessScript s;
        std::string error;
        ASSERT_TRUE(shell::ParseHeadlessScript(c.line, &s, &error)) << c.line << ": " << error;
        ASSERT_EQ(s.events.size(), 1u);
        EXPECT_EQ(s.events[0].action, c.action);
        EXPECT_EQ(s.events[0].values, c.values) << c.line;
    }
    shell::HeadlessScript s;
    std::string error;
    ASSERT_TRUE(shell::ParseHeadlessScript("2 drop C:\\save\\ /tmp/a.txt", &s, &error));
    EXPECT_EQ(s.events[0].names, (std::vector<std::string>{"C:\\save\\", "/tmp/a.txt"}));
    const char* bad[] = {"1 key down", "1 key sideways a", "1 key down nosuchkey", "1 key down 300",
                         "1 mouse 5", "1 button down thumb", "1 wheel 0", "1 drop", "1 size diagonal 5 5",
                         "1 size left -1 5", "1 fullscreen maybe", "1 joystick 16 0 0 0", "1 joystick 0 70000 0 0",
                         "1 maximize now"};
    for (const char* line : bad) {
        shell::HeadlessScript t;
        EXPECT_FALSE(shell::ParseHeadlessScript(line, &t, &error)) << line;
    }
}

}  // namespace
