// shell_window_test.cpp -- the engine window procedure on the headless
// machine: sizing rules, maximise and restore, system commands by close
// mode, dropped files, the events scripts read, and the input system
// variables as scripts read and write them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/layer.h"
#include "platform/headless/headless.h"
#include "runtime/input.h"
#include "runtime/window_records.h"
#include "shell/main_loop.h"
#include "shell/main_window.h"
#include "shell/subsystem_hooks.h"
#include "shell/texts.h"
#include "vm_test_util.h"

namespace {

namespace hl = platform::headless;
using runtime::g_windows;

class Window : public vmtest::InterpreterTest {
protected:
    void SetUp() override {
        InterpreterTest::SetUp();
        base::g_engine.machine.desktopWidth = 1920;
        base::g_engine.machine.desktopHeight = 1080;
        hl::GetConfig().desktop.width = 1920;
        hl::GetConfig().desktop.height = 1080;
        runtime::g_settings.width = 800;
        runtime::g_settings.height = 600;
        runtime::g_engineConfig.windowFrame = 1;
    }
    void Open() {
        hooks::CreateWindowRecords();
        hooks::ApplyInitialWindowSizes();
        ASSERT_TRUE(shell::CreateMainWindow("window-test", "t", 800, 600, true));
        w = shell::g_mainWindow.handle;
    }
    // Starts a program that only waits, so the system variables exist.
    void OpenWithProgram(const std::string& body = "") {
        ASSERT_TRUE(Start("global int $x\nglobal int $y\nglobal str $s\n@SYSTEM_START\n" + body + "WAIT frames=1000\n"));
        Open();
    }
    intptr_t Send(uint32_t msg, uintptr_t wp = 0, intptr_t lp = 0) { return platform::SendWindowMessage(w, msg, wp, lp); }
    static int64_t Sys(int n) { return vm::g_variables.records[size_t(n)].ints[0]; }
    static runtime::Size Client(platform::WindowHandle h) {
        runtime::Size s;
        platform::GetClientSize(h, &s.w, &s.h);
        return s;
    }
    platform::WindowHandle w = nullptr;
};

TEST_F(Window, SizingMessagesKeepTheAspect) {
    Open();
    const runtime::Size f = g_windows.display.frame;
    ASSERT_GT(f.h, 0);
    // The right edge dragged to a client width of 1000.
    platform::WindowRect r{0, 0, 1000 + f.w, 600 + f.h};
    Send(platform::kWmSizing, runtime::kSizeRight, reinterpret_cast<intptr_t>(&r));
    EXPECT_EQ(r.bottom - r.top - f.h, 750);
    platform::MinMaxInfo info{};
    Send(platform::kWmGetMinMaxInfo, 0, reinterpret_cast<intptr_t>(&info));
    EXPECT_EQ(info.minTrack[1], f.h + 150);
    EXPECT_EQ(info.maxTrack[0], f.w + 1440);
    // The system sized the window anyway: it is fitted back to the aspect.
    platform::MoveWindow(w, 0, 0, 1000 + f.w, 600 + f.h);
    EXPECT_EQ(Client(w).w, 800);
    EXPECT_EQ(Client(w).h, 600);
    EXPECT_EQ(g_windows.display.client.w, 800);
    platform::MoveWindow(w, 0, 0, 1000 + f.w, 800 + f.h);
    EXPECT_EQ(Client(w).w, 1000);
    EXPECT_EQ(Client(w).h, 750);
    EXPECT_EQ(g_windows.display.view.h, 750);
    EXPECT_EQ(g_windows.display.frameBuffer.size(), 1000u * 4 * 751 + 4);
}

TEST_F(Window, MaximiseAndRestore) {
    OpenWithProgram();
    Send(platform::kWmSysCommand, platform::kScMaximize);
    EXPECT_EQ(Sys(117), 1);
    EXPECT_TRUE(hl::WindowMaximised(w));
    const runtime::DisplayState& d = g_windows.display;
    EXPECT_EQ(d.maximised, 1);
    EXPECT_EQ(d.client.w, Client(w).w);
    EXPECT_EQ(d.client.h, Client(w).h);
    // Fitted whatever the scaling mode, centred.
    EXPECT_EQ(d.view.h, d.client.h);
    EXPECT_EQ(d.view.w, d.client.h * 800 / 600);
    EXPECT_EQ(d.viewOffset.w, (d.client.w - d.view.w) / 2);
    Send(platform::kWmSysCommand, platform::kScRestore);
    EXPECT_FALSE(hl::WindowMaximised(w));
    EXPECT_EQ(d.maximised, 0);
    EXPECT_EQ(d.client.w, 800);
    EXPECT_EQ(d.view.w, 800);
    EXPECT_EQ(Client(w).w, 800);
    EXPECT_EQ(Client(w).h, 600);
    // Minimising is reported and allowed.
    Send(platform::kWmSysCommand, platform::kScMinimize);
    EXPECT_EQ(Sys(118), 1);
    EXPECT_TRUE(platform::IsIconic(w));
}

TEST_F(Window, CloseModes) {
    OpenWithProgram();
    runtime::WindowRecord& r = g_windows.records[0];
    // 0: the request goes to scripts, nothing closes.
    r.closeMode = runtime::kCloseReport;
    EXPECT_EQ(Send(platform::kWmSysCommand, platform::kScClose), 0);
    shell::DrainMessages();
    EXPECT_EQ(Sys(119), 1);
    EXPECT_EQ(shell::g_mainWindow.handle, w);
    EXPECT_FALSE(base::QuitRequested());
    // 1: the player is asked; No keeps the game running.
    r.closeMode = runtime::kCloseAsk;
    hl::QueueDialogAnswer(platform::kIdNo);
    Send(platform::kWmSysCommand, platform::kScClose);
    shell::DrainMessages();
    ASSERT_EQ(hl::Dialogs().size(), 1u);
    EXPECT_EQ(hl::Dialogs()[0].text, shell::kTextConfirmQuit.sjis);
    EXPECT_EQ(hl::Dialogs()[0].flags, uint32_t(platform::kMbIconInformation | platform::kMbYesNo));
    EXPECT_EQ(shell::g_mainWindow.handle, w);
    EXPECT_FALSE(base::QuitRequested());
    EXPECT_EQ(runtime::g_frame.exitConfirmationPause.load(), 0);
    // Yes ends it.
    hl::QueueDialogAnswer(platform::kIdYes);
    Send(platform::kWmSysCommand, platform::kScClose);
    EXPECT_TRUE(base::QuitRequested());
    shell::DrainMessages();
    EXPECT_EQ(shell::g_mainWindow.handle, nullptr);
    EXPECT_EQ(r.exists, -1);
}

TEST_F(Window, ClosingWindowZeroAlwaysEndsTheEngine) {
    // Even in the mode that closes only the window: the engine cannot go on
    // without its main window, and a raised quit flag with no WM_QUIT would
    // leave the main loop waiting for ever.
    Open();
    g_windows.records[0].closeMode = runtime::kCloseThisWindow;
    Send(platform::kWmSysCommand, platform::kScClose);
    uintptr_t wp = 0;
    bool quitSeen = false;
    while (platform::PeekMessagePending()) quitSeen |= !platform::GetAndDispatchMessage(&wp);
    EXPECT_TRUE(quitSeen);
    EXPECT_TRUE(base::QuitRequested());
    EXPECT_EQ(g_windows.records[0].handle, nullptr);
}

TEST_F(Window, DroppedFiles) {
    OpenWithProgram();
    const std::string longName(2000, 'n');
    const std::string folder520(520, 'f');
    uintptr_t drop = hl::MakeDrop({{"C:\\game\\save", true}, {"C:\\a.txt", false}, {longName, false}, {folder520, true}});
    Send(platform::kWmDropFiles, drop);
    EXPECT_FALSE(hl::DropPending(drop));  // finished
    EXPECT_EQ(Sys(15), 4);
    const auto& list = g_windows.droppedFiles;
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0], "C:\\game\\save\\");
    EXPECT_EQ(list[1], "C:\\a.txt");
    EXPECT_EQ(list[2].size(), shell::kDroppedNameBytes - 1);
    EXPECT_EQ(list[3], folder520);  // no room left for the backslash
    vm::SysValue v{};
    ASSERT_EQ(vm::ReadVariable(14, 0, &v), 0);
    EXPECT_EQ(v.s, "C:\\game\\save\\");
    // A name past the count is an error.
    EXPECT_EQ(vm::ReadVariable(14, 4, &v), -1);
    EXPECT_TRUE(Reported(107010));
}

TEST_F(Window, ManyDroppedFilesAreCapped) {
    Open();
    std::vector<hl::DroppedFile> files(70000, hl::DroppedFile{"x", false});
    Send(platform::kWmDropFiles, hl::MakeDrop(std::move(files)));
    EXPECT_EQ(g_windows.droppedFiles.size(), size_t(shell::kMaxDroppedFiles));
}

TEST_F(Window, EventsScriptsRead) {
    OpenWithProgram();
    Send(platform::kWmKeyDown, 0x41);
    Send(platform::kWmRButtonDown);
    Send(platform::kWmCommand, 0x10005);
    EXPECT_EQ(Sys(145), 0x41);
    EXPECT_EQ(Sys(146), 2);
    EXPECT_EQ(Sys(132), 5);
    EXPECT_EQ(runtime::g_input.keyByte[2], 0x80);
    // The system-menu item that resets the window size.
    const auto items = hl::SystemMenuItems(w);
    ASSERT_FALSE(items.empty());
    EXPECT_EQ(items[0].first, shell::kResetWindowSizeCommand);
    EXPECT_EQ(items[0].second, shell::kTextResetWindowSize.sjis);
    EXPECT_EQ(Send(platform::kWmSysCommand, shell::kResetWindowSizeCommand), 0);
    EXPECT_EQ(Sys(132), 30001);
    // Alt and F10 are swallowed so they do not open the menu.
    EXPECT_EQ(Send(platform::kWmSysKeyDown, platform::kVkF10), 0);
    // Caption double-click: to scripts with the switch, the system's otherwise.
    runtime::g_playerSettings.titleDoubleClickToScripts = 1;
    Send(platform::kWmNcLButtonDblClk, platform::kHtCaption);
    EXPECT_EQ(Sys(120), 1);
    EXPECT_FALSE(hl::WindowMaximised(w));
    runtime::g_playerSettings.titleDoubleClickToScripts = 0;
    Send(platform::kWmNcLButtonDblClk, platform::kHtCaption);
    EXPECT_TRUE(hl::WindowMaximised(w));
}

TEST_F(Window, ScriptsReadAndWriteTheCounters) {
    OpenWithProgram(
        "$x = $key.a\n"
        "$y = $press.a\n"
        "$key.a = 0\n"                      // held: reads 1 next frame
        "$sys.key_frames[$keyindex.enter] = 5\n"   // released: stores 0
        "$press.enter = 42\n"
        "INPUT_MODE joystick=1\n");
    hl::SetKeyDown(0x41, true);
    for (int i = 0; i < 2; ++i) {
        hooks::SampleInput();
        hooks::ProcessInputFrame();
    }
    Pass();
    EXPECT_TRUE(NothingReported()) << runtime::g_errorReport.message;
    EXPECT_EQ(Int("x"), 2);
    EXPECT_EQ(Int("y"), 1);
    EXPECT_EQ(runtime::g_input.frames[0x41], 0);
    EXPECT_EQ(runtime::g_input.frames[0x0D], 0);
    EXPECT_EQ(runtime::g_input.presses[0x0D], 42);
    EXPECT_EQ(runtime::g_input.joystickOn, 1);
    hooks::SampleInput();
    hooks::ProcessInputFrame();
    EXPECT_EQ(runtime::g_input.frames[0x41], 1);
    // Key indexes of joystick directions and buttons.
    vm::SysValue v{};
    ASSERT_EQ(vm::ReadVariable(547, 33, &v), 0);
    EXPECT_EQ(v.i, 388 + 36 + 1);
    ASSERT_EQ(vm::ReadVariable(545, 2, &v), 0);
    EXPECT_EQ(v.i, 384 + 72 + 2);
    // Mouse position of window 0 through both of its numbers.
    g_windows.records[0].mouseX = 123;
    ASSERT_EQ(vm::ReadVariable(133, 0, &v), 0);
    EXPECT_EQ(v.i, 123);
    ASSERT_EQ(vm::ReadVariable(134, 0, &v), 0);
    EXPECT_EQ(v.i, 123);
}

}  // namespace

namespace {

TEST_F(Window, FullScreenAndBack) {
    hl::GetConfig().displayModes = {{1920, 1080, 32}, {1024, 768, 32}, {1280, 720, 32}, {1280, 720, 16}};
    OpenWithProgram();
    hooks::SetFullScreenDepth(32);
    ASSERT_EQ(shell::SetDisplayMode(1), 1);
    EXPECT_EQ(shell::SetDisplayMode(1), 0);  // already there
    const runtime::DisplayState& d = g_windows.display;
    EXPECT_EQ(d.fullScreen, 1);
    // The smallest mode of the desktop's shape that holds the game.
    int dw = 0, dh = 0;
    hl::DisplaySize(&dw, &dh);
    EXPECT_EQ(dw, 1280);
    EXPECT_EQ(dh, 720);
    EXPECT_EQ(d.client.w, 1280);
    EXPECT_EQ(d.view.w, 960);
    EXPECT_EQ(d.viewOffset.w, 160);
    EXPECT_EQ(platform::GetWindowStyle(w) & (platform::kWsPopup | platform::kWsCaption), uint32_t(platform::kWsPopup));
    EXPECT_EQ(Client(w).w, 1280);
    // And back: the window, its sizes and the display as they were.
    ASSERT_EQ(shell::SetDisplayMode(0), 1);
    EXPECT_EQ(d.fullScreen, 0);
    hl::DisplaySize(&dw, &dh);
    EXPECT_EQ(dw, 1920);
    EXPECT_EQ(d.client.w, 800);
    EXPECT_EQ(d.view.w, 800);
    EXPECT_EQ(Client(w).w, 800);
    EXPECT_EQ(Client(w).h, 600);
    EXPECT_NE(platform::GetWindowStyle(w) & platform::kWsCaption, 0u);
    EXPECT_TRUE(NothingReported());
}

TEST_F(Window, FullScreenFailuresStayWindowed) {
    // One mode of another depth: no mode of the chosen size, a message.
    hl::GetConfig().displayModes = {{1920, 1080, 24}};
    OpenWithProgram();
    hooks::SetFullScreenDepth(32);
    EXPECT_EQ(shell::SetDisplayMode(1), 0);
    ASSERT_EQ(hl::Dialogs().size(), 1u);
    EXPECT_EQ(hl::Dialogs()[0].text.find("PC"), 0u);
    EXPECT_NE(hl::Dialogs()[0].text.find("1920 x 1080"), std::string::npos);
    EXPECT_EQ(g_windows.display.fullScreen, 0);
    EXPECT_EQ(Client(w).w, 800);
    EXPECT_NE(platform::GetWindowStyle(w) & platform::kWsCaption, 0u);
    // The display refuses the change: reported, the game goes on.
    hl::GetConfig().displayModes = {{1920, 1080, 32}};
    hl::GetConfig().refuseDisplayChange = true;
    EXPECT_EQ(shell::SetDisplayMode(1), 0);
    EXPECT_EQ(g_windows.display.fullScreen, 0);
    EXPECT_EQ(runtime::g_errorReport.message, runtime::BuildErrorMessage(105210, nullptr, {})) << runtime::g_errorReport.message;
    EXPECT_FALSE(base::QuitRequested());
    EXPECT_EQ(Client(w).h, 600);
}

}  // namespace

namespace {

// Two monitors side by side on two display devices, and a device list that
// also names one no monitor uses.
void TwoMonitors() {
    hl::Config& c = hl::GetConfig();
    c.monitors = {{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, "\\\\.\\DISPLAY1"},
                  {{1920, 0, 3200, 1024}, {1920, 0, 3200, 1024}, "\\\\.\\DISPLAY2"}};
    c.displayDevices = {"\\\\.\\DISPLAY1", "\\\\.\\DISPLAY2", "\\\\.\\DISPLAY3"};
}

TEST_F(Window, MovingToAnotherMonitorResetsTheRenderer) {
    TwoMonitors();
    OpenWithProgram();
    runtime::DisplayState& d = g_windows.display;
    const runtime::Size f = d.frame;
    struct Case {
        const char* what;
        bool deviceInUse, maximised;
        int x;             // window 0's new left edge
        int device;        // the display-device number afterwards
        runtime::Size desktop;
        bool reset;
    };
    const Case cases[] = {
        {"to the second monitor, device drawing", true, false, 2100, 1, {1280, 1024}, true},
        {"within it", true, false, 2200, 1, {1280, 1024}, false},
        {"back, centre still on the second", true, false, 1600, 1, {1280, 1024}, false},
        {"back to the first", true, false, 100, 0, {1920, 1080}, true},
        {"to the second, no device", false, false, 2100, 1, {1280, 1024}, false},
        {"back while maximised", true, true, 100, 0, {1920, 1080}, false},
    };
    for (const Case& c : cases) {
        graphics::g_layers.deviceInUse = c.deviceInUse;
        d.maximised = c.maximised;
        d.rendererReset = 0;
        platform::MoveWindow(w, c.x, 10, 800 + f.w, 600 + f.h);
        EXPECT_EQ(d.displayDevice, c.device) << c.what;
        EXPECT_EQ(d.desktop.w, c.desktop.w) << c.what;
        EXPECT_EQ(d.desktop.h, c.desktop.h) << c.what;
        EXPECT_EQ(d.rendererReset, c.reset ? 1 : 0) << c.what;
    }
    EXPECT_EQ(d.monitor.left, 0);
    EXPECT_EQ(d.monitor.right, 1920);
    // A monitor whose device the system does not list counts as device 0.
    d.maximised = 0;
    hl::GetConfig().displayDevices = {"\\\\.\\DISPLAY1"};
    platform::MoveWindow(w, 2100, 10, 800 + f.w, 600 + f.h);
    EXPECT_EQ(d.displayDevice, 0);
    EXPECT_EQ(d.desktop.w, 1280);
    graphics::g_layers.deviceInUse = false;
}

TEST_F(Window, FullScreenLeavesTheOtherWindowsWhereTheyWere) {
    hl::GetConfig().displayModes = {{1920, 1080, 32}, {1280, 720, 32}};
    OpenWithProgram();
    hooks::SetFullScreenDepth(32);
    // Windows 1 and 2 shown near the bottom-right corner, which the smaller
    // mode cuts off; window 3 hidden.
    platform::WindowHandle sub[4] = {};
    platform::WindowRect before[4] = {};
    for (int i = 1; i <= 3; ++i) {
        g_windows.records[i].width = 320;
        g_windows.records[i].height = 200;
        ASSERT_TRUE(shell::CreateEngineWindow(i, ("window-test_sub_" + std::to_string(i)).c_str(), "sub", 320, 200, i != 3));
        sub[i] = g_windows.records[i].handle;
        platform::WindowRect r{};
        ASSERT_TRUE(platform::GetWindowRect(sub[i], &r));
        platform::MoveWindow(sub[i], 1400 + 50 * i, 800, r.right - r.left, r.bottom - r.top);
        ASSERT_TRUE(platform::GetWindowRect(sub[i], &before[i]));
    }
    graphics::g_layers.deviceInUse = true;
    ASSERT_EQ(shell::SetDisplayMode(1), 1);
    EXPECT_EQ(g_windows.display.rendererReset, 1);  // the device follows the new mode
    platform::WindowRect r{};
    ASSERT_TRUE(platform::GetWindowRect(sub[1], &r));
    EXPECT_LE(r.right, 1280);  // the mode change pushed it onto the screen
    platform::MoveWindow(sub[3], 5, 5, before[3].right - before[3].left, before[3].bottom - before[3].top);
    g_windows.display.rendererReset = 0;
    ASSERT_EQ(shell::SetDisplayMode(0), 1);
    EXPECT_EQ(g_windows.display.rendererReset, 1);
    for (int i = 1; i <= 2; ++i) {
        ASSERT_TRUE(platform::GetWindowRect(sub[i], &r));
        EXPECT_EQ(r.left, before[i].left) << i;
        EXPECT_EQ(r.top, before[i].top) << i;
        EXPECT_EQ(r.right, before[i].right) << i;
        EXPECT_EQ(Client(sub[i]).w, 320) << i;
    }
    // The hidden window was not remembered: it stays where it was moved.
    ASSERT_TRUE(platform::GetWindowRect(sub[3], &r));
    EXPECT_EQ(r.left, 5);
    EXPECT_TRUE(shell::g_mainWindow.placements.empty());
    // A failed switch takes its renderer reset back.
    hl::GetConfig().refuseDisplayChange = true;
    g_windows.display.rendererReset = 0;
    EXPECT_EQ(shell::SetDisplayMode(1), 0);
    EXPECT_EQ(g_windows.display.rendererReset, 0);
    ASSERT_TRUE(platform::GetWindowRect(sub[1], &r));
    EXPECT_EQ(r.left, before[1].left);
    graphics::g_layers.deviceInUse = false;
}

TEST_F(Window, ClickOnTheDragLayerDragsTheCaption) {
    Open();
    runtime::ObjectNode fakeLayer{};
    g_windows.records[0].dragLayer = &fakeLayer;
    g_windows.dragLayerHit = [](const runtime::WindowRecord&, int32_t x, int32_t) { return x < 100; };
    g_windows.records[0].mouseX = 150;
    Send(platform::kWmLButtonDown, 0, 0x00320096);
    EXPECT_EQ(runtime::g_input.captionDragWindow, -1);  // not on the layer's paint
    g_windows.records[0].mouseX = 50;
    Send(platform::kWmLButtonDown, 0, 0x00320032);
    EXPECT_EQ(runtime::g_input.captionDragWindow, 0);
    while (platform::PeekMessagePending()) shell::DrainMessages();
    // The next frame hands the system the caption click.
    uint32_t seen = 0;
    hooks::ProcessInputFrame();
    EXPECT_EQ(runtime::g_input.captionDragWindow, -1);
    ASSERT_TRUE(platform::PeekMessagePending());
    uintptr_t wp = 0;
    platform::GetAndDispatchMessage(&wp);
    seen = uint32_t(wp);
    EXPECT_EQ(seen, platform::kHtCaption);
    g_windows.records[0].dragLayer = nullptr;
}

}  // namespace

namespace {

TEST_F(Window, ScriptWindowsKeepTheirContentSize) {
    Open();
    runtime::WindowRecord& r = g_windows.records[2];
    r.width = 320;
    r.height = 200;
    ASSERT_TRUE(shell::CreateEngineWindow(2, "window-test_sub_2", "sub", 320, 200, true));
    platform::WindowHandle sub = r.handle;
    ASSERT_NE(sub, nullptr);
    EXPECT_NE(sub, w);
    platform::WindowRect wr{};
    ASSERT_TRUE(platform::GetWindowRect(sub, &wr));
    EXPECT_EQ(wr.left, 0);  // a framed configuration puts them at 0, 0
    EXPECT_TRUE(hl::SystemMenuItems(sub).empty());
    // The system sizes it: it goes back to its content size.
    platform::MoveWindow(sub, 0, 0, 700, 700);
    EXPECT_EQ(Client(sub).w, 320);
    EXPECT_EQ(Client(sub).h, 200);
    // Keys in window 2 count while it is the active one.
    hl::SetWindowActive(w, false);
    hl::SetWindowActive(sub, true);
    hooks::SampleInput();
    EXPECT_EQ(runtime::g_input.activeWindow, 2);
    // Closing it leaves the game and window 0 alone.
    r.closeMode = runtime::kCloseThisWindow;
    platform::SendWindowMessage(sub, platform::kWmClose, 0, 0);
    EXPECT_EQ(r.handle, nullptr);
    EXPECT_EQ(shell::g_mainWindow.handle, w);
    EXPECT_FALSE(base::QuitRequested());
}

}  // namespace

namespace {

TEST_F(Window, NewGameSizeResizesTheWindow) {
    OpenWithProgram();
    hooks::ResizeGameScreen(1024, 768);
    EXPECT_EQ(g_windows.records[0].width, 1024);
    EXPECT_EQ(g_windows.display.view.w, 1024);
    EXPECT_EQ(Client(w).w, 1024);
    EXPECT_EQ(Client(w).h, 768);
    EXPECT_EQ(runtime::g_settings.height, 768);
    EXPECT_TRUE(NothingReported());
    // Wider than any frame buffer may be: refused with its message.
    hooks::ResizeGameScreen(9000, 100);
    ASSERT_FALSE(hl::Dialogs().empty());
    EXPECT_EQ(hl::Dialogs().back().text.substr(0, 4), std::string(shell::kTextFrameBufferTooLarge.sjis).substr(0, 4));
    // The window itself is then held inside the desktop by the size rules.
    EXPECT_LE(Client(w).w, 1920);
    EXPECT_EQ(g_windows.display.view.w, Client(w).w);
}

}  // namespace

namespace {

TEST_F(Window, CaptionDragSuspendsWithTheDeveloperSwitch) {
    Open();
    runtime::g_clocks.backgroundRun = 1;
    Send(platform::kWmNcLButtonDown, platform::kHtCaption);
    EXPECT_FALSE(runtime::g_clocks.suspended);
    g_windows.suspendWhileDragging = 1;
    Send(platform::kWmNcLButtonDown, 5);  // a border, not the caption
    EXPECT_FALSE(runtime::g_clocks.suspended);
    Send(platform::kWmNcLButtonDown, platform::kHtCaption);
    EXPECT_TRUE(runtime::g_clocks.suspended);
    Send(platform::kWmExitSizeMove);
    EXPECT_FALSE(runtime::g_clocks.suspended);
}

}  // namespace
