// fuzz_decode_gif.cpp -- arbitrary bytes through the engine's gif decoder.
// The layer takes the size of the logical screen, which a 13-byte header
// may set to 8192 x 8192; clearing such a buffer on every input would keep
// the fuzzer at a few hundred runs a second, so screens above 512 pixels a
// side are left out here (the size limits have their own unit tests).
#include <cstddef>
#include <cstdint>

namespace {
bool SkipInput(const uint8_t* data, size_t size) {
    if (size < 10) return false;
    const unsigned width = data[6] | data[7] << 8, height = data[8] | data[9] << 8;
    return width > 512 || height > 512;
}
}  // namespace
#define QV_FUZZ_SKIP SkipInput
#define QV_FUZZ_KIND graphics::kKindGif
#include "fuzz_decoder.h"
