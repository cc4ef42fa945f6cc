// file_lookup_test.cpp -- the four file sources, the search orders, name resolution and completion, and the loaders, on a game folder made for each test.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "base/engine_state.h"
#include "platform/file.h"
#include "platform/headless/headless.h"
#include "base/pack_writer.h"
#include "resources/file_lookup.h"
#include "resources/pack_archive.h"
#include "runtime/error_report.h"
#include "runtime/support_dlls.h"
#include "shell/engine_reset.h"
#include "supportlibs/supportlibs.h"

namespace {

namespace fs = std::filesystem;
namespace rs = resources;

// Copies the characters of the string with no terminator.
std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// A game folder that is also the current folder, as start-up leaves it.
class Lookup : public ::testing::Test {
protected:
    fs::path dir;
    fs::path oldCwd;

    // The reset clears g_dlls.zlbDecompress, so the zlib entry is installed again after it.
    void SetUp() override {
        shell::ResetEngine();
        platform::headless::Reset();
        runtime::g_dlls.zlbDecompress = &QVZlb_Decompress;
        // The process id and the test name keep parallel runs and different tests out of each
        // other's folders. remove_all clears anything a previous run left behind.
        dir = fs::temp_directory_path() /
              ("quvine-lookup-" + std::to_string(getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        oldCwd = fs::current_path();
        // Loose names resolve against the current folder, so it is pointed at the game folder,
        // with the old one kept for TearDown.
        fs::current_path(dir);
        base::g_engine.paths.gameFolder = dir.string() + "/";
        base::g_engine.paths.modulePath = (dir / "game.exe").string();
    }
    // The engine is reset before the folder is switched back and the files are deleted.
    void TearDown() override {
        shell::ResetEngine();
        fs::current_path(oldCwd);
        fs::remove_all(dir);
    }

    // A loose file; rel uses "/" separators and the letter case on disk.
    void WriteLoose(const std::string& rel, const std::string& bytes) {
        fs::path p = dir / rel;
        fs::create_directories(p.parent_path());
        // The temporary stream is written and closed at the end of this statement.
        std::ofstream(p, std::ios::binary) << bytes;
    }
    // One pack archive "pac/data.qpf" holding the given entries, mounted.
    void MountPack(const std::vector<std::pair<std::string, std::string>>& files) {
        std::vector<base::SourceEntry> in;
        for (const auto& f : files) in.push_back({f.first, "", Bytes(f.second), -1});
        base::BuildOptions o;
        // kNever stores every entry uncompressed.
        o.compress = base::CompressMode::kNever;
        std::vector<uint8_t> img;
        // An empty string means the archive image was built. Any other value is the error text.
        ASSERT_EQ(base::BuildArchiveImage(in, o, &img), "");
        fs::create_directories(dir / "pac");
        std::ofstream(dir / "pac" / "data.qpf", std::ios::binary)
            .write(reinterpret_cast<const char*>(img.data()), std::streamsize(img.size()));
        // 0 means the archive was mounted. On failure, any dialog text is shown.
        ASSERT_EQ(rs::MountPackArchives(), 0) << LastReport();
    }
    // Puts a copy of bytes into the preload cache.
    static void Cache(int group, const std::string& name, const std::string& bytes, uint8_t kind = 0) {
        // The extra byte keeps the malloc size above zero for an empty string. The buffer then
        // belongs to the cache.
        auto* data = static_cast<uint8_t*>(std::malloc(bytes.size() + 1));
        std::memcpy(data, bytes.data(), bytes.size());
        ASSERT_TRUE(rs::CacheAppend(group, name, data, uint32_t(bytes.size()), kind));
    }
    // Packed mode with the packed cache switch on selects order B, as in the {false, true, 0, 1}
    // row of the first case table.
    static void SetOrderB() {
        base::g_engine.packedMode = true;
        rs::g_lookup.config.packedCacheSwitch = 1;
    }

    // This gives the message only when a dialog was shown, and "" otherwise.
    static std::string LastReport() { return runtime::g_errorReport.dialogShown ? runtime::g_errorReport.message : ""; }
    template <typename... A>
    static std::string Expected(runtime::ErrorCode code, const A&... a) {
        // The expected text is built with the same BuildErrorMessage, with no position, so the
        // texts are not written out here.
        const runtime::ErrorArg args[] = {runtime::ToErrorArg(a)...};
        return runtime::BuildErrorMessage(code, nullptr, args);
    }

    // Finds and loads; the data, or "<...>" naming the step that failed.
    static std::string FindAndLoad(const std::string& name, int* state = nullptr) {
        rs::FileRequest r;
        // A result of 0 means not found and a negative one means a lookup error. Either way the
        // string names the step and the value.
        int found = rs::FindFile(&r, name, true);
        if (state) *state = r.state;
        if (found <= 0) return "<find " + std::to_string(found) + ">";
        if (rs::LoadFoundFile(&r, name) != 0) return "<load failed>";
        std::string s(reinterpret_cast<char*>(r.data), r.size);
        // The loaded data was allocated for the caller, who has to free it.
        std::free(r.data);
        return s;
    }
};

// ---- search orders -------------------------------------------------------------------------

TEST_F(Lookup, OrderIsChosenAtEveryLookupFromTheModesAndSwitches) {
    struct Case {
        bool appended, packed;
        uint8_t unpackedSwitch, packedSwitch;
        bool orderB;
    } cases[] = {
        {false, false, 0, 0, false}, {false, false, 1, 0, true},  {false, false, 0, 1, false},
        {false, true, 0, 0, false},  {false, true, 1, 0, false},  {false, true, 0, 1, true},
        {true, true, 1, 1, false},   {true, true, 0, 1, false},   {true, false, 1, 0, false},
    };
    for (const Case& c : cases) {
        base::g_engine.appendedPackMode = c.appended;
        base::g_engine.packedMode = c.packed;
        rs::g_lookup.config.unpackedCacheSwitch = c.unpackedSwitch;
        rs::g_lookup.config.packedCacheSwitch = c.packedSwitch;
        // The two orders are fixed tables, so they are compared by pointer.
        const rs::FileSource* want = c.orderB ? rs::kSearchOrderB : rs::kSearchOrderA;
        EXPECT_EQ(rs::CurrentSearchOrder(), want)
            << c.appended << c.packed << int(c.unpackedSwitch) << int(c.packedSwitch);
    }
}

TEST_F(Lookup, LooseConfigurationWinsOverThePackInBothOrders) {
    // The same name exists both in the pack and as a loose file.
    MountPack({{"qvbin\\qvcfg.qbn", "from the pack"}});
    WriteLoose("qvbin/qvcfg.qbn", "loose");
    for (bool orderB : {false, true}) {
        base::g_engine.packedMode = orderB;
        rs::g_lookup.config.packedCacheSwitch = orderB;
        rs::FileRequest r;
        ASSERT_EQ(rs::ReadDataFile(&r, "qvbin\\qvcfg.qbn"), 0) << LastReport();
        // The loose file is found in both orders.
        EXPECT_EQ(r.state, rs::kFoundLoose) << orderB;
        EXPECT_EQ(std::string(reinterpret_cast<char*>(r.data), r.size), "loose") << orderB;
        std::free(r.data);
    }
    // With the loose copy gone, the pack entry is what gets found.
    fs::remove(dir / "qvbin" / "qvcfg.qbn");
    int state = 0;
    EXPECT_EQ(FindAndLoad("qvbin\\qvcfg.qbn", &state), "from the pack");
    EXPECT_EQ(state, rs::kFoundInPack);
}

TEST_F(Lookup, CacheAndHandOverAreConsultedOnlyWhereTheOrderSaysSo) {
    Cache(0, "cg\\a.png", "cached", 2);
    std::vector<uint8_t> block = Bytes("cg\\b.pngHANDED");
    const uint8_t* p = block.data();  // a moved vector keeps its storage
    // The hand-over entry names the first 8 bytes, "cg\\b.png", and its 6 data bytes start right
    // after them.
    rs::InstallHandOverList(std::move(block), {{std::string_view(reinterpret_cast<const char*>(p), 8), 6, p + 8}});

    // Order A, and appended-pack mode whatever the switches say: no cache.
    int state = 0;
    // By default order A is used, so the cache is never consulted and 0 is returned.
    EXPECT_EQ(FindAndLoad("cg\\a.png", &state), "<find 0>");
    base::g_engine.appendedPackMode = true;
    base::g_engine.packedMode = true;
    rs::g_lookup.config.packedCacheSwitch = rs::g_lookup.config.unpackedCacheSwitch = 1;
    // Upper-case names match the lower-case entries, but appended-pack mode still skips the cache.
    EXPECT_EQ(FindAndLoad("CG\\A.PNG", &state), "<find 0>");
    EXPECT_EQ(FindAndLoad("CG\\B.PNG", &state), "HANDED");  // the hand-over list is in both orders
    EXPECT_EQ(state, rs::kFoundHandOver);

    base::g_engine.appendedPackMode = false;
    rs::FileRequest r;
    // Leaving appended-pack mode, with packed mode and its switch on, gives order B.
    EXPECT_EQ(rs::FindFile(&r, "CG\\A.PNG", true), rs::kFoundInCache);
    EXPECT_EQ(r.kind, 2);  // the cache entry's own kind
    EXPECT_EQ(FindAndLoad("cg\\a.png"), "cached");
    // Under order B the cache comes before a loose file of the same name.
    WriteLoose("cg/a.png", "loose");
    // Both a cache entry and a loose file exist, and the cache one wins.
    EXPECT_EQ(FindAndLoad("cg\\a.png", &state), "cached");
    EXPECT_EQ(state, rs::kFoundInCache);
}

// ---- resolving names -----------------------------------------------------------------------

TEST_F(Lookup, NamesAreNormalisedByThePathRules) {
    struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"./cg/../cg/a.png", "cg\\a.png"},
        {"CG\\Sub\\A.PNG", "cg\\sub\\a.png"},
        {":cg/a.png", "cg\\a.png"},
        {"/cg//a.png", "cg\\a.png"},
        {"../../a.png", "a.png"},            // ".." never climbs above the data folder
        {"my pics\\a b.png", "my pics\\a b.png"},  // blanks are allowed in file names
        {"\x83\x5C\\A.png", "\x83\x5C\\a.png"},      // a trail byte 0x5C is no separator
        {"\x82\x60X.PNG", "\x82\x60x.png"},          // double-byte letters keep their case
    };
    // Each name must normalise to exactly the expected form.
    for (const auto& c : cases) EXPECT_EQ(rs::NormaliseFileName(c.in), c.out) << c.in;
}

TEST_F(Lookup, ImagesAreCompletedFromTheImageOrder) {
    WriteLoose("bg/bg01.png", "png");
    WriteLoose("bg/bg01.bmp", "bmp");
    WriteLoose("ev/x.qcg.webp", "webp");
    struct Case {
        const char* name;
        // Only bytes 0 to 6 form the order. Per the cases, 1 adds ".png" (kind 2), 2 adds ".bmp"
        // (kind 1), 4 adds ".gif", and 6 adds ".webp" (kind 10). Zeros and unknown codes such as 9
        // are skipped.
        uint8_t order[8];
        int result;
        const char* outName;
        uint8_t kind;
    } cases[] = {
        {"BG\\Bg01", {1, 2, 0, 0, 0, 0, 0, 0}, 0, "bg\\bg01.png", 2},
        {"BG\\Bg01", {2, 1, 0, 0, 0, 0, 0, 0}, 0, "bg\\bg01.bmp", 1},
        {"BG\\Bg01", {0, 9, 3, 0, 0, 0, 2, 1}, 0, "bg\\bg01.bmp", 1},  // 0 and 9 skipped; byte 7 never read
        {"bg\\bg01", {3, 4, 0, 0, 0, 0, 0, 1}, 1, "bg\\bg01.gif", 0},  // the name tried last comes back
        {"bg\\bg01", {0, 0, 0, 0, 0, 0, 0, 0}, 1, "bg\\bg01", 0},
        {"bg\\BG01.PNG", {2, 0, 0, 0, 0, 0, 0, 0}, 0, "bg\\bg01.png", 2},  // complete names are looked up as they are
        {"bg\\bg01.jpg", {1, 2, 0, 0, 0, 0, 0, 0}, 1, "bg\\bg01.jpg", 0},
        {"ev\\x.qcg", {1, 6, 0, 0, 0, 0, 0, 0}, 0, "ev\\x.qcg.webp", 10},  // ".qcg" does not stop completion
    };
    for (const Case& c : cases) {
        std::memcpy(rs::g_lookup.config.imageOrder, c.order, 8);
        rs::FileRequest r;
        std::string out;
        // ResolveFile returns 0 when the file is found and 1 when it is not, and out receives the
        // normalised, completed name.
        EXPECT_EQ(rs::ResolveFile(&r, &out, c.name, rs::kCategoryImage), c.result) << c.name;
        EXPECT_EQ(out, c.outName) << c.name;
        EXPECT_EQ(r.kind, c.kind) << c.name;
    }
}

TEST_F(Lookup, SoundsAreCompletedOnlyAsFarAsTheSoundOrderSays) {
    WriteLoose("se01.ogg", "ogg");
    WriteLoose("se02.wav", "wav");
    WriteLoose("se03.ogg", "ogg");
    WriteLoose("se03.wav", "wav");
    struct Case {
        const char* name;
        // Only the first two bytes form the sound order, with 1 meaning ".ogg" and 2 meaning
        // ".wav".
        uint8_t order[4];
        int result;
        const char* outName;
    } cases[] = {
        {"se01.ogg", {0, 0, 0, 0}, 0, "se01.ogg"},
        {"se01", {1, 2, 0, 0}, 0, "se01.ogg"},
        {"se02", {1, 2, 0, 0}, 0, "se02.wav"},
        {"se02", {1, 0, 2, 0}, 1, "se02.ogg"},  // bytes 2 and 3 are not part of the order
        {"se03", {2, 1, 0, 0}, 0, "se03.wav"},
        {"se03.png", {1, 0, 0, 0}, 1, "se03.png.ogg"},
    };
    for (const Case& c : cases) {
        std::memcpy(rs::g_lookup.config.soundOrder, c.order, 4);
        rs::FileRequest r;
        std::string out;
        EXPECT_EQ(rs::ResolveFile(&r, &out, c.name, rs::kCategorySound), c.result) << c.name;
        EXPECT_EQ(out, c.outName) << c.name;
    }
}

TEST_F(Lookup, ExactNamesFoldersAndUnknownCategories) {
    // Since x.png is a folder, FindLoose returns false for it, ResolveFile answers 1 and FindFile
    // 0.
    fs::create_directories(dir / "x.png");
    WriteLoose("Data/Readme.TXT", "text");
    rs::FileRequest r;
    std::string out;
    EXPECT_FALSE(rs::FindLoose("x.png"));
    EXPECT_EQ(rs::ResolveFile(&r, &out, "x.png", rs::kCategoryImage), 1);
    EXPECT_EQ(rs::FindFile(&r, "x.png", true), 0);
    // The exact category adds no extension. It only normalises separators and case, and gives kind
    // 0.
    EXPECT_EQ(rs::ResolveFile(&r, &out, "data/readme.txt", rs::kCategoryExact), 0);
    EXPECT_EQ(out, "data\\readme.txt");
    EXPECT_EQ(r.state, rs::kFoundLoose);
    EXPECT_EQ(r.kind, 0);
    // Categories 2, 8, 10 and -1 all make ResolveFile return -1.
    for (int category : {2, 8, 10, -1}) EXPECT_EQ(rs::ResolveFile(&r, &out, "data/readme.txt", category), -1);
}

// Loose checks may keep what they read of folders; each step changes the
// disk after the previous step's checks and the next checks must see it.
TEST_F(Lookup, LooseChecksFollowEveryChangeOnDisk) {
    struct Step {
        const char* what;
        std::function<void()> change;
        std::vector<std::pair<const char*, bool>> expect;
    } steps[] = {
        {"nothing yet", [] {}, {{"cg\\a.png", false}, {"CG\\A.PNG", false}}},
        {"folder and file in other case", [&] { WriteLoose("Cg/A.Png", "a"); },
         {{"cg\\a.png", true}, {"CG\\A.PNG", true}, {"cg\\b.png", false}}},
        {"second file", [&] { WriteLoose("Cg/b.png", "b"); }, {{"cg\\B.PNG", true}, {"cg\\a.png", true}}},
        {"file removed", [&] { fs::remove(dir / "Cg" / "A.Png"); }, {{"cg\\a.png", false}, {"cg\\b.png", true}}},
        {"folder where the file was", [&] { fs::create_directories(dir / "Cg" / "a.png"); }, {{"cg\\a.png", false}}},
        {"file in the new folder", [&] { WriteLoose("Cg/a.png/c.png", "c"); }, {{"CG\\A.PNG\\C.PNG", true}}},
        {"folder renamed", [&] { fs::rename(dir / "Cg", dir / "old"); },
         {{"cg\\b.png", false}, {"OLD\\B.png", true}, {"old\\a.png\\c.png", true}}},
        // Written case first: a folder named as written hides a file that only differs in case.
        {"case variants", [&] { fs::create_directories(dir / "x.png"); WriteLoose("X.PNG", "x"); },
         {{"x.png", false}, {"X.PNG", true}, {"X.png", true}}},
        {"links", [&] {
             fs::create_symlink(dir / "old" / "b.png", dir / "link.png");
             fs::create_symlink(dir / "none.png", dir / "dangling.png");
             fs::create_directory_symlink(dir / "old", dir / "linked");
         },
         {{"LINK.PNG", true}, {"dangling.png", false}, {"linked\\b.png", true}, {"linked", false}}},
        {"file behind a link replaced", [&] { fs::remove(dir / "old" / "b.png"); fs::create_directories(dir / "old" / "b.png"); },
         {{"link.png", false}, {"linked\\b.png", false}}},
        {"separators and empty names", [] {}, {{"old\\\\a.png\\c.png", true}, {"old\\", false}, {"", false}}},
    };
    // Each step changes the disk only after all checks of the step before have run.
    for (const Step& step : steps) {
        step.change();
        for (const auto& [name, exists] : step.expect) {
            // Every name is checked twice, so an answer kept from the first check must still match
            // the disk on the second.
            EXPECT_EQ(rs::FindLoose(name), exists) << step.what << ": " << name;
            EXPECT_EQ(rs::FindLoose(name), exists) << step.what << ": " << name << " (again)";
        }
    }
}

TEST_F(Lookup, LooseChecksAreRelativeToTheCurrentFolderOfTheMoment) {
    WriteLoose("one/Same.txt", "1");
    WriteLoose("one/only-one.txt", "1");
    WriteLoose("two/same.TXT", "2");
    struct {
        const char* folder;
        const char* name;
        bool exists;
    } cases[] = {
        {"one", "same.txt", true}, {"one", "only-one.txt", true}, {"two", "same.txt", true},
        {"two", "only-one.txt", false}, {"one", "ONLY-ONE.TXT", true}, {".", "one\\same.txt", true},
        {".", "same.txt", false},
    };
    for (const auto& c : cases) {
        // Only the current folder changes between these checks, and nothing on disk does.
        fs::current_path(dir / c.folder);
        EXPECT_EQ(rs::FindLoose(c.name), c.exists) << c.folder << ": " << c.name;
    }
    fs::current_path(dir);
}

// The checks of one lookup share one view of the disk; the next lookup
// sees what changed, also after nested groups.
TEST_F(Lookup, ACheckGroupEndsWithTheLookup) {
    // This makes ".png" the first completion tried.
    rs::g_lookup.config.imageOrder[0] = 1;
    rs::FileRequest r;
    std::string out;
    {
        // The inner group ends while the outer one is still open. The not-found answer inside the
        // outer group must not carry over to the lookups made after it.
        platform::FileCheckGroup outer;
        {
            platform::FileCheckGroup inner;
            EXPECT_FALSE(rs::FindLoose("cg\\late.png"));
        }
        EXPECT_EQ(rs::ResolveFile(&r, &out, "cg\\late", rs::kCategoryImage), 1);   // not found
    }
    // The file is written only after both groups have ended, so the next lookup must see it.
    WriteLoose("cg/late.png", "x");
    EXPECT_EQ(rs::ResolveFile(&r, &out, "cg\\late", rs::kCategoryImage), 0);
    EXPECT_EQ(r.state, rs::kFoundLoose);
    fs::remove(dir / "cg" / "late.png");
    // The removal must be seen as well.
    EXPECT_FALSE(rs::FindLoose("cg\\late.png"));
}

TEST_F(Lookup, AnArchiveThatDoesNotOpenIsALookupError) {
    // The archive is mounted and then its file is deleted, so the index still lists the entries
    // but the archive cannot be opened.
    MountPack({{"cg\\a.png", "a"}, {"qvbin\\qvv.qbn", "v"}});
    fs::remove(dir / "pac" / "data.qpf");
    rs::g_lookup.config.imageOrder[0] = 1;
    rs::FileRequest r;
    std::string out;
    // An archive that cannot be opened gives -1, an error, not 1 for not found.
    EXPECT_EQ(rs::ResolveFile(&r, &out, "cg\\a", rs::kCategoryImage), -1);
    // ReadDataFile returns 1 and reports 901040 with the name, and hands back no data.
    EXPECT_EQ(rs::ReadDataFile(&r, "qvbin\\qvv.qbn"), 1);
    EXPECT_EQ(LastReport(), Expected(901040, "qvbin\\qvv.qbn"));
    EXPECT_EQ(r.data, nullptr);
}

// ---- loading -----------------------------------------------------------------------------

TEST_F(Lookup, DataFilesMissingEverywhereAreReported) {
    rs::FileRequest r;
    // A data file missing from every source is reported as 104060 and raises quit.
    EXPECT_NE(rs::ReadDataFile(&r, "qvbin\\qvt.qbn"), 0);
    EXPECT_EQ(LastReport(), Expected(104060, "qvbin\\qvt.qbn"));
    EXPECT_TRUE(base::QuitRequested());
    EXPECT_EQ(r.data, nullptr);

    MountPack({{"qvbin\\qvl.qbn", "labels"}});
    std::vector<uint8_t> v = Bytes("stale");
    // ReadDataFileInto replaces the stale contents of the vector.
    ASSERT_EQ(rs::ReadDataFileInto("qvbin\\qvl.qbn", &v), 0);
    EXPECT_EQ(v, Bytes("labels"));
    // On failure the vector is left empty.
    EXPECT_NE(rs::ReadDataFileInto("qvbin\\qvv.qbn", &v), 0);
    EXPECT_TRUE(v.empty());
}

TEST_F(Lookup, LoadsBySourceAndFailsWithoutData) {
    WriteLoose("empty.dat", "");
    rs::FileRequest r;
    ASSERT_EQ(rs::FindFile(&r, "empty.dat", false), rs::kFoundLoose);
    ASSERT_EQ(rs::LoadFoundFile(&r, "empty.dat"), 0);
    EXPECT_EQ(r.size, 0u);
    EXPECT_NE(r.data, nullptr);  // an empty buffer, still the caller's to free
    std::free(r.data);

    // A request that found nothing loads nothing, silently.
    for (int8_t state : {0, 5, -1}) {
        rs::FileRequest none;
        none.state = state;
        EXPECT_EQ(rs::LoadFoundFile(&none, "x"), rs::kLoadNothingFound);
        EXPECT_EQ(none.data, nullptr);
    }
    // A cache or hand-over position that no longer exists.
    rs::FileRequest stale;
    stale.state = rs::kFoundInCache;
    stale.cacheGroup = 3;
    stale.cacheIndex = 7;
    EXPECT_EQ(rs::LoadFoundFile(&stale, "x"), rs::kLoadNothingFound);
    stale.state = rs::kFoundHandOver;
    stale.handOverIndex = 2;
    EXPECT_EQ(rs::LoadFoundFile(&stale, "x"), rs::kLoadNothingFound);
    EXPECT_EQ(LastReport(), "");

    // A loose file that cannot be opened.
    rs::FileRequest gone;
    // The loose state is set by hand for a file that is not on disk, so the open fails, 1 is
    // returned and 104010 is reported with the name.
    gone.state = rs::kFoundLoose;
    EXPECT_EQ(rs::LoadFoundFile(&gone, "gone.dat"), 1);
    EXPECT_EQ(LastReport(), Expected(104010, "gone.dat"));
}

TEST_F(Lookup, ALooseFileThatShrinksFailsTheLoadWithoutAMessage) {
    WriteLoose("a.txt", std::string(5000, 'a'));
    rs::FileRequest r;
    ASSERT_EQ(rs::FindFile(&r, "a.txt", true), rs::kFoundLoose);
    // Cut between the lookup and the load: the load reads what is there.
    fs::resize_file(dir / "a.txt", 10);
    ASSERT_EQ(rs::LoadFoundFile(&r, "a.txt"), 0);
    EXPECT_EQ(r.size, 10u);
    std::free(r.data);
    // Cut while it is read: fewer bytes than its length.
    rs::SetLooseReadForTesting([](void* out, size_t n, std::FILE* f) { return std::fread(out, 1, n / 2, f); });
    rs::FileRequest s;
    ASSERT_EQ(rs::FindFile(&s, "a.txt", true), rs::kFoundLoose);
    EXPECT_NE(rs::LoadFoundFile(&s, "a.txt"), 0);
    EXPECT_EQ(s.data, nullptr);
    EXPECT_EQ(s.size, 0u);
    EXPECT_EQ(LastReport(), "");
}

// ---- the preload cache -------------------------------------------------------------------

TEST_F(Lookup, CacheGroupsScanLowestFirstAndDropTheOldestWhenFull) {
    SetOrderB();
    Cache(2, "a.png", "group 2");
    Cache(1, "a.png", "group 1");
    rs::FileRequest r;
    // The group-1 entry is found before the one in group 2.
    ASSERT_EQ(rs::FindInCache(&r, "A.PNG"), rs::kFoundInCache);
    EXPECT_EQ(r.cacheGroup, 1);
    EXPECT_EQ(FindAndLoad("a.png"), "group 1");

    // 512 entries of i % 7 bytes fill group 3, and f0 holds 0 bytes.
    for (int i = 0; i < 512; ++i) Cache(3, "f" + std::to_string(i), std::string(size_t(i % 7), 'x'));
    auto& g = rs::g_lookup.cache.groups[3];
    uint64_t total = 0;
    for (int i = 0; i < 512; ++i) total += uint64_t(i % 7);
    EXPECT_EQ(g.totalBytes, total);
    // The 513th entry drops the oldest, f0 with 0 bytes, and adds 10 bytes.
    Cache(3, "f512", "yyyyyyyyyy");
    ASSERT_EQ(g.entries.size(), 512u);
    EXPECT_EQ(g.entries.front().name, "f1");
    EXPECT_EQ(g.entries.back().name, "f512");
    EXPECT_EQ(g.totalBytes, total - 0 + 10);
    // The next one drops f1, which has 1 byte, and adds 0 bytes.
    Cache(3, "f513", "");
    EXPECT_EQ(g.totalBytes, total - 1 + 10);

    // Index 0 is now f2. It is renamed "moved" and put at the end with its 2 bytes, and the count
    // stays 512.
    ASSERT_TRUE(rs::CacheMoveToEnd(3, 0, "moved"));
    EXPECT_EQ(g.entries.back().name, "moved");
    EXPECT_EQ(g.entries.back().size, 2u);  // f2 keeps its data
    EXPECT_EQ(g.entries.size(), 512u);
    // Index 512 is past the end, group 4 is out of range and group -1 is refused, so all three
    // calls fail.
    EXPECT_FALSE(rs::CacheMoveToEnd(3, 512, "x"));
    EXPECT_FALSE(rs::CacheMoveToEnd(4, 0, "x"));
    EXPECT_FALSE(rs::CacheAppend(-1, "x", nullptr, 0, 0));
}

TEST_F(Lookup, PreloadMovesANameAlreadyInItsGroupAndCopiesAnythingElse) {
    SetOrderB();
    rs::g_lookup.config.imageOrder[0] = 1;
    WriteLoose("cg/a.png", "loose a");
    // The name is normalised and completed to "cg\\a.png", with kind 2 from ".png" and 7 bytes.
    ASSERT_EQ(rs::PreloadIntoCache(1, "CG\\A", rs::kCategoryImage), 0);
    // A name that is not found returns 1 and adds no entry.
    ASSERT_EQ(rs::PreloadIntoCache(1, "cg/b", rs::kCategoryImage), 1);  // not found: nothing kept, no message
    auto& g1 = rs::g_lookup.cache.groups[1];
    ASSERT_EQ(g1.entries.size(), 1u);
    EXPECT_EQ(g1.entries[0].name, "cg\\a.png");
    EXPECT_EQ(g1.entries[0].kind, 2);
    EXPECT_EQ(g1.totalBytes, 7u);

    // Already in group 1: moved to the end without reading the file again.
    WriteLoose("cg/c.png", "c");
    // c.png adds 1 byte, bringing the total to 8.
    ASSERT_EQ(rs::PreloadIntoCache(1, "cg\\c", rs::kCategoryImage), 0);
    fs::remove(dir / "cg" / "a.png");
    // a.png is gone from disk, but the call still succeeds, because the entry already in group 1
    // is moved to the end.
    ASSERT_EQ(rs::PreloadIntoCache(1, "./cg/a.png", rs::kCategoryImage), 0);
    ASSERT_EQ(g1.entries.size(), 2u);
    EXPECT_EQ(g1.entries[1].name, "cg\\a.png");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(g1.entries[1].data), g1.entries[1].size), "loose a");
    // The move adds no bytes, so the total stays at 8.
    EXPECT_EQ(g1.totalBytes, 8u);

    // Found in group 1, preloaded into group 0: a copy of its own.
    ASSERT_EQ(rs::PreloadIntoCache(0, "cg/a.png", rs::kCategoryImage), 0);
    auto& g0 = rs::g_lookup.cache.groups[0];
    ASSERT_EQ(g0.entries.size(), 1u);
    EXPECT_NE(g0.entries[0].data, g1.entries[1].data);
    // Group 4 is out of range, so the call returns -1 and shows no dialog.
    EXPECT_EQ(rs::PreloadIntoCache(4, "cg/a.png", rs::kCategoryImage), -1);
    EXPECT_EQ(LastReport(), "");
}

}  // namespace
