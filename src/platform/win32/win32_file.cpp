// win32_file.cpp -- files by engine path on Windows: the system already takes
// "\\" separators and ignores letter case, so paths pass through unchanged.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <cstdio>
#include <string>

#include "base/sjis.h"
#include "platform/file.h"

namespace platform {

// The path bytes go to fopen unchanged, so they are read in the process's ANSI code page, as with
// the -A calls below.
std::FILE* OpenFile(const std::string& path, const char* mode) { return std::fopen(path.c_str(), mode); }

// One attribute query serves IsDirectory, FileExists and FileSize; it returns false when the path
// is missing or cannot be queried, and then none of them looks at the data.
static bool Attributes(const std::string& path, WIN32_FILE_ATTRIBUTE_DATA* data) {
    return ::GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, data) != 0;
}

// True only for an existing directory; a missing path and a plain file both give false.
bool IsDirectory(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA d{};
    return Attributes(path, &d) && (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// The FALSE argument lets the copy overwrite an existing target instead of failing.
bool CopyFileReplacing(const std::string& from, const std::string& to) {
    return ::CopyFileA(from.c_str(), to.c_str(), FALSE) != 0;
}
// RemoveDirectoryA fails on a folder that still holds entries, so only an empty folder is removed.
bool RemoveEmptyFolder(const std::string& path) { return ::RemoveDirectoryA(path.c_str()) != 0; }

// The opposite test of IsDirectory: a directory of that name counts as no file.
bool FileExists(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA d{};
    return Attributes(path, &d) && (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// Each check asks the file system; there is nothing to share.
void BeginFileChecks() {}
void EndFileChecks() {}

// Returns -1 for a missing path or a directory, otherwise the two 32-bit halves joined; high 1 and
// low 16 give 4294967312.
int64_t FileSize(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA d{};
    if (!Attributes(path, &d) || (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return -1;
    return static_cast<int64_t>((static_cast<uint64_t>(d.nFileSizeHigh) << 32) | d.nFileSizeLow);
}

// The output is cleared first, so when the search cannot start the result is false with an empty
// list. Entries come in the order the file system reports them, each with its directory flag.
bool ListFolder(const std::string& path, std::vector<FolderEntry>* out) {
    out->clear();
    WIN32_FIND_DATAA d;
    std::string pattern = path;
    // A trail byte 0x5C of a double-byte character is not a separator.
    if (!base::EndsWithSingleByte(pattern, '\\') && !base::EndsWithSingleByte(pattern, '/')) pattern += '\\';
    // On Windows "*.*" matches every name, including names with no dot.
    pattern += "*.*";
    HANDLE h = ::FindFirstFileA(pattern.c_str(), &d);
    if (h == INVALID_HANDLE_VALUE) return false;
    do {
        std::string name = d.cFileName;
        // Inside a do-while, continue jumps to the FindNextFileA condition, so skipping "." and
        // ".." still advances the search.
        if (name == "." || name == "..") continue;
        out->push_back({name, (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
    } while (::FindNextFileA(h, &d));
    ::FindClose(h);
    return true;
}

ReadHandle OpenForReading(const std::string& path) {
    // The share flags let other handles read, write, rename or delete the file while it is open
    // here. Failure is returned as nullptr rather than INVALID_HANDLE_VALUE, so callers test for
    // null.
    HANDLE h = ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    return h == INVALID_HANDLE_VALUE ? nullptr : h;
}

// Returns the bytes read, which is fewer than n only at end of file, or -1 on any other error.
// Each read is capped at 1 GiB because ReadFile takes a DWORD count; n = 3 GiB takes three reads
// of 0x40000000 bytes.
int64_t ReadAt(ReadHandle h, uint64_t offset, void* out, size_t n) {
    size_t done = 0;
    while (done < n) {
        // A positional read: the handle's own file pointer is not shared state.
        OVERLAPPED ov{};
        uint64_t at = offset + done;
        // The 64-bit position is split into the low and high 32-bit halves of the OVERLAPPED
        // offset.
        ov.Offset = static_cast<DWORD>(at);
        ov.OffsetHigh = static_cast<DWORD>(at >> 32);
        DWORD chunk = n - done > 0x40000000u ? 0x40000000u : static_cast<DWORD>(n - done);
        DWORD got = 0;
        if (!::ReadFile(static_cast<HANDLE>(h), static_cast<char*>(out) + done, chunk, &got, &ov)) {
            // A positional read that starts at or past the end fails with ERROR_HANDLE_EOF; that
            // is taken as the end, and the bytes read so far are returned.
            if (::GetLastError() == ERROR_HANDLE_EOF) break;
            return -1;
        }
        // A successful read of zero bytes also marks the end and stops the loop.
        if (got == 0) break;
        done += got;
    }
    return static_cast<int64_t>(done);
}

int64_t ReadHandleLength(ReadHandle h) {
    LARGE_INTEGER size;
    // Asks the handle for the file size, and returns -1 when the query fails.
    return ::GetFileSizeEx(static_cast<HANDLE>(h), &size) ? static_cast<int64_t>(size.QuadPart) : -1;
}

void CloseReadHandle(ReadHandle h) {
    // A null handle, which OpenForReading returns on failure, is ignored.
    if (h) ::CloseHandle(static_cast<HANDLE>(h));
}

// ---- writing whole files safely ----------------------------------------------

WriteHandle CreateFileForWriting(const std::string& path, int* error) {
    // Share mode 0 keeps every other handle out while the file is written, and CREATE_ALWAYS
    // truncates an existing file. The error out-parameter is written only on failure, here and in
    // the functions below.
    HANDLE h = ::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        *error = static_cast<int>(::GetLastError());
        return nullptr;
    }
    return h;
}

// Loops because WriteFile may write fewer bytes than asked, in chunks of at most 1 GiB. A call
// that reports success but writes nothing is treated as a failure, and a zero last-error then
// becomes ERROR_DISK_FULL.
bool WriteToFile(WriteHandle h, const void* data, size_t n, int* error) {
    const char* p = static_cast<const char*>(data);
    while (n > 0) {
        const DWORD chunk = n > 0x40000000u ? 0x40000000u : static_cast<DWORD>(n);
        DWORD written = 0;
        if (!::WriteFile(static_cast<HANDLE>(h), p, chunk, &written, nullptr) || written == 0) {
            const DWORD e = ::GetLastError();
            *error = static_cast<int>(e ? e : ERROR_DISK_FULL);
            return false;
        }
        p += written;
        n -= written;
    }
    return true;
}

bool FlushFileToDisk(WriteHandle h, int* error) {
    // FlushFileBuffers returns only after the system's buffered data for the handle has been
    // written to the device.
    if (::FlushFileBuffers(static_cast<HANDLE>(h))) return true;
    *error = static_cast<int>(::GetLastError());
    return false;
}

bool CloseWriteHandle(WriteHandle h, int* error) {
    // The handle is gone once this returns, whether or not the close succeeded.
    if (::CloseHandle(static_cast<HANDLE>(h))) return true;
    *error = static_cast<int>(::GetLastError());
    return false;
}

bool ReplaceFileWith(const std::string& from, const std::string& to, int* error) {
    // MOVEFILE_REPLACE_EXISTING replaces an existing target, and MOVEFILE_WRITE_THROUGH makes the
    // call return only after the move has reached the disk.
    if (::MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
    *error = static_cast<int>(::GetLastError());
    return false;
}

bool RemoveFile(const std::string& path) { return ::DeleteFileA(path.c_str()) != 0; }

// Also true when creation fails but a directory already stands at the path; false when a plain
// file holds the name or a parent folder is missing.
bool CreateFolder(const std::string& path) {
    if (::CreateDirectoryA(path.c_str(), nullptr)) return true;
    const DWORD a = ::GetFileAttributesA(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::string FileErrorText(int error) {
    char* text = nullptr;
    // FormatMessageA allocates the text itself, which is why LocalFree follows. Language 0 lets
    // the system pick the language.
    const DWORD n = ::FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                     nullptr, static_cast<DWORD>(error), 0, reinterpret_cast<char*>(&text), 0, nullptr);
    // An unknown code gives "error " followed by the number, for example "error 12345".
    std::string s = n && text ? std::string(text, n) : std::string("error ") + std::to_string(error);
    if (text) ::LocalFree(text);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
    return s;
}

// _fseeki64 takes 64-bit offsets, so positions past 2 GiB work; 0 from it means success.
bool SeekFile(std::FILE* f, int64_t offset, int origin) { return _fseeki64(f, offset, origin) == 0; }

// _ftelli64 returns -1 on failure, and that value is passed through.
int64_t TellFile(std::FILE* f) { return static_cast<int64_t>(_ftelli64(f)); }

}  // namespace platform
