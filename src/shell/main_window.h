// main_window.h -- the engine's main window as far as start-up, the main
// loop and shutdown need it: creation, activity, closing.
#pragma once
#include <atomic>
#include <cstdint>

#include "platform/ui.h"

namespace shell {

extern platform::WindowHandle g_mainWindow;
// 0 ask before closing, 2 close without asking.
extern std::atomic<uint8_t> g_closeMode;

// Creates the main window of class `className`; false on failure.
bool CreateMainWindow(const char* className, const char* title, int width, int height, bool visible);
// The main window has the focus and is not minimised.
bool MainWindowActive();
void ResetMainWindowState();

}  // namespace shell
