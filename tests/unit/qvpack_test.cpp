// qvpack_test.cpp -- the archive builder's appender: the "QV_RES" length read from a PE image, the preview check and the appended layout; and archives it builds reading back through its own reader.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "base/hash.h"
#include "qvpack/appender.h"
#include "qvpack/pack_reader.h"
#include "base/pack_writer.h"

namespace {

void Put16(std::vector<uint8_t>& v, size_t at, uint16_t x) {
    v[at] = uint8_t(x);
    v[at + 1] = uint8_t(x >> 8);
}
void Put32(std::vector<uint8_t>& v, size_t at, uint32_t x) { base::WriteU32LE(&v[at], x); }

// A minimal 64-bit PE image whose only section holds a resource tree with
// type "QV_RES", id 201, language 1041 and a 4-byte value.
std::vector<uint8_t> MiniPe(uint32_t value, const char* typeName = "QV_RES", uint32_t id = 201) {
    std::vector<uint8_t> pe(0x200 + 0x80, 0);
    pe[0] = 'M';
    pe[1] = 'Z';
    Put32(pe, 0x3C, 64);
    std::memcpy(&pe[64], "PE\0\0", 4);
    Put16(pe, 68, 0x8664);
    Put16(pe, 70, 1);      // one section
    Put16(pe, 84, 240);    // optional header size
    const size_t opt = 88;
    Put16(pe, opt, 0x20B);
    Put32(pe, opt + 108, 16);
    Put32(pe, opt + 112 + 16, 0x1000);  // resource directory RVA
    Put32(pe, opt + 112 + 20, 0x80);
    const size_t sec = opt + 240;
    std::memcpy(&pe[sec], ".rsrc", 5);
    Put32(pe, sec + 8, 0x80);
    Put32(pe, sec + 12, 0x1000);
    Put32(pe, sec + 16, 0x80);
    Put32(pe, sec + 20, 0x200);
    const size_t r = 0x200;
    Put16(pe, r + 12, 1);                        // root: one named entry
    Put32(pe, r + 16, 0x80000000u | 88);         // name string
    Put32(pe, r + 20, 0x80000000u | 24);         // type directory
    Put16(pe, r + 24 + 14, 1);                   // type: one id entry
    Put32(pe, r + 24 + 16, id);
    Put32(pe, r + 24 + 20, 0x80000000u | 48);    // language directory
    Put16(pe, r + 48 + 14, 1);
    Put32(pe, r + 48 + 16, 0x411);
    Put32(pe, r + 48 + 20, 72);                  // data entry
    Put32(pe, r + 72, 0x1000 + 104);
    Put32(pe, r + 76, 4);
    size_t len = std::strlen(typeName);
    Put16(pe, r + 88, uint16_t(len));
    for (size_t i = 0; i < len && i < 6; ++i) Put16(pe, r + 90 + 2 * i, uint8_t(typeName[i]));
    Put32(pe, r + 104, value);
    return pe;
}

std::vector<uint8_t> Bmp(int w, int h, int bits = 24, size_t cut = 0) {
    int stride = (w * 3 + 3) & ~3;
    std::vector<uint8_t> b(54 + size_t(stride) * size_t(h < 0 ? -h : h), 0x33);
    std::fill(b.begin(), b.begin() + 54, 0);
    b[0] = 'B';
    b[1] = 'M';
    Put32(b, 10, 54);
    Put32(b, 14, 40);
    Put32(b, 18, uint32_t(w));
    Put32(b, 22, uint32_t(h));
    Put16(b, 26, 1);
    Put16(b, 28, uint16_t(bits));
    b.resize(b.size() - cut);
    return b;
}

TEST(QvpackAppend, ReadsTheBuiltLengthFromTheResource) {
    uint32_t v = 0;
    EXPECT_EQ(qvpack::ReadQvResLength(MiniPe(0x12345), &v), "");
    EXPECT_EQ(v, 0x12345u);
    EXPECT_NE(qvpack::ReadQvResLength(MiniPe(1, "QV_BIN"), &v), "");
    EXPECT_NE(qvpack::ReadQvResLength(MiniPe(1, "QV_RES", 148), &v), "");
    // Every cut of the image is refused, never read past.
    auto pe = MiniPe(7);
    for (size_t cut = 0; cut < 0x200 + 108; cut += 3)
        EXPECT_NE(qvpack::ReadQvResLength(std::vector<uint8_t>(pe.begin(), pe.begin() + cut), &v), "") << cut;
    // Offsets pointing anywhere are refused too.
    for (size_t at : {size_t(0x3C), size_t(0x200 + 20), size_t(0x200 + 72)}) {
        auto bad = pe;
        Put32(bad, at, 0x7FFFFFF0u);
        EXPECT_NE(qvpack::ReadQvResLength(bad, &v), "") << at;
    }
}

TEST(QvpackAppend, PreviewMustBeABottomUp24BitBmp) {
    EXPECT_EQ(qvpack::CheckPreviewBmp(Bmp(5, 3)), "");
    EXPECT_NE(qvpack::CheckPreviewBmp(Bmp(5, 3, 32)), "");
    EXPECT_NE(qvpack::CheckPreviewBmp(Bmp(5, -3)), "");
    EXPECT_NE(qvpack::CheckPreviewBmp(Bmp(5, 3, 24, 1)), "");   // rows padded to 4 bytes must all be there
    EXPECT_NE(qvpack::CheckPreviewBmp(std::vector<uint8_t>(20, 'B')), "");
}

TEST(QvpackAppend, LayoutDropsAnOlderBlockAndPointsAtTheArchive) {
    std::vector<uint8_t> exe(100, 0xEE);
    exe.resize(130, 0x11);  // an older appended block past the built length
    std::vector<uint8_t> archive = {'Q', 'P', 'F', 0, 1, 2, 3};
    auto preview = Bmp(2, 2);
    auto out = qvpack::BuildAppended(exe, 100, archive, preview);
    ASSERT_EQ(out.size(), 100 + 16 + preview.size() + archive.size());
    EXPECT_EQ(std::memcmp(&out[100], "QVER", 4), 0);
    uint32_t packOffset = base::ReadU32LE(&out[104]);
    EXPECT_EQ(base::ReadU32LE(&out[108]), preview.size());
    EXPECT_EQ(std::vector<uint8_t>(out.begin() + 116, out.begin() + 116 + long(preview.size())), preview);
    EXPECT_EQ(std::vector<uint8_t>(out.begin() + 100 + packOffset, out.end()), archive);
}

TEST(QvpackReader, VerifiesRepairsAndInflatesWhatTheWriterBuilt) {
    std::vector<base::SourceEntry> in(2);
    in[0].name = "a.txt";
    in[0].bytes.assign(6000, 'a');
    in[1].name = "b.bin";
    uint32_t x = 12345;
    for (int i = 0; i < 3000; ++i) in[1].bytes.push_back(uint8_t((x = x * 1103515245u + 12345u) >> 24));
    base::BuildOptions o;
    o.compress = base::CompressMode::kAuto;
    std::vector<uint8_t> img;
    ASSERT_EQ(base::BuildArchiveImage(in, o, &img), "");
    auto path = std::filesystem::temp_directory_path() / "quvine-qvpack-reader.qpf";
    auto write = [&] {
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(img.data()), std::streamsize(img.size()));
    };
    write();
    qvpack::ArchiveFile a;
    ASSERT_EQ(qvpack::OpenArchiveFile(path.string(), 0, &a), "");
    ASSERT_EQ(a.entries.size(), 2u);
    EXPECT_EQ(a.entries[0].compression, 1);  // sorted: a.txt first, and compressible
    EXPECT_EQ(a.entries[1].compression, 0);
    for (size_t k = 0; k < 2; ++k) {
        auto c = qvpack::CheckEntry(a, a.entries[k]);
        EXPECT_TRUE(c.usable() && c.checksumOk);
    }
    qvpack::CloseArchiveFile(&a);
    // One damaged block of the stored entry is reported as repaired, with its number.
    img[a.entries[1].dataOffset + 1500] ^= 0xFF;
    write();
    ASSERT_EQ(qvpack::OpenArchiveFile(path.string(), 0, &a), "");
    auto c = qvpack::CheckEntry(a, a.entries[1]);
    EXPECT_TRUE(c.usable());
    EXPECT_TRUE(c.repaired);
    EXPECT_EQ(c.badBlocks, std::vector<uint32_t>{1});
    EXPECT_EQ(c.data, in[1].bytes);
    qvpack::CloseArchiveFile(&a);
    std::filesystem::remove(path);
}

}  // namespace
