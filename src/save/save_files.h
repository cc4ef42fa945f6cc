// save_files.h -- the save folder and the writing of save files.
//
// A save never destroys the previous one: the new image goes to a file
// beside the target ("<name>.tmp"), is flushed to the disk and then moved
// over the target in one step. Whatever step fails or wherever the process
// dies, the target holds the complete old image or the complete new one.
// The steps go through g_fileOps so tests can fail any of them; reading a
// save file goes through it too, so a test can hand the reader bytes held in
// memory.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

#include "platform/file.h"

namespace save {

struct FileOps {
    platform::WriteHandle (*create)(const std::string& path, int* error);
    bool (*write)(platform::WriteHandle h, const void* data, size_t n, int* error);
    bool (*flush)(platform::WriteHandle h, int* error);
    bool (*close)(platform::WriteHandle h, int* error);
    bool (*replace)(const std::string& from, const std::string& to, int* error);
    bool (*remove)(const std::string& path);
    // Opens a save file for reading ("rb"); null with errno set on failure.
    std::FILE* (*openRead)(const std::string& path);
};
// The platform's calls.
extern const FileOps kPlatformFileOps;
extern FileOps g_fileOps;
// Writes go out in pieces of this size.
inline constexpr size_t kWritePiece = 65536;

// Replaces the file at path with data as described above. False with the
// system's error number in *error; the target is then untouched and the
// temporary file removed.
bool WriteFileSafely(const std::string& path, std::span<const uint8_t> data, int* error);
// The same with the data given as pieces written one after another, so a
// large image need not be gathered into one buffer first. Small pieces are
// gathered into writes of kWritePiece bytes, large ones written from where
// they are.
bool WriteFileSafely(const std::string& path, std::span<const std::span<const uint8_t>> pieces, int* error);

// ---- the save folder --------------------------------------------------------------

inline constexpr char kSchemeFileName[] = "qvsfs.dat";
inline constexpr int kSchemeWord = 21;
inline constexpr char kPublisherWord[] = "TAVRO";
inline constexpr char kGameWord[] = "velmoranth";

// Reads "qvsfs.dat" in the game folder and sets g_save.scheme and
// g_save.folder. Always 0: a missing or short file leaves scheme 0.
int ChooseSaveFolder();
// The folder of a scheme from the two special folders (no "qvsfs.dat").
std::string SaveFolderForScheme(int scheme, const std::string& appData, const std::string& documents);
// Creates the save folder with every missing folder above it. True when it
// exists afterwards.
bool CreateSaveFolder();

}  // namespace save
