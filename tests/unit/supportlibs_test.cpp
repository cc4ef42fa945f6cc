// supportlibs_test.cpp -- the four support DLLs, called the way the engine
// calls them: loaded by name through the platform and bound by ordinal or name.
#include <gtest/gtest.h>
#include <zlib.h>

#include <barrier>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/system.h"
#include "supportlibs/supportlibs.h"

namespace {

using namespace supportlibs;
using Bytes = std::vector<uint8_t>;

// ---- binding -------------------------------------------------------------

struct Dlls {
    // One pointer per entry point the tests call. Bound fills every field once, and a null pointer
    // records a test failure in ByOrdinal or ByName.
    ZlbDecompressFn zlbDecompress;
    ZlbCompressFn zlbCompress;
    SnpCompressedLengthFn snpCompressedLength;
    SnpCompressFn snpCompress;
    SnpUncompressFn snpUncompress;
    SnpUncompressedLengthFn snpUncompressedLength;
    PngPrepareFn pngPrepare;
    PngDecodeFn pngDecode;
    PngFinishFn pngFinish;
    WbpVersionFn wbpVersion;
    WbpGetInfoFn wbpGetInfo;
    WbpDecodeFn wbpDecode;
    WbpEncodeFn wbpEncode;
};

// Loads a DLL through the platform by name. If the handle is null it records a non-fatal failure
// that includes the platform's error code. The handle is still returned, so the caller goes on
// binding from it.
platform::LibraryHandle Load(const char* name) {
    uint32_t error = 0;
    platform::LibraryHandle lib = platform::LoadDll(name, &error);
    EXPECT_NE(lib, nullptr) << name << " error " << error;
    return lib;
}

// Looks up an export by ordinal and casts it to the function-pointer type Fn. ASSERT_NE returns
// only from this helper, so a missing export fails the test but the caller keeps binding the rest.
template <typename Fn>
void ByOrdinal(platform::LibraryHandle lib, int ordinal, Fn* out) {
    *out = reinterpret_cast<Fn>(platform::DllProcByOrdinal(lib, ordinal));
    ASSERT_NE(*out, nullptr) << "ordinal " << ordinal;
}

// Same as ByOrdinal, but the export is found by its exported name.
template <typename Fn>
void ByName(platform::LibraryHandle lib, const char* name, Fn* out) {
    *out = reinterpret_cast<Fn>(platform::DllProcByName(lib, name));
    ASSERT_NE(*out, nullptr) << name;
}

// Binds every entry point on first use through a function-local static. C++ runs its initialiser
// exactly once, even when threads race to it, so every test shares one set of pointers.
// RegisterHeadlessDlls is called before the first LoadDll. The handles are never freed here.
const Dlls& Bound() {
    static Dlls d = [] {
        RegisterHeadlessDlls();
        Dlls r{};
        // Names are looked up as Windows does, without regard to case.
        auto zlb = Load("qvzlb.dll");
        ByOrdinal(zlb, 1, &r.zlbDecompress);
        ByOrdinal(zlb, 2, &r.zlbCompress);
        // QVSNP is the only one of the four bound by exported name; the others are bound by
        // ordinal.
        auto snp = Load("QVSNP.DLL");
        ByName(snp, "QVSnp_CompressedLength", &r.snpCompressedLength);
        ByName(snp, "QVSnp_Compress", &r.snpCompress);
        ByName(snp, "QVSnp_Uncompress", &r.snpUncompress);
        ByName(snp, "QVSnp_UncompressedLength", &r.snpUncompressedLength);
        auto png = Load("QVPNG.DLL");
        ByOrdinal(png, 1, &r.pngPrepare);
        ByOrdinal(png, 2, &r.pngDecode);
        ByOrdinal(png, 3, &r.pngFinish);
        auto wbp = Load("QVWBP.DLL");
        ByOrdinal(wbp, 1, &r.wbpVersion);
        ByOrdinal(wbp, 2, &r.wbpGetInfo);
        ByOrdinal(wbp, 3, &r.wbpDecode);
        ByOrdinal(wbp, 4, &r.wbpEncode);
        return r;
    }();
    return d;
}

// Besides checking that the last field was bound, this shows that lookups outside the bound set
// come back null: the next ordinal, a name on the ordinal-only DLL, and a name the DLL does not
// export.
TEST(SupportLibsBinding, EveryEntryPointIsServedAndNothingElse) {
    const Dlls& d = Bound();
    ASSERT_NE(d.wbpEncode, nullptr);
    uint32_t error = 0;
    // Loaded again under an upper-case name, while Bound loaded it in lower case.
    auto zlb = platform::LoadDll("QVZLB.DLL", &error);
    ASSERT_NE(zlb, nullptr);
    // QVZLB serves ordinals 1 and 2 only, so 3 is the first past its end.
    EXPECT_EQ(platform::DllProcByOrdinal(zlb, 3), nullptr);
    EXPECT_EQ(platform::DllProcByName(zlb, "QVZlb_Decompress"), nullptr);  // ordinal only
    platform::FreeDll(zlb);
    auto snp = platform::LoadDll("QVSNP.DLL", &error);
    EXPECT_EQ(platform::DllProcByName(snp, "snappy_compress"), nullptr);
    platform::FreeDll(snp);
    // The version is only required to be nonzero.
    EXPECT_NE(d.wbpVersion(), 0);
}

// ---- inputs --------------------------------------------------------------

Bytes RandomBytes(size_t n, uint32_t seed) {
    // mt19937 is fully specified, so a given seed yields the same bytes on every platform. Each
    // byte is the low 8 bits of one draw.
    std::mt19937 rng(seed);
    Bytes b(n);
    for (auto& x : b) x = uint8_t(rng());
    return b;
}

// Text-like data: words from a small vocabulary, so both compressors shrink it.
Bytes CompressibleBytes(size_t n) {
    static const char* kWords[] = {"quvine ", "script ", "scene ", "voice ", "\r\n", "bg01 ",
                                   "fade ", "wait 300 "};
    // A fixed seed makes every call with the same n return identical data. rng() % 8 picks one of
    // the eight words, and the final word may be cut short by the resize to exactly n.
    std::mt19937 rng(7);
    Bytes b;
    while (b.size() < n) {
        const char* w = kWords[rng() % 8];
        b.insert(b.end(), w, w + std::strlen(w));
    }
    b.resize(n);
    return b;
}

// A test input with a label that SCOPED_TRACE prints and that the round-trip tests compare against
// to apply size limits.
struct NamedInput {
    const char* name;
    Bytes data;
};

// Built once and shared by the zlib and snappy round trips. The inputs cover zero bytes, a single
// byte, and 1 << 20 = 1048576 bytes of both incompressible and compressible data.
const std::vector<NamedInput>& RoundTripInputs() {
    static const std::vector<NamedInput> inputs = {
        {"empty", {}},
        {"one byte", {0x5A}},
        {"1 MB random", RandomBytes(1 << 20, 1)},
        {"1 MB compressible", CompressibleBytes(1 << 20)},
    };
    return inputs;
}

// ---- QVZLB ---------------------------------------------------------------

Bytes ZlbCompress(const Bytes& src, int level) {
    // zlib's compressBound gives the worst-case size for its compressor, so the destination always
    // has room. len carries the capacity in and the written length out, and out is trimmed to it.
    // A nonzero return records a failure, but the trimmed buffer is still returned.
    Bytes out(compressBound(uLong(src.size())));
    uint32_t len = uint32_t(out.size());
    EXPECT_EQ(Bound().zlbCompress(out.data(), &len, src.data(), uint32_t(src.size()), level), 0);
    out.resize(len);
    return out;
}

// Every input is compressed at each level by the DLL and read back both by the DLL and by zlib's
// own uncompress.
TEST(SupportLibsZlb, RoundTripsAtEveryLevelAndWritesPlainZlibStreams) {
    const Dlls& d = Bound();
    for (const auto& in : RoundTripInputs()) {
        // -1 is zlib's default level and 0 stores without compressing. Only levels above zero are
        // held to the quarter-size limit, which for 1048576 bytes means fewer than 262144.
        for (int level : {-1, 0, 1, 9}) {
            SCOPED_TRACE(std::string(in.name) + " level " + std::to_string(level));
            Bytes packed = ZlbCompress(in.data, level);
            if (in.name == std::string("1 MB compressible") && level > 0) {
                EXPECT_LT(packed.size(), in.data.size() / 4);
            }

            // Through the DLL, into a buffer with room to spare.
            Bytes back(in.data.size() + 16, 0xEE);
            // The 16 spare bytes, prefilled with 0xEE, make sure len reports the bytes actually
            // written rather than the capacity.
            uint32_t len = uint32_t(back.size());
            ASSERT_EQ(d.zlbDecompress(back.data(), &len, packed.data(), uint32_t(packed.size())), 0);
            ASSERT_EQ(len, in.data.size());
            back.resize(len);
            EXPECT_EQ(back, in.data);

            // Any zlib reads what the DLL writes.
            Bytes plain(in.data.size() + 1);
            // One spare byte, with zlib's own uncompress returning Z_OK and the exact length,
            // shows the output is an ordinary zlib stream.
            uLongf plainLen = plain.size();
            ASSERT_EQ(uncompress(plain.data(), &plainLen, packed.data(), packed.size()), Z_OK);
            EXPECT_EQ(plainLen, in.data.size());
        }
    }
}

// -3 and -5 are zlib's Z_DATA_ERROR and Z_BUF_ERROR, passed through unchanged.
TEST(SupportLibsZlb, ReportsDamagedDataAndShortBuffersWithZlibsCodes) {
    const Dlls& d = Bound();
    const Bytes original = CompressibleBytes(5000);
    const Bytes packed = ZlbCompress(original, 6);

    struct Damage {
        const char* name;
        Bytes data;
    };
    std::vector<Damage> damaged;
    Bytes header = packed;
    header[0] = 0x00;  // not a deflate method
    damaged.push_back({"bad header", header});
    // The last four bytes of a zlib stream are its Adler-32 trailer, so flipping one bit leaves
    // the deflate data intact and breaks only the checksum.
    Bytes checksum = packed;
    checksum.back() ^= 0x01;
    damaged.push_back({"wrong checksum", checksum});
    damaged.push_back({"truncated", Bytes(packed.begin(), packed.begin() + packed.size() / 2)});
    damaged.push_back({"not zlib", RandomBytes(300, 3)});
    for (const auto& dm : damaged) {
        SCOPED_TRACE(dm.name);
        // 100 spare bytes of room, so none of these failures can come from lack of space.
        Bytes out(original.size() + 100);
        uint32_t len = uint32_t(out.size());
        EXPECT_EQ(d.zlbDecompress(out.data(), &len, dm.data.data(), uint32_t(dm.data.size())), -3);
    }

    // One byte short of the original size, and no room at all.
    for (uint32_t room : {uint32_t(original.size() - 1), uint32_t(0)}) {
        SCOPED_TRACE(room);
        Bytes out(original.size());
        // The vector holds the full original size, but len says less. The DLL must go by len, not
        // by the real buffer.
        uint32_t len = room;
        EXPECT_EQ(d.zlbDecompress(out.data(), &len, packed.data(), uint32_t(packed.size())), -5);
    }
    // The compressor reports a destination too small the same way.
    Bytes small(10);
    // Ten bytes is far below the compressed size of 5000 bytes of this text.
    uint32_t len = uint32_t(small.size());
    EXPECT_EQ(d.zlbCompress(small.data(), &len, original.data(), uint32_t(original.size()), 6), -5);
}

// ---- QVSNP ---------------------------------------------------------------

TEST(SupportLibsSnp, RoundTripsGivingTheExactOriginal) {
    // The snappy calls return 0 on success and pass lengths as size_t. Compress and Uncompress
    // both take the capacity in, and hand the written length back through the pointer.
    const Dlls& d = Bound();
    for (const auto& in : RoundTripInputs()) {
        SCOPED_TRACE(in.name);
        // The worst-case bound must cover the input even when that input is empty (0 ≥ 0).
        size_t bound = d.snpCompressedLength(in.data.size());
        ASSERT_GE(bound, in.data.size());
        Bytes packed(bound);
        size_t packedLen = packed.size();
        ASSERT_EQ(d.snpCompress(in.data.data(), in.data.size(), packed.data(), &packedLen), 0);
        ASSERT_LE(packedLen, bound);
        packed.resize(packedLen);
        if (in.name == std::string("1 MB compressible")) {
            // For the 1 MiB text the packed size must fall below 524288 bytes.
            EXPECT_LT(packedLen, in.data.size() / 2);
        }

        // 12345 matches none of the input lengths (0, 1, 1048576), so the check shows the call
        // really wrote originalLen.
        size_t originalLen = 12345;
        ASSERT_EQ(d.snpUncompressedLength(packed.data(), packed.size(), &originalLen), 0);
        EXPECT_EQ(originalLen, in.data.size());

        // A larger buffer than needed: the length comes back exact.
        Bytes back(in.data.size() + 64, 0xEE);
        size_t backLen = back.size();
        ASSERT_EQ(d.snpUncompress(packed.data(), packed.size(), back.data(), &backLen), 0);
        ASSERT_EQ(backLen, in.data.size());
        back.resize(backLen);
        EXPECT_EQ(back, in.data);
    }
}

TEST(SupportLibsSnp, RefusesGarbageTruncationAndShortBuffers) {
    const Dlls& d = Bound();
    const Bytes original = CompressibleBytes(20000);
    // Sized by the worst-case bound, then trimmed to what the compressor reports.
    Bytes packed(d.snpCompressedLength(original.size()));
    size_t packedLen = packed.size();
    ASSERT_EQ(d.snpCompress(original.data(), original.size(), packed.data(), &packedLen), 0);
    packed.resize(packedLen);

    // Varints that never end, lengths beyond the data, random streams.
    std::vector<Bytes> bad = {
        Bytes(12, 0xFF),
        Bytes(packed.begin(), packed.begin() + packed.size() / 2),
        {0x10, 0x00, 0x01},
    };
    // Thirty random 200-byte streams, seeds 10 through 39, added after the three crafted ones.
    for (uint32_t seed = 10; seed < 40; ++seed) bad.push_back(RandomBytes(200, seed));
    for (size_t i = 0; i < bad.size(); ++i) {
        SCOPED_TRACE(i);
        // 64 KiB is more than any of these could honestly decode to, so a nonzero return is a
        // refusal of the data, not of the room.
        Bytes out(64 * 1024);
        size_t outLen = out.size();
        EXPECT_NE(d.snpUncompress(bad[i].data(), bad[i].size(), out.data(), &outLen), 0);
    }
    size_t len = 0;
    // Only the endless varint is also put to the length query. len starts at 0.
    EXPECT_NE(d.snpUncompressedLength(bad[0].data(), bad[0].size(), &len), 0);

    // One byte short of the 20000 the stream decodes to.
    Bytes shortOut(original.size() - 1);
    size_t shortLen = shortOut.size();
    EXPECT_NE(d.snpUncompress(packed.data(), packed.size(), shortOut.data(), &shortLen), 0);
    // The compressor wants room for its worst case.
    Bytes shortPacked(packedLen);
    // packedLen is the actual compressed size of this same input, below the worst-case bound the
    // compressor asks for.
    size_t shortPackedLen = packedLen;
    EXPECT_NE(d.snpCompress(original.data(), original.size(), shortPacked.data(), &shortPackedLen), 0);
}

// ---- PNG fixtures ----------------------------------------------------------

// An image as a PNG file stores it: samples per pixel in the file's colour
// type and bit depth, row after row.
struct PngImage {
    // samples holds one value per channel per pixel, row after row, in file order. An empty plte
    // or trns means EncodePng writes no such chunk.
    uint32_t width, height;
    int colorType;  // 0 grey, 2 RGB, 3 palette, 4 grey+alpha, 6 RGBA
    // 1, 2, 4, 8 or 16; Scanlines packs depths below 8 several samples to a byte.
    int bitDepth;
    std::vector<uint16_t> samples;
    Bytes plte, trns;
    // Adam7 interlacing when true; also written into the IHDR's last byte.
    bool interlaced = false;
};

// Palette and grey both have one sample per pixel, and so does any unlisted type.
int Channels(int colorType) {
    switch (colorType) {
        case 2: return 3;
        case 4: return 2;
        case 6: return 4;
        default: return 1;
    }
}

// Appends v most significant byte first, as every PNG length and CRC is stored.
void PutBE32(Bytes& b, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) b.push_back(uint8_t(v >> s));
}

// The length field counts only the data. The CRC covers the type and data, starting at the offset
// saved in start, but not the length.
void PutChunk(Bytes& png, const char* type, const Bytes& data) {
    PutBE32(png, uint32_t(data.size()));
    size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    PutBE32(png, uint32_t(crc32(0, png.data() + start, uInt(png.size() - start))));
}

// The filtered (filter type 0) scanlines, pass after pass when interlaced.
Bytes Scanlines(const PngImage& img) {
    // A pass is a start (x0, y0) and a step (dx, dy). The whole image is the single pass from 0,0
    // with step 1.
    struct Pass {
        uint32_t x0, y0, dx, dy;
    };
    // The seven Adam7 passes in the order PNG stores them.
    static const Pass kAdam7[] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                  {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    static const Pass kWhole[] = {{0, 0, 1, 1}};
    const int ch = Channels(img.colorType);
    Bytes out;
    // Copying the chosen array into a vector lets one loop serve both layouts.
    for (const Pass& p : img.interlaced ? std::vector<Pass>(std::begin(kAdam7), std::end(kAdam7))
                                        : std::vector<Pass>(std::begin(kWhole), std::end(kWhole))) {
        for (uint32_t y = p.y0; y < img.height; y += p.dy) {
            // x0 is the same for every row of a pass, so if it is past the width, the whole pass
            // is skipped. A pass whose y0 is past the height never enters this loop either.
            if (p.x0 >= img.width) break;  // an empty pass has no rows at all
            // Each row starts with its filter-type byte, 0 meaning the bytes follow unfiltered.
            out.push_back(0);
            // acc and bits are reset for every row, because each PNG row starts on a byte
            // boundary.
            uint32_t acc = 0;
            int bits = 0;
            for (uint32_t x = p.x0; x < img.width; x += p.dx) {
                for (int c = 0; c < ch; ++c) {
                    uint16_t v = img.samples[(size_t(y) * img.width + x) * ch + c];
                    if (img.bitDepth == 16) {
                        out.push_back(uint8_t(v >> 8));
                        out.push_back(uint8_t(v));
                        continue;
                    }
                    // Sub-byte samples go in high bits first. At depth 2, the samples 0,1,2,3
                    // become (((0<<2|1)<<2|2)<<2)|3 = 0x1B. Packing runs across channels too, but
                    // sub-8 depths are only used with one channel.
                    acc = (acc << img.bitDepth) | v;
                    bits += img.bitDepth;
                    if (bits == 8) {
                        out.push_back(uint8_t(acc));
                        acc = 0;
                        bits = 0;
                    }
                }
            }
            // Leftover bits are moved to the top of a final byte. The grey 2 case's fifth sample 1
            // leaves acc 1 and bits 2, giving 1 << 6 = 0x40.
            if (bits) out.push_back(uint8_t(acc << (8 - bits)));
        }
    }
    return out;
}

// damage, when given, changes the compressed image data before it is stored.
Bytes EncodePng(const PngImage& img, void (*damage)(Bytes&) = nullptr) {
    // Writes the signature, IHDR, optional PLTE and tRNS, one IDAT and an empty IEND, in that
    // order.
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes ihdr;
    PutBE32(ihdr, img.width);
    PutBE32(ihdr, img.height);
    // The IHDR's last five bytes: bit depth, colour type, compression 0, filter method 0,
    // interlace flag.
    ihdr.insert(ihdr.end(), {uint8_t(img.bitDepth), uint8_t(img.colorType), 0, 0,
                             uint8_t(img.interlaced ? 1 : 0)});
    PutChunk(png, "IHDR", ihdr);
    if (!img.plte.empty()) PutChunk(png, "PLTE", img.plte);
    if (!img.trns.empty()) PutChunk(png, "tRNS", img.trns);
    Bytes raw = Scanlines(img);
    Bytes idat(compressBound(uLong(raw.size())));
    uLongf idatLen = idat.size();
    // compress2 produces a zlib stream, which is what the IDAT holds. Level 9 only affects size.
    EXPECT_EQ(compress2(idat.data(), &idatLen, raw.data(), uLong(raw.size()), 9), Z_OK);
    idat.resize(idatLen);
    // Applied before PutChunk computes the CRC, so the damage sits inside a chunk whose checksum
    // is still right.
    if (damage) damage(idat);
    PutChunk(png, "IDAT", idat);
    PutChunk(png, "IEND", {});
    return png;
}

// Only the signature and an IHDR: enough to be judged by its size.
Bytes PngHeaderOnly(uint32_t width, uint32_t height) {
    // img only carries width and height here. The colour type 6 and depth 8 are written by hand
    // below. The file has no IDAT or IEND, 8 + 25 = 33 bytes in all.
    PngImage img{width, height, 6, 8, {}, {}, {}};
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes ihdr;
    PutBE32(ihdr, img.width);
    PutBE32(ihdr, img.height);
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
    PutChunk(png, "IHDR", ihdr);
    return png;
}

// rc and opaque start at -1 so a call that never set them shows. bgra stays empty unless Prepare
// succeeded.
struct Decoded {
    int32_t rc = -1;
    int32_t width = 0, height = 0, opaque = -1;
    Bytes bgra;
};

// Prepare, Decode into a tight buffer, Finish: the engine's sequence.
Decoded DecodePng(const Bytes& file) {
    const Dlls& d = Bound();
    Decoded r;
    // An exact-size copy, so reading past the given length is a detectable overrun.
    Bytes copy(file);
    // Arguments are the name, the data, the outputs for width, height and opaque flag, and last
    // the byte count.
    r.rc = d.pngPrepare("test.png", copy.data(), &r.width, &r.height, &r.opaque, copy.size());
    if (r.rc == 0) {
        // Prefilled with 0xCD so any pixel Decode skips is visible.
        r.bgra.assign(size_t(r.width) * r.height * 4, 0xCD);
        // Height comes before stride, and a stride of width * 4 leaves no gap between rows.
        EXPECT_EQ(d.pngDecode(r.bgra.data(), r.height, r.width * 4), 0);
    }
    // Finish runs even after a failed Prepare, so no state carries into the next decode.
    d.pngFinish();
    return r;
}

// ---- QVPNG -----------------------------------------------------------------

TEST(SupportLibsPng, DecodesEveryColourTypeToBgra) {
    struct Case {
        const char* name;
        PngImage img;
        Bytes bgra;
        int opaque;
    };
    // Expected output swaps red and blue and uses alpha 255 where the file has none. opaque is 1
    // only when every decoded alpha is 255. Grey below 8 bits spreads over the full range: depth 2
    // maps 1 to 85 and 3 to 255. For 16 bits, 0x0081 becomes 1 (129 / 257 rounded), where its high
    // byte alone would give 0.
    const std::vector<Case> cases = {
        {"RGBA 8",
         {2, 2, 6, 8, {10, 20, 30, 40, 50, 60, 70, 255, 1, 2, 3, 0, 200, 150, 100, 128}, {}, {}},
         {30, 20, 10, 40, 70, 60, 50, 255, 3, 2, 1, 0, 100, 150, 200, 128},
         0},
        {"RGBA 8 all opaque", {2, 1, 6, 8, {1, 2, 3, 255, 4, 5, 6, 255}, {}, {}},
         {3, 2, 1, 255, 6, 5, 4, 255}, 1},
        {"RGB 8", {3, 1, 2, 8, {255, 0, 0, 0, 255, 0, 0, 0, 255}, {}, {}},
         {0, 0, 255, 255, 0, 255, 0, 255, 255, 0, 0, 255}, 1},
        {"grey 8", {2, 1, 0, 8, {0, 77}, {}, {}}, {0, 0, 0, 255, 77, 77, 77, 255}, 1},
        {"grey 2", {5, 1, 0, 2, {0, 1, 2, 3, 1}, {}, {}},
         {0, 0, 0, 255, 85, 85, 85, 255, 170, 170, 170, 255, 255, 255, 255, 255, 85, 85, 85, 255},
         1},
        {"grey 1", {9, 1, 0, 1, {1, 0, 0, 0, 0, 0, 0, 0, 1}, {}, {}},
         {255, 255, 255, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255,
          0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255, 255},
         1},
        {"grey+alpha 8", {2, 1, 4, 8, {90, 0, 91, 255}, {}, {}}, {90, 90, 90, 0, 91, 91, 91, 255}, 0},
        {"grey 8 with tRNS", {2, 1, 0, 8, {7, 8}, {}, {0, 7}}, {7, 7, 7, 0, 8, 8, 8, 255}, 0},
        {"RGB 8 with tRNS", {2, 1, 2, 8, {1, 2, 3, 1, 2, 4}, {}, {0, 1, 0, 2, 0, 3}},
         {3, 2, 1, 0, 4, 2, 1, 255}, 0},
        // Entries past the end of tRNS are opaque.
        {"palette 4 with tRNS",
         {3, 1, 3, 4, {0, 1, 2}, {10, 20, 30, 40, 50, 60, 70, 80, 90}, {0, 128}},
         {30, 20, 10, 0, 60, 50, 40, 128, 90, 80, 70, 255},
         0},
        {"palette 8", {2, 1, 3, 8, {1, 0}, {10, 20, 30, 40, 50, 60}, {}},
         {60, 50, 40, 255, 30, 20, 10, 255}, 1},
        // 16-bit samples are scaled with rounding, not cut to their high byte.
        {"RGB 16", {2, 1, 2, 16, {0xFFFF, 0x0000, 0x3434, 0xFF00, 0x0081, 0x8080}, {}, {}},
         {0x34, 0x00, 0xFF, 255, 0x80, 0x01, 0xFE, 255}, 1},
        {"RGBA 16", {1, 1, 6, 16, {0x1111, 0x2222, 0x3333, 0x8080}, {}, {}},
         {0x33, 0x22, 0x11, 0x80}, 0},
        {"grey+alpha 16", {1, 1, 4, 16, {0xABAB, 0xFFFF}, {}, {}}, {0xAB, 0xAB, 0xAB, 255}, 1},
    };
    // Each case goes through the full encode and Prepare/Decode/Finish path. Size, opaque flag and
    // every output byte are compared.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Decoded r = DecodePng(EncodePng(c.img));
        ASSERT_EQ(r.rc, 0);
        EXPECT_EQ(r.width, int32_t(c.img.width));
        EXPECT_EQ(r.height, int32_t(c.img.height));
        EXPECT_EQ(r.opaque, c.opaque);
        EXPECT_EQ(r.bgra, c.bgra);
    }
}

// A 13x11 picture whose every pixel differs, so a pixel from the wrong
// Adam7 pass or position shows.
PngImage Gradient(int colorType, int bitDepth, bool interlaced) {
    // The remaining fields default, so plte and trns are empty unless the palette branch fills
    // them.
    PngImage img{13, 11, colorType, bitDepth, {}, {}, {}, interlaced};
    const int ch = Channels(colorType);
    // The largest sample at this depth, e.g. 15 at depth 4 and 1 at depth 1. Samples wrap modulo
    // top + 1.
    const uint16_t top = uint16_t((1u << bitDepth) - 1);
    for (uint32_t y = 0; y < img.height; ++y)
        for (uint32_t x = 0; x < img.width; ++x)
            for (int c = 0; c < ch; ++c)
                img.samples.push_back(uint16_t((x * 17 + y * 29 + c * 61) % (top + 1u)));
    if (colorType == 3) {
        // top + 1 palette entries, so every index a sample can take is valid. tRNS gives each
        // entry its own alpha, i * 16, e.g. 0 to 240 at depth 4.
        for (int i = 0; i <= top; ++i) img.plte.insert(img.plte.end(), {uint8_t(i), uint8_t(255 - i), uint8_t(i * 3)});
        for (int i = 0; i <= top; ++i) img.trns.push_back(uint8_t(i * 16));
    }
    return img;
}

TEST(SupportLibsPng, InterlacedImagesDecodeLikeTheirPlainTwins) {
    struct Kind {
        int colorType, bitDepth;
    };
    // The kinds are 8-bit RGBA, 16-bit RGB, 4-bit palette, 1-bit grey and 8-bit grey with alpha.
    for (Kind k : {Kind{6, 8}, Kind{2, 16}, Kind{3, 4}, Kind{0, 1}, Kind{4, 8}}) {
        SCOPED_TRACE("colour type " + std::to_string(k.colorType) + " depth " + std::to_string(k.bitDepth));
        Decoded plain = DecodePng(EncodePng(Gradient(k.colorType, k.bitDepth, false)));
        Decoded laced = DecodePng(EncodePng(Gradient(k.colorType, k.bitDepth, true)));
        ASSERT_EQ(plain.rc, 0);
        ASSERT_EQ(laced.rc, 0);
        EXPECT_EQ(laced.opaque, plain.opaque);
        EXPECT_EQ(laced.bgra, plain.bgra);
    }
    // And one pixel checked by hand: (x 5, y 3) of the RGBA picture.
    Decoded laced = DecodePng(EncodePng(Gradient(6, 8, true)));
    // Pixel (5, 3) of a 13-wide image starts at byte (3 * 13 + 5) * 4 = 176.
    size_t at = (3 * 13 + 5) * 4;
    // Channel c adds c * 61, wrapped to a byte as Gradient's % 256 does at depth 8: r = 172, g =
    // 233, b = 294 - 256 = 38, a = 355 - 256 = 99.
    uint8_t r = uint8_t(5 * 17 + 3 * 29), g = uint8_t(r + 61), b = uint8_t(r + 122), a = uint8_t(r + 183);
    EXPECT_EQ(Bytes(laced.bgra.begin() + at, laced.bgra.begin() + at + 4), (Bytes{b, g, r, a}));
}

TEST(SupportLibsPng, RefusesWhatIsNotACompletePng) {
    const Bytes good = EncodePng(Gradient(6, 8, false));
    Bytes badCrc = good;
    // 8 signature bytes, 8 of IHDR length and type, 13 of IHDR data: this is the first byte of the
    // IHDR's CRC.
    badCrc[8 + 8 + 13] ^= 0x01;  // the IHDR's checksum
    // Deflate data with a reserved block type, in a chunk whose checksum is right.
    const Bytes badDeflate = EncodePng(Gradient(6, 8, false), [](Bytes& z) { z[2] |= 0x06; });
    Bytes badIdatCrc = good;
    // IEND takes the last 12 bytes (length, type, CRC, no data), so the byte before them ends the
    // IDAT's CRC.
    badIdatCrc[good.size() - 12 - 1] ^= 0x01;  // the IDAT's checksum

    struct Case {
        const char* name;
        Bytes data;
    };
    const std::vector<Case> cases = {
        {"empty", {}},
        {"text", Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!'}},
        {"JPEG", {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0, 1, 1, 0}},
        {"signature only", Bytes(good.begin(), good.begin() + 8)},
        {"cut inside IHDR", Bytes(good.begin(), good.begin() + 20)},
        {"cut inside IDAT", Bytes(good.begin(), good.begin() + good.size() / 2)},
        {"IHDR checksum wrong", badCrc},
        {"damaged deflate data", badDeflate},
        {"IDAT checksum wrong", badIdatCrc},
        {"cut before IEND", Bytes(good.begin(), good.end() - 12)},
        {"zero width", PngHeaderOnly(0, 5)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every malformed input gives the same code, 101.
        EXPECT_EQ(DecodePng(c.data).rc, 101);
    }

    // The length is honoured even when more valid bytes follow in memory.
    const Dlls& d = Bound();
    int32_t w, h, o;
    // good is passed without a copy. Half its length must be refused although the rest of a valid
    // file follows in memory.
    EXPECT_EQ(d.pngPrepare("x.png", good.data(), &w, &h, &o, good.size() / 2), 101);
    d.pngFinish();
    EXPECT_EQ(d.pngPrepare("x.png", good.data(), &w, &h, &o, good.size()), 0);
    d.pngFinish();
}

TEST(SupportLibsPng, RefusesImagesAboveTheEngineLimitFromTheHeaderAlone) {
    // 102 rather than 101, although these files stop after the IHDR, shows the size limit is
    // checked before the file is found incomplete. 0x7FFFFFFF is the largest width PNG allows.
    for (auto [w, h] : {std::pair{8193u, 1u}, {1u, 8193u}, {100000u, 100000u}, {0x7FFFFFFFu, 1u}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        EXPECT_EQ(DecodePng(PngHeaderOnly(w, h)).rc, 102);
    }
    // The limit itself is allowed.
    PngImage wide{8192, 1, 0, 8, std::vector<uint16_t>(8192, 200), {}, {}};
    // An 8192 by 1 grey row, every sample 200.
    Decoded r = DecodePng(EncodePng(wide));
    ASSERT_EQ(r.rc, 0);
    EXPECT_EQ(r.width, 8192);
    // Byte 8191 * 4 is the blue of the last pixel.
    EXPECT_EQ(r.bgra[8191 * 4], 200);
}

TEST(SupportLibsPng, DecodeHonoursStrideHeightAndPreparedState) {
    const Dlls& d = Bound();
    const Bytes file = EncodePng(Gradient(6, 8, false));
    const Bytes tight = DecodePng(file).bgra;
    // 13 pixels at 4 bytes: 52 bytes per row.
    const size_t row = 13 * 4;
    int32_t w, h, o;

    // Nothing prepared: refused, nothing written.
    Bytes untouched(row * 11, 0xCD);
    // DecodePng has just called Finish, so nothing is prepared on this thread.
    EXPECT_EQ(d.pngDecode(untouched.data(), 11, int32_t(row)), 103);
    EXPECT_EQ(untouched, Bytes(row * 11, 0xCD));

    ASSERT_EQ(d.pngPrepare("g.png", file.data(), &w, &h, &o, file.size()), 0);
    // Padded rows: the padding stays as it was.
    Bytes padded((row + 8) * 11, 0xCD);
    // Each row gets 8 bytes of padding, so the stride is 60.
    ASSERT_EQ(d.pngDecode(padded.data(), 11, int32_t(row + 8)), 0);
    for (size_t y = 0; y < 11; ++y) {
        EXPECT_EQ(Bytes(padded.begin() + y * (row + 8), padded.begin() + y * (row + 8) + row),
                  Bytes(tight.begin() + y * row, tight.begin() + (y + 1) * row));
        EXPECT_EQ(padded[y * (row + 8) + row], 0xCD);
    }
    // Bottom-up buffer: the top row goes last in memory.
    Bytes flipped(row * 11);
    // The pointer is at the last row (offset 520) and the stride is -52. Row 0 of the image lands
    // at 520 and row 10 at offset 0.
    ASSERT_EQ(d.pngDecode(flipped.data() + row * 10, 11, -int32_t(row)), 0);
    EXPECT_EQ(Bytes(flipped.begin(), flipped.begin() + row), Bytes(tight.end() - row, tight.end()));
    // Fewer rows asked than the image has; more rows than it has write only its own.
    Bytes part(row * 12, 0xCD);
    // Only rows 0 to 2 are written, so the first byte of row 3 keeps its 0xCD.
    ASSERT_EQ(d.pngDecode(part.data(), 3, int32_t(row)), 0);
    EXPECT_EQ(Bytes(part.begin(), part.begin() + 3 * row), Bytes(tight.begin(), tight.begin() + 3 * row));
    EXPECT_EQ(part[3 * row], 0xCD);
    // Asked for 12 rows, Decode writes the image's 11. Offset 11 * 52 = 572 stays untouched.
    ASSERT_EQ(d.pngDecode(part.data(), 12, int32_t(row)), 0);
    EXPECT_EQ(part[11 * row], 0xCD);
    // A stride shorter than a row would overlap rows.
    EXPECT_EQ(d.pngDecode(part.data(), 11, int32_t(row - 4)), 103);
    d.pngFinish();
    d.pngFinish();  // twice is harmless
    // After Finish nothing is prepared, so Decode is refused as it was before the first Prepare.
    EXPECT_EQ(d.pngDecode(part.data(), 11, int32_t(row)), 103);

    // A Prepare without Finish is replaced by the next one.
    const Bytes other = EncodePng(PngImage{1, 1, 0, 8, {9}, {}, {}});
    ASSERT_EQ(d.pngPrepare("g.png", file.data(), &w, &h, &o, file.size()), 0);
    ASSERT_EQ(d.pngPrepare("o.png", other.data(), &w, &h, &o, other.size()), 0);
    // w comes from the second Prepare's 1 by 1 file.
    EXPECT_EQ(w, 1);
    Bytes px(4);
    ASSERT_EQ(d.pngDecode(px.data(), 1, 4), 0);
    // Grey 9 comes out as 9, 9, 9 with alpha 255.
    EXPECT_EQ(px, (Bytes{9, 9, 9, 255}));
    d.pngFinish();
}

TEST(SupportLibsPng, TwoThreadsKeepTheirOwnPreparedImage) {
    const Dlls& d = Bound();
    const Bytes files[2] = {EncodePng(PngImage{1, 1, 0, 8, {11}, {}, {}}),
                            EncodePng(PngImage{2, 1, 0, 8, {22, 23}, {}, {}})};
    // Two parties, so each wait releases only once both threads arrive.
    std::barrier sync(2);
    Bytes got[2];
    int32_t widths[2] = {};
    auto work = [&](int i) {
        int32_t w, h, o;
        int32_t rc = d.pngPrepare("t.png", files[i].data(), &w, &h, &o, files[i].size());
        sync.arrive_and_wait();  // both images prepared before either is read
        got[i].assign(size_t(w) * 4, 0);
        // A width is recorded only when both calls succeed, so either failure shows as width 0.
        if (rc == 0 && d.pngDecode(got[i].data(), 1, w * 4) == 0) widths[i] = w;
        // Holds both images prepared until both decodes are done, so neither thread's Finish can
        // run before the other's Decode.
        sync.arrive_and_wait();
        d.pngFinish();
    };
    std::thread a(work, 0), b(work, 1);
    a.join();
    b.join();
    EXPECT_EQ(widths[0], 1);
    EXPECT_EQ(widths[1], 2);
    EXPECT_EQ(got[0], (Bytes{11, 11, 11, 255}));
    EXPECT_EQ(got[1], (Bytes{22, 22, 22, 255, 23, 23, 23, 255}));
}

// ---- QVWBP -----------------------------------------------------------------

// holes: alpha varies and every third pixel is fully transparent; without,
// an opaque picture of smooth gradients, as lossy coding is meant for.
Bytes Picture(int w, int h, bool holes) {
    // Four bytes per pixel, row after row, the layout passed to wbpEncode.
    Bytes p(size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* q = &p[(size_t(y) * w + x) * 4];
            if (holes) {
                q[0] = uint8_t(x * 9);
                q[1] = uint8_t(y * 7 + x);
                q[2] = uint8_t(128 + x * y);
                // Alpha is 0 wherever (x + y) is a multiple of 3 and x * 40 + y elsewhere, e.g. 40
                // at (1, 0).
                q[3] = uint8_t((x + y) % 3 == 0 ? 0 : (x * 40 + y));
            } else {
                q[0] = uint8_t(x * 4);
                q[1] = uint8_t(y * 5);
                q[2] = uint8_t(100 + x + y);
                q[3] = 255;
            }
        }
    return p;
}

Bytes WbpEncode(const Bytes& bgra, int w, int h, int quality) {
    // Capacity is twice the raw pixels plus 1024. wbpEncode returns the bytes written, and 0
    // leaves out empty, which callers check.
    Bytes out(bgra.size() * 2 + 1024);
    // Arguments are source, destination, width, height, method 6, quality and capacity. The tests
    // that pass quality -1 expect an exact round trip.
    size_t n = Bound().wbpEncode(bgra.data(), out.data(), w, h, 6, quality, out.size());
    out.resize(n);
    return out;
}

TEST(SupportLibsWbp, LosslessRoundTripIsExactEvenUnderTransparentPixels) {
    const Dlls& d = Bound();
    const Bytes pic = Picture(17, 13, true);
    const Bytes webp = WbpEncode(pic, 17, 13, -1);
    ASSERT_FALSE(webp.empty());
    // The output starts with the RIFF tag.
    EXPECT_EQ(Bytes(webp.begin(), webp.begin() + 4), (Bytes{'R', 'I', 'F', 'F'}));
    int32_t w = 0, h = 0;
    // Unlike the zlib and snappy calls, GetInfo and Decode return nonzero on success.
    ASSERT_NE(d.wbpGetInfo(webp.data(), webp.size(), &w, &h), 0);
    EXPECT_EQ(w, 17);
    EXPECT_EQ(h, 13);
    Bytes back(pic.size(), 0xCD);
    // Decode takes source, destination, source size, then the expected width and height.
    ASSERT_NE(d.wbpDecode(webp.data(), back.data(), webp.size(), 17, 13), 0);
    // Exact to the byte, including colour under pixels whose alpha is 0.
    EXPECT_EQ(back, pic);
}

TEST(SupportLibsWbp, LossyRoundTripKeepsSizeAndRoughColours) {
    const Dlls& d = Bound();
    const Bytes pic = Picture(64, 48, false);
    const Bytes webp = WbpEncode(pic, 64, 48, 90);
    ASSERT_FALSE(webp.empty());
    int32_t w = 0, h = 0;
    ASSERT_NE(d.wbpGetInfo(webp.data(), webp.size(), &w, &h), 0);
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 48);
    Bytes back(pic.size());
    ASSERT_NE(d.wbpDecode(webp.data(), back.data(), webp.size(), 64, 48), 0);
    double error = 0;
    for (size_t i = 0; i < pic.size(); ++i) error += std::abs(int(pic[i]) - int(back[i]));
    // The mean absolute difference over all 64 * 48 * 4 = 12288 bytes must stay under 4.
    EXPECT_LT(error / double(pic.size()), 4.0);
    // An opaque source must decode with every alpha still 255.
    for (size_t i = 3; i < back.size(); i += 4) ASSERT_EQ(back[i], 255);
}

TEST(SupportLibsWbp, EncodeNeverWritesPastTheOutputCapacity) {
    const Dlls& d = Bound();
    const Bytes pic = Picture(17, 13, true);
    for (int quality : {-1, 75}) {
        SCOPED_TRACE(quality);
        // The size from a first encode is used as the exact capacity below, so the same settings
        // must give the same size again.
        const size_t size = WbpEncode(pic, 17, 13, quality).size();
        ASSERT_GT(size, 0u);
        // Exactly enough succeeds; one byte less fails and leaves the guard alone.
        Bytes out(size + 1, 0xCD);
        // A capacity equal to the size returns that size. The guard byte just past it keeps its
        // 0xCD.
        EXPECT_EQ(d.wbpEncode(pic.data(), out.data(), 17, 13, 6, quality, size), size);
        EXPECT_EQ(out[size], 0xCD);
        Bytes small(size, 0xCD);
        // One byte less returns 0 and leaves the buffer's last byte as it was.
        EXPECT_EQ(d.wbpEncode(pic.data(), small.data(), 17, 13, 6, quality, size - 1), 0u);
        EXPECT_EQ(small[size - 1], 0xCD);
        EXPECT_EQ(d.wbpEncode(pic.data(), small.data(), 17, 13, 6, quality, 0), 0u);
    }
}

TEST(SupportLibsWbp, RefusesGarbageBadSizesAndBadSettings) {
    const Dlls& d = Bound();
    const Bytes pic = Picture(17, 13, true);
    const Bytes webp = WbpEncode(pic, 17, 13, -1);
    int32_t w = -1, h = -1;
    // Random bytes, 16 zeros, a lone RIFF tag and nothing at all. Both GetInfo and Decode return 0
    // for each.
    for (const Bytes& junk : {RandomBytes(500, 5), Bytes(16, 0), Bytes{'R', 'I', 'F', 'F'}, Bytes{}}) {
        Bytes buf(17 * 13 * 4);
        EXPECT_EQ(d.wbpGetInfo(junk.data(), junk.size(), &w, &h), 0);
        EXPECT_EQ(d.wbpDecode(junk.data(), buf.data(), junk.size(), 17, 13), 0);
    }
    // A buffer sized for another picture is refused before anything is written.
    for (auto [bw, bh] : {std::pair{16, 13}, {17, 12}, {18, 13}, {0, 13}}) {
        SCOPED_TRACE(std::to_string(bw) + "x" + std::to_string(bh));
        // max(bw, 1) keeps the buffer non-empty for width 0: 1 * 13 * 4 + 1 = 53 bytes.
        Bytes buf(size_t(std::max(bw, 1)) * bh * 4 + 1, 0xCD);
        EXPECT_EQ(d.wbpDecode(webp.data(), buf.data(), webp.size(), bw, bh), 0);
        EXPECT_EQ(buf, Bytes(buf.size(), 0xCD));
    }
    Bytes buf(pic.size());
    // Only half the file's bytes are given.
    EXPECT_EQ(d.wbpDecode(webp.data(), buf.data(), webp.size() / 2, 17, 13), 0);

    Bytes out(100000);
    struct Settings {
        int32_t w, h, method, quality;
    };
    // Refused settings: methods 7 and -1, qualities 101 and -2, width 0 and height -1. Each
    // changes one value from a setting the other tests accept.
    for (Settings s : {Settings{17, 13, 7, 50}, {17, 13, -1, 50}, {17, 13, 6, 101}, {17, 13, 6, -2},
                       {0, 13, 6, 50}, {17, -1, 6, 50}}) {
        SCOPED_TRACE(std::to_string(s.method) + " " + std::to_string(s.quality));
        EXPECT_EQ(d.wbpEncode(pic.data(), out.data(), s.w, s.h, s.method, s.quality, out.size()), 0u);
    }
}

}  // namespace
