// main_window.cpp -- the main window's class, procedure and activity state.
#include "shell/main_window.h"

#include "base/engine_state.h"
#include "shell/main_loop.h"

namespace shell {

MainWindowState g_mainWindow;

static intptr_t MainWindowProc(platform::WindowHandle w, uint32_t msg, uintptr_t wp, intptr_t lp) {
    // The script thread's pacer waits while this is set (threaded mode).
    struct Busy {
        Busy() { runtime::g_interlock.windowProcBusy = 1; }
        ~Busy() { runtime::g_interlock.windowProcBusy = 0; }
    } busy;
    switch (msg) {
        case platform::kWmClose:
            platform::DestroyWindow(w);
            return 0;
        case platform::kWmDestroy:
            // However the window goes, the engine ends: raise the quit flag
            // first so that every thread's wait can finish.
            base::SetQuitFlag();
            g_mainWindow.handle = nullptr;
            platform::PostQuitMessage(0);
            return 0;
        default:
            return platform::DefaultWindowProc(w, msg, wp, lp);
    }
}

bool CreateMainWindow(const char* className, const char* title, int width, int height, bool visible) {
    if (!g_mainWindow.classRegistered) {
        platform::WindowClassDesc desc{className, MainWindowProc, 0, true};
        if (!platform::RegisterWindowClass(desc)) return false;
        g_mainWindow.classRegistered = true;
    }
    platform::WindowDesc wd{};
    wd.className = className;
    wd.title = title;
    wd.style = platform::kWsOverlappedWindow | (visible ? uint32_t{platform::kWsVisible} : 0u);
    wd.x = wd.y = -1;  // let the system place it
    wd.width = width;
    wd.height = height;
    g_mainWindow.handle = platform::MakeWindow(wd);
    return g_mainWindow.handle != nullptr;
}

bool MainWindowActive() {
    // A minimised window never counts as active.
    return g_mainWindow.handle && platform::IsForegroundWindow(g_mainWindow.handle) && !platform::IsIconic(g_mainWindow.handle);
}

void ResetMainWindowState() {
    g_mainWindow.handle = nullptr;
    g_mainWindow.closeMode = 0;
    g_mainWindow.classRegistered = false;
}

}  // namespace shell
