// qcg_writer.cpp -- QCG and PNG writers.
#include "qvimg/qcg_writer.h"

#include <png.h>
#include <zlib.h>

#include <cstring>

#include "supportlibs/supportlibs.h"

namespace qvimg {

namespace {

// Writes v little-endian at byte offset at. The vector must already be at least at+4 bytes long,
// as the 56-byte header in EncodeQcg is.
void Put32(std::vector<uint8_t>* out, size_t at, uint32_t v) {
    for (int k = 0; k < 4; ++k) (*out)[at + size_t(k)] = uint8_t(v >> (8 * k));
}

// Stores one part (rows of the image) by the method; empty string on success.
std::string EncodePart(const uint8_t* bytes, size_t size, int32_t width, uint32_t method, std::vector<uint8_t>* part) {
    // An empty part encodes to zero bytes under every method. For example, a one-row image gets an
    // empty part 2.
    part->clear();
    if (size == 0) return "";
    switch (method) {
        case 0: part->assign(bytes, bytes + size); return "";
        case 1: {
            // compressBound gives zlib's worst-case output size for this input. len comes back as
            // the bytes actually written, and the buffer is trimmed to it.
            uLongf n = compressBound(uLong(size));
            part->resize(n);
            uint32_t len = uint32_t(n);
            if (QVZlb_Compress(part->data(), &len, bytes, uint32_t(size), 9) != 0) return "zlib compression failed";
            part->resize(len);
            return "";
        }
        case 2: {
            // The buffer is sized by the Snappy maximum for this input. n is updated in place to
            // the bytes written.
            size_t n = QVSnp_CompressedLength(size);
            part->resize(n);
            if (QVSnp_Compress(bytes, size, part->data(), &n) != 0) return "Snappy compression failed";
            part->resize(n);
            return "";
        }
        case 3: {
            // Rows are recovered from the byte count at 4 bytes a pixel: a part 100 pixels wide
            // and 20000 bytes long has 50 rows.
            const int32_t rows = int32_t(size / (size_t(width) * 4));
            // Lossless output stays below a few times the raw size.
            part->resize(size * 2 + 4096);
            // A result of 0 means failure. Any other result is the encoded length, and the buffer
            // is trimmed to it below.
            const size_t n = QVWbp_Encode(bytes, part->data(), width, rows, 6, -1, part->size());
            if (n == 0) return "WebP encoding failed";
            part->resize(n);
            return "";
        }
        default: return "unknown method";
    }
}

}  // namespace

// Part 1 takes the upper half, rounded up: height 5 gives 3 rows in part 1 and 2 in part 2.
int32_t QcgPart1Rows(int32_t height) { return (height + 1) / 2; }

std::string EncodeQcg(const Image& image, uint32_t method, std::vector<uint8_t>* out) {
    if (image.width <= 0 || image.height <= 0 || image.width > 8192 || image.height > 8192)
        return "width and height must be 1 to 8192";
    // The uint32 pixels are read as raw bytes in their in-memory order. Each part is then a byte
    // range of whole rows.
    const auto* bytes = reinterpret_cast<const uint8_t*>(image.pixels.data());
    const size_t rowBytes = size_t(image.width) * 4;
    const size_t size1 = rowBytes * size_t(QcgPart1Rows(image.height));
    // Example: width 10 and height 5 give rowBytes 40, size1 120 (3 rows) and size2 80 (2 rows).
    const size_t size2 = rowBytes * size_t(image.height) - size1;
    std::vector<uint8_t> part1, part2;
    std::string error = EncodePart(bytes, size1, image.width, method, &part1);
    if (error.empty()) error = EncodePart(bytes + size1, size2, image.width, method, &part2);
    if (!error.empty()) return error;
    // The header is 56 bytes, zero-filled first. Offsets not written below (20 to 31 and 40 to 47)
    // stay zero.
    out->assign(56, 0);
    // "QCG" and its terminating zero fill the 4-byte magic.
    std::memcpy(out->data(), "QCG", 4);
    Put32(out, 4, uint32_t(image.width));
    Put32(out, 8, uint32_t(image.height));
    Put32(out, 12, 32);  // bits a pixel
    Put32(out, 16, method);
    // Each part records its raw size, then its stored size. With method 0 the two are equal.
    Put32(out, 32, uint32_t(size1));
    Put32(out, 36, uint32_t(part1.size()));
    Put32(out, 48, uint32_t(size2));
    Put32(out, 52, uint32_t(part2.size()));
    out->insert(out->end(), part1.begin(), part1.end());
    out->insert(out->end(), part2.begin(), part2.end());
    return "";
}

// Uses two passes through libpng's simplified API. The first, with a null buffer, only reports the
// size needed; the second writes into a buffer of that size. A row stride of 0 lets libpng derive
// the stride from the width and format.
std::string EncodePng(const Image& image, std::vector<uint8_t>* out) {
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = png_uint_32(image.width);
    png.height = png_uint_32(image.height);
    png.format = PNG_FORMAT_BGRA;
    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(&png, nullptr, &size, 0, image.pixels.data(), 0, nullptr)) return png.message;
    out->resize(size);
    if (!png_image_write_to_memory(&png, out->data(), &size, 0, image.pixels.data(), 0, nullptr)) return png.message;
    out->resize(size);
    return "";
}

}  // namespace qvimg
