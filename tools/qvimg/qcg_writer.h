// qcg_writer.h -- writes QCG images (the layout is in docs/formats.md) and
// PNG files, for the image tool and the tests.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace qvimg {

// 32-bit pixels 0xAARRGGBB (bytes blue, green, red, alpha), rows top first.
struct Image {
    int32_t width = 0, height = 0;
    std::vector<uint32_t> pixels;
};

// The rows of part 1; part 2 holds the rest.
int32_t QcgPart1Rows(int32_t height);
// Encodes an image as QCG with method 0 stored, 1 zlib, 2 Snappy or 3 WebP
// (lossless). Empty string on success, else what failed.
std::string EncodeQcg(const Image& image, uint32_t method, std::vector<uint8_t>* out);
// A PNG file of the image (8-bit BGRA written as RGBA).
std::string EncodePng(const Image& image, std::vector<uint8_t>* out);

}  // namespace qvimg
