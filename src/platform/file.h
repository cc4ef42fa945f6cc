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
// Groups the existence checks of one lookup on this thread: between Begin
// and End the platform may answer later checks from what it learnt of the
// disk at the first one, so a change made meanwhile may go unseen until the
// group ends. Groups nest.
void BeginFileChecks();
void EndFileChecks();
struct FileCheckGroup {
    FileCheckGroup() { BeginFileChecks(); }
    ~FileCheckGroup() { EndFileChecks(); }
    FileCheckGroup(const FileCheckGroup&) = delete;
    FileCheckGroup& operator=(const FileCheckGroup&) = delete;
};
// Size of a file, or -1 when it cannot be read.
int64_t FileSize(const std::string& path);

// Copying a file over another and removing an empty folder (engine paths);
// each answers whether the system did it. Creating folders and deleting
// files: CreateFolder and RemoveFile below.
bool CopyFileReplacing(const std::string& from, const std::string& to);
bool RemoveEmptyFolder(const std::string& path);

// One entry of a folder listing.
struct FolderEntry {
    std::string name;  // file name without the folder
    bool isFolder;
};
// Lists the entries of a folder in the order the system returns them,
// without "." and "..". False when the folder cannot be read.
bool ListFolder(const std::string& path, std::vector<FolderEntry>* out);

// A file opened for reading at any offset: several threads may read through
// their own handles at once, and nothing is buffered between reads.
using ReadHandle = void*;
// Opens an existing file for reading (sharing it with writers and readers);
// null when it cannot be opened.
ReadHandle OpenForReading(const std::string& path);
// Reads up to n bytes at offset; returns how many were read (0 at or past the end, -1 on error).
int64_t ReadAt(ReadHandle h, uint64_t offset, void* out, size_t n);
// Length of the file, or -1.
int64_t ReadHandleLength(ReadHandle h);
void CloseReadHandle(ReadHandle h);

// ---- writing whole files safely -----------------------------------------------
// A file written through these calls reaches the disk before it replaces
// anything: write the new contents to a file of its own, flush it, then
// ReplaceFileWith moves it over the target in one step. Failures give the
// system's error number in *error (errno on the headless platform,
// GetLastError on Windows); FileErrorText gives its text.
using WriteHandle = void*;
// Creates the file, or empties it when it exists; null on failure.
WriteHandle CreateFileForWriting(const std::string& path, int* error);
// Writes all n bytes at the end of what was written so far.
bool WriteToFile(WriteHandle h, const void* data, size_t n, int* error);
// Makes what was written durable (fsync, FlushFileBuffers).
bool FlushFileToDisk(WriteHandle h, int* error);
// Closes the handle; false when the system reports an error on close.
bool CloseWriteHandle(WriteHandle h, int* error);
// Moves `from` over `to` in one step, replacing `to` when it exists; after
// it returns true the change is on the disk (write-through on Windows, the
// folder flushed on the headless platform).
bool ReplaceFileWith(const std::string& from, const std::string& to, int* error);
// Deletes a file; false when it cannot.
bool RemoveFile(const std::string& path);
// Creates one folder; true when it exists afterwards.
bool CreateFolder(const std::string& path);
// The system's text for an error number of the calls above.
std::string FileErrorText(int error);

// 64-bit seek and tell on an open file.
bool SeekFile(std::FILE* f, int64_t offset, int origin);
int64_t TellFile(std::FILE* f);

}  // namespace platform
