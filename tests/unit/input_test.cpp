// input_test.cpp -- keys, mouse buttons, the wheel and joysticks as frame
// and press counters: sampling on the headless machine, the state machine,
// the far-outside rule, device switches, script writes and the automatic
// hiding of the cursor.
#include <gtest/gtest.h>

#include <vector>

#include "base/engine_state.h"
#include "platform/headless/headless.h"
#include "platform/time.h"
#include "runtime/frame_state.h"
#include "runtime/input.h"
#include "runtime/settings.h"
#include "runtime/window_records.h"
#include "shell/engine_reset.h"
#include "shell/main_window.h"
#include "shell/subsystem_hooks.h"

namespace {

namespace hl = platform::headless;
using runtime::g_input;

constexpr int kVkA = 0x41, kVkEnter = 0x0D;

class Input : public ::testing::Test {
protected:
    void SetUp() override {
        shell::ResetEngine();
        hl::Reset();
        hl::GetConfig().virtualClock = true;
        hl::SetClock(50000);
        base::g_engine.machine.desktopWidth = 1920;
        base::g_engine.machine.desktopHeight = 1080;
        runtime::g_settings.width = 800;
        runtime::g_settings.height = 600;
        runtime::g_engineConfig.windowFrame = 1;
        hooks::CreateWindowRecords();
        hooks::ApplyInitialWindowSizes();
        ASSERT_TRUE(shell::CreateMainWindow("input-test", "t", 800, 600, true));
        ASSERT_TRUE(hl::WindowClientOrigin(shell::g_mainWindow.handle, &ox, &oy));
        MouseAt(400, 300);
    }
    void TearDown() override { shell::ResetEngine(); }

    // One frame as the main loop runs it: sampling, then processing.
    static void Frame() {
        hooks::SampleInput();
        runtime::g_pacer.currentFrameTime = platform::TimeGetTime();
        hooks::ProcessInputFrame();
    }
    // The counter of `index` over the next frames, with `down` held as given.
    static std::vector<int64_t> Run(int vk, std::initializer_list<bool> down, int index = -1) {
        std::vector<int64_t> seen;
        for (bool d : down) {
            hl::SetKeyDown(vk, d);
            Frame();
            seen.push_back(g_input.frames[index < 0 ? vk : index]);
        }
        return seen;
    }
    void MouseAt(int x, int y) { hl::SetCursorPos(ox + x, oy + y); }
    int ox = 0, oy = 0;
};

TEST_F(Input, KeyHeldThreeFramesThenReleased) {
    EXPECT_EQ(Run(kVkA, {true, true, true, false, false}), (std::vector<int64_t>{1, 2, 3, -1, -2}));
    EXPECT_EQ(g_input.presses[kVkA], 1);
    // Index 0 follows any scanned key; an unscanned code is never processed.
    EXPECT_EQ(g_input.frames[runtime::kKeyAny], -2);
    EXPECT_EQ(g_input.presses[runtime::kKeyAny], 1);
    EXPECT_EQ(Run(0xFF, {true, true}), (std::vector<int64_t>{0, 0}));
}

TEST_F(Input, WheelReadsOneFrame) {
    Frame();
    platform::SendWindowMessage(shell::g_mainWindow.handle, platform::kWmMouseWheel, uintptr_t(120) << 16, 0);
    Frame();
    EXPECT_EQ(g_input.frames[runtime::kKeyWheelUp], 1);
    EXPECT_LE(g_input.frames[runtime::kKeyWheelDown], 0);
    Frame();
    EXPECT_EQ(g_input.frames[runtime::kKeyWheelUp], -1);
    platform::SendWindowMessage(shell::g_mainWindow.handle, platform::kWmMouseWheel, uintptr_t(uint16_t(-120)) << 16, 0);
    Frame();
    EXPECT_EQ(g_input.frames[runtime::kKeyWheelDown], 1);
}

TEST_F(Input, ButtonsOutsideTheWindowDoNotStartButContinue) {
    // Pressed far outside the client area: no press registers.
    MouseAt(-300, 300);
    EXPECT_EQ(Run(1, {true, true}), (std::vector<int64_t>{-1, -2}));
    EXPECT_EQ(g_input.presses[1], 0);
    // On the bars beside the view the window still counts (none here: the
    // view fills the client). Inside, pressed, then dragged out: it goes on.
    MouseAt(400, 300);
    EXPECT_EQ(Run(1, {false, true}), (std::vector<int64_t>{-3, 1}));
    MouseAt(-300, 300);
    EXPECT_EQ(Run(1, {true, true, false}), (std::vector<int64_t>{2, 3, -1}));
    EXPECT_EQ(g_input.presses[1], 1);
    EXPECT_EQ(runtime::g_windows.records[0].farOutside, 1);
}

TEST_F(Input, MousePositionInGameCoordinates) {
    // The window maximised to 1920 × 1080 shows the 800 × 600 game at 1440 × 1080.
    runtime::DisplayState& d = runtime::g_windows.display;
    d.client = {1920, 1080};
    d.maximised = 1;
    shell::RecomputeView();
    EXPECT_EQ(d.view.w, 1440);
    EXPECT_EQ(d.viewOffset.w, 240);
    MouseAt(240 + 720, 540);
    Frame();
    EXPECT_EQ(runtime::g_windows.records[0].mouseX, 400);
    EXPECT_EQ(runtime::g_windows.records[0].mouseY, 300);
    // Windows that do not exist read 0, 0 and far outside.
    EXPECT_EQ(runtime::g_windows.records[2].mouseX, 0);
    EXPECT_EQ(runtime::g_windows.records[2].farOutside, 1);
}

TEST_F(Input, NoActiveWindowReleasesEveryKey) {
    Run(kVkEnter, {true, true});
    hl::SetWindowActive(shell::g_mainWindow.handle, false);
    EXPECT_EQ(Run(kVkEnter, {true, true}), (std::vector<int64_t>{-1, -2}));
    EXPECT_EQ(g_input.activeWindow, -1);
    EXPECT_FALSE(hl::KeyDown(kVkEnter));  // the thread's keyboard state is cleared too
}

TEST_F(Input, DeviceSwitchedOffKeepsItsCounters) {
    Run(kVkA, {true, true});
    const int64_t off = 0;
    runtime::SetInputSwitches(&off, nullptr, nullptr);
    EXPECT_EQ(Run(kVkA, {true, false, false}), (std::vector<int64_t>{2, 2, 2}));
    const int64_t on = 1;
    runtime::SetInputSwitches(&on, nullptr, nullptr);
    EXPECT_EQ(Run(kVkA, {false}), (std::vector<int64_t>{-1}));
    // The mouse switch hides the cursor on its way off and shows it on its way on.
    runtime::SetInputSwitches(nullptr, nullptr, &off);
    EXPECT_EQ(g_input.cursorShown, 0);
    runtime::SetInputSwitches(nullptr, nullptr, &on);
    EXPECT_EQ(g_input.cursorShown, 1);
}

TEST_F(Input, JoysticksOffUntilSwitchedOn) {
    hl::SetJoystickDevices(2);
    ASSERT_TRUE(runtime::CountJoysticks());
    hl::SetJoystick(1, 0, 0x7FFF, 1u << 31);  // left, vertically centred, button 31
    const int left = runtime::JoystickDirectionIndex(1, 2), up = runtime::JoystickDirectionIndex(1, 0);
    const int button = runtime::JoystickButtonIndex(1, 31);
    EXPECT_EQ(button, 384 + 36 + 4 + 31);
    Frame();
    EXPECT_EQ(g_input.frames[left], 0);
    const int64_t on = 1;
    runtime::SetInputSwitches(nullptr, &on, nullptr);
    Frame();
    Frame();
    EXPECT_EQ(g_input.frames[left], 2);
    EXPECT_EQ(g_input.frames[button], 2);
    EXPECT_EQ(g_input.frames[up], -2);  // exactly 0x7FFF is the centre
    // Unplugged while read: the last position stands.
    hl::SetJoystickReadable(1, false);
    hl::SetJoystick(1, 0x7FFF, 0x7FFF, 0);
    Frame();
    EXPECT_EQ(g_input.frames[left], 3);
    // No driver: nothing is read.
    hl::SetJoystickDevices(0);
    EXPECT_FALSE(runtime::CountJoysticks());
}

TEST_F(Input, ScriptWritesFollowTheKeyState) {
    Run(kVkA, {true, true});
    struct Case {
        bool held;
        int64_t written, stored, next;
    };
    const Case cases[] = {
        {true, 0, 0, 1},      // a held key written 0 reads 1 next frame
        {true, 9, 9, 10},
        {true, -4, 0, 1},
        {false, 5, 0, -1},    // a released key keeps only negative values
        {false, -7, -7, -8},
        {false, 0, 0, -1},
    };
    for (const Case& c : cases) {
        Run(kVkA, {c.held});
        runtime::WriteKeyCounter(kVkA, c.written);
        EXPECT_EQ(g_input.frames[kVkA], c.stored) << c.held << " " << c.written;
        EXPECT_EQ(Run(kVkA, {c.held}).back(), c.next) << c.held << " " << c.written;
    }
    // Indexes outside the tables are ignored and read as 0.
    runtime::WriteKeyCounter(1024, 5);
    runtime::WriteKeyCounter(-1, 5);
    runtime::WritePressCounter(5000, 1);
    EXPECT_EQ(runtime::ReadKeyCounter(1024), 0);
    EXPECT_EQ(runtime::ReadPressCounter(-3), 0);
}

TEST_F(Input, CursorHidesAfterTheDelayAndComesBack) {
    auto frameAfter = [](uint32_t ms) {
        hl::AdvanceClock(ms);
        Frame();
    };
    Frame();
    frameAfter(2400);
    EXPECT_EQ(g_input.cursorShown, 1);
    frameAfter(200);  // 2600 ms without movement
    EXPECT_EQ(g_input.cursorShown, 0);
    // A movement in the window reveals it.
    platform::SendWindowMessage(shell::g_mainWindow.handle, platform::kWmMouseMove, 0, 0);
    frameAfter(16);
    EXPECT_EQ(g_input.cursorShown, 1);
    // Outside the window it never hides.
    MouseAt(-500, -500);
    for (int i = 0; i < 10; ++i) frameAfter(1000);
    EXPECT_EQ(g_input.cursorShown, 1);
    // Switched off, the timer no longer restarts once stopped.
    g_input.autoHide = 0;
    MouseAt(400, 300);
    for (int i = 0; i < 5; ++i) frameAfter(1000);
    EXPECT_EQ(g_input.cursorShown, 1);
}

}  // namespace
