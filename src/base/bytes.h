// bytes.h -- little-endian reads and writes of fixed-width values.
#pragma once
#include <cstdint>
#include <cstring>

namespace base {

// Built lowest byte first, so the result is the same on hosts of either byte order.
inline uint32_t ReadU32LE(const void* p) {
    const auto* b = static_cast<const unsigned char*>(p);
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}
inline uint16_t ReadU16LE(const void* p) {
    const auto* b = static_cast<const unsigned char*>(p);
    return static_cast<uint16_t>(b[0] | b[1] << 8);
}
// Stores v lowest byte first; p needs four writable bytes.
inline void WriteU32LE(void* p, uint32_t v) {
    auto* b = static_cast<unsigned char*>(p);
    b[0] = uint8_t(v); b[1] = uint8_t(v >> 8); b[2] = uint8_t(v >> 16); b[3] = uint8_t(v >> 24);
}

}  // namespace base
