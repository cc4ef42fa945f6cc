// pack_archive.h -- mounting the game's pack archives into PackIndex, finding names in them, and loading (and repairing) their entries.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/pack_format.h"
#include "resources/file_request.h"
#include "supportlibs/supportlibs.h"

namespace resources {

// Every mounted entry, built once at start-up and never changed afterwards.
// The columns are sorted together by hash (unsigned, ascending); a replaced
// entry's hash is turned to 0 (or 1 when it was 0) so that no lookup of its
// name reaches it. The names are kept so that a lookup compares them in
// memory instead of reading them back from the archive.
struct PackIndex {
    std::vector<std::string> archives;   // archive paths in mount order; an archive's number is its position
    std::vector<std::string> openPaths;  // what is opened for each archive
    uint32_t entryCount = 0;
    std::vector<uint32_t> hash;
    std::vector<uint32_t> archive;
    std::vector<uint32_t> nameOffset;    // offset of the entry's encoded-length byte, from the archive base
    std::vector<uint32_t> nameStart;     // where the entry's name starts in `names`
    std::vector<uint8_t> nameLength;
    std::vector<uint8_t> kind;           // the entry's kind byte
    std::string names;                   // every entry's name, ASCII letters lower-cased, back to back
    // Entries whose hash has top 16 bits b are [hashStart[b], hashStart[b + 1]);
    // 65537 places once mounted, empty before.
    std::vector<uint32_t> hashStart;
};
// The mounted archives and the name-length table their directories are read with.
struct PackArchives {
    PackIndex index;
    base::NameLengthTable nameLengths = base::kBuildNameLengthTable;
};
extern PackArchives g_packs;

// Start-up: fills the name-length table from the build's swap list.
void BuildNameLengthTable();

// Finds every archive of the game (or the executable's own in appended-pack
// mode) and builds PackIndex. Returns 0, or -1 after a message.
int MountPackArchives();

// FileSource 2. Returns 2 when found (state, entry, archive, kind and entry
// position recorded in the request), 0 when not found, -2 when the archive
// of an entry with the name's hash is no longer there as a file. Reads no
// archive. Safe to call from several threads at once.
int FindInPacks(FileRequest* request, std::string_view name);

// Loads the entry FindInPacks found into a newly allocated buffer in the
// request (freed by the caller with std::free). Returns 0, or nonzero after a
// message; a failed load leaves no data in the request.
int LoadPackEntry(FileRequest* request, std::string_view name);

// Forgets every mounted archive.
void ResetPackIndex();
// Back to the values at process load: nothing mounted, the build's name-length table.
void ResetPackArchives();

// ---- the pieces beneath, for tests, tools and fuzzing --------------------------------

// A readable archive image. The engine reads an open file; tests and the
// fuzz target read memory.
struct ArchiveReader {
    void* context;
    // Reads exactly n bytes at offset (from the archive base); false when fewer are there.
    bool (*readAt)(void* context, uint64_t offset, void* out, size_t n);
    uint64_t length;  // bytes from the base to the end of the file
};
// An ArchiveReader over bytes in memory.
struct MemoryArchive {
    const uint8_t* bytes;
    size_t size;
};
ArchiveReader MemoryReader(MemoryArchive* m);

// Reads and checks an archive's header and directory. Returns 0 with the
// entries, 1 when the magic is wrong (not an archive), 2 when the version is
// below 234, 3 when the header or the directory is cut short or an entry runs
// past the directory.
int ReadArchiveDirectory(const ArchiveReader& r, base::PackHeader* header, std::vector<base::PackDirEntry>* entries);

// What went wrong in LoadEntryData; each maps to one ErrorCode.
enum class LoadStatus {
    kOk,
    kDamaged,         // 104100: checksum wrong and not repairable, zlib data error twice, short result
    kNoMemory,        // 104030
    kBufferError,     // 900040: zlib buffer error
    kExpandError,     // 106010: any other zlib failure (or no decompressor)
    kBadCompression,  // 901040: a compression value other than 0 and 1
};
// Loads the entry whose tail (compression, sizes, offset, checksum) starts at
// `position`. On kOk *data (std::malloc, caller frees) and *size hold the
// bytes; otherwise *data is null. `inflate` may be null (no QVZLB.DLL).
LoadStatus LoadEntryData(const ArchiveReader& r, uint64_t position, supportlibs::ZlbDecompressFn inflate,
                         uint8_t** data, uint32_t* size);

}  // namespace resources
