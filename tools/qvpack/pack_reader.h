// pack_reader.h -- reading pack archives back in the builder: the directory, and each entry checked, repaired and inflated.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "base/pack_format.h"

namespace qvpack {

struct ArchiveFile {
    std::FILE* file = nullptr;
    uint64_t base = 0;     // where the archive starts in the file
    uint64_t length = 0;   // bytes from the base to the end
    base::PackHeader header{};
    std::vector<base::PackDirEntry> entries;
};

// Opens an archive (at `base` inside its file) and reads its directory.
// Returns an empty string or the reason it cannot be read.
std::string OpenArchiveFile(const std::string& path, uint64_t base, ArchiveFile* a);
void CloseArchiveFile(ArchiveFile* a);

struct EntryCheck {
    bool readable = false;        // the stored bytes lie inside the file
    bool checksumOk = false;      // as stored
    bool repaired = false;        // the repair block rebuilt it
    bool hasRepairData = false;
    bool inflated = false;        // compressed entries: the stream gave exactly `size` bytes
    std::vector<uint32_t> badBlocks;
    std::vector<uint8_t> data;    // the entry's bytes after repair and decompression
    bool usable() const { return readable && (checksumOk || repaired || inflated); }
};
// Reads, verifies, repairs and inflates one entry.
EntryCheck CheckEntry(const ArchiveFile& a, const base::PackDirEntry& e);

}  // namespace qvpack
