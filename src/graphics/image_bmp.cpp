// image_bmp.cpp -- Windows bitmaps: 1, 4, 8, 24 and 32 bits a pixel, rows
// stored bottom up and padded to 4 bytes. Headers, palette and every row
// are checked against the file before the layer's buffer is made.
#include <cstring>

#include "base/bytes.h"
#include "graphics/image_decode.h"
#include "runtime/error_codes.h"
#include "runtime/error_report.h"

namespace graphics {

namespace {
constexpr size_t kHeadersSize = 54;  // file header 14 + info header 40
}

int DecodeBmp(Layer* l, const uint8_t* data, size_t size, std::string_view fileName) {
    if (size < 2 || data[0] != 'B' || data[1] != 'M') {
        runtime::ReportError(runtime::kErrBmpSignature, true);
        return 1;
    }
    if (size < kHeadersSize) {
        runtime::ReportError(runtime::kErrBmpDamaged, true);
        return 1;
    }
    const uint32_t offset = base::ReadU32LE(data + 10);
    const int32_t width = int32_t(base::ReadU32LE(data + 18));
    const int32_t height = int32_t(base::ReadU32LE(data + 22));
    const uint16_t bits = base::ReadU16LE(data + 28);
    const uint32_t compression = base::ReadU32LE(data + 30);
    const uint32_t coloursUsed = base::ReadU32LE(data + 46);
    // The pixels cannot start inside the headers.
    if (offset < kHeadersSize || width < 0) {
        runtime::ReportError(runtime::kErrBmpDamaged, true);
        return 1;
    }
    if (width > kMaxPixelSide || height > kMaxPixelSide) {
        runtime::ReportError(runtime::kErrImageTooLarge, true, fileName);
        return 1;
    }
    if (height < 0) {
        runtime::ReportError(runtime::kErrBmpTopDown, true);
        return 1;
    }
    const bool paletted = bits == 1 || bits == 4 || bits == 8;
    const bool known = paletted || bits == 24 || bits == 32;
    if ((bits == 4 || bits == 8) && compression != 0) {
        runtime::ReportError(runtime::kErrImageCompressed, true, fileName);
        return 1;
    }
    uint32_t palette[256] = {};
    uint64_t paletteCount = 0;
    if (paletted) {
        // Indexes reach only the first 2^bits entries; those must be in the file.
        paletteCount = coloursUsed ? coloursUsed : (1u << bits);
        if (paletteCount > (1u << bits)) paletteCount = 1u << bits;
        if (kHeadersSize + paletteCount * 4 > size) {
            runtime::ReportError(runtime::kErrBmpDamaged, true);
            return 1;
        }
        for (uint64_t i = 0; i < paletteCount; ++i) palette[i] = base::ReadU32LE(data + kHeadersSize + 4 * i) | 0xFF000000u;
    }
    // The rows must be in the file whatever the depth, so the buffer made
    // for them is bounded by the data too.
    // (A bit count of 0 is taken as 1 here, so no size comes without data.)
    const uint64_t stride = (uint64_t(width) * (bits ? bits : 1u) + 31) / 32 * 4;
    if (uint64_t(offset) + stride * uint64_t(height) > size) {
        runtime::ReportError(runtime::kErrBmpDamaged, true);
        return 1;
    }
    if (!AllocatePixels(l, width, height)) return 1;
    l->hasAlpha = bits == 32;
    if (!known) return 0;  // a bit depth without a reader: the cleared image
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* src = data + offset + stride * uint64_t(height - 1 - y);
        uint32_t* dst = PixelRow(l, y);
        switch (bits) {
            case 1:
                for (int32_t x = 0; x < width; ++x) {
                    const unsigned i = (src[x >> 3] >> (7 - (x & 7))) & 1;
                    if (i >= paletteCount) goto bad_index;
                    dst[x] = palette[i];
                }
                break;
            case 4:
                for (int32_t x = 0; x < width; ++x) {
                    const unsigned i = (x & 1) ? (src[x >> 1] & 0x0F) : (src[x >> 1] >> 4);
                    if (i >= paletteCount) goto bad_index;
                    dst[x] = palette[i];
                }
                break;
            case 8:
                for (int32_t x = 0; x < width; ++x) {
                    if (src[x] >= paletteCount) goto bad_index;
                    dst[x] = palette[src[x]];
                }
                break;
            case 24:
                for (int32_t x = 0; x < width; ++x, src += 3)
                    dst[x] = 0xFF000000u | uint32_t(src[2]) << 16 | uint32_t(src[1]) << 8 | src[0];
                break;
            case 32: std::memcpy(dst, src, size_t(width) * 4); break;
        }
    }
    return 0;
bad_index:
    // A palette index past the colours the file holds.
    runtime::ReportError(runtime::kErrBmpDamaged, true);
    return 1;
}

}  // namespace graphics
