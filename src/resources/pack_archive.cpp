// pack_archive.cpp -- mounting, lookup and loading of pack archive entries, with verify-and-repair of damaged stored bytes.
#include "resources/pack_archive.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "base/bytes.h"
#include "base/engine_state.h"
#include "base/hash.h"
#include "base/sjis.h"
#include "platform/file.h"
#include "runtime/error_report.h"
#include "runtime/support_dlls.h"

namespace resources {

PackArchives g_packs;

constexpr char kConfigName[] = "qvbin\\qvcfg.qbn";
constexpr uint32_t kHashBuckets = 65536;  // by the top 16 bits of the hash

void BuildNameLengthTable() { g_packs.nameLengths = base::kBuildNameLengthTable; }

void ResetPackIndex() { g_packs.index = PackIndex{}; }

void ResetPackArchives() { g_packs = PackArchives{}; }

// ---- readers ------------------------------------------------------------------------------

static bool MemoryReadAt(void* context, uint64_t offset, void* out, size_t n) {
    auto* m = static_cast<MemoryArchive*>(context);
    if (offset > m->size || m->size - offset < n) return false;
    std::memcpy(out, m->bytes + offset, n);
    return true;
}

ArchiveReader MemoryReader(MemoryArchive* m) { return ArchiveReader{m, MemoryReadAt, m->size}; }

namespace {

// One archive opened for one lookup or load; closed when it goes out of scope.
struct OpenArchive {
    platform::ReadHandle file = nullptr;
    uint64_t base = 0;
    ArchiveReader reader{};

    ~OpenArchive() { platform::CloseReadHandle(file); }
};

bool FileReadAt(void* context, uint64_t offset, void* out, size_t n) {
    auto* a = static_cast<OpenArchive*>(context);
    if (offset > a->reader.length || a->reader.length - offset < n) return false;
    return platform::ReadAt(a->file, a->base + offset, out, n) == int64_t(n);
}

// In appended-pack mode every archive is the executable itself, from the
// appended-pack offset on; otherwise the archive's own file from its start.
const std::string& ArchiveFile(const std::string& path) {
    const auto& e = base::g_engine;
    return e.appendedPackMode ? e.paths.modulePath : path;
}

bool Open(const std::string& path, OpenArchive* a) {
    const auto& e = base::g_engine;
    a->base = e.appendedPackMode ? uint64_t(e.appendedBlockOffset) + e.appendedPackOffset : 0;
    a->file = platform::OpenForReading(ArchiveFile(path));
    if (!a->file) return false;
    int64_t len = platform::ReadHandleLength(a->file);
    a->reader = ArchiveReader{a, FileReadAt, len > 0 && uint64_t(len) > a->base ? uint64_t(len) - a->base : 0};
    return true;
}

// Names compare with ASCII letters folded, byte by byte.
char FoldLetter(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The archive paths are kept as the walk found them (".\\pac\\x.qpf") for
// messages; they are opened from the game folder whatever the current folder is.
std::string OpenPathFor(const std::string& path) {
    std::string p = path;
    if (p.size() >= 2 && p[0] == '.' && p[1] == '\\') p.erase(0, 2);
    return base::g_engine.paths.gameFolder + p;
}

}  // namespace

// ---- directory --------------------------------------------------------------------------------

int ReadArchiveDirectory(const ArchiveReader& r, base::PackHeader* header, std::vector<base::PackDirEntry>* entries) {
    entries->clear();
    uint8_t head[base::kPackHeaderSize];
    if (!r.readAt(r.context, 0, head, 4) || std::memcmp(head, base::kPackMagic, 4) != 0) return 1;
    if (!r.readAt(r.context, 0, head, sizeof head)) return 3;
    base::ParsePackHeader(head, header);
    if (header->version < base::kPackMinVersion) return 2;
    // Every entry takes at least 27 bytes, and the directory lies inside the file.
    if (uint64_t(header->entryCount) * base::kEntryFixedSize > header->directorySize) return 3;
    if (uint64_t(header->directorySize) > r.length - std::min<uint64_t>(r.length, base::kPackHeaderSize) ||
        uint64_t(header->directorySize) + base::kPackHeaderSize > 0xFFFFFFFFu)
        return 3;
    std::vector<uint8_t> dir;
    try {
        dir.resize(header->directorySize);
        entries->reserve(header->entryCount);
    } catch (const std::bad_alloc&) {
        return 3;
    }
    if (!r.readAt(r.context, base::kPackHeaderSize, dir.data(), dir.size())) return 3;
    size_t pos = 0;
    for (uint32_t k = 0; k < header->entryCount; ++k) {
        base::PackDirEntry e;
        if (!base::ParseDirEntry(dir.data(), dir.size(), &pos, g_packs.nameLengths, base::kPackNameKey, &e)) return 3;
        entries->push_back(std::move(e));
    }
    return 0;
}

// ---- mounting ---------------------------------------------------------------------------------

namespace {

struct MountState {
    std::vector<std::string> updateSlots = std::vector<std::string>(10);  // 1..9 used
    uint64_t entryTotal = 0;
    // Directories of the accepted archives, in mount order.
    std::vector<std::vector<base::PackDirEntry>> directories;
};

// Checks one archive and adds it to the list. Returns 0 (accepted or not an
// archive), -1 after a message, -2 when it did not open. An update archive's
// refusal does not end the game.
int MountOne(MountState* st, const std::string& path, bool update) {
    auto& index = g_packs.index;
    OpenArchive a;
    if (!Open(OpenPathFor(path), &a)) {
        runtime::ReportErrorPlain(runtime::kErrPackOpen, !update, path);
        return -2;
    }
    base::PackHeader h{};
    std::vector<base::PackDirEntry> entries;
    int r = ReadArchiveDirectory(a.reader, &h, &entries);
    if (r == 1) return 0;  // not a pack archive: ignored without a word
    if (r != 0) {
        runtime::ReportErrorPlain(runtime::kErrPackVersion, !update, path);
        return -1;
    }
    if (st->entryTotal + h.entryCount > base::kMaxPackEntries) {
        runtime::ReportErrorPlain(runtime::kErrTooManyPackedFiles, !update, int32_t(base::kMaxPackEntries));
        return -1;
    }
    // Checked before the archive is kept, so the list never grows past its 100 places.
    if (index.archives.size() >= size_t(base::kMaxPackArchives)) {
        runtime::ReportErrorPlain(runtime::kErrTooManyPacks, !update, int32_t(base::kMaxPackArchives));
        return -1;
    }
    st->entryTotal += h.entryCount;
    index.archives.push_back(path);
    index.openPaths.push_back(OpenPathFor(path));
    st->directories.push_back(std::move(entries));
    return 0;
}

// Walks "." and its "pac" subfolder breadth first: ordinary archives are
// mounted as found, update archives noted in their slots for later.
int WalkFolders(MountState* st) {
    struct Queued {
        std::string folder;
        int depth;
    };
    std::vector<Queued> queue{{".", 1}};
    std::vector<platform::FolderEntry> list;
    for (size_t q = 0; q < queue.size(); ++q) {
        const Queued cur = queue[q];
        std::string onDisk = cur.folder == "." ? base::g_engine.paths.gameFolder : OpenPathFor(cur.folder);
        if (!platform::ListFolder(onDisk, &list)) continue;
        for (const auto& entry : list) {
            const std::string& name = entry.name;
            if (entry.isFolder) {
                if (cur.depth <= 1 && base::EqualsIgnoreAsciiCase(name, "pac")) queue.push_back({cur.folder + "\\" + name, cur.depth + 1});
                continue;
            }
            if (name.size() < 4 || !base::EqualsIgnoreAsciiCase(std::string_view(name).substr(name.size() - 4), ".qpf")) continue;
            std::string path = base::AsciiLower(cur.folder + "\\" + name);
            int slot = 0;
            if (base::IsUpdateArchiveName(name, &slot)) {
                st->updateSlots[slot] = path;  // a later find replaces an earlier one
                continue;
            }
            if (MountOne(st, path, false) != 0) return -1;
        }
    }
    return 0;
}

// The entry's archive file name without folder and extension is "update1".."update9".
bool FromUpdateArchive(uint32_t archive) {
    const std::string& path = g_packs.index.archives[archive];
    size_t slash = base::FindLastSingleByte(path, '\\');
    std::string_view file = std::string_view(path).substr(slash == std::string::npos ? 0 : slash + 1);
    int slot = 0;
    return base::IsUpdateArchiveName(file, &slot);
}

}  // namespace

static int MountAll();

int MountPackArchives() {
    try {
        int r = MountAll();
        if (r != 0) ResetPackIndex();  // a failed mount leaves nothing half built
        return r;
    } catch (const std::bad_alloc&) {
        ResetPackIndex();
        runtime::ReportErrorPlain(runtime::kErrOutOfMemory, true);
        return -1;
    }
}

static int MountAll() {
    ResetPackIndex();
    auto& index = g_packs.index;
    MountState st;
    index.archives.reserve(base::kMaxPackArchives);
    if (base::g_engine.appendedPackMode) {
        if (MountOne(&st, base::g_engine.paths.modulePath, false) != 0) return -1;
    } else {
        if (WalkFolders(&st) != 0) return -1;
        for (int slot = 1; slot <= 9; ++slot)
            if (!st.updateSlots[slot].empty()) MountOne(&st, st.updateSlots[slot], true);
    }

    // The three columns, entries numbered across the archives in mount order.
    const uint32_t total = static_cast<uint32_t>(st.entryTotal);
    std::vector<uint32_t> hash(total), archive(total), nameOffset(total);
    std::vector<const base::PackDirEntry*> entry(total);
    uint32_t k = 0;
    for (uint32_t a = 0; a < st.directories.size(); ++a) {
        for (const base::PackDirEntry& e : st.directories[a]) {
            hash[k] = e.hash;
            archive[k] = a;
            nameOffset[k] = e.nameOffset;
            entry[k] = &e;
            if (base::EqualsIgnoreAsciiCase(e.name, kConfigName)) base::g_engine.packedMode = true;
            ++k;
        }
    }

    // Duplicates: entries of equal hash are compared by their plain names. A
    // later entry from an update archive disables the earlier one; any other
    // repetition stops start-up.
    std::vector<uint32_t> order(total);
    for (uint32_t i = 0; i < total; ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](uint32_t x, uint32_t y) { return hash[x] < hash[y]; });
    std::vector<bool> disabled(total, false);
    for (size_t g = 0; g < order.size();) {
        size_t end = g + 1;
        while (end < order.size() && hash[order[end]] == hash[order[g]]) ++end;
        for (size_t b = g + 1; b < end; ++b) {
            uint32_t kk = order[b];
            for (size_t c = g; c < b; ++c) {
                uint32_t j = order[c];
                if (disabled[j] || !base::EqualsIgnoreAsciiCase(entry[j]->name, entry[kk]->name)) continue;
                if (!FromUpdateArchive(archive[kk])) {
                    runtime::ReportErrorPlain(runtime::kErrDuplicatePackedFile, true, entry[kk]->name);
                    return -1;
                }
                disabled[j] = true;
            }
        }
        g = end;
    }
    for (uint32_t i = 0; i < total; ++i)
        if (disabled[i]) hash[i] = hash[i] != 0 ? 0 : 1;

    // Sorted together by hash.
    struct Row {
        uint32_t hash, archive, nameOffset;
        const base::PackDirEntry* entry;
    };
    std::vector<Row> rows(total);
    size_t nameBytes = 0;
    for (uint32_t i = 0; i < total; ++i) {
        rows[i] = {hash[i], archive[i], nameOffset[i], entry[i]};
        nameBytes += entry[i]->name.size();
    }
    std::sort(rows.begin(), rows.end(), [](const Row& x, const Row& y) { return x.hash < y.hash; });
    index.entryCount = total;
    index.hash.resize(total);
    index.archive.resize(total);
    index.nameOffset.resize(total);
    index.nameStart.resize(total);
    index.nameLength.resize(total);
    index.kind.resize(total);
    index.names.reserve(nameBytes);
    for (uint32_t i = 0; i < total; ++i) {
        const base::PackDirEntry& e = *rows[i].entry;
        index.hash[i] = rows[i].hash;
        index.archive[i] = rows[i].archive;
        index.nameOffset[i] = rows[i].nameOffset;
        index.nameStart[i] = static_cast<uint32_t>(index.names.size());
        index.nameLength[i] = static_cast<uint8_t>(e.name.size());  // at most 255: one encoded byte
        index.kind[i] = e.kind;
        for (char c : e.name) index.names.push_back(FoldLetter(c));
    }
    index.hashStart.assign(kHashBuckets + 1, total);
    for (uint32_t i = total; i-- > 0;) index.hashStart[index.hash[i] >> 16] = i;
    for (uint32_t b = kHashBuckets; b-- > 0;) index.hashStart[b] = std::min(index.hashStart[b], index.hashStart[b + 1]);
    return 0;
}

// ---- lookup -----------------------------------------------------------------------------------

int FindInPacks(FileRequest* request, std::string_view name) {
    const auto& index = g_packs.index;
    if (index.hashStart.size() != kHashBuckets + 1) return 0;
    const uint32_t h = base::MurmurHash2(name);
    auto first = std::lower_bound(index.hash.begin() + index.hashStart[h >> 16],
                                  index.hash.begin() + index.hashStart[(h >> 16) + 1], h);
    for (auto it = first; it != index.hash.end() && *it == h; ++it) {
        size_t entry = size_t(it - index.hash.begin());
        uint32_t archive = index.archive[entry];
        // The names are in memory; the disk is asked only whether the
        // archive is still there, so that one taken away after mounting is
        // an error here rather than a surprise when the entry loads.
        if (!platform::FileExists(ArchiveFile(index.openPaths[archive]))) return -2;
        const size_t len = index.nameLength[entry];
        if (len != name.size()) continue;
        const char* known = index.names.data() + index.nameStart[entry];
        bool same = true;
        for (size_t i = 0; i < len && same; ++i) same = known[i] == FoldLetter(name[i]);
        if (!same) continue;
        request->state = kFoundInPack;
        request->packEntry = static_cast<int32_t>(entry);
        request->archive = static_cast<int32_t>(archive);
        request->kind = index.kind[entry];
        request->entryPosition = uint64_t(index.nameOffset[entry]) + 1 + len + 1;
        return kFoundInPack;
    }
    return 0;
}

// ---- loading ----------------------------------------------------------------------------------

namespace {

// Reads the repair block that follows the stored bytes and verifies (or
// repairs) them in place.
base::RepairResult VerifyStored(const ArchiveReader& r, uint64_t repairAt, uint8_t* bytes, size_t n, uint32_t checksum) {
    uint8_t head[base::kRepairHeaderSize];
    base::RepairHeader h{0, 0};
    std::vector<uint8_t> checks, parity;
    if (r.readAt(r.context, repairAt, head, sizeof head)) {
        h.parityLength = base::ReadU32LE(head);
        h.blockCount = base::ReadU32LE(head + 4);
        if (base::RepairHeaderUsable(h, n)) {
            checks.resize(2 * size_t(h.blockCount));
            parity.resize(base::kRepairBlockBytes);
            uint64_t at = repairAt + sizeof head;
            if (!r.readAt(r.context, at, checks.data(), checks.size()) ||
                !r.readAt(r.context, at + checks.size(), parity.data(), parity.size()))
                h = {0, 0};
        }
    }
    return base::VerifyOrRepair(bytes, n, checksum, h, checks.empty() ? nullptr : checks.data(),
                                parity.empty() ? nullptr : parity.data());
}

struct Malloced {
    uint8_t* p = nullptr;
    ~Malloced() { std::free(p); }
    uint8_t* release() {
        uint8_t* q = p;
        p = nullptr;
        return q;
    }
};

}  // namespace

LoadStatus LoadEntryData(const ArchiveReader& r, uint64_t position, supportlibs::ZlbDecompressFn inflate,
                         uint8_t** data, uint32_t* size) {
    *data = nullptr;
    *size = 0;
    uint8_t tailBytes[base::kEntryTailSize];
    if (!r.readAt(r.context, position, tailBytes, sizeof tailBytes)) return LoadStatus::kDamaged;
    base::PackEntryTail t = base::ParseEntryTail(tailBytes);
    if (t.compression != base::kPackStored && t.compression != base::kPackZlib) return LoadStatus::kBadCompression;
    // Stored bytes that lie outside the file are damage, not a reason to read past it.
    if (t.dataOffset > r.length || r.length - t.dataOffset < t.storedSize) return LoadStatus::kDamaged;
    if (t.compression == base::kPackStored && t.storedSize != t.size) return LoadStatus::kDamaged;
    // A zlib stream expands at most 1032-fold; a larger size is damage, and
    // must not become a huge allocation.
    if (t.compression == base::kPackZlib && uint64_t(t.size) > uint64_t(t.storedSize) * 1032 + 64)
        return LoadStatus::kDamaged;

    Malloced result;
    result.p = static_cast<uint8_t*>(std::malloc(t.size ? t.size : 1));
    if (!result.p) return LoadStatus::kNoMemory;
    const uint64_t repairAt = t.dataOffset + t.storedSize;

    if (t.compression == base::kPackStored) {
        if (!r.readAt(r.context, t.dataOffset, result.p, t.size)) return LoadStatus::kDamaged;
        if (VerifyStored(r, repairAt, result.p, t.size, t.checksum) == base::kRepairFailed) return LoadStatus::kDamaged;
        *size = t.size;
        *data = result.release();
        return LoadStatus::kOk;
    }

    Malloced stored;
    stored.p = static_cast<uint8_t*>(std::malloc(t.storedSize ? t.storedSize : 1));
    if (!stored.p) return LoadStatus::kNoMemory;
    if (!r.readAt(r.context, t.dataOffset, stored.p, t.storedSize)) return LoadStatus::kDamaged;
    if (!inflate) return LoadStatus::kExpandError;
    for (int attempt = 0; attempt < 2; ++attempt) {
        uint32_t outLen = t.size;
        int32_t z = inflate(result.p, &outLen, stored.p, t.storedSize);
        if (z == 0) {
            // A stream that ends short of the entry's size is damaged too.
            if (outLen != t.size) return LoadStatus::kDamaged;
            *size = t.size;
            *data = result.release();
            return LoadStatus::kOk;
        }
        if (z == -5) return LoadStatus::kBufferError;
        if (z != -3) return LoadStatus::kExpandError;
        if (attempt == 1) break;
        // A damaged stream: repair the stored bytes when possible, then try once more.
        if (VerifyStored(r, repairAt, stored.p, t.storedSize, t.checksum) == base::kRepairFailed) break;
    }
    return LoadStatus::kDamaged;
}

// True when the archive still has, at the entry's place, the encoded
// length, name and kind byte that mounting read there.
static bool EntryStillThere(const ArchiveReader& r, int32_t entry) {
    const auto& index = g_packs.index;
    if (entry < 0 || uint32_t(entry) >= index.entryCount) return false;
    const size_t len = index.nameLength[size_t(entry)];
    uint8_t buf[1 + base::kMaxPackNameLength + 1];
    if (!r.readAt(r.context, index.nameOffset[size_t(entry)], buf, 1 + len + 1)) return false;
    if (base::DecodeNameLength(g_packs.nameLengths, buf[0]) != len || buf[1 + len] != index.kind[size_t(entry)]) return false;
    const char* known = index.names.data() + index.nameStart[size_t(entry)];
    for (size_t i = 0; i < len; ++i)
        if (FoldLetter(static_cast<char>(base::UnscrambleNameByte(buf[1 + i], base::kPackNameKey))) != known[i]) return false;
    return true;
}

int LoadPackEntry(FileRequest* request, std::string_view name) {
    request->data = nullptr;
    request->size = 0;
    const auto& index = g_packs.index;
    if (request->archive < 0 || size_t(request->archive) >= index.archives.size()) {
        runtime::ReportErrorPlain(runtime::kErrPackOpen, true, name);
        return 1;
    }
    const std::string& path = index.archives[size_t(request->archive)];
    OpenArchive a;
    if (!Open(index.openPaths[size_t(request->archive)], &a)) {
        runtime::ReportErrorPlain(runtime::kErrPackOpen, true, path);
        return 1;
    }
    // The lookup found the name in memory; the archive on disk must still
    // hold that entry where mounting saw it.
    if (!EntryStillThere(a.reader, request->packEntry)) {
        runtime::ReportErrorPlain(runtime::kErrPackEntryDamaged, true, path, name);
        return 1;
    }
    auto inflate = runtime::g_dlls.zlbDecompress;
    uint8_t* data = nullptr;
    uint32_t size = 0;
    switch (LoadEntryData(a.reader, request->entryPosition, inflate, &data, &size)) {
        case LoadStatus::kOk:
            request->data = data;
            request->size = size;
            return 0;
        case LoadStatus::kDamaged: runtime::ReportErrorPlain(runtime::kErrPackEntryDamaged, true, path, name); break;
        case LoadStatus::kNoMemory: runtime::ReportErrorPlain(runtime::kErrFileNoMemory, true, name); break;
        case LoadStatus::kBufferError: runtime::ReportErrorPlain(runtime::kErrExpandBuffer, true, name); break;
        case LoadStatus::kExpandError: runtime::ReportErrorPlain(runtime::kErrExpandNoMemory, true, name); break;
        case LoadStatus::kBadCompression: runtime::ReportErrorPlain(runtime::kErrPackOpen, true, path); break;
    }
    return 1;
}

}  // namespace resources
