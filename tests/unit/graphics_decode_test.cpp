// Tests of the image decoders: BMP depths and damage, GIF with its own LZW
// (transparency, interlace), QCG in every method on one and on two workers,
// PNG, JPEG and WebP against the bare libraries, PSD and ".psb", and the
// lookup of a name without an ending.
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>
#include <png.h>
#include <webp/decode.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "graphics/graphics_texts.h"
#include "graphics/image_decode.h"
#include "graphics/workers.h"
#include "qvimg/image_reader.h"
#include "qvimg/qcg_writer.h"
#include "resources/file_lookup.h"
#include "runtime/error_codes.h"
#include "vm_test_util.h"

namespace {

namespace fs = std::filesystem;
using graphics::Layer;
using Bytes = std::vector<uint8_t>;

// A test picture: colours that differ in every channel, alpha varying.
qvimg::Image Picture(int w, int h, bool alpha) {
    // Pixels are appended row by row, so pixel (x, y) ends up at index y * w + x, which is how the
    // decoders' output is compared later.
    qvimg::Image im{w, h, {}};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The alpha cycles through every value as x and y grow; for example x = 1, y = 2 gives
            // 37 + 22 = 59. Without alpha every pixel is 255, fully opaque.
            const uint32_t a = alpha ? uint32_t((x * 37 + y * 11) % 256) : 255u;
            // Packs 0xAARRGGBB with red from x * 7, green from y * 5 and blue from x + y, so every
            // channel differs; for example x = 1, y = 2 with alpha gives 0x3B070A03.
            im.pixels.push_back(a << 24 | uint32_t((x * 7) & 255) << 16 | uint32_t((y * 5) & 255) << 8 | uint32_t((x + y) & 255));
        }
    return im;
}

// Little-endian writes, the byte order of the BMP header fields; Put16 keeps only the low 16 bits
// of v.
void Put16(Bytes& b, size_t at, uint32_t v) { b[at] = uint8_t(v); b[at + 1] = uint8_t(v >> 8); }
void Put32(Bytes& b, size_t at, uint32_t v) { for (int k = 0; k < 4; ++k) b[at + size_t(k)] = uint8_t(v >> (8 * k)); }

// A BMP of the given depth; paletted depths use index (x + y) % colours
// into a palette whose entry i is 0x00iiii00 + i.
Bytes Bmp(int w, int h, int bits, const qvimg::Image* truecolour = nullptr) {
    // Each row is rounded up to a whole number of 32-bit words. For example w = 5 at 24 bits is
    // 120 bits, which gives (120 + 31) / 32 = 4 words, so 16 bytes: 15 bytes of pixels and 1 byte
    // of padding.
    const size_t stride = (size_t(w) * size_t(bits) + 31) / 32 * 4;
    // Only depths of 8 bits or less get a palette; for 16, 24 and 32 bits colours is 0 and the
    // pixel data follows the headers directly.
    const uint32_t colours = bits <= 8 ? 1u << bits : 0;
    // 54 is the 14-byte file header plus the 40-byte info header whose size is written at offset
    // 14. It is followed by 4 bytes per palette entry.
    const size_t offset = 54 + 4 * size_t(colours);
    // The buffer is zero-filled, so the ORs that pack 1-bit and 4-bit indexes start from clear
    // bytes, and the row padding stays zero.
    Bytes b(offset + stride * size_t(h), 0);
    b[0] = 'B'; b[1] = 'M';
    Put32(b, 2, uint32_t(b.size())); Put32(b, 10, uint32_t(offset)); Put32(b, 14, 40);
    Put32(b, 18, uint32_t(w)); Put32(b, 22, uint32_t(h)); Put16(b, 26, 1); Put16(b, 28, uint32_t(bits));
    // Entry i is i * 0x010101 with bit 22 flipped; for example i = 3 gives 0x430303. The test at
    // 880 expects exactly this value with 0xFF in the alpha byte.
    for (uint32_t i = 0; i < colours; ++i) Put32(b, 54 + 4 * i, (i * 0x010101u) ^ 0x00400000u);
    for (int y = 0; y < h; ++y) {
        // BMP rows are stored bottom-up, so picture row y goes to file row h - 1 - y; row 0 is the
        // last row in the file.
        uint8_t* row = &b[offset + stride * size_t(h - 1 - y)];
        for (int x = 0; x < w; ++x) {
            const uint32_t idx = colours ? uint32_t(x + y) % colours : 0;
            const uint32_t p = truecolour ? truecolour->pixels[size_t(y) * size_t(w) + size_t(x)] : 0;
            switch (bits) {
                // 1-bit indexes fill each byte from its top bit down: x = 0 sets bit 7.
                case 1: row[x / 8] |= uint8_t(idx << (7 - x % 8)); break;
                // 4-bit indexes put even x in the high nibble and odd x in the low nibble.
                case 4: row[x / 2] |= uint8_t(x % 2 ? idx : idx << 4); break;
                case 8: row[x] = uint8_t(idx); break;
                // Only the first byte of each 16-bit pixel is set. The test at 887 expects a
                // transparent image whatever these bytes hold.
                case 16: row[2 * x] = 0xFF; break;
                // Blue, green and red go from the lowest byte up; the source alpha is dropped,
                // which is why 878 expects p | 0xFF000000.
                case 24: row[3 * x] = uint8_t(p); row[3 * x + 1] = uint8_t(p >> 8); row[3 * x + 2] = uint8_t(p >> 16); break;
                // Copies the 32-bit value in host order; on a little-endian host the bytes land as
                // blue, green, red, alpha.
                case 32: std::memcpy(row + 4 * x, &p, 4); break;
            }
        }
    }
    return b;
}

// A GIF89a of w x h with a 4-colour palette and the indexes (x + 2y) % 4,
// written with a clear code before the code size would grow (plain codes).
// The logical screen is w x h unless given; the image sits at (left, top).
Bytes Gif(int w, int h, bool interlaced, int transparentIndex, int screenW = -1, int screenH = -1, int left = 0, int top = 0) {
    Bytes b = {'G', 'I', 'F', '8', '9', 'a'};
    auto word = [&](int v) { b.push_back(uint8_t(v)); b.push_back(uint8_t(v >> 8)); };
    // When no screen size is given, the logical screen matches the image size.
    word(screenW < 0 ? w : screenW); word(screenH < 0 ? h : screenH);
    // 0x81 sets the global colour table flag with size field 1, so the table has 2^(1+1) = 4
    // entries.
    b.insert(b.end(), {0x81, 0, 0});  // global table of 4
    // Four RGB entries: (10,20,30), (200,0,0), (0,200,0) and (0,0,200). The tests expect them as
    // 0xFF0A141E, 0xFFC80000, 0xFF00C800 and 0xFF0000C8.
    const uint8_t pal[12] = {10, 20, 30, 200, 0, 0, 0, 200, 0, 0, 0, 200};
    b.insert(b.end(), pal, pal + 12);
    // A graphic control extension whose packed byte 1 sets the transparent flag, with zero delay
    // and the given index.
    if (transparentIndex >= 0) b.insert(b.end(), {'!', 0xF9, 4, 1, 0, 0, uint8_t(transparentIndex), 0});
    b.push_back(',');
    word(left); word(top); word(w); word(h);
    // 0x40 marks the image as interlaced; there is no local colour table.
    b.push_back(interlaced ? 0x40 : 0);
    // Indexes in stream order (interlaced rows in pass order).
    std::vector<int> rows;
    // Interlaced rows are written in pass order: starting at rows 0, 4, 2 and 1, stepping by 8, 8,
    // 4 and 2. For h = 11 that is 0, 8, then 4, then 2, 6, 10, then the odd rows.
    if (interlaced) {
        for (int pass = 0; pass < 4; ++pass)
            for (int y = (int[]){0, 4, 2, 1}[pass]; y < h; y += (int[]){8, 8, 4, 2}[pass]) rows.push_back(y);
    } else {
        for (int y = 0; y < h; ++y) rows.push_back(y);
    }
    std::vector<int> codes;
    // With 4 colours the minimum code size is 2, so clear is 4, end is 5, and codes start out 3
    // bits wide.
    const int clear = 4, end = 5;
    int sinceClear = 0;
    codes.push_back(clear);
    for (int y : rows)
        for (int x = 0; x < w; ++x) {
            // Clearing before every second code means each pixel code directly follows a clear.
            // The decoder therefore never adds a table entry and every code stays 3 bits.
            if (sinceClear == 1) {  // the table grows by one a code: clear before 3 bits are outgrown
                codes.push_back(clear);
                sinceClear = 0;
            }
            codes.push_back((x + 2 * y) % 4);
            ++sinceClear;
        }
    codes.push_back(end);
    Bytes data;
    uint32_t acc = 0;
    int n = 0;
    for (int c : codes) {
        // Codes are packed least significant bit first: the first code takes bits 0 to 2 of the
        // first byte, the next takes bits 3 to 5, and so on. Full bytes are emitted as soon as 8
        // bits are collected.
        acc |= uint32_t(c) << n;
        n += 3;
        while (n >= 8) { data.push_back(uint8_t(acc)); acc >>= 8; n -= 8; }
    }
    // Flushes the final partial byte so the end code is not lost.
    if (n) data.push_back(uint8_t(acc));
    // The minimum code size byte, 2, that comes before the data sub-blocks.
    b.push_back(2);
    // The data is split into sub-blocks of at most 255 bytes, each preceded by its length.
    for (size_t i = 0; i < data.size(); i += 255) {
        const size_t k = std::min<size_t>(255, data.size() - i);
        b.push_back(uint8_t(k));
        b.insert(b.end(), data.begin() + long(i), data.begin() + long(i + k));
    }
    // A zero-length sub-block ends the image data; the ';' on the next line ends the file.
    b.push_back(0);
    b.push_back(';');
    return b;
}

Bytes Jpeg(const qvimg::Image& im, bool grey) {
    jpeg_compress_struct c;
    jpeg_error_mgr e;
    c.err = jpeg_std_error(&e);
    jpeg_create_compress(&c);
    unsigned char* mem = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &mem, &size);
    c.image_width = JDIMENSION(im.width);
    c.image_height = JDIMENSION(im.height);
    // For grey output only one component is written per pixel, taken from the pixel's low (blue)
    // byte.
    c.input_components = grey ? 1 : 3;
    c.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 85, TRUE);
    jpeg_start_compress(&c, TRUE);
    // The row buffer is sized for three components and also serves the one-component grey rows.
    std::vector<uint8_t> row(size_t(im.width) * 3);
    while (c.next_scanline < c.image_height) {
        for (int x = 0; x < im.width; ++x) {
            const uint32_t p = im.pixels[size_t(c.next_scanline) * size_t(im.width) + size_t(x)];
            if (grey) row[size_t(x)] = uint8_t(p);
            else { row[3 * size_t(x)] = uint8_t(p >> 16); row[3 * size_t(x) + 1] = uint8_t(p >> 8); row[3 * size_t(x) + 2] = uint8_t(p); }
        }
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    // jpeg_mem_dest allocated the output buffer itself, so it is copied out and released with
    // free.
    Bytes out(mem, mem + size);
    free(mem);
    return out;
}

// The bare library's decode of a JPEG, as 0xAARRGGBB with alpha 255.
std::vector<uint32_t> BareJpeg(const Bytes& data, int* w, int* h) {
    jpeg_decompress_struct d;
    jpeg_error_mgr e;
    d.err = jpeg_std_error(&e);
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, data.data(), data.size());
    jpeg_read_header(&d, TRUE);
    // Asks libjpeg for RGB output, set between reading the header and starting decompression, so
    // grey files are also expanded to three equal channels and share the same packing below.
    d.out_color_space = JCS_RGB;
    jpeg_start_decompress(&d);
    *w = int(d.output_width);
    *h = int(d.output_height);
    std::vector<uint32_t> out;
    std::vector<uint8_t> row(size_t(*w) * 3);
    while (d.output_scanline < d.output_height) {
        JSAMPROW r = row.data();
        jpeg_read_scanlines(&d, &r, 1);
        for (int x = 0; x < *w; ++x)
            out.push_back(0xFF000000u | uint32_t(row[3 * size_t(x)]) << 16 | uint32_t(row[3 * size_t(x) + 1]) << 8 | row[3 * size_t(x) + 2]);
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    return out;
}

// Alpha-0 pixels come out as 0x00808080 whatever their colour was.
std::vector<uint32_t> AfterLoad(std::vector<uint32_t> px) {
    // Mirrors what the decoders are expected to do: any pixel with alpha 0 compares as 0x00808080.
    for (uint32_t& p : px)
        if ((p >> 24) == 0) p = 0x00808080u;
    return px;
}

class Decode : public vmtest::VmTest {
protected:
    void SetUp() override {
        VmTest::SetUp();
        // Each test gets a fresh layer record, released in TearDown; the linked image libraries
        // are bound before any decode.
        qvimg::BindLinkedLibraries();
        layer = graphics::NewLayerRecord();
    }
    void TearDown() override {
        graphics::DropLayerRecord(layer);
        // Stops any pool a test started so its worker count does not carry over to the next test.
        graphics::StopWorkers();
        VmTest::TearDown();
    }
    // "LAYER" is passed as the command name that reports carry; 1118 expects it in the file-kind
    // error.
    int Run(int kind, const Bytes& data, const char* name = "f") {
        return graphics::DecodeImage(layer, kind, data.data(), data.size(), name, "LAYER");
    }
    std::vector<uint32_t> Pixels() const {
        // Reads the stored bytes as host-order 32-bit pixels. With no buffer yet, the result is an
        // empty vector.
        const auto* p = reinterpret_cast<const uint32_t*>(layer->storedPixels);
        return p ? std::vector<uint32_t>(p, p + size_t(layer->width) * size_t(layer->height)) : std::vector<uint32_t>{};
    }
    static std::string LastDialog() {
        // Returns the text of the most recent headless dialog, or an empty string if none was
        // shown.
        return platform::headless::Dialogs().empty() ? std::string() : platform::headless::Dialogs().back().text;
    }
    Layer* layer = nullptr;
};

// ---- BMP -----------------------------------------------------------------------------

TEST_F(Decode, BmpDepthsAndPaddedRows) {
    // A width of 5 pads the rows of every depth listed: 1 and 4 bits both round up to 4 bytes, 8
    // bits to 8 and 24 bits to 16.
    const qvimg::Image pic = Picture(5, 3, true);  // 5 wide: every row is padded
    struct Case {
        int bits;
        bool alpha;
    } cases[] = {{1, false}, {4, false}, {8, false}, {24, false}, {32, true}};
    for (const Case& c : cases) {
        ASSERT_EQ(Run(graphics::kKindBmp, Bmp(5, 3, c.bits, &pic)), 0) << c.bits;
        EXPECT_EQ(layer->width, 5);
        EXPECT_EQ(layer->height, 3);
        EXPECT_EQ(layer->hasAlpha, c.alpha) << c.bits;
        const std::vector<uint32_t> got = Pixels();
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x) {
                const uint32_t p = pic.pixels[size_t(y * 5 + x)];
                uint32_t want;
                // 24-bit pixels come out opaque; 32-bit pixels keep their alpha, except that alpha
                // 0 turns into 0x00808080. Paletted pixels come out as their palette entry with
                // alpha 255.
                if (c.bits == 24) want = p | 0xFF000000u;
                else if (c.bits == 32) want = (p >> 24) ? p : 0x00808080u;
                else want = ((uint32_t(x + y) % (1u << c.bits)) * 0x010101u ^ 0x00400000u) | 0xFF000000u;
                ASSERT_EQ(got[size_t(y * 5 + x)], want) << c.bits << "-bit at " << x << "," << y;
            }
    }
    // 16 bits a pixel: a transparent image of the right size.
    ASSERT_EQ(Run(graphics::kKindBmp, Bmp(3, 2, 16)), 0);
    EXPECT_EQ(layer->width, 3);
    EXPECT_EQ(Pixels(), std::vector<uint32_t>(6, 0x00808080u));
}

TEST_F(Decode, BmpDamageIsRefusedBeforeAnyBuffer) {
    const Bytes good = Bmp(4, 4, 8);
    // Copies the good 4 x 4 8-bit file and applies one edit. Offsets 18 and 22 hold the width and
    // height, 28 the bit count, 30 the compression, 10 the data offset and 46 the palette count.
    auto with = [&](auto edit) { Bytes b = good; edit(b); return b; };
    struct Case {
        const char* what;
        Bytes data;
        runtime::ErrorCode code;
        bool named;       // the report carries the file name
        // Only the palette index case is found after the pixel buffer exists: with the palette
        // count set to 2, the indexes 2 and 3 of the pattern fall outside it.
        bool allocated;   // found while reading the rows
    } cases[] = {
        {"no BM", with([](Bytes& b) { b[0] = 'X'; }), runtime::kErrBmpSignature, false, false},
        {"8193 wide", with([](Bytes& b) { Put32(b, 18, 8193); }), runtime::kErrImageTooLarge, true, false},
        {"8193 high", with([](Bytes& b) { Put32(b, 22, 8193); }), runtime::kErrImageTooLarge, true, false},
        {"top-down", with([](Bytes& b) { Put32(b, 22, uint32_t(-4)); }), runtime::kErrBmpTopDown, false, false},
        {"compressed", with([](Bytes& b) { Put32(b, 30, 1); }), runtime::kErrImageCompressed, true, false},
        {"offset in the headers", with([](Bytes& b) { Put32(b, 10, 11); }), runtime::kErrBmpDamaged, false, false},
        {"negative width", with([](Bytes& b) { Put32(b, 18, uint32_t(-4)); }), runtime::kErrBmpDamaged, false, false},
        {"rows past the end", with([](Bytes& b) { b.resize(b.size() - 1); }), runtime::kErrBmpDamaged, false, false},
        {"palette past the end", with([](Bytes& b) { b.resize(60); }), runtime::kErrBmpDamaged, false, false},
        {"headers cut", Bytes{'B', 'M', 0, 0}, runtime::kErrBmpDamaged, false, false},
        {"index past the palette", with([](Bytes& b) { Put32(b, 46, 2); }), runtime::kErrBmpDamaged, false, true},
        {"no bit count, no rows", with([](Bytes& b) { Put16(b, 28, 0); Put32(b, 18, 8192); Put32(b, 22, 8192); }),
         runtime::kErrBmpDamaged, false, false},
        {"16-bit rows past the end", [] { Bytes b = Bmp(3, 2, 16); b.pop_back(); return b; }(), runtime::kErrBmpDamaged, false, false},
    };
    for (const Case& c : cases) {
        // Each case starts from a reset engine and a new layer, so no earlier report or buffer can
        // satisfy the checks.
        shell::ResetEngine();
        graphics::DropLayerRecord(layer);
        layer = graphics::NewLayerRecord();
        EXPECT_NE(Run(graphics::kKindBmp, c.data, "x.bmp"), 0) << c.what;
        // Only some reports name the file; for those the name "x.bmp" must appear among the
        // report's arguments.
        EXPECT_TRUE(c.named ? Reported(c.code, "x.bmp") : Reported(c.code)) << c.what << ": " << runtime::g_errorReport.message;
        if (!c.allocated) {
            EXPECT_EQ(layer->storedPixels, nullptr) << c.what;  // refused before any buffer
        }
    }
}

TEST_F(Decode, BmpReportsNameTheirCode) {
    // Although the full 8193-pixel row (24580 bytes) is built, the width in the header is refused
    // first, before any pixel buffer.
    Bytes b = Bmp(8193, 1, 24);  // header only matters
    EXPECT_NE(Run(graphics::kKindBmp, b, "big.bmp"), 0);
    EXPECT_TRUE(Reported(runtime::kErrImageTooLarge, "big.bmp"));
    EXPECT_EQ(layer->storedPixels, nullptr);
}

// ---- GIF -----------------------------------------------------------------------------

TEST_F(Decode, GifTransparentIndexAndInterlace) {
    for (bool interlaced : {false, true}) {
        // 7 x 11 with index 1 transparent; interlaced, the 11 rows arrive in the four-pass order
        // and must still land in their own places.
        ASSERT_EQ(Run(graphics::kKindGif, Gif(7, 11, interlaced, 1)), 0) << interlaced;
        EXPECT_EQ(layer->hasAlpha, 1);
        // Index 1 is transparent, so it comes out as 0x00808080 rather than its palette red.
        const uint32_t colours[4] = {0xFF0A141Eu, 0x00808080u, 0xFF00C800u, 0xFF0000C8u};
        const std::vector<uint32_t> got = Pixels();
        for (int y = 0; y < 11; ++y)
            for (int x = 0; x < 7; ++x)
                ASSERT_EQ(got[size_t(y * 7 + x)], colours[(x + 2 * y) % 4]) << interlaced << " " << x << "," << y;
    }
    // Without the extension, index 1 is plain opaque red and the layer has no alpha.
    ASSERT_EQ(Run(graphics::kKindGif, Gif(4, 4, false, -1)), 0);
    EXPECT_EQ(layer->hasAlpha, 0);
    EXPECT_EQ(Pixels()[1], 0xFFC80000u);  // index 1 opaque without the flag
}

TEST_F(Decode, GifImageIsClippedToTheScreen) {
    // A 4 x 3 image at (2, 1) on a 3 x 3 screen: only its top-left 1 x 2 shows.
    ASSERT_EQ(Run(graphics::kKindGif, Gif(4, 3, false, -1, 3, 3, 2, 1)), 0);
    ASSERT_EQ(layer->width, 3);
    const uint32_t colours[4] = {0xFF0A141Eu, 0xFFC80000u, 0xFF00C800u, 0xFF0000C8u};
    const std::vector<uint32_t> got = Pixels();
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) {
            const bool inside = x >= 2 && y >= 1;
            EXPECT_EQ(got[size_t(y * 3 + x)], inside ? colours[((x - 2) + 2 * (y - 1)) % 4] : 0x00808080u) << x << "," << y;
        }
    // The decoded frame keeps its own 4 x 3 size; only the layer's pixels are cut to the screen.
    auto* frames = static_cast<graphics::GifAnimation*>(layer->animationFrames);
    ASSERT_NE(frames, nullptr);
    EXPECT_EQ(frames->frames.size(), 1u);
    EXPECT_EQ(frames->frames[0].width, 4);  // the frame itself is kept whole
}

TEST_F(Decode, GifDamage) {
    // 'x' replaces the ';' trailer. The header, table and descriptor fill bytes 0 to 34, so byte
    // 35 is the minimum code size. Bytes 6 and 7 give a screen width of 0x2001 = 8193.
    Bytes good = Gif(4, 4, false, -1);
    struct Case {
        const char* what;
        Bytes data;
    } cases[] = {
        {"unknown block", [&] { Bytes b = good; b.back() = 'x'; return b; }()},
        {"cut short", Bytes(good.begin(), good.begin() + 30)},
        {"code size 12", [&] { Bytes b = good; b[35] = 12; return b; }()},
        {"screen 8193 wide", [&] { Bytes b = good; b[6] = 0x01; b[7] = 0x20; return b; }()},
        {"empty", Bytes{}},
    };
    for (const Case& c : cases) {
        shell::ResetEngine();
        // Every damaged file fails the load and also asks the engine to quit.
        EXPECT_NE(Run(graphics::kKindGif, c.data), 0) << c.what;
        EXPECT_TRUE(base::QuitRequested()) << c.what;
    }
}

// ---- QCG -----------------------------------------------------------------------------

TEST_F(Decode, QcgEveryMethodOnOneAndTwoWorkers) {
    const qvimg::Image pic = Picture(37, 23, true);
    for (uint32_t method = 0; method < 4; ++method) {
        Bytes qcg;
        // An empty string from the encoder means success.
        ASSERT_EQ(qvimg::EncodeQcg(pic, method, &qcg), "");
        // With 0 workers the decode runs on the calling thread; with 2 and 4 the pool shares it.
        // All three must give the same pixels.
        for (int workers : {0, 2, 4}) {
            graphics::StartWorkers(workers);
            ASSERT_EQ(Run(graphics::kKindQcg, qcg), 0) << method << " " << workers << " " << LastDialog();
            EXPECT_EQ(layer->hasAlpha, 1);
            EXPECT_EQ(Pixels(), AfterLoad(pic.pixels)) << "method " << method << ", workers " << workers;
        }
    }
}

TEST_F(Decode, QcgDamageShowsItsMessage) {
    const qvimg::Image pic = Picture(16, 16, false);
    Bytes zlib, snappy;
    ASSERT_EQ(qvimg::EncodeQcg(pic, 1, &zlib), "");
    ASSERT_EQ(qvimg::EncodeQcg(pic, 2, &snappy), "");
    // Flips one bit at an offset taken from the header field at 36, counted from byte 56, and
    // flips bits of a byte near the end.
    auto corruptPart2 = [&](Bytes b) { b[56 + base::ReadU32LE(&b[36])] ^= 0x01; b[b.size() - 3] ^= 0x33; return b; };
    // Inverts the ten bytes that start at offset 56.
    auto corruptPart1 = [&](Bytes b) { for (size_t i = 56; i < 66; ++i) b[i] ^= 0xFF; return b; };
    // The snappy file damaged in part 2 is expected to show the first uncompress message, not the
    // second.
    struct Case {
        const char* what;
        Bytes data;
        int workers;
        const char* message;
    } cases[] = {
        {"zlib part 2, one worker", corruptPart2(zlib), 0, graphics::kTextUncompressError2},
        {"zlib part 2, two workers", corruptPart2(zlib), 2, graphics::kTextUncompressError2},
        {"zlib part 1", corruptPart1(zlib), 0, graphics::kTextUncompressError1},
        {"snappy part 2", corruptPart2(snappy), 0, graphics::kTextUncompressError1},
        {"signature", [&] { Bytes b = zlib; b[1] = 'X'; return b; }(), 0, graphics::kTextFileCheckError},
        {"cut header", Bytes(zlib.begin(), zlib.begin() + 40), 0, graphics::kTextFileCheckError},
        {"sizes beyond the image", [&] { Bytes b = zlib; Put32(b, 48, 0x7FFFFFFF); return b; }(), 0, graphics::kTextFileCheckError},
        {"parts beyond the file", [&] { Bytes b = zlib; Put32(b, 52, 0x7FFFFFFF); return b; }(), 0, graphics::kTextFileCheckError},
        {"stored sizes differ", [&] { Bytes b; EXPECT_EQ(qvimg::EncodeQcg(pic, 0, &b), ""); Put32(b, 36, 4); return b; }(), 0,
         graphics::kTextFileCheckError},
    };
    for (const Case& c : cases) {
        // Clears the headless dialog list so LastDialog and back() read only this case's dialog.
        platform::headless::Reset();
        graphics::StartWorkers(c.workers);
        EXPECT_NE(Run(graphics::kKindQcg, c.data), 0) << c.what;
        EXPECT_EQ(LastDialog(), c.message) << c.what;
        EXPECT_EQ(platform::headless::Dialogs().back().caption, "") << c.what;
    }
    // Too large: the size error, before any buffer.
    Bytes big = zlib;
    // Puts 8193 at offset 8, one past the 8192 that the BMP case "no bit count, no rows" gets
    // through the size check.
    Put32(big, 8, 8193);
    EXPECT_NE(Run(graphics::kKindQcg, big, "big.qcg"), 0);
    EXPECT_TRUE(Reported(runtime::kErrImageTooLarge, "big.qcg"));
}

// ---- PNG, JPEG, WebP against the bare libraries ------------------------------------------

TEST_F(Decode, PngMatchesLibpng) {
    for (bool alpha : {false, true}) {
        Bytes png;
        ASSERT_EQ(qvimg::EncodePng(Picture(33, 17, alpha), &png), "");
        png_image bare;
        // The simplified libpng API needs the struct zeroed and its version set before reading.
        std::memset(&bare, 0, sizeof bare);
        bare.version = PNG_IMAGE_VERSION;
        ASSERT_TRUE(png_image_begin_read_from_memory(&bare, png.data(), png.size()));
        // BGRA bytes read as 32-bit words give 0xAARRGGBB on a little-endian host, the layout the
        // layer is compared in.
        bare.format = PNG_FORMAT_BGRA;
        std::vector<uint32_t> want(size_t(bare.width) * bare.height);
        // A row stride of 0 means the rows are packed tightly, width * 4 bytes each.
        ASSERT_TRUE(png_image_finish_read(&bare, nullptr, want.data(), 0, nullptr));
        ASSERT_EQ(Run(graphics::kKindPng, png), 0);
        EXPECT_EQ(layer->hasAlpha, alpha);
        EXPECT_EQ(Pixels(), AfterLoad(want)) << alpha;
    }
    shell::ResetEngine();
    // A wrong signature must be reported as a damaged PNG.
    EXPECT_NE(Run(graphics::kKindPng, Bytes{0x89, 'P', 'N', 'G', 1, 2, 3}), 0);
    EXPECT_TRUE(Reported(runtime::kErrPngDamaged));
}

TEST_F(Decode, JpegMatchesLibjpeg) {
    for (bool grey : {false, true}) {
        const Bytes jpg = Jpeg(Picture(41, 19, false), grey);
        int w = 0, h = 0;
        const std::vector<uint32_t> want = BareJpeg(jpg, &w, &h);
        ASSERT_EQ(Run(graphics::kKindJpeg, jpg), 0);
        EXPECT_EQ(layer->width, w);
        EXPECT_EQ(layer->height, h);
        EXPECT_EQ(layer->hasAlpha, 0);
        EXPECT_EQ(Pixels(), want) << grey;
    }
    // Three bad inputs: a start marker and an APP0 header with length 2 and nothing more, three
    // unrelated bytes, and an empty buffer.
    for (const Bytes& bad : {Bytes{0xFF, 0xD8, 0xFF, 0xE0, 0, 2}, Bytes{1, 2, 3}, Bytes{}}) {
        shell::ResetEngine();
        EXPECT_NE(Run(graphics::kKindJpeg, bad), 0);
        EXPECT_TRUE(Reported(runtime::kErrJpegDamaged));
    }
}

TEST_F(Decode, WebpMatchesLibwebp) {
    const qvimg::Image pic = Picture(29, 13, true);
    Bytes webp(100000);
    // The buffer is shrunk to the size the encoder returns; the next line requires that size to be
    // non-zero.
    webp.resize(QVWbp_Encode(reinterpret_cast<const uint8_t*>(pic.pixels.data()), webp.data(), 29, 13, 4, 80, webp.size()));
    ASSERT_FALSE(webp.empty());
    int w = 0, h = 0;
    // libwebp allocates the decoded image itself, so it is copied out and freed with WebPFree.
    uint8_t* bare = WebPDecodeBGRA(webp.data(), webp.size(), &w, &h);
    ASSERT_NE(bare, nullptr);
    std::vector<uint32_t> want(size_t(w) * size_t(h));
    std::memcpy(want.data(), bare, want.size() * 4);
    WebPFree(bare);
    ASSERT_EQ(Run(graphics::kKindWebp, webp), 0);
    EXPECT_EQ(layer->hasAlpha, 1);
    EXPECT_EQ(Pixels(), AfterLoad(want));
    // Not a WebP file; no WebP library.
    Bytes riff = webp;
    // Byte 9 lies inside the "WEBP" form tag at offsets 8 to 11 of the RIFF header.
    riff[9] = 'X';
    EXPECT_NE(Run(graphics::kKindWebp, riff), 0);
    EXPECT_EQ(LastDialog(), graphics::kTextFileCheckError);
    // Marks the WebP library as missing, so the same good file must now fail with the unavailable
    // message.
    graphics::g_webp.available = false;
    EXPECT_NE(Run(graphics::kKindWebp, webp), 0);
    EXPECT_EQ(LastDialog(), graphics::kTextWebpUnavailable.sjis);
}

// ---- the other kinds and the lookup ----------------------------------------------------------

TEST_F(Decode, PsdPsbAndUnknownKinds) {
    // A PSB load succeeds whatever its bytes, giving a 2 x 2 transparent image with no dialog and
    // no report.
    ASSERT_EQ(Run(graphics::kKindPsb, Bytes{1, 2, 3}), 0);
    EXPECT_EQ(layer->width, 2);
    EXPECT_EQ(layer->height, 2);
    EXPECT_EQ(Pixels(), std::vector<uint32_t>(4, 0x00808080u));
    EXPECT_TRUE(platform::headless::Dialogs().empty());
    EXPECT_TRUE(NothingReported());
    EXPECT_NE(Run(graphics::kKindPsd, Bytes(30, 0), "a.psd"), 0);
    EXPECT_TRUE(Reported(runtime::kErrPsdUnsupported, "a.psd"));
    shell::ResetEngine();
    // Kind 5 is not an image kind here, so the file-kind error names both the command and the
    // file.
    EXPECT_NE(Run(5, Bytes(30, 0), "a.wav"), 0);
    EXPECT_TRUE(Reported(runtime::kErrFileKind, "LAYER", "a.wav"));
}

TEST_F(Decode, NameWithoutEndingFollowsTheProbingOrder) {
    // A directory keyed by the process id, emptied first, becomes both the working folder and the
    // game folder.
    const fs::path dir = fs::temp_directory_path() / ("quvine-decode-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path oldCwd = fs::current_path();
    fs::current_path(dir);
    base::g_engine.paths.gameFolder = dir.string() + "/";
    auto write = [&](const char* name, const Bytes& b) {
        std::ofstream(dir / name, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    };
    write("pic.bmp", Bmp(3, 1, 24));
    write("pic.gif", Gif(5, 1, false, -1));
    Bytes qcg;
    ASSERT_EQ(qvimg::EncodeQcg(Picture(7, 1, false), 0, &qcg), "");
    write("only.qcg", qcg);
    // Per its comment, the probing order lists no QCG ending, so a QCG is only found when its name
    // carries the ending.
    const uint8_t order[] = {1, 2, 3, 4, 5, 6, 0};  // .png .bmp .jpg .gif .psb .webp
    std::memcpy(resources::g_lookup.config.imageOrder, order, sizeof order);
    // No pic.png exists, so the BMP, 3 wide, is found before the GIF, 5 wide.
    EXPECT_EQ(graphics::LoadImageIntoLayer(layer, "pic", "LAYER"), 0);
    EXPECT_EQ(layer->width, 3);  // the BMP comes before the GIF
    EXPECT_EQ(graphics::LoadImageIntoLayer(layer, "only.qcg", "LAYER"), 0) << runtime::g_errorReport.message << LastDialog();
    EXPECT_EQ(layer->width, 7);
    EXPECT_NE(graphics::LoadImageIntoLayer(layer, "only", "LAYER"), 0);  // a QCG needs its ending
    // Restores the previous working folder before the directory is removed.
    fs::current_path(oldCwd);
    fs::remove_all(dir);
}

}  // namespace
