// pack_reader.cpp -- the builder's own reading of archives for list, extract and verify.
#include "qvpack/pack_reader.h"

#include <zlib.h>

#include "base/bytes.h"
#include "base/hash.h"

namespace qvpack {

// Reads back a pack archive that starts at some offset inside a file. OpenArchiveFile measures the
// file, parses the header and then walks the directory into entries. CheckEntry uses one of those
// entries to fetch its bytes, checksum them, try the repair block and inflate them. Every read
// goes through ReadAt, which limits it to the archive's length and adds the base offset, so
// CheckEntry needs an ArchiveFile that opened without error. CloseArchiveFile nulls the handle, so
// a second call does nothing.
static bool Seek(std::FILE* f, uint64_t at) {
#ifdef _WIN32
    return _fseeki64(f, static_cast<long long>(at), SEEK_SET) == 0;
#else
    return fseeko(f, static_cast<off_t>(at), SEEK_SET) == 0;
#endif
}

static bool ReadAt(const ArchiveFile& a, uint64_t at, void* out, size_t n) {
    // The check is written as a subtraction so at + n cannot wrap: with length 100, a read of 20
    // bytes at 90 fails because 10 < 20.
    if (at > a.length || a.length - at < n) return false;
    return Seek(a.file, a.base + at) && std::fread(out, 1, n, a.file) == n;
}

std::string OpenArchiveFile(const std::string& path, uint64_t base, ArchiveFile* a) {
    a->file = std::fopen(path.c_str(), "rb");
    if (!a->file) return "cannot open " + path;
    uint64_t end = 0;
#ifdef _WIN32
    if (_fseeki64(a->file, 0, SEEK_END) == 0) end = static_cast<uint64_t>(_ftelli64(a->file));
#else
    if (fseeko(a->file, 0, SEEK_END) == 0) end = static_cast<uint64_t>(ftello(a->file));
#endif
    a->base = base;
    // A base at or past the end gives length 0, so the header read below fails instead of the
    // length wrapping.
    a->length = end > base ? end - base : 0;
    uint8_t head[base::kPackHeaderSize];
    if (!ReadAt(*a, 0, head, sizeof head)) return path + ": shorter than an archive header";
    if (!base::ParsePackHeader(head, &a->header)) return path + ": not a pack archive (wrong magic)";
    if (a->header.version < base::kPackMinVersion)
        return path + ": format version " + std::to_string(a->header.version) + " is too old";
    const auto& h = a->header;
    // Both sides are widened to 64 bits so they cannot wrap; each entry needs at least
    // kEntryFixedSize directory bytes.
    if (uint64_t(h.entryCount) * base::kEntryFixedSize > h.directorySize ||
        uint64_t(h.directorySize) + base::kPackHeaderSize > a->length)
        return path + ": directory runs past the end of the file";
    std::vector<uint8_t> dir(h.directorySize);
    if (!ReadAt(*a, base::kPackHeaderSize, dir.data(), dir.size())) return path + ": directory cannot be read";
    size_t pos = 0;
    a->entries.clear();
    for (uint32_t k = 0; k < h.entryCount; ++k) {
        base::PackDirEntry e;
        // pos carries over between iterations, so each entry is parsed from where the previous one
        // ended.
        if (!base::ParseDirEntry(dir.data(), dir.size(), &pos, base::kBuildNameLengthTable, base::kPackNameKey, &e))
            return path + ": entry " + std::to_string(k) + " runs past the directory";
        a->entries.push_back(std::move(e));
    }
    return "";
}

void CloseArchiveFile(ArchiveFile* a) {
    if (a->file) std::fclose(a->file);
    a->file = nullptr;
}

EntryCheck CheckEntry(const ArchiveFile& a, const base::PackDirEntry& e) {
    EntryCheck c;
    // For unknown compression or a stored entry whose two sizes differ, every flag stays false, so
    // usable() is false.
    if (e.compression > base::kPackZlib) return c;
    if (e.compression == base::kPackStored && e.storedSize != e.size) return c;
    std::vector<uint8_t> stored(e.storedSize);
    if (!ReadAt(a, e.dataOffset, stored.data(), stored.size())) return c;
    c.readable = true;
    c.checksumOk = base::MurmurHash2(stored.data(), stored.size()) == e.checksum;

    // The repair block right after the stored bytes.
    uint64_t at = e.dataOffset + e.storedSize;
    uint8_t head[base::kRepairHeaderSize];
    base::RepairHeader rh{0, 0};
    std::vector<uint8_t> checks, parity;
    // A missing or unusable repair block is not an error; the entry is just checked without it.
    if (ReadAt(a, at, head, sizeof head)) {
        rh = {base::ReadU32LE(head), base::ReadU32LE(head + 4)};
        if (base::RepairHeaderUsable(rh, stored.size())) {
            checks.resize(2 * size_t(rh.blockCount));
            parity.resize(base::kRepairBlockBytes);
            if (ReadAt(a, at + 8, checks.data(), checks.size()) &&
                ReadAt(a, at + 8 + checks.size(), parity.data(), parity.size()))
                c.hasRepairData = true;
        }
    }
    // Repair is tried only when the stored checksum has failed.
    if (!c.checksumOk && c.hasRepairData) {
        c.repaired = base::VerifyOrRepair(stored.data(), stored.size(), e.checksum, rh, checks.data(), parity.data(),
                                          &c.badBlocks) == base::kRepairRepaired;
    }
    // Stored entries leave inflated false, so usable() then depends on the checksum or the repair.
    if (e.compression == base::kPackStored) {
        c.data = std::move(stored);
        return c;
    }
    c.data.resize(e.size);
    uLongf len = e.size;
    int z = uncompress(c.data.data(), &len, stored.data(), static_cast<uLong>(stored.size()));
    c.inflated = z == Z_OK && len == e.size;
    // Clearing both flags, with inflated false, makes usable() return false.
    if (!c.inflated) {
        // A stream that does not inflate is no use even with a good checksum.
        c.checksumOk = false;
        c.repaired = false;
        c.data.clear();
    }
    return c;
}

}  // namespace qvpack
