// hash.cpp -- MurmurHash2 and table-driven CRC-32.
#include "base/hash.h"

#include <array>

namespace base {

uint32_t MurmurHash2(const void* data, size_t len, uint32_t seed) {
    constexpr uint32_t m = 0x5bd1e995;
    constexpr int r = 24;
    const auto* p = static_cast<const unsigned char*>(data);
    // The length is folded into the starting value, so inputs of different lengths start from
    // different states.
    uint32_t h = seed ^ static_cast<uint32_t>(len);
    while (len >= 4) {
        // The four bytes are read little-endian one at a time, so the result does not depend on
        // host byte order or alignment.
        uint32_t k = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        k *= m;
        k ^= k >> r;
        k *= m;
        h *= m;
        h ^= k;
        p += 4;
        len -= 4;
    }
    // The fallthrough mixes in one to three leftover bytes; when no bytes are left over, h is not
    // multiplied here.
    switch (len) {
        case 3: h ^= uint32_t(p[2]) << 16; [[fallthrough]];
        case 2: h ^= uint32_t(p[1]) << 8; [[fallthrough]];
        case 1: h ^= uint32_t(p[0]); h *= m;
    }
    h ^= h >> 13;
    h *= m;
    h ^= h >> 15;
    return h;
}

// The table is built at compile time: entry n is n shifted through eight rounds of the reflected
// polynomial.
static constexpr std::array<uint32_t, 256> MakeCrcTable() {
    std::array<uint32_t, 256> t{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[n] = c;
    }
    return t;
}
static constexpr auto kCrcTable = MakeCrcTable();

uint32_t Crc32(uint32_t crc, const void* data, size_t len) {
    const auto* p = static_cast<const unsigned char*>(data);
    // Inverting on entry and exit lets a result be passed back in to continue: Crc32(Crc32(0, a),
    // b) equals the CRC of a followed by b, and starting from 0 with no bytes returns 0.
    crc = ~crc;
    while (len--) crc = kCrcTable[(crc ^ *p++) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

}  // namespace base
