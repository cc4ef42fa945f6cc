// file_lookup.h -- finding a game file in the four file sources and loading it: the one way the engine reads game data.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "resources/file_request.h"

namespace resources {

// ---- sources and search orders -------------------------------------------------------

// The places a name is looked for; a find in source s leaves the request in
// the state listed beside it.
enum FileSource : uint8_t {
    kSourceCache = 0,     // preload cache, filled by FILE            -> state 4
    kSourceHandOver = 1,  // files handed over by the compiler         -> state 3
    kSourcePacks = 2,     // pack archives (PackIndex)                 -> state 2
    kSourceLoose = 3,     // a file on disk, relative to the current folder -> state 1
};
inline constexpr int kFileSourceCount = 4;
inline constexpr int kOrderSlots = 4;

// Order A: loose, hand-over, packs, loose again. Order B: cache, hand-over, loose, packs.
// Both put loose files before pack entries.
extern const FileSource kSearchOrderA[kOrderSlots];
extern const FileSource kSearchOrderB[kOrderSlots];

// What the engine configuration hands the lookup. Zeroes until it is read:
// order A and no extension completion.
inline constexpr int kImageOrderBytes = 7;  // of the 8 stored
inline constexpr int kSoundOrderBytes = 2;  // of the 4 stored
struct LookupConfig {
    uint8_t imageOrder[8] = {};    // each 0 (skip) or 1 .png, 2 .bmp, 3 .jpg, 4 .gif, 5 .psb, 6 .webp
    uint8_t soundOrder[4] = {};    // each 0 (skip) or 1 .ogg, 2 .wav
    uint8_t unpackedCacheSwitch = 0;
    uint8_t packedCacheSwitch = 0;
};

// The order in force for a lookup made now: B (cache first) only outside
// appended-pack mode and when the cache switch of the current mode is on.
const FileSource* CurrentSearchOrder();

// ---- the preload cache (FileSource 0) ------------------------------------------------

inline constexpr int kCacheGroups = 4;
inline constexpr size_t kCacheGroupCap = 512;

struct CacheEntry {
    std::string name;        // resolved name: lower case, "\\" separators
    uint32_t size = 0;
    uint8_t kind = 0;
    uint8_t* data = nullptr; // owned by the cache (std::malloc)
};
struct CacheGroup {
    std::vector<CacheEntry> entries;  // lookups scan from the first
    uint64_t totalBytes = 0;          // running sum of the entries' sizes
};
struct PreloadCache {
    CacheGroup groups[kCacheGroups];
};

// Appends an entry to group g (0..3), taking ownership of data. A full group
// (512 entries) first frees its first entry and moves the rest forward.
// False (data not taken) for a group outside 0..3.
bool CacheAppend(int group, std::string name, uint8_t* data, uint32_t size, uint8_t kind);
// Moves entry `index` of group g to the end under a new name; its data,
// size and kind stay. False when there is no such entry.
bool CacheMoveToEnd(int group, int index, std::string name);
// Frees every entry of every group (shutdown, tests).
void ClearPreloadCache();
// FILE's preload: resolves name in category 0 (image) or 1 (sound) and
// keeps a copy in group g (0..3). A name found in group g itself moves to
// its end unread; anything else is loaded and appended. 0 when the group
// holds the file afterwards; 1 when it was not found or not loaded (only a
// failed load reports, as loads do); -1 for a group outside 0..3.
int PreloadIntoCache(int group, std::string_view name, int category);

// ---- the compiler hand-over list (FileSource 1) --------------------------------------

struct HandOverEntry {
    std::string_view name;  // into the block
    uint32_t size = 0;
    const uint8_t* data = nullptr;  // into the block
};
struct HandOverList {
    std::vector<uint8_t> block;         // the one copy of the received files, kept for the run
    std::vector<HandOverEntry> entries; // in the order received
};

// Installs the list the compiler bridge built; entries must point into
// block (a moved vector keeps its storage). Replaces any earlier list.
void InstallHandOverList(std::vector<uint8_t> block, std::vector<HandOverEntry> entries);
void ClearHandOverList();

// ---- finding -------------------------------------------------------------------------

// Result of FindFile beside the found states 1..4: -2 when a pack archive
// did not open during the lookup.
inline constexpr int kFindArchiveError = -2;

// Clears state and kind, then tries the slots of the current order. Returns
// the first nonzero answer (the state, or -2), or 0 when no source has the
// name. detectKind gives a loose file the kind code of its extension (the
// other sources bring their own).
int FindFile(FileRequest* request, std::string_view name, bool detectKind);
// Case-insensitive scan of groups 0..3, each from its first entry. 4 or 0.
int FindInCache(FileRequest* request, std::string_view name);
// Case-insensitive scan of the hand-over list in order. 3 or 0.
int FindInHandOver(FileRequest* request, std::string_view name);
// True when name is an existing file (not a folder) relative to the current folder.
bool FindLoose(std::string_view name);

// Categories of ResolveFile.
enum FileCategory : int {
    kCategoryImage = 0,
    kCategorySound = 1,
    kCategoryExact = 9,
};
// Normalises name (separators, "." and "..", letter case), completes a name
// without a known ending from the configured extension order, and finds it.
// Returns 0 when found, 1 when not found, -1 on a lookup error or an unknown
// category. outName receives the name tried last. The caller's name is not
// changed.
int ResolveFile(FileRequest* request, std::string* outName, std::string_view name, int category);

// The normalisation step of ResolveFile on its own: "\\" -> "/", object-path
// rules (":" absolute, "." and ".." applied, runs of "/" collapsed, blanks
// allowed), ASCII lower case, "/" -> "\\". Double-byte characters are kept whole.
std::string NormaliseFileName(std::string_view name);

// Kind code of a name's ending (0 for none of the known ones).
uint8_t KindCodeOfName(std::string_view name);

// ---- loading -------------------------------------------------------------------------

// Result of LoadFoundFile for a request that holds no found file.
inline constexpr int kLoadNothingFound = 254;

// Loads what FindFile found into request->data (std::malloc; the caller
// frees it with std::free) and request->size. 0 on success; nonzero after a
// report, or without one for a short read or a request that found nothing
// (254). A failed load leaves no data in the request.
int LoadFoundFile(FileRequest* request, std::string_view name);
// State 1: reads the whole file from disk.
int LoadLooseFile(FileRequest* request, std::string_view name);

// Finds and loads one of the engine's fixed data files; a name no source has
// is reported (104060), as is an archive that does not open (901040).
// 0 with the data in the request; nonzero after a report (or a short read).
int ReadDataFile(FileRequest* request, std::string_view name);
// ReadDataFile into a vector, for readers that keep their files that way.
// 0, or nonzero after the report (the caller reports nothing more).
int ReadDataFileInto(std::string_view name, std::vector<uint8_t>* out);

// ---- test seam -----------------------------------------------------------------------

// The bulk read of LoadLooseFile (std::fread by default). Tests install a
// reader that stops early to stand for a file that shrank while it was read.
using LooseReadFn = size_t (*)(void* out, size_t n, std::FILE* f);
void SetLooseReadForTesting(LooseReadFn fn);  // null restores std::fread
size_t FreadLooseRead(void* out, size_t n, std::FILE* f);  // std::fread

// ---- the lookup's state --------------------------------------------------------------

struct LookupState {
    LookupConfig config;
    PreloadCache cache;
    HandOverList handOver;
    LooseReadFn looseRead = FreadLooseRead;
};
extern LookupState g_lookup;

// Back to the values at process load: the cache's entries freed, no
// hand-over list, the configuration zero, loose files read with std::fread.
void ResetFileLookup();

}  // namespace resources
