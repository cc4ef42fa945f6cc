// save_data.h -- save data: the pending blocks 1..1024 that SAVE stages, the
// save image ("QVSD") written into ".sd" files and the 500 memory saves, the
// bundle of all memory saves in block 1024, and LOAD of every block kind.
//
// The interpreter's SAVE / LOAD / MEMSAVE_CLEAR handlers read their arguments
// and hand this layer plain views of the variables involved; layers reach it
// through the function pointers of g_layerHooks, installed by the layer
// subsystem. Every entry point reports its own errors and returns 0 or -1.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace save {

// ---- the save image ------------------------------------------------------------

inline constexpr int kBlockCount = 1024;           // block numbers (DNO) 1..1024
inline constexpr int kBundleBlock = 1024;          // carries the memory saves
inline constexpr int kMemorySaveCount = 500;       // memory saves 0..499
inline constexpr int64_t kBundleMemoryNumber = 99999;
inline constexpr char kImageMagic[4] = {'Q', 'V', 'S', 'D'};
inline constexpr uint32_t kImageVersion = 480;
inline constexpr size_t kImageHeaderSize = 16;     // magic, version, count, table entries
inline constexpr size_t kRecordsOffset = 16 + 4 * kBlockCount;  // 4112
inline constexpr size_t kBlockHeaderSize = 12;
inline constexpr size_t kRecordHeaderSize = 4 + kBlockHeaderSize;
inline constexpr size_t kMinMemoryImage = 51200;   // a memory save's least capacity
inline constexpr size_t kReadBufferSize = 16384;   // LOAD's stream buffer

enum BlockKind : uint8_t { kBlockVariable = 0, kBlockLayer = 1, kBlockVariableSet = 2 };

// The 12 bytes in front of every block's payload.
struct BlockHeader {
    uint8_t kind;
    uint8_t one;
    uint16_t variable;      // kind 0: the variable's number
    uint32_t stored;        // bytes of payload that follow
    uint32_t expanded;      // kinds 0 and 1: payload length after decompression
};
BlockHeader ReadBlockHeader(const uint8_t* p);
void WriteBlockHeader(uint8_t* p, const BlockHeader& h);

// A save image checked whole: every table entry inside the image, each
// record with room for its header and stored payload. Returns 0, or the
// ErrorCode that refuses it (108030 not a save image, 108040 another
// version, 900000 a damaged table or record).
struct ImageIndex {
    uint32_t count = 0;
    std::array<uint32_t, kBlockCount> offset{};   // by DNO - 1; 0 absent
};
int CheckImage(std::span<const uint8_t> image, ImageIndex* out);

// Builds the image a file save writes: with `old` empty a new image of the
// pending blocks; otherwise the old image merged with them (appended when no
// pending block is in it already, else rewritten with each replaced record in
// its old place). `blocks` is indexed by DNO (0 unused); an empty block is
// absent. Returns 0, or an ErrorCode after which nothing was built; a record
// number outside 1..1024 while rewriting gives *badDno.
int BuildFileImage(std::span<const uint8_t> old, std::span<const std::vector<uint8_t>> blocks,
                   std::vector<uint8_t>* out, int32_t* badDno);
// The image of a memory save: pending blocks 1..1023.
void BuildMemoryImage(std::span<const std::vector<uint8_t>> blocks, std::vector<uint8_t>* out);

// ---- variables -------------------------------------------------------------------

// The caller's variable as this layer sees it: type 1 integer, 2 real,
// 3 string, its sizes and the storage of its type. Restores write into the
// storage in place and never resize it.
struct VariableView {
    uint8_t type = 0;
    uint8_t dimCount = 0;
    const uint32_t* dims = nullptr;
    int64_t count = 0;
    std::vector<int64_t>* ints = nullptr;
    std::vector<double>* reals = nullptr;
    std::vector<std::string>* strs = nullptr;
};
// A variable of a set: its number and view.
struct SetMember {
    int32_t number;
    VariableView view;
};
// Finds a user variable by number for a set restore; false when there is none.
using FindVariableFn = bool (*)(int32_t number, VariableView* out);

// Serialises a whole variable or one element. False when it does not fit the
// format (values over 4 GiB, an element outside the variable).
bool SerialiseVariable(const VariableView& v, bool whole, int64_t element, std::vector<uint8_t>* out);

// A restore checked against its target and ready to commit: the values
// still in the serialised data, which must outlive the commit.
struct VariableRestore {
    VariableView target;
    int64_t start = 0;
    const uint8_t* values = nullptr;
    uint32_t length = 0;     // bytes of values
};
// Checks serialised data against the target, every value included. Returns
// 0; or -1 after reporting the ErrorCode or message that refuses it
// (fileName is shown by the message about a bad string length).
int DecodeVariable(std::span<const uint8_t> data, const VariableView& target, bool whole, int64_t element,
                   std::string_view fileName, VariableRestore* out);
void CommitVariable(VariableRestore& r);

// ---- layers ------------------------------------------------------------------------

// Installed by the layer subsystem. serialise answers a layer's serialised
// form (the 1680-byte record with width at 136 and height at 140, then the
// pixels); restore deletes the layer of that name with its children and
// creates it again with these pixels (width x 4 x height bytes). Both return
// 0, or -1 after reporting. Without them a layer block reports the layer as
// missing (101250).
struct LayerHooks {
    int (*serialise)(std::string_view name, std::vector<uint8_t>* out) = nullptr;
    int (*restore)(std::string_view name, int32_t width, int32_t height, std::span<const uint8_t> pixels) = nullptr;
};
extern LayerHooks g_layerHooks;

inline constexpr uint32_t kLayerRecordSize = 1680;
inline constexpr size_t kLayerWidthAt = 136, kLayerHeightAt = 140;
inline constexpr int32_t kMaxLayerSide = 8192;

// ---- state --------------------------------------------------------------------------

struct MemorySave {
    std::vector<uint8_t> bytes;   // the image; its size is the length
    size_t readPos = 0;
};
struct SaveState {
    std::array<std::vector<uint8_t>, kBlockCount + 1> pending;   // by DNO; empty: none
    std::array<MemorySave, kMemorySaveCount> memory;
    std::string folder = "save\\";   // ends in "\\"
    uint8_t scheme = 0;
};
extern SaveState g_save;
// Back to the values at process load: nothing pending, every memory save
// empty, the default folder and scheme; the layer hooks stay.
void ResetSaveState();
void ClearMemorySaves();

// ---- the commands' steps ----------------------------------------------------------------
// Each returns 0, or -1 after reporting. `command` names the command in reports.

// The path of a save file from a script's name: lower case, "/" as "\\",
// at most 32 bytes, no folder, drive, stream, control character or device
// name, ".sd" appended unless present, behind the save folder.
int SaveFilePath(std::string_view name, std::string* path);

int StageVariable(int dno, int32_t number, const VariableView& v, bool whole, int64_t element);
int StageVariableSet(int dno, std::span<const SetMember> members);
int StageLayer(int dno, std::string_view layerName);
// SAVE memory=99999: all memory saves into pending block 1024.
int BundleMemorySaves();
// Writes every pending block into the file (merging) or memory save m, then
// discards them all.
int WritePendingToFile(const std::string& path);
int WritePendingToMemory(int64_t m);
// MEMSAVE_CLEAR.
void ClearPending();

struct LoadRequest {
    int dno = 0;
    bool fromFile = false;
    std::string path;                 // fromFile
    int64_t memory = 0;               // otherwise
    bool toLayer = false;
    std::string layerName;            // toLayer
    VariableView variable;            // otherwise: the target of a kind-0 block
    bool whole = true;
    int64_t element = 0;
    FindVariableFn findVariable = nullptr;   // kind 2
};
int LoadBlock(const LoadRequest& r);

}  // namespace save
