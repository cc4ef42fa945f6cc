// pack_format.h -- the pack archive format (".qpf") shared by the engine and the archive builder: record layouts, limits, the name-length table, the name constant, and the repair block.
// All integers are little-endian. Every offset inside an archive is relative to the
// archive's base: 0 for a ".qpf" file, the appended-pack offset for an executable.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace base {

// ---- header (32 bytes) ---------------------------------------------------------------
inline constexpr char kPackMagic[4] = {'Q', 'P', 'F', 0};
inline constexpr uint32_t kPackMinVersion = 234;  // older archives are refused
inline constexpr uint32_t kPackVersion = 234;     // what the builder writes
inline constexpr size_t kPackHeaderSize = 32;     // magic, version, count, directory size, 16 unused

// ---- limits ---------------------------------------------------------------------------
inline constexpr int kMaxPackArchives = 100;         // archives mounted at once
inline constexpr uint32_t kMaxPackEntries = 200000;  // entries of all mounted archives together
inline constexpr size_t kMaxPackNameLength = 255;    // bytes of a plain entry name

// ---- directory entry (27 + L bytes) ------------------------------------------------------
//   0  4  MurmurHash2 of the plain name
//   4  1  encoded name length E; L = NameLengthTable[255 - E]
//   5  L  scrambled name
//  5+L 1  kind code (the extension codes of the file lookup)
//  6+L 1  compression: 0 stored, 1 zlib stream
//  7+L 4  size after decompression
// 11+L 4  stored size
// 15+L 8  offset of the stored data
// 23+L 4  MurmurHash2 of the stored bytes
inline constexpr size_t kEntryFixedSize = 27;
// Bytes that follow the kind byte: compression, size, stored size, offset, checksum.
inline constexpr size_t kEntryTailSize = 21;

enum PackCompression : uint8_t { kPackStored = 0, kPackZlib = 1 };

// ---- repair block, right after an entry's stored bytes -------------------------------------
//   0  4  parity length P (0: no repair data; otherwise 1024)
//   4  4  block count B = ceil(n / 1024)
//   8  2B low 16 bits of the CRC-32 of each 1024-byte block (the last may be shorter)
// 8+2B P  XOR of all blocks, a short last block padded with zeros
inline constexpr uint32_t kRepairBlockBytes = 1024;
inline constexpr size_t kRepairHeaderSize = 8;

// ---- the name-length table and the name constant K ------------------------------------------
// Both are obfuscation, not protection, and belong to the build: the CMake
// cache variables QV_PACK_NAME_KEY (one byte) and QV_PACK_NAME_SWAPS (byte
// pairs "a:b" separated by spaces, applied in order to the identity) set them
// for the engine and the builder together.
#ifndef QV_PACK_NAME_KEY
#define QV_PACK_NAME_KEY 0x6B
#endif
#ifndef QV_PACK_NAME_SWAPS
#define QV_PACK_NAME_SWAPS "0:255 1:128 7:200 12:99 31:64 42:171 55:13 77:250 100:3 144:21 160:233 201:9"
#endif
inline constexpr uint8_t kPackNameKey = static_cast<uint8_t>(QV_PACK_NAME_KEY);
inline constexpr std::string_view kPackNameSwaps = QV_PACK_NAME_SWAPS;

using NameLengthTable = std::array<uint8_t, 256>;

// Applies a swap list to the identity. False when the list is malformed
// (not "a:b" pairs of numbers 0..255 separated by single spaces).
constexpr bool BuildNameLengthTableFrom(std::string_view swaps, NameLengthTable* out) {
    for (int i = 0; i < 256; ++i) (*out)[i] = static_cast<uint8_t>(i);
    size_t i = 0;
    auto number = [&](int* v) {
        size_t start = i;
        *v = 0;
        while (i < swaps.size() && swaps[i] >= '0' && swaps[i] <= '9') {
            *v = *v * 10 + (swaps[i] - '0');
            if (*v > 255) return false;
            ++i;
        }
        return i > start;
    };
    while (i < swaps.size()) {
        int a = 0, b = 0;
        if (!number(&a) || i >= swaps.size() || swaps[i] != ':') return false;
        ++i;
        if (!number(&b)) return false;
        uint8_t t = (*out)[a];
        (*out)[a] = (*out)[b];
        (*out)[b] = t;
        if (i < swaps.size()) {
            if (swaps[i] != ' ' || i + 1 == swaps.size()) return false;
            ++i;
        }
    }
    return true;
}

constexpr NameLengthTable MakeBuildNameLengthTable() {
    NameLengthTable t{};
    BuildNameLengthTableFrom(kPackNameSwaps, &t);
    return t;
}
static_assert([] {
    NameLengthTable t{};
    return BuildNameLengthTableFrom(kPackNameSwaps, &t);
}(), "QV_PACK_NAME_SWAPS must be byte pairs \"a:b\" separated by single spaces");

// The table of this build (a permutation of 0..255).
inline constexpr NameLengthTable kBuildNameLengthTable = MakeBuildNameLengthTable();

// Plain length from the stored length byte, and back.
inline uint8_t DecodeNameLength(const NameLengthTable& t, uint8_t encoded) { return t[255 - encoded]; }
uint8_t EncodeNameLength(const NameLengthTable& t, uint8_t plainLength);

// plain = (NOT stored) XOR K; the same operation turned round scrambles.
inline uint8_t UnscrambleNameByte(uint8_t stored, uint8_t key) { return static_cast<uint8_t>(~stored ^ key); }
inline uint8_t ScrambleNameByte(uint8_t plain, uint8_t key) { return static_cast<uint8_t>(~(plain ^ key)); }

// ---- parsing ----------------------------------------------------------------------------------

struct PackHeader {
    uint32_t version;
    uint32_t entryCount;
    uint32_t directorySize;
};
// False when the 32 bytes do not start with the magic.
bool ParsePackHeader(const uint8_t* bytes32, PackHeader* out);
void WritePackHeader(uint8_t* bytes32, const PackHeader& h);

// One directory entry as read from an archive.
struct PackDirEntry {
    uint32_t hash;
    uint32_t nameOffset;      // offset of the encoded-length byte, from the archive base
    std::string name;         // plain name
    uint8_t kind;
    uint8_t compression;
    uint32_t size;            // after decompression
    uint32_t storedSize;
    uint64_t dataOffset;
    uint32_t checksum;
};

// Reads entry after entry from a directory image (which starts at archive
// offset 32). Returns false, leaving *pos unchanged, when the entry at *pos
// does not fit in the image; otherwise fills *out and advances *pos.
bool ParseDirEntry(const uint8_t* dir, size_t dirSize, size_t* pos, const NameLengthTable& t, uint8_t key,
                   PackDirEntry* out);
// Appends the bytes of one entry (name must be at most 255 bytes).
void AppendDirEntry(std::vector<uint8_t>* dir, const PackDirEntry& e, const NameLengthTable& t, uint8_t key);
// The tail of an entry (the 21 bytes after the kind byte).
struct PackEntryTail {
    uint8_t compression;
    uint32_t size;
    uint32_t storedSize;
    uint64_t dataOffset;
    uint32_t checksum;
};
PackEntryTail ParseEntryTail(const uint8_t* bytes21);

// ---- the repair block -----------------------------------------------------------------------

// The whole repair block for stored bytes data[0, n).
std::vector<uint8_t> BuildRepairBlock(const uint8_t* data, size_t n);
// Bytes of a repair block with parity for n stored bytes.
inline size_t RepairBlockSize(size_t n) {
    return kRepairHeaderSize + 2 * ((n + kRepairBlockBytes - 1) / kRepairBlockBytes) + kRepairBlockBytes;
}

// Result of VerifyOrRepair.
enum RepairResult : int { kRepairVerified = 0, kRepairRepaired = 1, kRepairFailed = -1 };

// Reads the parts of a repair block. Only P = 1024 with B = ceil(n / 1024) is
// accepted for repair; anything else (including P = 0) means "no usable repair data".
struct RepairHeader {
    uint32_t parityLength;
    uint32_t blockCount;
};
bool RepairHeaderUsable(const RepairHeader& h, size_t n);

// Checks data against checksum; when it differs and the repair data is
// usable, rebuilds damaged blocks in place (one damaged block per byte
// position of the stripe) and checks again. checks holds 2 * B bytes, parity
// 1024 bytes; both may be null when the header is not usable. *repairedBlocks
// (optional) receives the numbers of the blocks whose check failed.
RepairResult VerifyOrRepair(uint8_t* data, size_t n, uint32_t checksum, const RepairHeader& h,
                            const uint8_t* checks, const uint8_t* parity, std::vector<uint32_t>* badBlocks = nullptr);

// ---- names and kinds ---------------------------------------------------------------------------

// Kind code of a name by its ending (case-insensitive): ".bmp" 1, ".png" 2,
// ".jpg" 3, ".gif" 4, ".psd" 7, ".qcg" 8, ".psb" 9, ".webp" 10, ".wav" 5,
// ".ogg" 6, anything else 0.
uint8_t KindCodeOf(std::string_view name);

// True when name is "update1".."update9" + ".qpf" (ASCII case ignored); *slot gets 1..9.
bool IsUpdateArchiveName(std::string_view fileName, int* slot);

}  // namespace base
