// fuzz_png_prepare.cpp -- feeds arbitrary bytes to the PNG library's
// prepare, decode and finish, as the engine calls them for an image file.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "supportlibs/supportlibs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An exact-size copy: reading past the given length is caught by ASan.
    std::vector<uint8_t> file(data, data + size);
    int32_t width = 0, height = 0, opaque = -1;
    int32_t rc = QVPng_Prepare("fuzz.png", file.data(), &width, &height, &opaque, file.size());
    if (rc == supportlibs::kPngOk) {
        if (width <= 0 || height <= 0 || width > supportlibs::kPngMaxDimension ||
            height > supportlibs::kPngMaxDimension || (opaque != 0 && opaque != 1))
            __builtin_trap();
        std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
        if (QVPng_Decode(pixels.data(), height, width * 4) != supportlibs::kPngOk) __builtin_trap();
    }
    QVPng_Finish();
    return 0;
}
