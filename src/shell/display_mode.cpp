// display_mode.cpp -- window 0 between windowed and full-screen display:
// the display-mode choice, the style change and the way back.
#include <vector>

#include "base/engine_state.h"
#include "runtime/error_report.h"
#include "runtime/input.h"
#include "runtime/settings.h"
#include "runtime/window_records.h"
#include "shell/main_window.h"
#include "shell/message.h"
#include "shell/subsystem_hooks.h"
#include "shell/texts.h"

namespace shell {

namespace {

using runtime::g_windows;

constexpr uint32_t kWindowedBits = platform::kWsCaption | platform::kWsSysMenu | platform::kWsMinimizeBox;
constexpr uint32_t kFullScreenOff =
    platform::kWsPopup | platform::kWsCaption | platform::kWsSysMenu | platform::kWsThickFrame | platform::kWsMinimizeBox;

// The monitor of window 0 becomes the desktop size.
platform::WindowRect TrackMonitor(platform::WindowHandle w) {
    runtime::DisplayState& d = g_windows.display;
    platform::WindowRect m{0, 0, d.desktop.w, d.desktop.h};
    if (platform::MonitorRect(w, &m)) {
        d.monitor = {m.left, m.top, m.right, m.bottom};
        d.desktop = {m.right - m.left, m.bottom - m.top};
    }
    return m;
}

void NoteFrame(platform::WindowHandle w) {
    int fw = 0, fh = 0;
    platform::FrameSizeForStyle(platform::GetWindowStyle(w), 0, &fw, &fh);
    g_windows.display.frame = {fw, fh};
}

int Leave(platform::WindowHandle w) {
    runtime::DisplayState& d = g_windows.display;
    d.view = d.savedView;
    d.client = d.savedClient;
    d.savedView = d.savedClient = {};
    platform::RestoreDisplayMode();
    const bool wasMaximised = d.maximised;
    d.fullScreen = 0;
    d.maximised = 0;
    if (!base::QuitRequested()) {
        uint32_t style = (platform::GetWindowStyle(w) & ~uint32_t{platform::kWsPopup}) | kWindowedBits;
        if (d.resizable) style |= platform::kWsThickFrame;
        platform::SetWindowStyle(w, style);
    }
    MoveMenuBarForFullScreen(false);
    d.rendererReset = 1;
    int code = runtime::AllocateViewFrameBuffer(d.view);
    const platform::WindowRect m = TrackMonitor(w);
    NoteFrame(w);
    // Back in the middle of the work area at the windowed size.
    platform::WindowRect work = m;
    platform::GetWorkArea(&work);
    const int ow = d.client.w + d.frame.w, oh = d.client.h + d.frame.h;
    platform::MoveWindow(w, (work.left + work.right) / 2 - ow / 2, (work.top + work.bottom) / 2 - oh / 2, ow, oh);
    if (wasMaximised) platform::PostWindowMessage(w, platform::kWmSysCommand, platform::kScRestore, 0);
    platform::MoveCursorTo((m.left + m.right) / 2, (m.top + m.bottom) / 2);
    d.viewOffset = runtime::ViewOffset(d.client, d.view);
    return code;
}

}  // namespace

int SetDisplayMode(int fullScreen) {
    runtime::DisplayState& d = g_windows.display;
    platform::WindowHandle w = g_windows.records[0].handle;
    if (!w || (fullScreen != 0) == (d.fullScreen != 0)) return 0;
    if (!fullScreen) {
        if (int code = Leave(w); code != 0) runtime::ReportErrorPlain(code, true);
        return 1;
    }
    d.fullScreen = 1;
    const platform::WindowRect m = TrackMonitor(w);
    d.savedClient = d.client;
    d.savedView = d.view;

    std::vector<platform::DisplayModeInfo> list(10000);
    list.resize(size_t(platform::ListDisplayModes(w, list.data(), int(list.size()))));
    std::vector<runtime::DisplayMode> modes;
    modes.reserve(list.size());
    for (const auto& x : list) modes.push_back({x.width, x.height, x.bits});
    const runtime::Size size = runtime::ChooseFullScreenSize(modes.data(), modes.size(), d.changeResolution != 0,
                                                             d.desktop.w, d.desktop.h, d.game.w, d.game.h, d.fullScreenDepth);
    d.client = size;
    if (int code = runtime::ComputeView(d.game.w, d.game.h, d.client.w, d.client.h); code != 0) {
        Leave(w);
        runtime::ReportErrorPlain(code, true);
        return 0;
    }
    platform::SetWindowStyle(w, (platform::GetWindowStyle(w) & ~kFullScreenOff) | platform::kWsPopup);
    NoteFrame(w);

    bool listed = false;
    for (const auto& x : modes)
        listed |= x.width == size.w && x.height == size.h && x.bits == d.fullScreenDepth;
    if (!listed) {
        Leave(w);
        EngineMessage("", kTextNoFullScreenMode.sjis, size.w, size.h);
        return 0;
    }
    if (!platform::ChangeDisplayMode(w, size.w, size.h, d.fullScreenDepth)) {
        Leave(w);
        runtime::ReportErrorPlain(runtime::kErrDisplayChangeRefused, false);
        return 0;
    }
    platform::MoveWindow(w, m.left, m.top, size.w + d.frame.w, size.h + d.frame.h);
    platform::MoveCursorTo(m.left + size.w / 2, m.top + size.h / 2);
    MoveMenuBarForFullScreen(true);
    return 1;
}

}  // namespace shell

namespace hooks {

void SetFullScreenDepth(int bits) { runtime::g_windows.display.fullScreenDepth = bits; }
void LeaveFullScreen() { shell::SetDisplayMode(0); }

}  // namespace hooks
