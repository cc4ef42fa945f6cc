// file.h -- opening files by the engine's own path form. Engine paths are
// Shift-JIS with "\\" separators and may differ in letter case from the names
// on disk; each platform maps them onto its file system.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace platform {

// fopen for an engine path; mode as for fopen ("rb", "wb", ...).
std::FILE* OpenFile(const std::string& path, const char* mode);
bool IsDirectory(const std::string& path);
bool FileExists(const std::string& path);
// Size of a file, or -1 when it cannot be read.
int64_t FileSize(const std::string& path);

// One entry of a folder listing.
struct FolderEntry {
    std::string name;  // file name without the folder
    bool isFolder;
};
// Lists the entries of a folder in the order the system returns them,
// without "." and "..". False when the folder cannot be read.
bool ListFolder(const std::string& path, std::vector<FolderEntry>* out);

// 64-bit seek and tell on an open file.
bool SeekFile(std::FILE* f, int64_t offset, int origin);
int64_t TellFile(std::FILE* f);

}  // namespace platform
