// pack_format.cpp -- reading and writing pack-archive records, the repair block, and the kind codes of names.
#include "base/pack_format.h"

#include <cstring>

#include "base/bytes.h"
#include "base/hash.h"
#include "base/sjis.h"

namespace base {

// This is the inverse of DecodeNameLength: it finds the slot i holding the plain length and
// returns 255 - i, so t[255 - E] gives the length back. With the identity table, length 10 is at i
// = 10, encodes as 245, and decodes as t[255 - 245] = 10.
uint8_t EncodeNameLength(const NameLengthTable& t, uint8_t plainLength) {
    for (int i = 0; i < 256; ++i)
        if (t[i] == plainLength) return static_cast<uint8_t>(255 - i);
    return 0;  // unreachable for a permutation
}

// The low word comes first, matching the order in which AppendDirEntry writes the two halves.
static uint64_t ReadU64LE(const uint8_t* p) { return uint64_t(ReadU32LE(p)) | uint64_t(ReadU32LE(p + 4)) << 32; }
static void AppendU32(std::vector<uint8_t>* v, uint32_t x) {
    uint8_t b[4];
    WriteU32LE(b, x);
    v->insert(v->end(), b, b + 4);
}

// Only the magic is checked; the version is returned as read, and comparing it is up to the
// caller.
bool ParsePackHeader(const uint8_t* b, PackHeader* out) {
    if (std::memcmp(b, kPackMagic, 4) != 0) return false;
    out->version = ReadU32LE(b + 4);
    out->entryCount = ReadU32LE(b + 8);
    out->directorySize = ReadU32LE(b + 12);
    return true;
}

// Zeroing first leaves the 16 unused header bytes at zero.
void WritePackHeader(uint8_t* b, const PackHeader& h) {
    std::memset(b, 0, kPackHeaderSize);
    std::memcpy(b, kPackMagic, 4);
    WriteU32LE(b + 4, h.version);
    WriteU32LE(b + 8, h.entryCount);
    WriteU32LE(b + 12, h.directorySize);
}

// Offsets within the 21-byte tail are: compression 0, size 1, stored size 5, data offset 9,
// checksum 17.
PackEntryTail ParseEntryTail(const uint8_t* b) {
    PackEntryTail t;
    t.compression = b[0];
    t.size = ReadU32LE(b + 1);
    t.storedSize = ReadU32LE(b + 5);
    t.dataOffset = ReadU64LE(b + 9);
    t.checksum = ReadU32LE(b + 17);
    return t;
}

bool ParseDirEntry(const uint8_t* dir, size_t dirSize, size_t* pos, const NameLengthTable& t, uint8_t key,
                   PackDirEntry* out) {
    size_t p = *pos;
    // Testing p > dirSize first keeps dirSize - p from wrapping round on the unsigned size.
    if (p > dirSize || dirSize - p < kEntryFixedSize) return false;
    size_t len = DecodeNameLength(t, dir[p + 4]);
    // The name must fit once the fixed bytes are counted, so the kind byte and the tail read below
    // stay inside the image.
    if (dirSize - p - kEntryFixedSize < len) return false;
    // Name offsets are 32-bit: a directory reaching past 4 GiB is not readable.
    if (kPackHeaderSize + p + 4 > 0xFFFFFFFFu) return false;
    out->hash = ReadU32LE(dir + p);
    // The image starts at archive offset 32 and the length byte sits 4 bytes into the entry, so an
    // entry at p = 0 gives 36.
    out->nameOffset = static_cast<uint32_t>(kPackHeaderSize + p + 4);
    out->name.resize(len);
    for (size_t i = 0; i < len; ++i) out->name[i] = static_cast<char>(UnscrambleNameByte(dir[p + 5 + i], key));
    out->kind = dir[p + 5 + len];
    // The tail starts right after the kind byte, at 6 + L from the entry start.
    PackEntryTail tail = ParseEntryTail(dir + p + 6 + len);
    out->compression = tail.compression;
    out->size = tail.size;
    out->storedSize = tail.storedSize;
    out->dataOffset = tail.dataOffset;
    out->checksum = tail.checksum;
    *pos = p + kEntryFixedSize + len;
    return true;
}

void AppendDirEntry(std::vector<uint8_t>* dir, const PackDirEntry& e, const NameLengthTable& t, uint8_t key) {
    // Names over 255 bytes are cut to 255 because the length is stored in one byte; the hash
    // written is e.hash as given, not recomputed from the cut name.
    size_t len = e.name.size() > kMaxPackNameLength ? kMaxPackNameLength : e.name.size();
    AppendU32(dir, e.hash);
    dir->push_back(EncodeNameLength(t, static_cast<uint8_t>(len)));
    for (size_t i = 0; i < len; ++i) dir->push_back(ScrambleNameByte(static_cast<uint8_t>(e.name[i]), key));
    dir->push_back(e.kind);
    dir->push_back(e.compression);
    AppendU32(dir, e.size);
    AppendU32(dir, e.storedSize);
    AppendU32(dir, static_cast<uint32_t>(e.dataOffset));
    AppendU32(dir, static_cast<uint32_t>(e.dataOffset >> 32));
    AppendU32(dir, e.checksum);
}

// ---- repair block ---------------------------------------------------------------------------

static uint16_t BlockCheck(const uint8_t* data, size_t n, size_t block) {
    // Block s covers [s*1024, s*1024 + 1024) clipped to n: with n = 2500, block 2 starts at 2048
    // and is 452 bytes long.
    size_t start = block * kRepairBlockBytes;
    size_t len = n - start < kRepairBlockBytes ? n - start : kRepairBlockBytes;
    return static_cast<uint16_t>(Crc32(0, data + start, len) & 0xFFFF);
}

static void XorOfBlocks(const uint8_t* data, size_t n, uint8_t* parity) {
    std::memset(parity, 0, kRepairBlockBytes);
    // full is n rounded down to whole blocks; memcpy loads eight bytes at a time without relying
    // on alignment.
    size_t full = n / kRepairBlockBytes * kRepairBlockBytes;
    // Eight bytes at a time over whole blocks; the short last block byte by byte.
    for (size_t s = 0; s < full; s += kRepairBlockBytes) {
        for (size_t i = 0; i < kRepairBlockBytes; i += 8) {
            uint64_t a, b;
            std::memcpy(&a, parity + i, 8);
            std::memcpy(&b, data + s + i, 8);
            a ^= b;
            std::memcpy(parity + i, &a, 8);
        }
    }
    // The short last block touches only its first n - full bytes, which gives the same result as
    // XOR-ing it padded with zeros.
    for (size_t i = 0; full + i < n; ++i) parity[i] ^= data[full + i];
}

std::vector<uint8_t> BuildRepairBlock(const uint8_t* data, size_t n) {
    // The block count rounds up: n = 2500 gives 3, and n = 0 gives 0, which leaves only the header
    // and an all-zero parity.
    size_t blocks = (n + kRepairBlockBytes - 1) / kRepairBlockBytes;
    std::vector<uint8_t> out;
    out.reserve(RepairBlockSize(n));
    // The block holds the parity length and block count first, then one 16-bit check per block
    // (low byte first), then the parity stripe.
    AppendU32(&out, kRepairBlockBytes);
    AppendU32(&out, static_cast<uint32_t>(blocks));
    for (size_t s = 0; s < blocks; ++s) {
        uint16_t c = BlockCheck(data, n, s);
        out.push_back(static_cast<uint8_t>(c));
        out.push_back(static_cast<uint8_t>(c >> 8));
    }
    size_t at = out.size();
    out.resize(at + kRepairBlockBytes);
    XorOfBlocks(data, n, out.data() + at);
    return out;
}

// Only a 1024-byte stripe whose block count matches the data length is accepted; a header with P =
// 0 fails the first test.
bool RepairHeaderUsable(const RepairHeader& h, size_t n) {
    uint64_t blocks = (uint64_t(n) + kRepairBlockBytes - 1) / kRepairBlockBytes;
    return h.parityLength == kRepairBlockBytes && h.blockCount == blocks;
}

RepairResult VerifyOrRepair(uint8_t* data, size_t n, uint32_t checksum, const RepairHeader& h,
                            const uint8_t* checks, const uint8_t* parity, std::vector<uint32_t>* badBlocks) {
    // An intact entry returns at once, without reading checks or parity.
    if (MurmurHash2(data, n) == checksum) return kRepairVerified;
    if (!RepairHeaderUsable(h, n) || !checks || !parity) return kRepairFailed;
    // original stays fixed and decides which positions disagree with the parity; current follows
    // each corrected byte, so later blocks compute their others from repaired data.
    uint8_t original[kRepairBlockBytes];   // XOR of the blocks as read
    uint8_t current[kRepairBlockBytes];    // the same, kept up to date while bytes change
    XorOfBlocks(data, n, original);
    std::memcpy(current, original, sizeof current);
    for (uint32_t s = 0; s < h.blockCount; ++s) {
        if (BlockCheck(data, n, s) == ReadU16LE(checks + 2 * size_t(s))) continue;
        if (badBlocks) badBlocks->push_back(s);
        size_t start = size_t(s) * kRepairBlockBytes;
        for (size_t i = 0; i < kRepairBlockBytes && start + i < n; ++i) {
            // Where the blocks as read already XOR to the parity, this position has no damage to
            // undo.
            if (parity[i] == original[i]) continue;
            uint8_t& byte = data[start + i];
            // Example at one position with blocks A and B: parity = A ^ B, and B is read as B';
            // then current = A ^ B', others = current ^ B' = A, and parity ^ A restores B.
            uint8_t others = current[i] ^ byte;   // XOR of every other block at this position
            uint8_t fixed = parity[i] ^ others;
            // Once the byte is set, the XOR of all blocks at this position equals the parity
            // again.
            current[i] = parity[i];
            byte = fixed;
        }
    }
    // The checksum alone decides success, so a repair that leaves other damage in place reports
    // failure.
    return MurmurHash2(data, n) == checksum ? kRepairRepaired : kRepairFailed;
}

// ---- names ------------------------------------------------------------------------------------

uint8_t KindCodeOf(std::string_view name) {
    struct Row {
        const char* ending;
        uint8_t kind;
    };
    // Tested in this order.
    static constexpr Row kRows[] = {
        {".bmp", 1}, {".png", 2}, {".jpg", 3}, {".gif", 4}, {".psd", 7}, {".qcg", 8},
        {".psb", 9}, {".webp", 10}, {".wav", 5}, {".ogg", 6},
    };
    // Each ending is compared against the tail of the name, and the first row that matches gives
    // the kind.
    for (const Row& r : kRows) {
        size_t len = std::strlen(r.ending);
        if (name.size() >= len && EqualsIgnoreAsciiCase(name.substr(name.size() - len), r.ending)) return r.kind;
    }
    return 0;
}

bool IsUpdateArchiveName(std::string_view fileName, int* slot) {
    // The name "update" plus one digit plus ".qpf" is exactly 11 bytes.
    if (fileName.size() != 11) return false;
    if (!EqualsIgnoreAsciiCase(fileName.substr(0, 6), "update") || !EqualsIgnoreAsciiCase(fileName.substr(7), ".qpf"))
        return false;
    char d = fileName[6];
    // Only digits 1 to 9 are accepted, so "update0.qpf" is refused; *slot is written only on
    // success.
    if (d < '1' || d > '9') return false;
    *slot = d - '0';
    return true;
}

}  // namespace base
