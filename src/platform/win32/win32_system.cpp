// win32_system.cpp -- the process and the machine on Windows: paths, machine
// facts, own resources, outside DLLs loaded by full path, other programs, COM.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cstring>

#include "platform/system.h"
#include "platform/win32/command_line.h"

namespace platform {
namespace {

// Uses the system ANSI code page's lead-byte table, the same one the path and command-line code
// below relies on.
bool IsAnsiLeadByte(unsigned char c) { return ::IsDBCSLeadByte(c) != 0; }

// Position of the last path separator ('\\' or '/') that is not the trail
// byte of a double-byte character, or npos.
size_t LastSeparator(const std::string& path) {
    size_t last = std::string::npos;
    for (size_t i = 0; i < path.size();) {
        auto c = static_cast<unsigned char>(path[i]);
        // A lead byte with a following byte skips both, so a trail byte equal to '\\' or '/' is
        // never taken as a separator. A lead byte in the last position is tested as an ordinary
        // byte.
        if (IsAnsiLeadByte(c) && i + 1 < path.size()) {
            i += 2;
            continue;
        }
        if (c == '\\' || c == '/') last = i;
        ++i;
    }
    return last;
}

std::string SystemFolder() {
    char buf[MAX_PATH + 1];
    UINT n = ::GetSystemDirectoryA(buf, sizeof buf);
    // 0 is failure; a result at least as large as the buffer is the size it would need. Either
    // case gives an empty string.
    if (n == 0 || n >= sizeof buf) return {};
    return std::string(buf, n);
}

std::string JoinPath(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    std::string out = folder;
    // A separator is added only when the folder does not already end in one: "C:\\Win" with
    // "a.dll" gives "C:\\Win\\a.dll", and "C:\\" gives "C:\\a.dll".
    if (LastSeparator(out) != out.size() - 1) out += '\\';
    return out + name;
}

bool IsPlainFile(const std::string& path) {
    DWORD a = ::GetFileAttributesA(path.c_str());
    // A missing path and a folder both give false.
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// A function pointer goes through an integer because standard C++ has no direct conversion to
// void*.
void* ProcAsPointer(FARPROC p) { return reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(p)); }

}  // namespace

std::string ModuleFileName() {
    char buf[261];
    DWORD n = ::GetModuleFileNameA(nullptr, buf, sizeof buf);
    // When the path is cut, GetModuleFileNameA returns the full buffer size; the clamp keeps the
    // string inside the buffer, at 260 characters.
    if (n >= sizeof buf) n = sizeof buf - 1;
    return std::string(buf, n);
}

std::string GetSpecialFolder(SpecialFolder which) {
    char buf[MAX_PATH + 1] = {};
    // Any value other than AppData selects the documents folder. FALSE below means a missing
    // folder is not created.
    int csidl = which == SpecialFolder::AppData ? CSIDL_APPDATA : CSIDL_PERSONAL;
    if (!::SHGetSpecialFolderPathA(nullptr, buf, csidl, FALSE)) return {};
    return buf;
}

bool SetWorkingFolder(const std::string& path) { return ::SetCurrentDirectoryA(path.c_str()) != 0; }

bool GetOsBuildNumber(uint32_t* build) {
    OSVERSIONINFOA info;
    // The system checks dwOSVersionInfoSize, so a layout of a different size would be rejected.
    static_assert(sizeof info == 148, "OSVERSIONINFOA has the size the system expects");
    std::memset(&info, 0, sizeof info);
    info.dwOSVersionInfoSize = sizeof info;
    if (!::GetVersionExA(&info)) return false;
    *build = info.dwBuildNumber & 0xFFFF;
    return true;
}

int ProcessorCount() {
    SYSTEM_INFO si{};
    ::GetSystemInfo(&si);
    return static_cast<int>(si.dwNumberOfProcessors);
}

void SetCurrentThreadIdealProcessor(int index) {
    // A negative index leaves the thread's ideal processor as it is.
    if (index >= 0) ::SetThreadIdealProcessor(::GetCurrentThread(), DWORD(index));
}

DesktopMetrics GetDesktopMetrics() {
    DesktopMetrics m{0, 0, 0, 0};
    HDC dc = ::GetDC(nullptr);
    // Without a screen DC, all four fields stay 0.
    if (!dc) return m;
    m.width = ::GetDeviceCaps(dc, HORZRES);
    m.height = ::GetDeviceCaps(dc, VERTRES);
    m.bitsPerPixel = ::GetDeviceCaps(dc, BITSPIXEL);
    m.refreshRate = ::GetDeviceCaps(dc, VREFRESH);
    ::ReleaseDC(nullptr, dc);
    return m;
}

MemoryStatus GetMemoryStatus() {
    MEMORYSTATUSEX m{};
    m.dwLength = sizeof m;
    MemoryStatus out;
    // On failure the default-constructed MemoryStatus is returned.
    if (!::GlobalMemoryStatusEx(&m)) return out;
    out.totalBytes = m.ullTotalPhys;
    out.availableBytes = m.ullAvailPhys;
    out.loadPercent = m.dwMemoryLoad;
    return out;
}

bool GetSystemDllVersion(const char* dllName, uint16_t version[4]) {
    // Looks only in the system folder, never on the search path, so a same-named DLL elsewhere is
    // not measured.
    std::string folder = SystemFolder();
    if (folder.empty() || !dllName) return false;
    std::string path = JoinPath(folder, dllName);
    DWORD ignored = 0;
    DWORD size = ::GetFileVersionInfoSizeA(path.c_str(), &ignored);
    if (size == 0) return false;
    std::string data(size, '\0');
    if (!::GetFileVersionInfoA(path.c_str(), 0, size, data.data())) return false;
    void* value = nullptr;
    UINT len = 0;
    // The root block "\\" yields the VS_FIXEDFILEINFO; a null or short block is rejected.
    if (!::VerQueryValueA(data.data(), "\\", &value, &len) || !value || len < sizeof(VS_FIXEDFILEINFO)) return false;
    const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
    // 0xFEEF04BD is the signature every VS_FIXEDFILEINFO carries; a mismatch means the block is
    // not one.
    if (fixed->dwSignature != 0xFEEF04BD) return false;
    // The version comes out as four 16-bit parts: high and low word of the MS value, then high and
    // low word of the LS value.
    version[0] = HIWORD(fixed->dwFileVersionMS);
    version[1] = LOWORD(fixed->dwFileVersionMS);
    version[2] = HIWORD(fixed->dwFileVersionLS);
    version[3] = LOWORD(fixed->dwFileVersionLS);
    return true;
}

bool ReadOwnResource(const char* type, int id, std::vector<unsigned char>* out) {
    // The Japanese-language copy of a resource is preferred; otherwise FindResourceA picks a
    // language.
    HRSRC r = ::FindResourceExA(nullptr, type, MAKEINTRESOURCEA(id), MAKELANGID(LANG_JAPANESE, SUBLANG_DEFAULT));
    if (!r) r = ::FindResourceA(nullptr, MAKEINTRESOURCEA(id), type);
    if (!r) return false;
    HGLOBAL g = ::LoadResource(nullptr, r);
    if (!g) return false;
    const void* p = ::LockResource(g);
    DWORD size = ::SizeofResource(nullptr, r);
    // A zero-size resource with a null pointer is accepted and yields an empty vector.
    if (!p && size) return false;
    const auto* bytes = static_cast<const unsigned char*>(p);
    out->assign(bytes, bytes + size);
    return true;
}

// A DLL is always loaded by its full path, so a file of the same name in the
// working folder or on the search path is never picked up in its place. A
// bare name is looked for in the program's own folder, then the system folder.
LibraryHandle LoadDll(const char* name, uint32_t* error) {
    std::string file = name ? name : "";
    std::string path;
    // A name with a separator or colon is a path and is made absolute against the working folder.
    // If that fails or is too long, the name is used as given.
    if (file.find_first_of("\\/:") != std::string::npos) {
        char full[MAX_PATH + 1];
        DWORD n = ::GetFullPathNameA(file.c_str(), sizeof full, full, nullptr);
        path = n > 0 && n < sizeof full ? std::string(full, n) : file;
    } else {
        // As the loader does, a name without an extension means a ".dll" file.
        if (file.find('.') == std::string::npos) file += ".dll";
        std::string program = ModuleFileName();
        size_t sep = LastSeparator(program);
        // If the program path has no separator, there is no candidate in the program's own folder.
        std::string own = sep == std::string::npos ? std::string() : JoinPath(program.substr(0, sep), file);
        // The file in the program's folder is used only if it exists and is not a folder; for
        // "foo", "<program folder>\\foo.dll" is tried, then "<system folder>\\foo.dll".
        if (!own.empty() && IsPlainFile(own)) path = own;
        else path = JoinPath(SystemFolder(), file);
    }
    HMODULE m = ::LoadLibraryA(path.c_str());
    // *error is written only on failure and is left as it was on success.
    if (!m && error) *error = static_cast<uint32_t>(::GetLastError());
    return m;
}

void* DllProcByOrdinal(LibraryHandle lib, int ordinal) {
    if (!lib) return nullptr;
    // MAKEINTRESOURCEA puts the ordinal in the low word with a zero high word, which
    // GetProcAddress reads as an ordinal rather than a name.
    return ProcAsPointer(::GetProcAddress(static_cast<HMODULE>(lib), MAKEINTRESOURCEA(ordinal)));
}

void* DllProcByName(LibraryHandle lib, const char* name) {
    if (!lib || !name) return nullptr;
    return ProcAsPointer(::GetProcAddress(static_cast<HMODULE>(lib), name));
}

void FreeDll(LibraryHandle lib) {
    if (lib) ::FreeLibrary(static_cast<HMODULE>(lib));
}

std::string SystemErrorText(uint32_t error) {
    char* text = nullptr;
    DWORD n = ::FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_FROM_SYSTEM,
                               nullptr, error, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                               reinterpret_cast<LPSTR>(&text), 0, nullptr);
    std::string out = n && text ? std::string(text, n) : std::string();
    // The system allocated the text buffer, so it is freed with LocalFree.
    if (text) ::LocalFree(text);
    return out;
}

bool StartProgram(const std::string& program, const std::vector<std::string>& args) {
    std::string line = win32::BuildCommandLine(program, args, IsAnsiLeadByte);
    STARTUPINFOA si;
    // The start info is read from this process first, so the new program gets its values except
    // those overridden below.
    std::memset(&si, 0, sizeof si);
    ::GetStartupInfoA(&si);
#if !defined(_WIN64)
    // The size check applies only to 32-bit builds, where the structure has that layout.
    static_assert(sizeof si == 68, "STARTUPINFOA has the size the system expects");
#endif
    si.cb = sizeof si;
    // wShowWindow is only honoured because STARTF_USESHOWWINDOW is set on the next line.
    si.wShowWindow = SW_SHOW;
    // Our own standard handles are not inherited, so they are not passed on.
    si.dwFlags = (si.dwFlags & ~static_cast<DWORD>(STARTF_USESTDHANDLES)) | STARTF_USESHOWWINDOW;
    // CreateProcessA may write into the command-line buffer, so a writable string is passed. Both
    // returned handles are closed at once and the program is not waited for.
    PROCESS_INFORMATION pi{};
    // The program path goes in as the application name: the system never
    // searches for it by reading the command line.
    if (!::CreateProcessA(program.c_str(), line.data(), nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS, nullptr,
                          nullptr, &si, &pi))
        return false;
    ::CloseHandle(pi.hThread);
    ::CloseHandle(pi.hProcess);
    return true;
}

bool ShellOpen(const std::string& file, const std::string& parameters) {
    SHELLEXECUTEINFOA sei;
    std::memset(&sei, 0, sizeof sei);
    sei.cbSize = sizeof sei;
    // NOCLOSEPROCESS asks for a process handle, which is closed at once. It can be null when no
    // new process was started.
    sei.fMask = SEE_MASK_NOCLOSEPROCESS;
    sei.lpVerb = nullptr;
    sei.lpFile = file.c_str();
    // Empty parameters are passed as null.
    sei.lpParameters = parameters.empty() ? nullptr : parameters.c_str();
    sei.nShow = SW_SHOWNORMAL;
    bool ok = ::ShellExecuteExA(&sei) != 0;
    if (sei.hProcess) ::CloseHandle(sei.hProcess);
    return ok;
}

bool ShellOpenAndWait(const std::string& file, const std::string& parameters) {
    SHELLEXECUTEINFOA sei;
    std::memset(&sei, 0, sizeof sei);
    sei.cbSize = sizeof sei;
    sei.fMask = SEE_MASK_NOCLOSEPROCESS;
    sei.lpFile = file.c_str();
    sei.lpParameters = parameters.empty() ? nullptr : parameters.c_str();
    sei.nShow = SW_SHOWNORMAL;
    if (!::ShellExecuteExA(&sei)) return false;
    // By the ShellExecute convention, hInstApp above 32 means success.
    const bool started = reinterpret_cast<INT_PTR>(sei.hInstApp) > 32;
    if (sei.hProcess) {
        // Waits with no timeout until the started program exits; with no process handle it returns
        // at once.
        if (started) ::WaitForSingleObject(sei.hProcess, INFINITE);
        ::CloseHandle(sei.hProcess);
    }
    return started;
}

bool FindAssociatedProgram(const std::string& file, std::string* program) {
    // The buffer is larger than MAX_PATH and its last byte is forced to zero, so the copy into
    // *program is always terminated.
    char buffer[MAX_PATH + 4] = {};
    const INT_PTR r = reinterpret_cast<INT_PTR>(::FindExecutableA(file.c_str(), nullptr, buffer));
    buffer[sizeof buffer - 1] = 0;
    // FindExecutableA returns a value above 32 on success and 32 or less for each error.
    if (r <= 32) return false;
    *program = buffer;
    return true;
}

bool ReadRegistryValue(int root, const std::string& subkey, const char* valueName, std::string* out, size_t cap) {
    static const HKEY kRoots[kRegistryRootCount] = {HKEY_CLASSES_ROOT, HKEY_CURRENT_USER,     HKEY_LOCAL_MACHINE,
                                                     HKEY_USERS,        HKEY_PERFORMANCE_DATA, HKEY_CURRENT_CONFIG,
                                                     HKEY_DYN_DATA};
    // The index selects from kRoots in order, so 0 is CLASSES_ROOT and 2 is LOCAL_MACHINE.
    // Anything outside the table fails.
    if (root < 0 || root >= kRegistryRootCount) return false;
    HKEY key = nullptr;
    // Reading needs no more than the right to query values.
    if (::RegOpenKeyExA(kRoots[root], subkey.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return false;
    std::string buffer(cap, '\0');
    // A value longer than cap bytes makes the query fail, and false is returned; nothing is
    // truncated.
    DWORD size = static_cast<DWORD>(cap);
    // A null or empty name reads the key's default value.
    const LONG r = ::RegQueryValueExA(key, valueName && *valueName ? valueName : nullptr, nullptr, nullptr,
                                      reinterpret_cast<BYTE*>(buffer.data()), &size);
    ::RegCloseKey(key);
    if (r != ERROR_SUCCESS) return false;
    // Cut to the byte count the system reports, so a terminator stored with a string value stays
    // in *out.
    buffer.resize(size);
    *out = std::move(buffer);
    return true;
}

bool CanWriteInFolder(const std::string& folder) {
    char name[MAX_PATH + 1] = {};
    // Creates the file as well; a folder that refuses it fails here.
    if (!::GetTempFileNameA(folder.c_str(), "ini", 0, name)) return false;
    // Opening the file for writing checks the write right; the file is deleted whether or not that
    // succeeds.
    int fd = ::_open(name, _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, _S_IWRITE);
    bool ok = fd >= 0;
    if (ok) ::_close(fd);
    ::DeleteFileA(name);
    return ok;
}

// The calling thread joins the multithreaded apartment, and the result is not checked. Each call
// is meant to be matched by ComUninitialize on the same thread.
void ComInitialize() { ::CoInitializeEx(nullptr, COINIT_MULTITHREADED); }

void ComUninitialize() { ::CoUninitialize(); }

}  // namespace platform
