// updater_win32.cpp -- updater.exe's entry point and its system calls on Windows.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <string>

#include "updater/updater_config.h"
#include "updater/updater_logic.h"

namespace {

// The mutex is created without being owned. `existed` is true only when a handle came back and
// `GetLastError` then reports `ERROR_ALREADY_EXISTS`, so a failed call gives null with `existed`
// false.
void* CreateMutexNamed(const char* name, bool* existed) {
    HANDLE h = ::CreateMutexA(nullptr, FALSE, name);
    *existed = h && ::GetLastError() == ERROR_ALREADY_EXISTS;
    return h;
}

void CloseMutex(void* m) {
    ::ReleaseMutex(static_cast<HANDLE>(m));
    ::CloseHandle(static_cast<HANDLE>(m));
}

// Returns `kNoKey` when the key cannot be opened. Returns `kNoValue` when the query fails or the
// value is neither `REG_SZ` nor `REG_EXPAND_SZ`. An expandable string is returned as stored, with
// its variables unexpanded.
updater::RegistryResult ReadInstallFolder(std::string* folder) {
    HKEY key = nullptr;
    // Only read: a query right is all that is needed.
    if (::RegOpenKeyExA(HKEY_CURRENT_USER, updater::kRegistryKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return updater::RegistryResult::kNoKey;
    char buf[MAX_PATH + 1] = {};
    // The query may fill at most `MAX_PATH` bytes, so index `MAX_PATH` is always free for the
    // terminator written below.
    DWORD type = 0, size = sizeof buf - 1;  // one byte kept for a terminator the value may lack
    LONG r = ::RegQueryValueExA(key, updater::kRegistryValue, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size);
    ::RegCloseKey(key);
    if (r != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return updater::RegistryResult::kNoValue;
    // Ends the text at the byte count the query reported, capped at the last index. A value that
    // already carries its own terminator simply gets a second one.
    buf[size < sizeof buf ? size : sizeof buf - 1] = '\0';
    *folder = buf;
    return updater::RegistryResult::kOk;
}

bool Exists(const std::string& path) { return ::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

bool WindowExists(const char* className) { return ::FindWindowA(className, nullptr) != nullptr; }

int MessageBoxNoOwner(const char* text, const char* caption, unsigned flags) {
    return ::MessageBoxA(nullptr, text, caption, flags);
}

bool CopyOver(const std::string& from, const std::string& to) { return ::CopyFileA(from.c_str(), to.c_str(), FALSE) != 0; }

bool Replace(const std::string& from, const std::string& to) {
    // `MOVEFILE_WRITE_THROUGH` makes the call return only once the move has reached the disk, and
    // `MOVEFILE_REPLACE_EXISTING` lets it take the place of an existing target.
    return ::MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

bool Delete(const std::string& path) { return ::DeleteFileA(path.c_str()) != 0; }

bool IsReadOnly(const std::string& path) {
    DWORD a = ::GetFileAttributesA(path.c_str());
    // A path that cannot be read counts as not read-only, because its attribute word is
    // `INVALID_FILE_ATTRIBUTES` and is not tested further.
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_READONLY) != 0;
}

int64_t FileSize(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA d{};
    if (!::GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &d)) return -1;
    // Joins the two 32-bit halves; for example, high 1 and low 0 give 4294967296.
    return static_cast<int64_t>((static_cast<uint64_t>(d.nFileSizeHigh) << 32) | d.nFileSizeLow);
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    // The initialisers are positional, so their order must follow the member order of `UpdaterOs`
    // exactly.
    const updater::UpdaterOs os = {
        CreateMutexNamed, CloseMutex, ReadInstallFolder, Exists, WindowExists, MessageBoxNoOwner,
        CopyOver, Replace, Delete, IsReadOnly, FileSize,
    };
    return updater::RunUpdater(os);
}
