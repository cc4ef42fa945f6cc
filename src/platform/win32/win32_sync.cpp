// win32_sync.cpp -- named mutexes on Windows, shared with other processes by name.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include "platform/sync.h"

namespace platform {

MutexHandle CreateNamedMutex(const char* name, bool* alreadyExisted) {
    HANDLE h = ::CreateMutexA(nullptr, FALSE, name);
    // The last error is read at once: it tells whether the name was already in use.
    DWORD err = ::GetLastError();
    if (alreadyExisted) *alreadyExisted = h != nullptr && err == ERROR_ALREADY_EXISTS;
    return h;
}

void ReleaseNamedMutex(MutexHandle m) {
    if (m) ::ReleaseMutex(static_cast<HANDLE>(m));
}

void CloseNamedMutex(MutexHandle m) {
    if (m) ::CloseHandle(static_cast<HANDLE>(m));
}

}  // namespace platform
