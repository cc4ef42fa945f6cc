// hash.h -- MurmurHash2 (32-bit) and CRC-32, the two checksums of the engine.
// MurmurHash2 with seed 0 hashes every name looked up by hash (pack entries,
// labels, object-tree children) and checksums pack entries. CRC-32 is the
// one of zlib and PNG: reflected polynomial 0xEDB88320, initial value all
// ones, final inversion.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace base {

uint32_t MurmurHash2(const void* data, size_t len, uint32_t seed = 0);
inline uint32_t MurmurHash2(std::string_view s, uint32_t seed = 0) {
    return MurmurHash2(s.data(), s.size(), seed);
}

// Continues a CRC-32: pass the previous result (0 to start).
uint32_t Crc32(uint32_t crc, const void* data, size_t len);
inline uint32_t Crc32(std::string_view s) { return Crc32(0, s.data(), s.size()); }

}  // namespace base
