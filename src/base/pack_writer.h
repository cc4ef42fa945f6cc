// pack_writer.h -- building pack archives: entries prepared (checksummed, compressed where it pays, given a repair block) on every core and written in name order.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/pack_format.h"

namespace base {

// When compression is tried for an entry.
enum class CompressMode {
    kAuto,    // every entry except kinds that are compressed already (PNG, JPEG, GIF, WebP, Ogg)
    kAlways,  // every entry; kept only where the stream is smaller
    kNever,
};

struct BuildOptions {
    int level = 6;                 // zlib level 1..9
    CompressMode compress = CompressMode::kAuto;
    int jobs = 0;                  // worker threads; 0: one per core
    bool repairBlocks = true;      // false writes P = 0 (no repair data)
    // Called after each entry is written: entries done, entries in all, bytes read so far.
    std::function<void(size_t done, size_t total, uint64_t bytesIn)> progress;
};

// One entry to be written: its plain name and a way to get its bytes.
struct SourceEntry {
    std::string name;                 // as the engine asks for it: lower case, "\\" separators, Shift-JIS
    std::string path;                 // file to read (when `bytes` is empty and path is set)
    std::vector<uint8_t> bytes;       // the data itself
    int kindOverride = -1;            // -1: from the name's extension
};

struct BuildStats {
    size_t entries = 0;
    size_t compressed = 0;            // entries kept as zlib streams
    uint64_t bytesIn = 0;
    uint64_t bytesOut = 0;            // size of the archive
};

// Checks names (1..255 bytes, no leading separator, no repeats ignoring ASCII
// case) and the count (at most 200000). Sorts the entries by name. Empty
// string when they are fine, otherwise the reason.
std::string CheckEntries(std::vector<SourceEntry>* entries);

// Writes an archive image to `out`. The entries must have passed CheckEntries.
// Returns an empty string or the reason for failure.
std::string WriteArchive(const std::vector<SourceEntry>& entries, const BuildOptions& options, std::FILE* out,
                         BuildStats* stats);
// The same into memory (tests and small archives).
std::string BuildArchiveImage(std::vector<SourceEntry> entries, const BuildOptions& options,
                              std::vector<uint8_t>* image, BuildStats* stats = nullptr);

// Collects every file under `folder` as an entry named by its relative path
// (lower-cased ASCII, "\\" separators, Shift-JIS). Returns an empty string or the reason.
std::string CollectFolder(const std::string& folder, std::vector<SourceEntry>* entries);

}  // namespace base
