// win32_input.cpp -- keyboard state, joysticks through the multimedia
// joystick driver, and dropped-file lists on Windows.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>
#include <mmsystem.h>
#include <shellapi.h>

#include <cstring>

#include "platform/input.h"

namespace platform {

// Copies the calling thread's 256 virtual-key state bytes into keys; true only when the system
// call succeeds.
bool GetKeyboardState(uint8_t keys[256]) { return ::GetKeyboardState(keys) != 0; }

void ClearKeyboardState() {
    // Writing all-zero bytes back through SetKeyboardState clears every pressed and toggled bit in
    // this thread's key state.
    BYTE zero[256] = {};
    ::SetKeyboardState(zero);
}

bool ScreenToClient(WindowHandle w, int* x, int* y) {
    // A null window fails before *x and *y are read, and a failed conversion also leaves both
    // unchanged.
    if (!w) return false;
    POINT p{*x, *y};
    if (!::ScreenToClient(static_cast<HWND>(w), &p)) return false;
    *x = p.x;
    *y = p.y;
    return true;
}

int JoystickDeviceCount() { return static_cast<int>(::joyGetNumDevs()); }

bool ReadJoystick(int id, JoystickReading* out) {
    JOYINFOEX info{};
    info.dwSize = sizeof info;
    info.dwFlags = JOY_RETURNX | JOY_RETURNY | JOY_RETURNBUTTONS;
    // A joystick id that is not connected or not valid makes joyGetPosEx fail, and *out is then
    // left untouched.
    if (::joyGetPosEx(static_cast<UINT>(id), &info) != JOYERR_NOERROR) return false;
    out->x = info.dwXpos;
    out->y = info.dwYpos;
    out->buttons = info.dwButtons;
    return true;
}

uint32_t DroppedFileCount(uintptr_t drop) {
    // An index of 0xFFFFFFFF makes DragQueryFile return the number of dropped files instead of
    // copying a name.
    return ::DragQueryFileA(reinterpret_cast<HDROP>(drop), 0xFFFFFFFF, nullptr, 0);
}

bool DroppedFileName(uintptr_t drop, uint32_t index, char* buf, size_t size, bool* folder) {
    if (size == 0) return false;
    // The result is the count of characters copied, without the terminator; 0 means the index did
    // not name a file.
    UINT n = ::DragQueryFileA(reinterpret_cast<HDROP>(drop), index, buf, static_cast<UINT>(size));
    if (n == 0) {
        buf[0] = 0;
        return false;
    }
    // Forces a terminator even when the name was cut to fit size.
    buf[size - 1] = 0;
    // A path whose attributes cannot be read is reported as not a folder.
    DWORD attributes = ::GetFileAttributesA(buf);
    *folder = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
    return true;
}

// Frees the drop handle; read all counts and names before this call.
void FinishDrop(uintptr_t drop) { ::DragFinish(reinterpret_cast<HDROP>(drop)); }

}  // namespace platform
