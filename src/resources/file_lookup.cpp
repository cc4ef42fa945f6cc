// file_lookup.cpp -- the four file sources, the search orders, name resolution with extension completion, and the loaders by source.
#include "resources/file_lookup.h"

#include <cstdlib>
#include <cstring>
#include <iterator>

#include "base/engine_state.h"
#include "base/pack_format.h"
#include "base/sjis.h"
#include "platform/file.h"
#include "resources/pack_archive.h"
#include "runtime/error_report.h"
#include "runtime/object_tree.h"

namespace resources {

namespace {

// Extensions by order byte. Image order bytes 1..6; 0 and values above 6 are skipped.
constexpr const char* kImageExtensions[] = {
    /* 0 */ nullptr,
    /* 1 */ ".png",
    /* 2 */ ".bmp",
    /* 3 */ ".jpg",
    /* 4 */ ".gif",
    /* 5 */ ".psb",
    /* 6 */ ".webp",
};
// Sound order byte 1..2.
constexpr const char* kSoundExtensions[] = {
    /* 0 */ nullptr,
    /* 1 */ ".ogg",
    /* 2 */ ".wav",
};
// Each nonzero order byte is an index into these tables, so their sizes must stay one more than
// the highest order byte.
static_assert(std::size(kImageExtensions) == 7, "image extensions out of step with the order bytes");
static_assert(std::size(kSoundExtensions) == 3, "sound extensions out of step with the order bytes");

// Endings that mark a name as complete. ".qcg" and ".psd" are not among
// them: such a name still gets an extension appended.
constexpr const char* kImageEndings[] = {".bmp", ".png", ".jpg", ".gif", ".psb", ".webp"};
// Matching is ASCII-case-blind, so "BG.PNG" counts as complete.
constexpr const char* kSoundEndings[] = {".wav", ".ogg"};

bool EndsWithIgnoreCase(std::string_view s, std::string_view ending) {
    return s.size() >= ending.size() && base::EqualsIgnoreAsciiCase(s.substr(s.size() - ending.size()), ending);
}

template <size_t N>
bool HasEnding(std::string_view s, const char* const (&endings)[N]) {
    for (const char* e : endings)
        if (EndsWithIgnoreCase(s, e)) return true;
    return false;
}

// Completes N from an order: each nonzero byte in turn appends its extension
// until a source has the name. *tried ends as the name tried last.
template <size_t E>
int CompleteAndFind(FileRequest* request, std::string* tried, const uint8_t* order, int orderBytes,
                    const char* const (&extensions)[E]) {
    const size_t base = tried->size();
    for (int i = 0; i < orderBytes; ++i) {
        const uint8_t b = order[i];
        if (b == 0 || b >= E) continue;
        tried->resize(base);
        tried->append(extensions[b]);
        int r = FindFile(request, *tried, true);
        if (r < 0) return -1;
        if (r > 0) return 0;
    }
    return 1;
}

// Maps FindFile's result onto the same codes as CompleteAndFind: negative gives -1, found gives 0,
// and not found gives 1.
int FindExact(FileRequest* request, const std::string& name) {
    int r = FindFile(request, name, true);
    return r < 0 ? -1 : (r > 0 ? 0 : 1);
}

// Copies in-memory data (hand-over list, preload cache) into a new buffer.
int CopyLoad(FileRequest* request, std::string_view name, const uint8_t* src, uint32_t size) {
    // At least one byte is allocated, so a zero-length entry still yields a non-null buffer that
    // the caller frees with free.
    auto* data = static_cast<uint8_t*>(std::malloc(size ? size : 1));
    if (!data) {
        runtime::ReportErrorPlain(runtime::kErrFileNoMemory, true, name);
        return 1;
    }
    if (size) std::memcpy(data, src, size);
    request->data = data;
    request->size = size;
    return 0;
}

}  // namespace

// Order A lists the loose files twice; FindFile asks the disk only at the first of those slots.
const FileSource kSearchOrderA[kOrderSlots] = {kSourceLoose, kSourceHandOver, kSourcePacks, kSourceLoose};
const FileSource kSearchOrderB[kOrderSlots] = {kSourceCache, kSourceHandOver, kSourceLoose, kSourcePacks};

LookupState g_lookup;

size_t FreadLooseRead(void* out, size_t n, std::FILE* f) { return std::fread(out, 1, n, f); }

// Cache buffers are freed before the state is replaced, since a default LookupState would drop
// their pointers without freeing them.
void ResetFileLookup() {
    ClearPreloadCache();
    g_lookup = LookupState{};
}

// Appended-pack mode always uses order A. Otherwise the cache switch for the current packed or
// unpacked mode chooses: nonzero gives order B, which looks in the cache first.
const FileSource* CurrentSearchOrder() {
    const auto& e = base::g_engine;
    if (e.appendedPackMode) return kSearchOrderA;
    const uint8_t cacheSwitch = e.packedMode ? g_lookup.config.packedCacheSwitch : g_lookup.config.unpackedCacheSwitch;
    return cacheSwitch ? kSearchOrderB : kSearchOrderA;
}

// ---- preload cache -------------------------------------------------------------------

bool CacheAppend(int group, std::string name, uint8_t* data, uint32_t size, uint8_t kind) {
    // Takes ownership of data, which must come from malloc. A group at kCacheGroupCap first loses
    // its oldest entry, the front one, and that entry's buffer, so entries run from oldest to
    // newest.
    if (group < 0 || group >= kCacheGroups) return false;
    CacheGroup& g = g_lookup.cache.groups[group];
    if (g.entries.size() >= kCacheGroupCap) {
        std::free(g.entries.front().data);
        g.totalBytes -= g.entries.front().size;
        g.entries.erase(g.entries.begin());
    }
    g.entries.push_back(CacheEntry{std::move(name), size, kind, data});
    g.totalBytes += size;
    return true;
}

// Makes the entry at index the newest one and renames it. Entries after index shift down by one,
// so any cacheIndex held for them is no longer valid.
bool CacheMoveToEnd(int group, int index, std::string name) {
    if (group < 0 || group >= kCacheGroups) return false;
    auto& entries = g_lookup.cache.groups[group].entries;
    if (index < 0 || size_t(index) >= entries.size()) return false;
    CacheEntry e = std::move(entries[size_t(index)]);
    entries.erase(entries.begin() + index);
    e.name = std::move(name);
    entries.push_back(std::move(e));
    return true;
}

void ClearPreloadCache() {
    for (CacheGroup& g : g_lookup.cache.groups) {
        for (CacheEntry& e : g.entries) std::free(e.data);
        g.entries.clear();
        g.totalBytes = 0;
    }
}

// Returns -1 for a bad group, 1 when the name cannot be resolved or loaded, and 0 otherwise. A
// name already cached in the same group is moved to the newest place instead of being stored
// twice.
int PreloadIntoCache(int group, std::string_view name, int category) {
    if (group < 0 || group >= kCacheGroups) return -1;
    FileRequest request;
    std::string resolved;
    if (ResolveFile(&request, &resolved, name, category) != 0) return 1;
    if (request.state == kFoundInCache && request.cacheGroup == group)
        return CacheMoveToEnd(group, request.cacheIndex, std::move(resolved)) ? 0 : 1;
    // A copy of another group's entry, or the file itself, becomes a new entry.
    if (LoadFoundFile(&request, resolved) != 0) return 1;
    // The group was checked above, so this append cannot fail on the group.
    CacheAppend(group, std::move(resolved), request.data, request.size, request.kind);
    return 0;
}

// ---- hand-over list ------------------------------------------------------------------

void InstallHandOverList(std::vector<uint8_t> block, std::vector<HandOverEntry> entries) {
    g_lookup.handOver.block = std::move(block);
    g_lookup.handOver.entries = std::move(entries);
}

void ClearHandOverList() {
    g_lookup.handOver.entries.clear();
    g_lookup.handOver.block.clear();
}

// ---- finding -------------------------------------------------------------------------

int FindInCache(FileRequest* request, std::string_view name) {
    // Groups are searched from 0 upward and the first match wins, so a name held in two groups is
    // found in the lower one.
    for (int g = 0; g < kCacheGroups; ++g) {
        const auto& entries = g_lookup.cache.groups[g].entries;
        for (size_t i = 0; i < entries.size(); ++i) {
            if (!base::EqualsIgnoreAsciiCase(entries[i].name, name)) continue;
            request->state = kFoundInCache;
            request->cacheGroup = g;
            request->cacheIndex = static_cast<int32_t>(i);
            request->kind = entries[i].kind;
            return kFoundInCache;
        }
    }
    return 0;
}

int FindInHandOver(FileRequest* request, std::string_view name) {
    const auto& entries = g_lookup.handOver.entries;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (!base::EqualsIgnoreAsciiCase(entries[i].name, name)) continue;
        request->state = kFoundHandOver;
        request->handOverIndex = static_cast<int32_t>(i);
        return kFoundHandOver;
    }
    return 0;
}

bool FindLoose(std::string_view name) {
    // An empty name would be the current folder itself.
    return !name.empty() && platform::FileExists(std::string(name));
}

uint8_t KindCodeOfName(std::string_view name) { return base::KindCodeOf(name); }

// Returns the first nonzero result in search order: a found state or a negative error from the
// packs, or 0 when no source has the name. detectKind matters only for loose files; a cache find
// takes its kind from the entry.
int FindFile(FileRequest* request, std::string_view name, bool detectKind) {
    request->state = kNotFound;
    request->kind = 0;
    const FileSource* order = CurrentSearchOrder();
    // Order A asks the disk twice; the second ask comes microseconds after a
    // miss and could only differ in a race, so one disk check serves both.
    bool looseMissed = false;
    for (int slot = 0; slot < kOrderSlots; ++slot) {
        int r = 0;
        switch (order[slot]) {
            case kSourceCache: r = FindInCache(request, name); break;
            case kSourceHandOver: r = FindInHandOver(request, name); break;
            case kSourcePacks: r = FindInPacks(request, name); break;
            case kSourceLoose:
                if (looseMissed) break;
                looseMissed = true;
                if (FindLoose(name)) {
                    request->state = kFoundLoose;
                    if (detectKind) request->kind = KindCodeOfName(name);
                    r = kFoundLoose;
                }
                break;
        }
        if (r != 0) return r;
    }
    return 0;
}

// Backslashes become slashes for ResolvePath. Its result is lower-cased in ASCII and turned back
// to backslashes, so names compare the same however they were typed. A refused path gives an empty
// name, which FindLoose never matches.
std::string NormaliseFileName(std::string_view name) {
    std::string s(name);
    base::ReplaceSingleByte(s, '\\', '/');
    runtime::ResolvedPath resolved;
    // Blanks are allowed, so the rules refuse nothing here.
    if (!runtime::ResolvePath(s, "", true, &resolved)) return std::string();
    std::string n = std::move(resolved.path);
    base::AsciiLowerInPlace(n);
    base::ReplaceSingleByte(n, '/', '\\');
    return n;
}

int ResolveFile(FileRequest* request, std::string* outName, std::string_view name, int category) {
    // The extensions tried are checked against one view of the disk.
    platform::FileCheckGroup checks;
    std::string tried = NormaliseFileName(name);
    // Room for the extension CompleteAndFind may append, so the appends do not reallocate.
    tried.reserve(tried.size() + 8);
    int r;
    switch (category) {
        case kCategoryImage:
            r = HasEnding(tried, kImageEndings)
                    ? FindExact(request, tried)
                    : CompleteAndFind(request, &tried, g_lookup.config.imageOrder, kImageOrderBytes, kImageExtensions);
            break;
        case kCategorySound:
            r = HasEnding(tried, kSoundEndings)
                    ? FindExact(request, tried)
                    : CompleteAndFind(request, &tried, g_lookup.config.soundOrder, kSoundOrderBytes, kSoundExtensions);
            break;
        case kCategoryExact: r = FindExact(request, tried); break;
        // An unknown category returns -1 without searching. outName still receives the normalised
        // name.
        default: r = -1; break;
    }
    if (outName) *outName = std::move(tried);
    return r;
}

// ---- loading -------------------------------------------------------------------------

int LoadLooseFile(FileRequest* request, std::string_view name) {
    const std::string path(name);
    std::FILE* f = platform::OpenFile(path, "rb");
    if (!f) {
        runtime::ReportErrorPlain(runtime::kErrFileUnreadable, true, name);
        return 1;
    }
    // Buffering is turned off because the whole file is read in one call.
    std::setvbuf(f, nullptr, _IONBF, 0);
    // The length of the open file: what is read is measured on the handle
    // that reads it. A file too long for a 32-bit size cannot be held.
    int64_t length = -1;
    if (platform::SeekFile(f, 0, SEEK_END)) length = platform::TellFile(f);
    if (length < 0 || !platform::SeekFile(f, 0, SEEK_SET)) {
        std::fclose(f);
        runtime::ReportErrorPlain(runtime::kErrFileUnreadable, true, name);
        return 1;
    }
    if (uint64_t(length) > UINT32_MAX) {
        std::fclose(f);
        runtime::ReportErrorPlain(runtime::kErrFileNoMemory, true, name);
        return 1;
    }
    const auto size = static_cast<uint32_t>(length);
    auto* data = static_cast<uint8_t*>(std::malloc(size ? size : 1));
    if (!data) {
        std::fclose(f);
        runtime::ReportErrorPlain(runtime::kErrFileNoMemory, true, name);
        return 1;
    }
    // Reads through the replaceable function in g_lookup, which is fread unless a test has set
    // another. A zero-length file skips the read and keeps a one-byte buffer.
    const size_t got = size ? g_lookup.looseRead(data, size, f) : 0;
    std::fclose(f);
    if (got != size) {
        // The file grew shorter after its length was taken: no message.
        std::free(data);
        return 1;
    }
    request->data = data;
    request->size = size;
    return 0;
}

// Output is cleared first, so a failed load leaves data null. Stale hand-over or cache indices
// return kLoadNothingFound instead of reading out of range.
int LoadFoundFile(FileRequest* request, std::string_view name) {
    request->data = nullptr;
    request->size = 0;
    switch (request->state) {
        case kFoundLoose: return LoadLooseFile(request, name);
        case kFoundInPack: return LoadPackEntry(request, name);
        case kFoundHandOver: {
            const auto& entries = g_lookup.handOver.entries;
            const int32_t i = request->handOverIndex;
            if (i < 0 || size_t(i) >= entries.size()) return kLoadNothingFound;
            return CopyLoad(request, name, entries[size_t(i)].data, entries[size_t(i)].size);
        }
        case kFoundInCache: {
            const int32_t g = request->cacheGroup, i = request->cacheIndex;
            if (g < 0 || g >= kCacheGroups) return kLoadNothingFound;
            const auto& entries = g_lookup.cache.groups[g].entries;
            if (i < 0 || size_t(i) >= entries.size()) return kLoadNothingFound;
            return CopyLoad(request, name, entries[size_t(i)].data, entries[size_t(i)].size);
        }
        default: return kLoadNothingFound;
    }
}

// Kind detection is off, so a loose find leaves kind 0. A miss and an archive error each report
// their own message and return 1.
int ReadDataFile(FileRequest* request, std::string_view name) {
    request->data = nullptr;
    request->size = 0;
    int r = FindFile(request, name, false);
    if (r == 0) {
        runtime::ReportErrorPlain(runtime::kErrFileMissing, true, name);
        return 1;
    }
    if (r == kFindArchiveError) {
        runtime::ReportErrorPlain(runtime::kErrPackOpen, true, name);
        return 1;
    }
    return LoadFoundFile(request, name);
}

// The bytes are copied into out and the malloc buffer is freed. On failure, request.data is null,
// so free does nothing and out stays empty.
int ReadDataFileInto(std::string_view name, std::vector<uint8_t>* out) {
    out->clear();
    FileRequest request;
    const int r = ReadDataFile(&request, name);
    if (r == 0) out->assign(request.data, request.data + request.size);
    std::free(request.data);
    return r;
}

// Passing null puts back the fread-based reader.
void SetLooseReadForTesting(LooseReadFn fn) { g_lookup.looseRead = fn ? fn : FreadLooseRead; }

}  // namespace resources
