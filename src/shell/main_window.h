// main_window.h -- the engine's main window as far as start-up, the main
// loop and shutdown need it: creation, activity, closing.
#pragma once
#include <atomic>
#include <cstdint>

#include "platform/ui.h"

namespace shell {

struct MainWindowState {
    platform::WindowHandle handle = nullptr;
    std::atomic<uint8_t> closeMode{0};  // 0 ask before closing, 2 close without asking
    bool classRegistered = false;
};
extern MainWindowState g_mainWindow;

// Creates the main window of class `className`; false on failure.
bool CreateMainWindow(const char* className, const char* title, int width, int height, bool visible);
// The main window has the focus and is not minimised.
bool MainWindowActive();
// Forgets the window and the class registration (process load); destroys nothing.
void ResetMainWindowState();

}  // namespace shell
