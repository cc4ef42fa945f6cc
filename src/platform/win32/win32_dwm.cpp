// win32_dwm.cpp -- turning desktop composition off through dwmapi.dll, which
// older systems lack; it is loaded from the system folder by full path.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <string>

#include "platform/system.h"

namespace platform {

void DisableDesktopComposition() {
    char dir[MAX_PATH];
    UINT n = GetSystemDirectoryA(dir, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return;
    std::string path = std::string(dir) + "\\dwmapi.dll";
    HMODULE dwm = LoadLibraryA(path.c_str());  // kept loaded for the whole run
    if (!dwm) return;
    using IsEnabledFn = HRESULT(WINAPI*)(BOOL*);
    using EnableFn = HRESULT(WINAPI*)(UINT);
    auto isEnabled = reinterpret_cast<IsEnabledFn>(reinterpret_cast<void*>(GetProcAddress(dwm, "DwmIsCompositionEnabled")));
    auto enable = reinterpret_cast<EnableFn>(reinterpret_cast<void*>(GetProcAddress(dwm, "DwmEnableComposition")));
    BOOL on = FALSE;
    if (isEnabled && enable && SUCCEEDED(isEnabled(&on)) && on) enable(FALSE);
}

}  // namespace platform
