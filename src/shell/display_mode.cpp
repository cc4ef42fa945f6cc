// display_mode.cpp -- window 0 between windowed and full-screen display:
// the display-mode choice, the style change and the way back.
#include <vector>

#include "base/engine_state.h"
#include "graphics/layer.h"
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

// The monitor of window 0, which becomes the desktop size.
platform::WindowRect TrackMonitorOf(platform::WindowHandle w) {
    runtime::DisplayState& d = g_windows.display;
    platform::MonitorInfo m{};
    if (TrackMonitor(w, &m)) return m.rect;
    return {d.monitor.left, d.monitor.top, d.monitor.left + d.desktop.w, d.monitor.top + d.desktop.h};
}

bool DeviceInUse() { return graphics::g_layers.deviceInUse; }

// The places of the other windows on the desktop: every shown top-level
// window with a caption text, of any program, but not the desktop itself
// ("Progman") nor window 0. A program that does not answer within 2 s is
// left out rather than waited for.
constexpr size_t kMaxRememberedWindows = 1024;
constexpr uint32_t kCaptionTimeoutMs = 2000;

void RememberPlacements(platform::WindowHandle main) {
    auto& kept = g_mainWindow.placements;
    kept.clear();
    for (platform::WindowHandle w : platform::TopLevelWindows()) {
        if (kept.size() >= kMaxRememberedWindows) break;
        if (w == main || !platform::IsWindowVisible(w)) continue;
        if (platform::CaptionLength(w, kCaptionTimeoutMs) <= 0) continue;
        if (platform::WindowClassOf(w) == "Progman") continue;
        platform::WindowPlacement p{};
        if (platform::GetWindowPlacement(w, &p)) kept.emplace_back(w, p);
    }
}

// Puts them back where they were before the display changed; windows that
// went meanwhile are skipped by the system.
void RestorePlacements() {
    auto kept = std::move(g_mainWindow.placements);
    g_mainWindow.placements.clear();
    for (const auto& [w, p] : kept) platform::SetWindowPlacement(w, p);
}

// The frame sizes of window 0's coming style, noted before the style is
// set so that the size messages it sends already use them.
void NoteFrame(uint32_t style) {
    int fw = 0, fh = 0;
    platform::FrameSizeForStyle(style, 0, &fw, &fh);
    g_windows.display.frame = {fw, fh};
}

int Leave(platform::WindowHandle w) {
    runtime::DisplayState& d = g_windows.display;
    d.view = d.savedView;
    d.client = d.savedClient;
    d.savedView = d.savedClient = {};
    platform::RestoreDisplayMode();
    const bool wasMaximised = d.maximised;
    // The flags stay until the window is back: meanwhile the size messages
    // the style change sends keep the client at the restored client size.
    if (!base::QuitRequested()) {
        uint32_t style = (platform::GetWindowStyle(w) & ~uint32_t{platform::kWsPopup}) | kWindowedBits;
        if (d.resizable) style |= platform::kWsThickFrame;
        NoteFrame(style);
        platform::SetWindowStyle(w, style);
    }
    RestorePlacements();
    MoveMenuBarForFullScreen(false);
    if (DeviceInUse()) d.rendererReset = 1;
    int code = runtime::AllocateViewFrameBuffer(d.view);
    const platform::WindowRect m = TrackMonitorOf(w);
    // Back in the middle of the work area at the windowed size.
    platform::WindowRect work = m;
    platform::GetWorkArea(&work);
    const int ow = d.client.w + d.frame.w, oh = d.client.h + d.frame.h;
    platform::MoveWindow(w, (work.left + work.right) / 2 - ow / 2, (work.top + work.bottom) / 2 - oh / 2, ow, oh);
    if (wasMaximised) platform::PostWindowMessage(w, platform::kWmSysCommand, platform::kScRestore, 0);
    platform::MoveCursorTo((m.left + m.right) / 2, (m.top + m.bottom) / 2);
    d.viewOffset = runtime::ViewOffset(d.client, d.view);
    d.fullScreen = 0;
    d.maximised = 0;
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
    const platform::WindowRect m = TrackMonitorOf(w);
    RememberPlacements(w);
    d.savedClient = d.client;
    d.savedView = d.view;
    // The device is made again for the new mode; a switch that fails takes
    // the request back, as the display never changed.
    if (DeviceInUse()) d.rendererReset = 1;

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
        d.rendererReset = 0;
        runtime::ReportErrorPlain(code, true);
        return 0;
    }
    const uint32_t style = (platform::GetWindowStyle(w) & ~kFullScreenOff) | platform::kWsPopup;
    NoteFrame(style);
    platform::SetWindowStyle(w, style);

    bool listed = false;
    for (const auto& x : modes)
        listed |= x.width == size.w && x.height == size.h && x.bits == d.fullScreenDepth;
    if (!listed) {
        Leave(w);
        d.rendererReset = 0;
        EngineMessage("", kTextNoFullScreenMode.sjis, size.w, size.h);
        return 0;
    }
    if (!platform::ChangeDisplayMode(w, size.w, size.h, d.fullScreenDepth)) {
        Leave(w);
        d.rendererReset = 0;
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
