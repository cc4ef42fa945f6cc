// image_gif.cpp -- GIF87a/89a with the engine's own LZW decoder. Every image
// of the file is decoded and kept with the layer; the first is drawn at its
// position, clipped to the logical screen.
#include <cstring>
#include <memory>

#include "graphics/image_decode.h"
#include "runtime/error_codes.h"
#include "runtime/error_report.h"

namespace graphics {

namespace {

// Bytes past the end read as 0, so a cut file ends in a zero-length block.
struct ByteReader {
    const uint8_t* data;
    size_t size, pos;
    // Byte never moves pos past size. Once the data runs out it keeps returning 0 without moving.
    uint8_t Byte() { return pos < size ? data[pos++] : uint8_t(0); }
    uint16_t Word() {
        const uint8_t lo = Byte();
        // The low byte is read into its own variable first, because the order in which operands
        // are evaluated is unspecified. This fixes the little-endian order.
        return uint16_t(lo | Byte() << 8);
    }
    // Skip advances pos by n but never beyond size. For example, with size 10 and pos 8, Skip(5)
    // leaves pos at 10.
    void Skip(size_t n) { pos = n > size - (pos < size ? pos : size) ? size : pos + n; }
};

// Entries are red, green, blue byte triplets packed as opaque 0xFFRRGGBB. Entries read past the
// end come out opaque black.
void ReadPalette(ByteReader& r, uint32_t* palette, int entries) {
    for (int i = 0; i < entries; ++i) {
        const uint8_t red = r.Byte(), green = r.Byte(), blue = r.Byte();
        palette[i] = 0xFF000000u | uint32_t(red) << 16 | uint32_t(green) << 8 | blue;
    }
}

void SkipSubBlocks(ByteReader& r) {
    // Each sub-block is a length byte followed by that many bytes, and a zero length ends the run.
    // Past-end reads return 0, so this loop always stops at the end of the data.
    for (uint8_t n = r.Byte(); n != 0; n = r.Byte()) r.Skip(n);
}

// Decodes the LZW stream of sub-blocks into out (width * height indexes in
// stream order). Codes that name no entry yet are damage; a stream that ends
// early leaves the rest at index 0.
bool DecodeLzw(ByteReader& r, int minCodeSize, uint8_t* out, size_t count) {
    // Minimum code sizes from 2 to 11 are accepted, which keeps clear + 2 below the 4096-entry
    // table.
    if (minCodeSize < 2 || minCodeSize > 11) return false;
    constexpr int kMaxCodes = 4096;
    uint16_t prefix[kMaxCodes];
    uint8_t suffix[kMaxCodes];
    // The stack is one longer than the table because a code equal to next pushes an extra first
    // byte ahead of a full chain.
    uint8_t stack[kMaxCodes + 1];
    const int clear = 1 << minCodeSize, end = clear + 1;
    // Codes start one bit wider than minCodeSize. next is the first free entry after the clear and
    // end codes.
    int codeSize = minCodeSize + 1, next = clear + 2, previous = -1;
    uint8_t first = 0;
    // Root entries 0 to clear - 1 stand for their own byte. Entries from clear + 2 are built later
    // as a prefix code plus a suffix byte.
    for (int i = 0; i < clear; ++i) {
        prefix[i] = 0;
        suffix[i] = uint8_t(i);
    }
    uint32_t bits = 0;
    int bitCount = 0;
    size_t written = 0;
    uint8_t blockLeft = r.Byte();
    bool streamEnded = blockLeft == 0;
    while (!streamEnded) {
        // Codes are packed least significant bit first across bytes, so bytes are added above the
        // bits already held until a whole code is present.
        while (bitCount < codeSize) {
            if (blockLeft == 0) {
                blockLeft = r.Byte();
                // A zero-length block ends the stream even in the middle of a code; the partial
                // code is dropped.
                if (blockLeft == 0) {
                    streamEnded = true;
                    break;
                }
            }
            bits |= uint32_t(r.Byte()) << bitCount;
            bitCount += 8;
            --blockLeft;
        }
        if (streamEnded) break;
        const int code = int(bits & ((1u << codeSize) - 1));
        bits >>= codeSize;
        bitCount -= codeSize;
        if (code == clear) {
            // A clear code resets the code width and forgets every built entry; the next code must
            // then be a root.
            codeSize = minCodeSize + 1;
            next = clear + 2;
            previous = -1;
            continue;
        }
        if (code == end) break;
        int sp = 0, c = code;
        if (previous < 0) {
            if (code >= clear) return false;
        } else if (code > next || (code == next && next >= kMaxCodes)) {
            return false;
        } else if (code == next) {
            // A code equal to next stands for previous's string plus that string's first byte.
            // That byte is pushed first because the stack is emitted in reverse.
            stack[sp++] = first;
            c = previous;
        }
        // Follows the prefix chain, pushing suffixes last byte first, until it reaches a root,
        // which is the string's first byte.
        while (c >= clear) {
            stack[sp++] = suffix[c];
            c = prefix[c];
        }
        first = uint8_t(c);
        stack[sp++] = first;
        if (previous >= 0 && next < kMaxCodes) {
            prefix[next] = uint16_t(previous);
            suffix[next] = first;
            ++next;
            // For example, with minCodeSize 2, clear is 4, end is 5, next starts at 6 and the
            // width at 3. Adding entry 7 makes next 8, so the width becomes 4. Once the table
            // holds 4096 entries nothing more is added and the width stays at 12.
            if (next == (1 << codeSize) && codeSize < 12) ++codeSize;
        }
        previous = code;
        while (sp > 0) {
            const uint8_t v = stack[--sp];
            // Output beyond count is dropped, so a stream with more pixels than the frame cannot
            // write past out.
            if (written < count) out[written++] = v;
        }
    }
    // Whatever sub-blocks remain after the end code are stepped over.
    if (!streamEnded) {
        // blockLeft is the unread rest of the current sub-block. Skipping it leaves the reader on
        // the next length byte.
        r.Skip(blockLeft);
        SkipSubBlocks(r);
    }
    return true;
}

// Moves rows of an interlaced image into top-to-bottom order.
void Deinterlace(std::vector<uint8_t>& px, int32_t width, int32_t height) {
    std::vector<uint8_t> out(px.size());
    // Pass 1 stores rows 0, 8, 16 and so on, pass 2 rows 4, 12 and so on, pass 3 rows 2, 6 and so
    // on, and pass 4 the odd rows. row counts stored rows in that order; for example, a height of
    // 5 is stored as 0, 4, 2, 1, 3.
    static constexpr int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
    size_t row = 0;
    for (int pass = 0; pass < 4; ++pass)
        for (int32_t y = kStart[pass]; y < height; y += kStep[pass], ++row)
            std::memcpy(&out[size_t(y) * size_t(width)], &px[row * size_t(width)], size_t(width));
    px.swap(out);
}

int Fail() {
    // Every structural failure reports GIF damage. A screen that is too large reports this after
    // its own size error.
    runtime::ReportError(runtime::kErrGifDamaged, true);
    return 1;
}

// All frames together may hold no more indexes than this.
constexpr uint64_t kMaxFramePixels = uint64_t(kMaxPixelSide) * kMaxPixelSide;

}  // namespace

int DecodeGif(Layer* l, const uint8_t* data, size_t size, std::string_view fileName) {
    ByteReader r{data, size, 0};
    // The six signature and version bytes are stepped over without being read.
    r.Skip(6);
    const uint16_t screenWidth = r.Word(), screenHeight = r.Word();
    const uint8_t flags = r.Byte();
    // The background colour index and the aspect byte are read and discarded.
    r.Byte();
    r.Byte();
    uint32_t global[256] = {};
    // The table holds 2^(n+1) entries, with n the low three flag bits; n = 7 gives 256.
    if (flags & 0x80) ReadPalette(r, global, 1 << ((flags & 7) + 1));
    if (screenWidth > kMaxPixelSide || screenHeight > kMaxPixelSide) {
        runtime::ReportError(runtime::kErrImageTooLarge, true, fileName);
        return Fail();
    }
    auto animation = std::make_unique<GifAnimation>();
    animation->loopCount = 0;
    uint8_t disposal = 0, transparent = 0, transparentIndex = 0;
    uint16_t delay = 0;
    bool anyTransparent = false;
    uint64_t pixelsSoFar = 0;
    for (;;) {
        const uint8_t block = r.Byte();
        // A cut file reads 0 here, which is none of ';', '!' or ',', so it ends as damage.
        if (block == ';') break;
        if (block == '!') {
            const uint8_t label = r.Byte();
            // The graphic control values are kept until the next such block, so they also apply to
            // later images that have none. The reader rewinds to the block start and skips the
            // declared length, so a short or long block still leaves it on the sub-blocks.
            if (label == 0xF9) {
                const uint8_t n = r.Byte();
                const size_t start = r.pos;
                const uint8_t gf = r.Byte();
                disposal = (gf >> 2) & 7;
                transparent = gf & 1;
                delay = r.Word();
                transparentIndex = r.Byte();
                r.pos = start;
                r.Skip(n);
                SkipSubBlocks(r);
            } else if (label == 0xFF) {
                const uint8_t n = r.Byte();
                r.Skip(n);
                // The looping sub-block: 1, then the 16-bit count.
                for (uint8_t k = r.Byte(); k != 0; k = r.Byte()) {
                    const size_t start = r.pos;
                    if (k >= 3 && r.Byte() == 1) animation->loopCount = r.Word();
                    r.pos = start;
                    r.Skip(k);
                }
            } else {
                SkipSubBlocks(r);
            }
            continue;
        }
        // Any byte other than the three introducers is damage.
        if (block != ',') return Fail();
        GifFrame f{};
        f.left = r.Word();
        f.top = r.Word();
        f.width = r.Word();
        f.height = r.Word();
        const uint8_t imageFlags = r.Byte();
        // Each frame starts from the global table. A local table overwrites only as many entries
        // as it holds.
        std::memcpy(f.palette, global, sizeof global);
        if (imageFlags & 0x80) ReadPalette(r, f.palette, 1 << ((imageFlags & 7) + 1));
        // Sides come from 16-bit words, and both limits are checked before the index buffer is
        // allocated.
        if (f.width > kMaxPixelSide || f.height > kMaxPixelSide) return Fail();
        pixelsSoFar += uint64_t(f.width) * uint64_t(f.height);
        // The running total over all frames keeps a file with many frames from forcing unbounded
        // memory.
        if (pixelsSoFar > kMaxFramePixels) return Fail();
        f.indices.assign(size_t(f.width) * size_t(f.height), 0);
        const int minCodeSize = r.Byte();
        if (!DecodeLzw(r, minCodeSize, f.indices.data(), f.indices.size())) return Fail();
        // A single row, or an empty frame, is already in order and is not moved.
        if ((imageFlags & 0x40) && f.height > 1 && f.width > 0) Deinterlace(f.indices, f.width, f.height);
        f.disposal = disposal;
        f.transparent = transparent;
        f.transparentIndex = transparentIndex;
        f.delay = delay;
        anyTransparent |= transparent != 0;
        animation->frames.push_back(std::move(f));
    }
    // The layer takes the logical screen size. If allocation fails, 1 is returned without the GIF
    // report.
    if (!AllocatePixels(l, screenWidth, screenHeight)) return 1;
    // hasAlpha is set when any frame is transparent, not only the first.
    l->hasAlpha = anyTransparent;
    if (!animation->frames.empty() && !animation->frames.front().indices.empty()) {
        const GifFrame& f = animation->frames.front();
        // Only the first frame is drawn. It is clipped at the right and bottom of the screen; left
        // and top come from 16-bit words and are never negative.
        for (int32_t y = 0; y < f.height && f.top + y < screenHeight; ++y) {
            uint32_t* dst = PixelRow(l, f.top + y);
            const uint8_t* src = &f.indices[size_t(y) * size_t(f.width)];
            for (int32_t x = 0; x < f.width && f.left + x < screenWidth; ++x) {
                const uint8_t i = src[x];
                // The transparent index keeps its colour but gets alpha 0. A GIF is never passed
                // as opaque, so FinishDecodedLayer then turns these pixels into 0x00808080.
                dst[f.left + x] = f.transparent && i == f.transparentIndex ? (f.palette[i] & 0x00FFFFFFu) : f.palette[i];
            }
        }
    }
    FreeGifAnimation(l);
    // The old animation is freed only on success. On any early return the unique_ptr frees the new
    // frames and the layer keeps what it had.
    l->animationFrames = animation.release();
    return 0;
}

}  // namespace graphics
