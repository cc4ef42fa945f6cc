// main_window.h -- the engine's windows: creation of window 0 (and of the
// windows scripts open), the one window procedure every engine window uses,
// activity and closing. The sizes and the view are kept in
// runtime::g_windows; their arithmetic is runtime/window_math.h.
#pragma once
#include <atomic>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/ui.h"

namespace shell {

struct MainWindowState {
    platform::WindowHandle handle = nullptr;
    std::atomic<uint8_t> closeMode{0};  // 0 by the window record's close mode, 2 close without asking
    bool classRegistered = false;
    bool menuBarClassRegistered = false;
    int creatingRecord = -1;            // the record whose window is being created
    // The places of the other top-level windows, kept while in full screen.
    std::vector<std::pair<platform::WindowHandle, platform::WindowPlacement>> placements;
};
extern MainWindowState g_mainWindow;

// The command id of the system-menu item that resets the window size.
inline constexpr uint32_t kResetWindowSizeCommand = 30001;
// The longest dropped-file name kept (with the trailing backslash of a folder),
// and the most files of one drop.
inline constexpr size_t kDroppedNameBytes = 521;
inline constexpr uint32_t kMaxDroppedFiles = 65536;

// Creates the window of record `index` (0-3) with a client area of width ×
// height, registering the record's class `className` once. Not shown unless
// `visible`. False when the class or the window cannot be made.
bool CreateEngineWindow(int index, const char* className, const char* title, int width, int height, bool visible);
// Creates the main window of class `className`; false on failure.
bool CreateMainWindow(const char* className, const char* title, int width, int height, bool visible);
// The window procedure of every engine window.
intptr_t EngineWindowProc(platform::WindowHandle w, uint32_t msg, uintptr_t wp, intptr_t lp);
// The full-screen menu bar's window (class "qvMncl"): made hidden at start-up,
// owned by window 0, as wide as the game screen and as tall as a menu bar.
// False when it cannot be made.
bool CreateMenuBarWindow();
// Each frame: in full screen the bar shows while the mouse is in its band at
// the top of the screen and a menu bar exists; otherwise it is hidden.
void UpdateMenuBarWindow();
// Moves the menu bar between window 0 and the menu-bar window as full screen
// is entered (true) or left.
void MoveMenuBarForFullScreen(bool fullScreen);

// The main window has the focus and is not minimised.
bool MainWindowActive();
// Forgets the window and the class registration (process load); destroys nothing.
void ResetMainWindowState();

// Monitor tracking: the monitor holding the window's centre becomes window
// 0's monitor and its size the desktop size, with its display-device
// number; a move to another display device while the graphics device draws
// for a plain window asks the renderer to reset. False when no monitor is
// known (nothing changes).
bool TrackMonitor(platform::WindowHandle w, platform::MonitorInfo* out = nullptr);

// Switches window 0 between windowed (0) and full screen (1). Returns 1 when
// the mode changed, 0 when it already was in that mode or the switch failed
// (its message shown or its error reported, and the window back to windowed).
int SetDisplayMode(int fullScreen);

// Shows and reports a refused frame buffer (AllocateViewFrameBuffer's code; 0 nothing).
void ReportFrameBufferError(int code);

// Recomputes the view of window 0 for the current client size and reports a
// refused frame buffer.
void RecomputeView();

}  // namespace shell
