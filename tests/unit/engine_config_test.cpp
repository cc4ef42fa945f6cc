// engine_config_test.cpp -- the settings file "qvcfg.dat" and the compiled engine configuration: ranges, title rules, cut files, defaults.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "base/engine_state.h"
#include "platform/headless/headless.h"
#include "qvcc/writers.h"
#include "resources/file_lookup.h"
#include "resources/pack_archive.h"
#include "runtime/error_report.h"
#include "shell/engine_config.h"
#include "shell/engine_reset.h"
#include "shell/subsystem_hooks.h"

namespace {

namespace fs = std::filesystem;

// Serialises the configuration with the compiler's own writer, so the tests parse exactly what the
// compiler emits.
std::vector<uint8_t> Image(const qvcc::ConfigOut& c) {
    std::string s = qvcc::WriteConfig(c);
    return std::vector<uint8_t>(s.begin(), s.end());
}

// Parses an exact-size copy, so a read past the end is caught by the sanitizers.
int32_t Parse(const std::vector<uint8_t>& img, runtime::EngineConfiguration* out, int dw = 1920, int dh = 1080) {
    std::vector<uint8_t> copy(img);
    // An empty image is passed as a null pointer with size 0. dw and dh are the desktop size that
    // a 0×0 screen falls back to.
    return shell::ParseEngineConfiguration(copy.empty() ? nullptr : copy.data(), copy.size(), dw, dh, out);
}

// ---- parsing the compiled configuration ----------------------------------------------------

TEST(EngineConfiguration, ReadsEveryFieldTheCompilerWrites) {
    qvcc::ConfigOut c;
    c.width = 1280;
    c.height = 720;
    c.visible = 0;
    const uint8_t image[8] = {2, 1, 0, 3, 4, 5, 6, 9};
    const uint8_t sound[4] = {2, 0, 7, 7};
    std::memcpy(c.imageOrder, image, 8);
    std::memcpy(c.soundOrder, sound, 4);
    c.threaded = 1;
    c.debug = 0x101;  // low byte only
    c.soundMode = 2;
    c.resizable = 1;
    c.frame = 3;
    c.cacheUnpacked = 1;
    // Only the low byte counts, so 0x200 reads as 0, as checked below.
    c.cachePacked = 0x200;
    c.title = "\x83\x5C\x83\x74\x83\x67";  // Shift-JIS
    runtime::EngineConfiguration e;
    // ASSERT, so the field checks never run on an unparsed structure.
    ASSERT_EQ(Parse(Image(c), &e), 0);
    EXPECT_EQ(e.width, 1280);
    EXPECT_EQ(e.height, 720);
    EXPECT_EQ(e.visible, 0);
    EXPECT_EQ(0, std::memcmp(e.imageOrder, image, 8));
    EXPECT_EQ(0, std::memcmp(e.soundOrder, sound, 4));
    EXPECT_EQ(e.threadedMode, 1);
    EXPECT_EQ(e.debugMode, 1);
    EXPECT_EQ(e.soundMode, 2);
    EXPECT_EQ(e.resizable, 1);
    EXPECT_EQ(e.windowFrame, 3);
    EXPECT_EQ(e.unpackedCacheSwitch, 1);
    EXPECT_EQ(e.packedCacheSwitch, 0);
    EXPECT_STREQ(e.title, "\x83\x5C\x83\x74\x83\x67");
}

// Width must lie in 128..8192 and height in 16..8192. A 0×0 size takes the desktop size, while a
// single zero or a negative side is refused with 901020. The size is only compared on success.
TEST(EngineConfiguration, ScreenSizeRanges) {
    struct Case {
        int32_t w, h;
        int32_t result;
        int32_t wantW, wantH;
    } cases[] = {
        {0, 0, 0, 1920, 1080},  // the desktop's size
        {0, 600, 901020, 0, 0},
        {800, 0, 901020, 0, 0},
        {8192, 16, 0, 8192, 16},
        {128, 8192, 0, 128, 8192},
        {127, 600, 901020, 0, 0},
        {8193, 600, 901020, 0, 0},
        {800, 15, 901020, 0, 0},
        {800, 8193, 901020, 0, 0},
        {-800, 600, 901020, 0, 0},
    };
    for (const Case& k : cases) {
        qvcc::ConfigOut c;
        c.width = k.w;
        c.height = k.h;
        runtime::EngineConfiguration e;
        EXPECT_EQ(Parse(Image(c), &e), k.result) << k.w << "x" << k.h;
        if (k.result == 0) {
            EXPECT_EQ(e.width, k.wantW);
            EXPECT_EQ(e.height, k.wantH);
        }
    }
}

// Titles of up to 128 bytes pass, and one byte more gives 901000. The title ends at its first zero
// byte, and an empty result becomes a single space.
TEST(EngineConfiguration, TitleRulesAndThreadedMode) {
    struct Case {
        std::string title;
        int32_t result;
        std::string want;
    } cases[] = {
        {std::string(128, 'T'), 0, std::string(128, 'T')},
        {std::string(129, 'T'), 901000, ""},
        {std::string(5000, 'T'), 901000, ""},
        {"", 0, " "},
        {std::string("\0abc", 4), 0, " "},                   // empty up to its first zero byte
        {"short" + std::string(1, '\0') + std::string(300, 'x'), 0, "short"},  // long field, short title
    };
    for (const Case& k : cases) {
        qvcc::ConfigOut c;
        c.title = k.title;
        runtime::EngineConfiguration e;
        EXPECT_EQ(Parse(Image(c), &e), k.result) << k.title.size();
        if (k.result == 0) {
            EXPECT_EQ(std::string(e.title), k.want);
        }
    }
    // The threaded flag is checked as a whole value: 0x100 is refused although its low byte is 0,
    // unlike the debug and cache fields.
    for (uint32_t threaded : {2u, 0xFFFFFFFFu, 0x100u}) {
        qvcc::ConfigOut c;
        c.threaded = threaded;
        runtime::EngineConfiguration e;
        EXPECT_EQ(Parse(Image(c), &e), 901020) << threaded;
    }
}

// Every shorter prefix of a valid image, the empty one included, must be refused with 901020.
TEST(EngineConfiguration, CutFilesAreRefusedWithoutReadingPastTheirEnd) {
    qvcc::ConfigOut c;
    c.title = "a title";
    const std::vector<uint8_t> whole = Image(c);
    runtime::EngineConfiguration e;
    ASSERT_EQ(Parse(whole, &e), 0);
    for (size_t n = 0; n < whole.size(); ++n) {
        std::vector<uint8_t> cut(whole.begin(), whole.begin() + std::ptrdiff_t(n));
        EXPECT_EQ(Parse(cut, &e), 901020) << n;
    }
    // A title length running past the end of an otherwise whole file.
    std::vector<uint8_t> longer = whole;
    // Byte 76 holds the title length. Writing 0xFFFF there leaves every other byte of the file
    // intact.
    base::WriteU32LE(&longer[76], 0xFFFF);
    EXPECT_EQ(Parse(longer, &e), 901020);
}

// The texture side is the smallest power of two not below the screen side, never under 256 and
// capped at 4096: 257 gives 512 and 8192 gives 4096.
TEST(EngineConfiguration, TextureSides) {
    struct {
        int side, texture;
    } cases[] = {{16, 256}, {256, 256}, {257, 512}, {800, 1024}, {1024, 1024}, {1280, 2048}, {2048, 2048},
                 {2049, 4096}, {8192, 4096}};
    for (auto k : cases) EXPECT_EQ(shell::TextureSideFor(k.side), k.texture) << k.side;
}

// ---- the files at start-up ------------------------------------------------------------------

class ConfigFiles : public ::testing::Test {
protected:
    // dir is the test's scratch folder. oldCwd lets TearDown restore the working directory.
    fs::path dir, oldCwd;

    void SetUp() override {
        shell::ResetEngine();
        platform::headless::Reset();
        // The folder name joins the process id and the test name, so parallel processes and tests
        // each get their own folder.
        dir = fs::temp_directory_path() / ("quvine-config-" + std::to_string(getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir / "qvbin");
        oldCwd = fs::current_path();
        // The working directory and the game folder both point at the scratch folder. The game
        // folder keeps a trailing slash for joining.
        fs::current_path(dir);
        base::g_engine.paths.gameFolder = dir.string() + "/";
        // This is the desktop size a 0×0 configuration takes.
        base::g_engine.machine.desktopWidth = 1600;
        base::g_engine.machine.desktopHeight = 900;
    }
    void TearDown() override {
        shell::ResetEngine();
        // The working directory leaves the folder before the folder is removed.
        fs::current_path(oldCwd);
        fs::remove_all(dir);
    }
    void Write(const std::string& rel, const std::vector<uint8_t>& bytes) {
        // Overwrites any earlier file of the same name.
        std::ofstream(dir / rel, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    // A settings file of the given values (as many as are listed).
    void WriteSettings(const std::vector<uint32_t>& d) {
        std::vector<uint8_t> b(d.size() * 4);
        // Each value is four little-endian bytes, so the file length is four times the count.
        for (size_t i = 0; i < d.size(); ++i) base::WriteU32LE(&b[4 * i], d[i]);
        Write("qvcfg.dat", b);
    }
    // Empty when no error dialog was shown.
    static std::string LastReport() { return runtime::g_errorReport.dialogShown ? runtime::g_errorReport.message : ""; }
};

TEST_F(ConfigFiles, ConfigurationReachesTheLookupAndStartUp) {
    qvcc::ConfigOut c;
    // A 0×0 screen takes the 1600×900 desktop from SetUp, and an empty title becomes " ".
    c.width = c.height = 0;
    c.visible = 1;
    c.threaded = 1;
    c.debug = 1;
    c.soundMode = 2;
    c.cachePacked = 1;
    c.title = "";
    Write("qvbin/qvcfg.qbn", Image(c));
    ASSERT_EQ(shell::ReadEngineConfiguration(), 0) << LastReport();
    EXPECT_EQ(runtime::g_settings.width, 1600);
    EXPECT_EQ(runtime::g_settings.height, 900);
    EXPECT_EQ(runtime::g_settings.showMode, 1);
    EXPECT_TRUE(runtime::g_settings.threadedMode);
    EXPECT_TRUE(runtime::g_settings.debugMode);
    EXPECT_EQ(runtime::g_settings.soundMode, 2);
    EXPECT_STREQ(runtime::g_settings.title, " ");
    EXPECT_EQ(0, std::memcmp(resources::g_lookup.config.imageOrder, c.imageOrder, 8));
    EXPECT_EQ(0, std::memcmp(resources::g_lookup.config.soundOrder, c.soundOrder, 4));
    EXPECT_EQ(resources::g_lookup.config.packedCacheSwitch, 1);
    // Texture sides follow TextureSideFor: 1600 gives 2048 and 900 gives 1024.
    EXPECT_EQ(runtime::g_engineConfig.textureWidth, 2048);
    EXPECT_EQ(runtime::g_engineConfig.textureHeight, 1024);

    // The texture size is chosen once.
    c.width = 200;
    c.height = 200;
    Write("qvbin/qvcfg.qbn", Image(c));
    // A second read at 200×200, which on its own would give 256, leaves the texture width at 2048.
    ASSERT_EQ(shell::ReadEngineConfiguration(), 0);
    EXPECT_EQ(runtime::g_engineConfig.textureWidth, 2048);
}

TEST_F(ConfigFiles, ConfigurationErrorsAreReportedAndEndStartUp) {
    // With no file the read returns -1 and reports 104060, naming the path with a backslash
    // separator.
    EXPECT_EQ(shell::ReadEngineConfiguration(), -1);
    EXPECT_EQ(LastReport(), runtime::BuildErrorMessage(104060, nullptr, std::vector<runtime::ErrorArg>{runtime::ToErrorArg("qvbin\\qvcfg.qbn")}));

    struct Case {
        std::vector<uint8_t> file;
        runtime::ErrorCode code;
    } cases[] = {
        {std::vector<uint8_t>(40, 0), 901020},
        {[] { qvcc::ConfigOut c; c.width = 0; c.height = 600; return Image(c); }(), 901020},
        {[] { qvcc::ConfigOut c; c.title = std::string(129, 'x'); return Image(c); }(), 901000},
    };
    for (const Case& k : cases) {
        // Each case starts from cleared error and engine state, so the game folder must be set
        // again.
        runtime::ResetErrorReporting();
        base::ResetEngineState();
        base::g_engine.paths.gameFolder = dir.string() + "/";
        Write("qvbin/qvcfg.qbn", k.file);
        // A file that exists but is bad returns 1 rather than -1, requests quit, and leaves the
        // default title untouched.
        EXPECT_EQ(shell::ReadEngineConfiguration(), 1);
        EXPECT_EQ(LastReport(), runtime::BuildErrorMessage(k.code, nullptr, {}));
        EXPECT_TRUE(base::QuitRequested());
        EXPECT_STREQ(runtime::g_settings.title, "quvine");  // nothing applied
    }
}

// Without qvcfg.dat the read still succeeds, and fileRead stays false.
TEST_F(ConfigFiles, SettingsDefaultsWithoutTheFile) {
    ASSERT_EQ(shell::ReadSettingsFile(), 0);
    const auto& p = runtime::g_playerSettings;
    EXPECT_FALSE(p.fileRead);
    EXPECT_EQ(runtime::g_settings.movieMode, 1);
    EXPECT_EQ(p.qualityLevel, 0);
    EXPECT_EQ(p.filterSwitch, 1);
    EXPECT_EQ(p.fullScreenScaling, 1);
    EXPECT_EQ(p.mmxAllowed, 1);
    EXPECT_EQ(p.dither16, 1);
    EXPECT_EQ(p.textureDepth, 0);   // unset without the file
    EXPECT_EQ(p.textureFormat, 0u);
    EXPECT_EQ(p.tileLimitWidth, 0);  // no fixed assignments
    EXPECT_FALSE(runtime::g_settings.singleWorkerThread);
}

TEST_F(ConfigFiles, SettingsValuesAcceptedAndIgnored) {
    // d0..d15, then d22.
    WriteSettings({0, 0, 0, 1, 0, 1, 1, 2, 7, 1, 1, 5, 1, 1, 0, 2, 9, 9, 9, 9, 9, 9, 1});
    ASSERT_EQ(shell::ReadSettingsFile(), 0);
    const auto& p = runtime::g_playerSettings;
    EXPECT_TRUE(p.fileRead);
    EXPECT_EQ(runtime::g_settings.movieMode, 0);
    EXPECT_EQ(p.storedD1, 0);
    EXPECT_EQ(p.mmxAllowed, 0);
    EXPECT_EQ(p.sseAllowed, 1);
    // d4 = 0 selects a single worker thread, as in the short file below.
    EXPECT_TRUE(runtime::g_settings.singleWorkerThread);
    EXPECT_EQ(p.storedD5, 1);
    EXPECT_EQ(p.fullScreenKeepsDesktop, 1);
    EXPECT_EQ(p.fullScreenScaling, 3);  // d7 = 2
    EXPECT_EQ(p.qualityLevel, 0);       // d8 = 7 keeps the default
    EXPECT_EQ(p.filterSwitch, 1);
    EXPECT_EQ(p.titleDoubleClickToScripts, 1);
    EXPECT_EQ(p.scriptSwitch121, 1);
    EXPECT_EQ(p.deviceSecondChoice, 1);
    EXPECT_EQ(p.textures16, 1);
    EXPECT_EQ(p.textureDepth, 16);
    EXPECT_EQ(p.textureFormat, runtime::kTextureFormatA4R4G4B4);
    EXPECT_EQ(p.dither16, 0);
    EXPECT_EQ(p.storedD15, 2);
    EXPECT_TRUE(runtime::g_settings.disableComposition);
    EXPECT_EQ(p.tileLimitWidth, 512);
    EXPECT_EQ(p.tileLimitHeight, 256);

    // Each row pairs d7 with the expected scaling, and d8 with the expected quality level and
    // filter switch. d7 = 4 falls back to scaling 1, and d8 = 4 to level 0 with the filter on.
    struct {
        uint32_t d7, d8;
        uint8_t scaling, level, filter;
    } maps[] = {{0, 0, 1, 3, 1}, {1, 1, 2, 2, 1}, {2, 2, 3, 1, 1}, {3, 3, 0, 0, 0}, {4, 4, 1, 0, 1}};
    for (auto m : maps) {
        // Settings are reset before each read so no value carries over from the previous row.
        runtime::ResetSettings();
        std::vector<uint32_t> d(32, 0);
        d[7] = m.d7;
        d[8] = m.d8;
        d[13] = 3;  // not accepted: the switch stays 0, so 32-bit textures
        WriteSettings(d);
        shell::ReadSettingsFile();
        EXPECT_EQ(p.fullScreenScaling, m.scaling) << m.d7;
        EXPECT_EQ(p.qualityLevel, m.level) << m.d8;
        EXPECT_EQ(p.filterSwitch, m.filter) << m.d8;
        // With the file read but d13 refused, the depth is 32 rather than the 0 seen without a
        // file.
        EXPECT_EQ(p.textureDepth, 32);
        EXPECT_EQ(p.textureFormat, runtime::kTextureFormatA8R8G8B8);
    }
}

TEST_F(ConfigFiles, AShortSettingsFileReadsItsMissingValuesAsZero) {
    // Values past the end read as zero, so d8 = 0 gives quality 3, like the first map row.
    WriteSettings({1, 1});  // d0, d1 only
    ASSERT_EQ(shell::ReadSettingsFile(), 0);
    const auto& p = runtime::g_playerSettings;
    EXPECT_EQ(p.qualityLevel, 3);  // d8 = 0
    EXPECT_EQ(p.filterSwitch, 1);
    EXPECT_EQ(p.mmxAllowed, 0);
    EXPECT_TRUE(runtime::g_settings.singleWorkerThread);  // d4 = 0
    EXPECT_EQ(p.dither16, 0);
    EXPECT_EQ(p.textureDepth, 32);
    // A part of a value counts as its low bytes.
    Write("qvcfg.dat", {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3});
    // Reset first, so nothing from the previous read remains.
    runtime::ResetSettings();
    shell::ReadSettingsFile();
    EXPECT_EQ(p.qualityLevel, 0);  // d8 = 3
    EXPECT_EQ(p.filterSwitch, 0);
}

}  // namespace
