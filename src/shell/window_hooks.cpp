// window_hooks.cpp -- what start-up and the frame ask of the windows and the
// input devices: the window records and their first sizes, window 0's frame
// buffer and title, the joystick count, and the input sampling and
// processing of each frame.
#include <cstdio>
#include <cstring>

#include "base/engine_state.h"
#include "platform/time.h"
#include "platform/ui.h"
#include "runtime/frame_state.h"
#include "runtime/input.h"
#include "runtime/settings.h"
#include "runtime/window_records.h"
#include "shell/main_window.h"
#include "shell/subsystem_hooks.h"

namespace hooks {

using runtime::g_windows;

int CreateWindowRecords() {
    runtime::InitWindowRecords(0, 0, 0);
    return 0;
}

void ApplyInitialWindowSizes() {
    const int w = runtime::g_settings.width, h = runtime::g_settings.height;
    runtime::InitWindowRecords(w, h, runtime::g_settings.showMode == 1);
    runtime::DisplayState& d = g_windows.display;
    d.game = d.client = d.view = {w, h};
    d.viewOffset = {0, 0};
    d.layout = runtime::kLayoutUnscaled;
    const auto& m = base::g_engine.machine;
    d.desktop = {m.desktopWidth, m.desktopHeight};
    d.monitor = {0, 0, m.desktopWidth, m.desktopHeight};
    d.scalingMode = runtime::g_playerSettings.fullScreenScaling;
    d.changeResolution = runtime::g_playerSettings.fullScreenKeepsDesktop == 0;
    d.resizable = runtime::g_engineConfig.resizable;
}

int AllocateFrameBuffer(int width, int height) {
    return runtime::AllocateViewFrameBuffer({width, height}) == 0 ? 0 : 1;
}

void SetWindowRecordTitle(const char* title) {
    std::snprintf(g_windows.records[0].title, sizeof g_windows.records[0].title, "%s", title ? title : "");
}

// A new game screen size: window 0's record, the view and, in windowed
// mode, the window's client area follow it.
void ResizeGameScreen(int width, int height) {
    runtime::g_settings.width = width;
    runtime::g_settings.height = height;
    runtime::WindowRecord& r = g_windows.records[0];
    runtime::DisplayState& d = g_windows.display;
    r.width = r.bitmap.width = width;
    r.height = r.bitmap.height = height;
    r.redrawRect[2] = width;
    r.redrawRect[3] = height;
    d.game = {width, height};
    if (d.fullScreen) {
        shell::RecomputeView();
        return;
    }
    // Windowed, the image is drawn unscaled in a client area of its size.
    d.client = d.view = {width, height};
    d.viewOffset = {0, 0};
    shell::ReportFrameBufferError(runtime::AllocateViewFrameBuffer(d.view));
    if (r.handle) {
        platform::WindowRect now{};
        if (platform::GetWindowRect(r.handle, &now))
            platform::MoveWindow(r.handle, now.left, now.top, width + d.frame.w, height + d.frame.h);
    }
}

void CountJoysticks() { runtime::CountJoysticks(); }

void SampleInput() { runtime::SampleInput(); }

void ProcessInputFrame() {
    runtime::ProcessInput(runtime::g_pacer.currentFrameTime, platform::TimeGetTime());
    // A click on a drag layer moves the window: hand the system the caption click.
    runtime::InputState& in = runtime::g_input;
    if (in.captionDragWindow >= 0 && in.captionDragWindow < runtime::kWindowCount) {
        if (void* w = g_windows.records[in.captionDragWindow].handle)
            platform::PostWindowMessage(w, platform::kWmNcLButtonDown, platform::kHtCaption, in.captionDragParam);
        in.captionDragWindow = -1;
    }
}

}  // namespace hooks
