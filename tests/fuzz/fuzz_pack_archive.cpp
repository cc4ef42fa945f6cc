// fuzz_pack_archive.cpp -- an archive image from arbitrary bytes: its directory is read, then every entry is loaded (verified, repaired and inflated) as the engine would.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "resources/pack_archive.h"
#include "supportlibs/supportlibs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    resources::MemoryArchive m{data, size};
    resources::ArchiveReader r = resources::MemoryReader(&m);
    base::PackHeader h{};
    std::vector<base::PackDirEntry> entries;
    int status = resources::ReadArchiveDirectory(r, &h, &entries);
    // A directory that is refused still has its entries loaded where they
    // point, so the loader sees positions an intact directory never gives.
    if (status != 0 && size >= 40) {
        for (uint64_t at = 32; at + 21 <= size && entries.size() < 8; at += 29) {
            base::PackDirEntry e{};
            e.nameOffset = uint32_t(at - 2);
            entries.push_back(e);
        }
    }
    for (const auto& e : entries) {
        uint8_t* out = nullptr;
        uint32_t n = 0;
        uint64_t tail = uint64_t(e.nameOffset) + 1 + e.name.size() + 1;
        resources::LoadEntryData(r, tail, &QVZlb_Decompress, &out, &n);
        if (out && n) {
            volatile uint8_t sink = out[n - 1];  // the whole result is readable
            (void)sink;
        }
        std::free(out);
    }
    return 0;
}
