// pack_archive_test.cpp -- the pack archive format, mounting, lookup, loading and repair, on archives built by qvpack's writer.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "base/bytes.h"
#include "base/engine_state.h"
#include "base/hash.h"
#include "base/pack_format.h"
#include "platform/headless/headless.h"
#include "base/pack_writer.h"
#include "resources/pack_archive.h"
#include "runtime/error_report.h"
#include "runtime/support_dlls.h"
#include "shell/engine_reset.h"
#include "supportlibs/supportlibs.h"

namespace {

namespace fs = std::filesystem;
namespace hl = platform::headless;

// Copies the characters of a string into bytes as they are.
std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// Gives deterministic bytes that depend on both index and seed, so entries differ from one
// another; for i = 8 and seed 1 the byte is (1048 + 7 + 0) ^ 1 = 1054, stored as 30.
std::vector<uint8_t> Pattern(size_t n, uint32_t seed) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>((i * 131 + seed * 7 + (i >> 9)) ^ (i >> 3));
    return v;
}

// One entry for Archive: the name inside the archive and its contents.
struct Named {
    std::string name;
    std::vector<uint8_t> data;
};

// Builds an archive image in memory with the pack writer; an empty file gets kind 0 set
// explicitly, and repair blocks can be turned off, as the 200000-entry test does to keep images
// small.
std::vector<uint8_t> Archive(const std::vector<Named>& files, base::CompressMode mode = base::CompressMode::kNever,
                             bool repair = true) {
    std::vector<base::SourceEntry> in;
    for (const auto& f : files) {
        base::SourceEntry e;
        e.name = f.name;
        e.bytes = f.data;
        if (f.data.empty()) e.kindOverride = 0;
        in.push_back(e);
    }
    base::BuildOptions o;
    o.compress = mode;
    o.repairBlocks = repair;
    o.jobs = 2;
    std::vector<uint8_t> img;
    // BuildArchiveImage returns "" on success and a message otherwise; a failure marks the test
    // failed but the image is still returned.
    EXPECT_EQ(base::BuildArchiveImage(in, o, &img), "");
    return img;
}

// Position of a named entry's directory record in an archive image.
size_t EntryAt(const std::vector<uint8_t>& img, const std::string& name, base::PackDirEntry* out = nullptr) {
    base::PackHeader h{};
    base::ParsePackHeader(img.data(), &h);
    size_t pos = 0;
    for (uint32_t k = 0; k < h.entryCount; ++k) {
        size_t at = pos;
        base::PackDirEntry e;
        base::ParseDirEntry(img.data() + 32, h.directorySize, &pos, base::kBuildNameLengthTable, base::kPackNameKey, &e);
        if (e.name == name) {
            if (out) *out = e;
            return 32 + at;
        }
    }
    ADD_FAILURE() << "no entry " << name;
    return 0;
}

// The tail of an entry record: compression, size, stored size, offset, checksum.
size_t TailAt(const std::vector<uint8_t>& img, const std::string& name) {
    base::PackDirEntry e;
    size_t at = EntryAt(img, name, &e);
    // A record is a 4-byte hash, a 1-byte encoded length, the name and a 1-byte kind, so the tail
    // starts 6 + name length bytes in; for "t.txt" that is 11 bytes after the record.
    return at + 6 + e.name.size();
}

// Each test gets its own temporary game folder named after the test, with a module path inside it,
// and the zlb decompressor installed so compressed entries can inflate.
class Packs : public ::testing::Test {
protected:
    fs::path dir;

    void SetUp() override {
        shell::ResetEngine();
        hl::Reset();
        runtime::g_dlls.zlbDecompress = &QVZlb_Decompress;
        dir = fs::temp_directory_path() /
              ("quvine-packs-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // Removing the folder first keeps files left by an earlier run of the same test out of the
        // mount.
        fs::remove_all(dir);
        fs::create_directories(dir);
        // The trailing slash makes the game folder usable as a prefix for file names.
        base::g_engine.paths.gameFolder = dir.string() + "/";
        base::g_engine.paths.modulePath = (dir / "game.exe").string();
    }
    void TearDown() override {
        shell::ResetEngine();
        fs::remove_all(dir);
    }

    void Write(const std::string& rel, const std::vector<uint8_t>& bytes) {
        fs::path p = dir / rel;
        // Parent folders such as "PAC/pac" are created so archives can be placed at any depth.
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }

    // The last report, as the player would have read it.
    template <typename... A>
    static std::string Expected(runtime::ErrorCode code, const A&... a) {
        // Builds the text through runtime::BuildErrorMessage, so comparisons follow the message
        // text it produces for that code rather than a written copy.
        const runtime::ErrorArg args[] = {runtime::ToErrorArg(a)...};
        return runtime::BuildErrorMessage(code, nullptr, args);
    }
    // Empty unless a dialog was actually shown.
    static std::string LastReport() { return runtime::g_errorReport.dialogShown ? runtime::g_errorReport.message : ""; }

    // Finds and loads a name; "" (and a failed expectation) when either step fails.
    static std::string Load(const std::string& name) {
        resources::FileRequest r;
        int found = resources::FindInPacks(&r, name);
        // FindInPacks returns 2 for an entry found in a pack; any other value is returned in the
        // marker so a failed comparison shows it.
        if (found != 2) return "<not found: " + std::to_string(found) + ">";
        if (resources::LoadPackEntry(&r, name) != 0) return "<load failed>";
        std::string s(reinterpret_cast<char*>(r.data), r.size);
        // The loader's buffer is released with std::free once its bytes are copied.
        std::free(r.data);
        return s;
    }
};

// ---- the shared format -------------------------------------------------------------------

TEST(PackFormat, NameLengthTableIsAPermutationAndLengthsRoundTrip) {
    const auto& t = base::kBuildNameLengthTable;
    std::vector<int> seen(256, 0);
    // Every value must appear exactly once, so the table is a permutation and encoding each length
    // can be undone; at least one value must differ from its index.
    for (uint8_t v : t) ++seen[v];
    for (int c : seen) EXPECT_EQ(c, 1);
    int moved = 0;
    for (int i = 0; i < 256; ++i) moved += t[i] != i;
    EXPECT_GT(moved, 0);
    for (int len = 0; len < 256; ++len)
        EXPECT_EQ(base::DecodeNameLength(t, base::EncodeNameLength(t, uint8_t(len))), len);
    // Scrambling a name byte with the pack key and then unscrambling it must give the byte back,
    // for all 256 values.
    for (int b = 0; b < 256; ++b)
        EXPECT_EQ(base::UnscrambleNameByte(base::ScrambleNameByte(uint8_t(b), base::kPackNameKey), base::kPackNameKey), b);
}

TEST(PackFormat, SwapListsAreCheckedWhenParsed) {
    base::NameLengthTable t{};
    EXPECT_TRUE(base::BuildNameLengthTableFrom("", &t));
    // A list is pairs "a:b" joined by single spaces; "1:2" swaps entries 1 and 2.
    EXPECT_TRUE(base::BuildNameLengthTableFrom("1:2", &t));
    EXPECT_EQ(t[1], 2);
    EXPECT_EQ(t[2], 1);
    // Refused: a missing number, a value above 255, a trailing or doubled space, letters and any
    // separator but ":".
    for (const char* bad : {"1", "1:", ":2", "1:256", "1:2 ", "1:2  3:4", "a:b", "1-2"})
        EXPECT_FALSE(base::BuildNameLengthTableFrom(bad, &t)) << bad;
}

TEST(PackFormat, KindCodesAndUpdateNames) {
    struct {
        const char* name;
        uint8_t kind;
    } kinds[] = {{"a.bmp", 1}, {"A.PNG", 2}, {"x\\y.jpg", 3}, {"g.gif", 4}, {"s.wav", 5}, {"m.ogg", 6}, {"p.psd", 7},
                 {"q.qcg", 8}, {"r.psb", 9}, {"w.webp", 10}, {"t.txt", 0}, {"png", 0}, {"", 0}};
    // Kinds come from the extension in any letter case, 1 to 10 for known ones; an unknown
    // extension, a name without a dot or an empty name give 0.
    for (const auto& k : kinds) EXPECT_EQ(base::KindCodeOf(k.name), k.kind) << k.name;
    struct {
        const char* name;
        int slot;
    } names[] = {{"update1.qpf", 1}, {"UPDATE2.QPF", 2}, {"Update9.Qpf", 9}, {"update10.qpf", 0},
                 {"update0.qpf", 0}, {"update1.qpfx", 0}, {"xupdate1.qpf", 0}, {"update.qpf", 0}};
    for (const auto& n : names) {
        int slot = 0;
        // Only update1.qpf to update9.qpf, in any letter case, name an update slot; two digits, 0,
        // extra letters before or after, or no digit do not.
        EXPECT_EQ(base::IsUpdateArchiveName(n.name, &slot) ? slot : 0, n.slot) << n.name;
    }
}

TEST(PackFormat, RepairRebuildsOneDamagedBlockPerPosition) {
    // Sizes cover a single byte, one short block, one exact block, a short last block (5000 = 4
    // full blocks + 904) and exactly eight blocks.
    for (size_t n : {size_t(1), size_t(1000), size_t(1024), size_t(5000), size_t(8192)}) {
        std::vector<uint8_t> good = Pattern(n, uint32_t(n));
        std::vector<uint8_t> block = base::BuildRepairBlock(good.data(), n);
        ASSERT_EQ(block.size(), base::RepairBlockSize(n));
        // The repair block opens with two 32-bit values, the block size P and the block count B,
        // followed by 2 check bytes per block and then the parity data.
        base::RepairHeader h{base::ReadU32LE(block.data()), base::ReadU32LE(block.data() + 4)};
        const uint8_t* checks = block.data() + 8;
        const uint8_t* parity = checks + 2 * h.blockCount;
        uint32_t sum = base::MurmurHash2(good.data(), n);
        for (size_t s = 0; s < h.blockCount; ++s) {
            std::vector<uint8_t> bad = good;
            // The last block is clipped to what is left; for n = 5000 and s = 4 it starts at 4096
            // and holds 904 bytes.
            size_t start = s * 1024, len = std::min<size_t>(1024, n - start);
            for (size_t i = 0; i < len; i += 7) bad[start + i] ^= 0xA5;
            std::vector<uint32_t> blocks;
            // sum is the MurmurHash2 of the intact data; damage spread through one block must be
            // repaired back to the original and reported as that single block index.
            EXPECT_EQ(base::VerifyOrRepair(bad.data(), n, sum, h, checks, parity, &blocks), base::kRepairRepaired);
            EXPECT_EQ(bad, good) << n << " block " << s;
            EXPECT_EQ(blocks, std::vector<uint32_t>{uint32_t(s)});
        }
        // Two blocks damaged at the same position cannot be told apart.
        if (h.blockCount >= 2) {
            std::vector<uint8_t> bad = good;
            bad[0] ^= 1;
            bad[1024] ^= 1;
            EXPECT_EQ(base::VerifyOrRepair(bad.data(), n, sum, h, checks, parity), base::kRepairFailed);
        }
        // Only P = 1024 with B = ceil(n / 1024) is used.
        std::vector<uint8_t> bad = good;
        bad[0] ^= 1;
        // Any header other than P = 1024 with the true B, even with intact checks and parity,
        // refuses repair.
        for (base::RepairHeader other : {base::RepairHeader{0, h.blockCount}, base::RepairHeader{512, h.blockCount},
                                         base::RepairHeader{2048, h.blockCount}, base::RepairHeader{1024, h.blockCount + 1}})
            EXPECT_EQ(base::VerifyOrRepair(bad.data(), n, sum, other, checks, parity), base::kRepairFailed);
    }
}

// ---- mounting -----------------------------------------------------------------------------

TEST_F(Packs, MountsTheGameFolderAndPacFindsAndLoadsEntries) {
    // The game folder and a "pac" folder directly under it are mounted, matched in any letter
    // case, which gives two archives and three entries here.
    std::vector<uint8_t> text = Bytes(std::string(30000, 'x') + "end");
    Write("data.qpf", Archive({{"bg\\bg01.png", Pattern(5000, 1)}, {"scene\\a.txt", text}}, base::CompressMode::kAlways));
    Write("PAC/more.QPF", Archive({{"se\\hit.ogg", Pattern(3000, 2)}}));
    Write("PAC/pac/deep.qpf", Archive({{"deep.txt", Bytes("deep")}}));   // only one level of "pac"
    Write("other/x.qpf", Archive({{"other.txt", Bytes("other")}}));      // other folders are not walked
    Write("notes.qpf", Bytes("this is not an archive at all"));          // wrong magic: skipped silently
    // A file too short to hold a header is skipped without a report, like the one with the wrong
    // magic.
    Write("tiny.qpf", Bytes("QP"));
    ASSERT_EQ(resources::MountPackArchives(), 0) << LastReport();
    EXPECT_EQ(LastReport(), "");
    EXPECT_EQ(resources::g_packs.index.archives.size(), 2u);
    EXPECT_EQ(resources::g_packs.index.entryCount, 3u);
    // The mounted index keeps its name hashes in ascending order.
    EXPECT_TRUE(std::is_sorted(resources::g_packs.index.hash.begin(), resources::g_packs.index.hash.end()));
    auto p = Pattern(5000, 1);
    EXPECT_EQ(Load("bg\\bg01.png"), std::string(p.begin(), p.end()));
    EXPECT_EQ(Load("scene\\a.txt"), std::string(text.begin(), text.end()));
    EXPECT_EQ(Load("se\\hit.ogg").size(), 3000u);
    resources::FileRequest r;
    EXPECT_EQ(resources::FindInPacks(&r, "deep.txt"), 0);
    EXPECT_EQ(resources::FindInPacks(&r, "other.txt"), 0);
    EXPECT_EQ(resources::FindInPacks(&r, "bg\\bg02.png"), 0);
    // A hit sets the request to kFoundInPack with the kind of its name, 2 for .png; no
    // configuration file was mounted, so packed mode stays off.
    ASSERT_EQ(resources::FindInPacks(&r, "bg\\bg01.png"), 2);
    EXPECT_EQ(r.state, resources::kFoundInPack);
    EXPECT_EQ(r.kind, 2);
    EXPECT_FALSE(base::g_engine.packedMode);
    EXPECT_FALSE(base::QuitRequested());
}

TEST_F(Packs, ConfigurationFileInAPackSwitchesPackedModeOn) {
    Write("data.qpf", Archive({{"QVBIN\\QvCfg.qbn", Bytes("cfg")}}));
    ASSERT_EQ(resources::MountPackArchives(), 0);
    EXPECT_TRUE(base::g_engine.packedMode);
}

TEST_F(Packs, UpdateArchivesReplaceEarlierEntriesInAnyLetterCase) {
    Write("pac/base.qpf", Archive({{"a.txt", Bytes("old a")}, {"b.txt", Bytes("old b")}}));
    Write("pac/UPDATE2.QPF", Archive({{"a.txt", Bytes("new a")}}));
    Write("update1.qpf", Archive({{"a.txt", Bytes("first a")}, {"b.txt", Bytes("new b")}}));
    ASSERT_EQ(resources::MountPackArchives(), 0);
    EXPECT_EQ(LastReport(), "");
    // Update archives mount after the others, slot 1 before slot 2.
    ASSERT_EQ(resources::g_packs.index.archives.size(), 3u);
    // Archive paths are listed lower-cased with backslashes and a leading ".\\".
    EXPECT_EQ(resources::g_packs.index.archives[1], ".\\update1.qpf");
    EXPECT_EQ(resources::g_packs.index.archives[2], ".\\pac\\update2.qpf");
    EXPECT_EQ(Load("a.txt"), "new a");
    EXPECT_EQ(Load("b.txt"), "new b");
}

TEST_F(Packs, SameNameInTwoOrdinaryArchivesStopsWith104150) {
    // update10.qpf is an ordinary archive, not update slot 1 or 10.
    Write("a.qpf", Archive({{"same.txt", Bytes("1")}}));
    Write("update10.qpf", Archive({{"SAME.TXT", Bytes("2")}}));
    // Different case gives a different hash: only names of equal hash meet.
    Write("b.qpf", Archive({{"x.txt", Bytes("3")}}));
    Write("c.qpf", Archive({{"x.txt", Bytes("4")}}));
    // Two ordinary archives both holding x.txt make mounting fail with 104150 naming the entry and
    // ask the engine to quit.
    EXPECT_EQ(resources::MountPackArchives(), -1);
    EXPECT_EQ(LastReport(), Expected(104150, "x.txt"));
    EXPECT_TRUE(base::QuitRequested());
}

TEST_F(Packs, HundredArchivesMountAndTheNextStopsWith104130) {
    for (int i = 0; i < 100; ++i) Write("pac/p" + std::to_string(i) + ".qpf", Archive({{"f" + std::to_string(i), Bytes("x")}}));
    // Exactly 100 archives mount; adding one more fails with 104130 giving the limit 100 and
    // leaves no archive mounted.
    ASSERT_EQ(resources::MountPackArchives(), 0);
    EXPECT_EQ(resources::g_packs.index.archives.size(), 100u);
    Write("pac/p100.qpf", Archive({{"f100", Bytes("x")}}));
    EXPECT_EQ(resources::MountPackArchives(), -1);
    EXPECT_EQ(LastReport(), Expected(104130, 100));
    EXPECT_EQ(resources::g_packs.index.archives.size(), 0u);
}

TEST_F(Packs, MoreThan200000EntriesStopWith104140) {
    std::vector<Named> a, b;
    for (int i = 0; i < 150000; ++i) a.push_back({"a" + std::to_string(i), {}});
    // 150000 + 50001 = 200001 empty entries exceed the limit by one, reported as 104140 with
    // 200000.
    for (int i = 0; i < 50001; ++i) b.push_back({"b" + std::to_string(i), {}});
    Write("a.qpf", Archive(a, base::CompressMode::kNever, false));
    Write("b.qpf", Archive(b, base::CompressMode::kNever, false));
    EXPECT_EQ(resources::MountPackArchives(), -1);
    EXPECT_EQ(LastReport(), Expected(104140, 200000));
}

TEST_F(Packs, OldVersionsAreRefusedButABadUpdateArchiveOnlyIsSkipped) {
    auto old = Archive({{"z.txt", Bytes("z")}});
    // Offset 4 holds the version; 233 is below the lowest one accepted.
    base::WriteU32LE(old.data() + 4, 233);
    Write("update3.qpf", old);
    Write("good.qpf", Archive({{"g.txt", Bytes("g")}}));
    // An update archive of an old version is reported with 104120 but skipped, so mounting
    // succeeds, the engine keeps running and other archives still load.
    ASSERT_EQ(resources::MountPackArchives(), 0);
    EXPECT_EQ(LastReport(), Expected(104120, ".\\update3.qpf"));
    EXPECT_FALSE(base::QuitRequested());
    EXPECT_EQ(Load("g.txt"), "g");

    // Reporting is reset so the next report is the one from the ordinary archive, which fails
    // mounting and asks to quit.
    runtime::ResetErrorReporting();
    Write("old.qpf", old);
    EXPECT_EQ(resources::MountPackArchives(), -1);
    EXPECT_EQ(LastReport(), Expected(104120, ".\\old.qpf"));
    EXPECT_TRUE(base::QuitRequested());
}

TEST_F(Packs, AppendedPackModeReadsTheExecutableItself) {
    // The executable is 300 filler bytes, a 16-byte block starting "QVER" with 16 at offset 304,
    // and the archive appended right after, at 300 + 16 = 316.
    std::vector<uint8_t> exe(300 + 16, 0xCC);
    std::fill(exe.begin() + 300, exe.end(), 0);
    std::memcpy(&exe[300], "QVER", 4);
    base::WriteU32LE(&exe[304], 16);
    auto pack = Archive({{"qvbin\\qvcfg.qbn", Pattern(2500, 9)}});
    exe.insert(exe.end(), pack.begin(), pack.end());
    Write("game.exe", exe);
    Write("ignored.qpf", Archive({{"loose.txt", Bytes("not mounted")}}));
    base::g_engine.appendedPackMode = true;
    base::g_engine.appendedBlockOffset = 300;
    base::g_engine.appendedPackOffset = 16;
    // In this mode only the executable is mounted; the loose .qpf beside it is ignored.
    ASSERT_EQ(resources::MountPackArchives(), 0);
    EXPECT_EQ(resources::g_packs.index.archives.size(), 1u);
    auto p = Pattern(2500, 9);
    EXPECT_EQ(Load("qvbin\\qvcfg.qbn"), std::string(p.begin(), p.end()));
    resources::FileRequest r;
    EXPECT_EQ(resources::FindInPacks(&r, "loose.txt"), 0);
}

// ---- loading ------------------------------------------------------------------------------

TEST_F(Packs, StoredEntryWithOneDamagedBlockLoadsRepaired) {
    auto data = Pattern(4000, 3);
    auto img = Archive({{"cg\\a.bmp", data}});
    base::PackDirEntry e;
    EntryAt(img, "cg\\a.bmp", &e);
    // Every third byte of the entry's third 1024-byte block is changed, and the load still returns
    // the original bytes without a report.
    for (int i = 0; i < 1024; i += 3) img[e.dataOffset + 2048 + i] ^= 0x5A;  // block 2
    Write("data.qpf", img);
    ASSERT_EQ(resources::MountPackArchives(), 0);
    EXPECT_EQ(Load("cg\\a.bmp"), std::string(data.begin(), data.end()));
    EXPECT_EQ(LastReport(), "");

    // Without usable repair data the same damage is reported.
    for (uint32_t p : {0u, 512u}) {
        // The 32-bit value just after the stored bytes is the repair block's block size; 0 or 512
        // makes repair refuse.
        base::WriteU32LE(&img[e.dataOffset + e.storedSize], p);
        // Without remounting, the next load reads the rewritten file, so the damage is reported as
        // 104100 with the archive and entry names.
        Write("data.qpf", img);
        runtime::ResetErrorReporting();
        EXPECT_EQ(Load("cg\\a.bmp"), "<load failed>");
        EXPECT_EQ(LastReport(), Expected(104100, ".\\data.qpf", "cg\\a.bmp"));
    }
}

TEST_F(Packs, CompressedEntries) {
    std::string text(20000, 'q');
    for (size_t i = 0; i < text.size(); i += 97) text[i] = char('a' + i % 26);
    auto img = Archive({{"t.txt", Bytes(text)}}, base::CompressMode::kAlways);
    base::PackDirEntry e;
    size_t tail = TailAt(img, "t.txt");
    EntryAt(img, "t.txt", &e);
    // Compression 1 marks a compressed entry; kAlways forces it for this text.
    ASSERT_EQ(e.compression, 1);

    // A sound stream loads even when the checksum is wrong.
    auto wrongSum = img;
    // The checksum is the last tail field, at 17; for a compressed entry a stream that inflates
    // correctly still loads with a wrong checksum.
    base::WriteU32LE(&wrongSum[tail + 17], e.checksum ^ 1);
    Write("data.qpf", wrongSum);
    ASSERT_EQ(resources::MountPackArchives(), 0);
    EXPECT_EQ(Load("t.txt"), text);

    // A damaged stream is repaired from its repair block and inflated again.
    auto damaged = img;
    // Two bytes of the stored stream are changed; the entry is repaired from its repair block,
    // inflated and returned without a report.
    damaged[e.dataOffset + e.storedSize / 2] ^= 0xFF;
    damaged[e.dataOffset + 2] ^= 0x0F;
    Write("data.qpf", damaged);
    EXPECT_EQ(Load("t.txt"), text);
    EXPECT_EQ(LastReport(), "");

    // A stream that ends short of the entry's size is damage, not success.
    auto longer = img;
    // Offset 1 of the tail is the entry's size; raising it by 10 leaves the stream short, which is
    // reported as damage with 104100.
    base::WriteU32LE(&longer[tail + 1], e.size + 10);
    Write("data.qpf", longer);
    EXPECT_EQ(Load("t.txt"), "<load failed>");
    EXPECT_EQ(LastReport(), Expected(104100, ".\\data.qpf", "t.txt"));

    struct {
        uint32_t size;
        supportlibs::ZlbDecompressFn inflate;
        runtime::ErrorCode code;
    } cases[] = {
        {e.size - 1, &QVZlb_Decompress, 900040},                            // room too small: buffer error
        {e.size, nullptr, 106010},                                          // no decompressor at all
    };
    for (const auto& c : cases) {
        auto v = img;
        base::WriteU32LE(&v[tail + 1], c.size);
        Write("data.qpf", v);
        runtime::g_dlls.zlbDecompress = c.inflate;
        runtime::ResetErrorReporting();
        EXPECT_EQ(Load("t.txt"), "<load failed>");
        EXPECT_EQ(LastReport(), Expected(c.code, "t.txt"));
    }
}

// Damaged records never make the loader read outside the file.
TEST(PackLoad, BadRecordsAreRefused) {
    auto data = Pattern(3000, 5);
    auto img = Archive({{"x.bin", data}});
    size_t tail = TailAt(img, "x.bin");
    struct Case {
        const char* what;
        size_t at;          // offset in the tail
        int width;          // 1, 4 or 8 bytes
        uint64_t value;
        resources::LoadStatus expect;
    } cases[] = {
        {"compression 2", 0, 1, 2, resources::LoadStatus::kBadCompression},
        {"offset past the end", 9, 8, img.size() + 1, resources::LoadStatus::kDamaged},
        {"offset near 2^64", 9, 8, ~uint64_t(0) - 10, resources::LoadStatus::kDamaged},
        {"stored size past the end", 5, 4, 0xFFFFFF00u, resources::LoadStatus::kDamaged},
        {"stored size unlike size", 5, 4, 2999, resources::LoadStatus::kDamaged},
        {"checksum wrong, no damage", 17, 4, 12345, resources::LoadStatus::kDamaged},
    };
    // Each case writes its value little-endian, width bytes wide, at its position in the tail of
    // an intact image.
    for (const auto& c : cases) {
        auto v = img;
        for (int i = 0; i < c.width; ++i) v[tail + c.at + i] = uint8_t(c.value >> (8 * i));
        resources::MemoryArchive m{v.data(), v.size()};
        // out and size start as non-null junk and 7, so the checks after the call show that a
        // refusal clears both.
        uint8_t* out = reinterpret_cast<uint8_t*>(1);
        uint32_t size = 7;
        EXPECT_EQ(resources::LoadEntryData(resources::MemoryReader(&m), tail, &QVZlb_Decompress, &out, &size), c.expect)
            << c.what;
        EXPECT_EQ(out, nullptr) << c.what;
        EXPECT_EQ(size, 0u) << c.what;
    }
    // A tail position past the end.
    resources::MemoryArchive m{img.data(), img.size()};
    uint8_t* out = nullptr;
    uint32_t size = 0;
    // A tail that starts 5 bytes before the end cannot hold the 21-byte tail, so the load is
    // refused before anything is decompressed.
    EXPECT_EQ(resources::LoadEntryData(resources::MemoryReader(&m), img.size() - 5, nullptr, &out, &size),
              resources::LoadStatus::kDamaged);
}

TEST(PackLoad, CutOrInconsistentDirectoriesAreRefused) {
    auto img = Archive({{"a.txt", Bytes("aa")}, {"b.txt", Bytes("bb")}});
    base::PackHeader h{};
    std::vector<base::PackDirEntry> entries;
    auto read = [&](const std::vector<uint8_t>& v) {
        resources::MemoryArchive m{v.data(), v.size()};
        return resources::ReadArchiveDirectory(resources::MemoryReader(&m), &h, &entries);
    };
    // ReadArchiveDirectory returns 0 for a readable directory, 1 when fewer than 4 bytes exist, 2
    // for an old version and 3 for a header or directory that is cut or inconsistent.
    EXPECT_EQ(read(img), 0);
    EXPECT_EQ(entries.size(), 2u);
    for (size_t cut : {size_t(0), size_t(3)}) EXPECT_EQ(read(std::vector<uint8_t>(img.begin(), img.begin() + cut)), 1);
    for (size_t cut : {size_t(4), size_t(20), size_t(40)})
        EXPECT_EQ(read(std::vector<uint8_t>(img.begin(), img.begin() + cut)), 3) << cut;
    struct {
        size_t at;
        uint32_t value;
        int expect;
    } cases[] = {
        {4, 100, 2},          // version below 234
        {8, 3, 3},            // one more entry than the directory holds
        {8, 0xFFFFFFFF, 3},   // a count whose size wraps
        {12, 0xFFFFFFF0, 3},  // directory larger than the file
        {12, 40, 3},          // directory cut inside the second entry
        {8, 1, 0},            // fewer entries than the directory holds is readable
    };
    for (const auto& c : cases) {
        auto v = img;
        base::WriteU32LE(&v[c.at], c.value);
        EXPECT_EQ(read(v), c.expect) << c.at << "=" << c.value;
    }
    // A name length that points past the directory.
    auto v = img;
    // The byte after the first entry's 4-byte hash is its encoded name length; 255 runs past the
    // directory.
    v[32 + 4] = base::EncodeNameLength(base::kBuildNameLengthTable, 255);
    EXPECT_EQ(read(v), 3);
}

TEST_F(Packs, LookupsAndLoadsRunFromSeveralThreads) {
    std::vector<Named> files;
    for (int i = 0; i < 40; ++i) files.push_back({"f" + std::to_string(i) + ".txt", Pattern(1500 + i, uint32_t(i))});
    Write("data.qpf", Archive(files, base::CompressMode::kAlways));
    ASSERT_EQ(resources::MountPackArchives(), 0);
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    // Four threads each make 25 loads of compressed entries, picking entry (round * 7 + t) % 40,
    // and every mismatch is counted in an atomic.
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 25; ++round) {
                int i = (round * 7 + t) % 40;
                auto p = Pattern(1500 + i, uint32_t(i));
                if (Load(files[i].name) != std::string(p.begin(), p.end())) ++wrong;
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST_F(Packs, AnArchiveThatVanishesAfterMountingFailsTheLookup) {
    Write("data.qpf", Archive({{"a.txt", Bytes("a")}}));
    ASSERT_EQ(resources::MountPackArchives(), 0);
    fs::remove(dir / "data.qpf");
    resources::FileRequest r;
    // A lookup reopens the archive, and when the file is gone it returns -2.
    EXPECT_EQ(resources::FindInPacks(&r, "a.txt"), -2);
}

// Lookups use the names mounting read; a load checks that the archive still
// holds that entry where it was, and fails with a report when it does not.
TEST_F(Packs, AnArchiveChangedAfterMountingFailsTheLoadInsteadOfReadingSomethingElse) {
    const auto original = Archive({{"a.txt", Bytes("aaaa")}, {"b.txt", Bytes("bbbb")}});
    base::PackDirEntry a;
    // nameOffset, kept at mount, points at this byte, which lets a load confirm the record is
    // still in place.
    const size_t nameAt = EntryAt(original, "a.txt", &a) + 4;  // the encoded length, after the hash
    auto otherKind = original;
    // Flips the kind byte that follows the name.
    otherKind[nameAt + 1 + a.name.size()] ^= 1;
    auto cut = [&](size_t n) { return std::vector<uint8_t>(original.begin(), original.begin() + long(n)); };
    struct {
        const char* what;
        std::vector<uint8_t> replacement;
    } cases[] = {
        {"other names in the same places", Archive({{"c.txt", Bytes("cccc")}, {"d.txt", Bytes("dddd")}})},
        {"same name, another kind byte", otherKind},
        {"cut inside the name", cut(nameAt + 3)},
        {"cut inside the data", cut(size_t(a.dataOffset) + 2)},
    };
    for (const auto& c : cases) {
        runtime::ResetErrorReporting();
        Write("data.qpf", original);
        ASSERT_EQ(resources::MountPackArchives(), 0);
        // Each case remounts the original first, so the lookup below yields offsets from that
        // image before the file is replaced.
        EXPECT_EQ(Load("a.txt"), "aaaa") << c.what;
        resources::FileRequest r;
        ASSERT_EQ(resources::FindInPacks(&r, "a.txt"), 2) << c.what;
        EXPECT_EQ(resources::g_packs.index.nameOffset[size_t(r.packEntry)], nameAt) << c.what;
        Write("data.qpf", c.replacement);
        // Every replacement makes the load return 1 with no data and a 104100 report naming the
        // archive and entry.
        EXPECT_EQ(resources::LoadPackEntry(&r, "a.txt"), 1) << c.what;
        EXPECT_EQ(r.data, nullptr) << c.what;
        EXPECT_EQ(LastReport(), Expected(104100, ".\\data.qpf", "a.txt")) << c.what;
    }
}

// ---- the builder's checks ------------------------------------------------------------------------

TEST(PackBuilder, RefusesBadNamesAndTooManyEntries) {
    // CheckEntries returns "" when the names pass and a message otherwise; the input order does
    // not matter.
    auto check = [](std::vector<std::string> names) {
        std::vector<base::SourceEntry> v;
        for (auto& n : names) v.push_back({n, "", {}, 0});
        return base::CheckEntries(&v);
    };
    EXPECT_EQ(check({"b.txt", "a.txt"}), "");
    EXPECT_EQ(check({std::string(255, 'n')}), "");
    // 255 characters pass and 256 do not.
    EXPECT_NE(check({std::string(256, 'n')}).find("longer than 255"), std::string::npos);
    // Names that differ only in letter case count as the same name.
    EXPECT_NE(check({"a.txt", "A.TXT"}).find("same name"), std::string::npos);
    EXPECT_NE(check({"\\a.txt"}).find("separator"), std::string::npos);
    EXPECT_NE(check({""}).find("empty"), std::string::npos);
    std::vector<std::string> many(200001, "x");
    EXPECT_NE(check(many).find("more than 200000"), std::string::npos);
    std::vector<base::SourceEntry> none;
    // CollectFolder reports a folder that cannot be read instead of returning an empty list.
    EXPECT_NE(base::CollectFolder("/nonexistent/quvine", &none).find("not a readable folder"), std::string::npos);
}

}  // namespace
