// shell_startup_test.cpp -- paths, the argument table, machine facts, the
// appended block, the screen-saver check and whole engine runs on the
// headless platform.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "base/bytes.h"
#include "base/engine_state.h"
#include "platform/headless/headless.h"
#include "qvcc/writers.h"
#include "qvcc_test_util.h"
#include "shell/engine_reset.h"
#include "shell/main_loop.h"
#include "shell/startup.h"
#include "shell/subsystem_hooks.h"
#include "shell/texts.h"
#include "sjis_util.h"
#include "supportlibs/supportlibs.h"

namespace {

namespace hl = platform::headless;

// Each case derives four names from one module path: the lower-cased module path, the game folder
// ending in a backslash, and two mutex names in which separators become colons. For example
// "C:\Games\MyGame\Game.EXE" gives the folder "c:\games\mygame\" and the instance name
// "c::games:mygame:game.exe". A bare file name still gets "\" as its folder and ":" as its folder
// instance name.
TEST(Paths, LowerCaseSeparatorsAndMutexNames) {
    struct Case {
        std::string module, modulePath, gameFolder, instance, folderInstance;
    } cases[] = {
        {"C:\\Games\\MyGame\\Game.EXE", "c:\\games\\mygame\\game.exe", "c:\\games\\mygame\\",
         "c::games:mygame:game.exe", "c::games:mygame:"},
        // Forward slashes in the folder become backslashes in the game folder only.
        {"C:/Games/Game.exe", "c:/games/game.exe", "c:\\games\\", "c:/games/game.exe", "c::games:"},
        // "ソ" (0x83 0x5C) ends the folder name: its trail byte is no separator,
        // and its lead byte is not lower-cased.
        {"D:\\\x83\x5C\\A.exe", "d:\\\x83\x5C\\a.exe", "d:\\\x83\x5C\\", "d::\x83\x5C:a.exe", "d::\x83\x5C:"},
        {"game.exe", "game.exe", "\\", "game.exe", ":"},
    };
    for (const auto& c : cases) {
        // A fresh EnginePaths per case keeps one module's results from passing to the next check.
        base::EnginePaths p;
        shell::ComputePaths(c.module, &p);
        EXPECT_EQ(p.modulePath, c.modulePath) << c.module;
        EXPECT_EQ(p.gameFolder, c.gameFolder) << c.module;
        EXPECT_EQ(p.instanceName, c.instance) << c.module;
        EXPECT_EQ(p.folderInstanceName, c.folderInstance) << c.module;
    }
}

// The table has nine string slots. Slot 0 holds the program path, unused slots are empty strings,
// and count leaves out the program itself.
TEST(Arguments, NineEntriesWithEmptyTail) {
    const char* none[] = {"c:\\game.exe"};
    base::ArgumentTable t;
    shell::FillArgumentTable(1, none, &t);
    EXPECT_EQ(t.count, 0);
    EXPECT_EQ(t.entry[0], "c:\\game.exe");
    for (int i = 1; i < 9; ++i) EXPECT_EQ(t.entry[i], "") << i;

    // With ten arguments after the program, count stops at 8 and slot 8 holds "8", so "9" and "10"
    // are dropped. Reusing t checks that a second fill replaces the first one's contents.
    const char* many[] = {"p", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10"};
    shell::FillArgumentTable(11, many, &t);
    EXPECT_EQ(t.count, 8);
    EXPECT_EQ(t.entry[8], "8");
}

// The last entry sets bit 16 on build 2600 and expects the same code as 2600, so bits above the
// low 16 are expected to be ignored.
TEST(MachineFacts, GenerationsDirectXAndWorkers) {
    struct {
        uint32_t build;
        uint8_t code;
    } gens[] = {{950, 1}, {1381, 13}, {2600, 50}, {2257, 45}, {7600, 80}, {9600, 91}, {19045, 255},
                {0x10000 | 2600, 50}};
    for (auto g : gens) EXPECT_EQ(shell::WindowsGenerationFromBuild(g.build), g.code) << g.build;

    // Major goes in the high 16 bits and minor is multiplied by 256. A letter suffix adds its
    // place counted from 'a', so 'c' adds 3, while a non-letter such as '!' adds nothing.
    EXPECT_EQ(shell::CombineDirectXVersion(9, 0, 'c'), 9u * 65536 + 3);
    EXPECT_EQ(shell::CombineDirectXVersion(8, 1, 0), 8u * 65536 + 256);
    EXPECT_EQ(shell::CombineDirectXVersion(9, 0, '!'), 9u * 65536);
    const uint16_t dx9c[4] = {4, 9, 0, 904}, dx81[4] = {4, 8, 1, 881}, bad[4] = {0, 0, 0, 0};
    EXPECT_EQ(shell::DirectXVersionFromFileVersion(dx9c), 9u * 65536 + 3);
    EXPECT_EQ(shell::DirectXVersionFromFileVersion(dx81), 8u * 65536);
    EXPECT_EQ(shell::DirectXVersionFromFileVersion(bad), 0u);

    // The expected counts cap 8 processors at 4 and pass 2 through unchanged. They never go below
    // 1, even for 0, and the true flag forces a single worker.
    EXPECT_EQ(shell::WorkerThreadCount(8, false), 4);
    EXPECT_EQ(shell::WorkerThreadCount(2, false), 2);
    EXPECT_EQ(shell::WorkerThreadCount(0, false), 1);
    EXPECT_EQ(shell::WorkerThreadCount(8, true), 1);
}

TEST(Texts, ShiftJisBytesMatchTheirOriginals) {
    // Each fixed text stores its Shift-JIS bytes beside its UTF-8 form. Converting the UTF-8 must
    // give back exactly the stored bytes, so editing one form without the other fails here.
    for (const shell::FixedText* t : shell::kAllTexts) EXPECT_EQ(std::string(t->sjis), testutil::Sjis(t->utf8)) << t->utf8;
}

// ---- whole runs on the headless platform ----------------------------------------

class EngineRun : public ::testing::Test {
protected:
    std::filesystem::path dir;
    std::filesystem::path oldCwd;  // start-up moves into the game folder

    void SetUp() override {
        shell::ResetEngine();
        hl::Reset();
        supportlibs::RegisterHeadlessDlls();
        // Only the first SetUp records the directory. A later SetUp inside a test runs after
        // start-up has already moved into a game folder, and recording then would make TearDown
        // return to the wrong place.
        if (oldCwd.empty()) oldCwd = std::filesystem::current_path();  // tests may set up again
        // The folder name joins the random seed and the test name, so separate runs and separate
        // tests each get their own directory.
        dir = std::filesystem::temp_directory_path() /
              ("quvine-run-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears leftovers from an earlier run that stopped before TearDown.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        auto& c = hl::GetConfig();
        c.modulePath = (dir / "Game.exe").string();
        c.virtualClock = true;
        // The configuration is written before the game, which leaves it out. A game that waits
        // about two billion frames ends only by Run's frame limit or a test's own hook.
        WriteEngineConfiguration(qvcc::ConfigOut{});
        WriteGame("@SYSTEM_START\nWAIT frames=2000000000\n");
    }
    // The compiled game: every qvbin file but the configuration.
    void WriteGame(const std::string& source) {
        qvtest::Result r = qvtest::Compile({{"main.orv", source}});
        ASSERT_TRUE(r.ok) << r.Messages();
        for (const qvcc::OutFile& f : qvcc::WriteAll(r.prog, qvcc::BuiltinCommands()))
            if (f.name != base::kConfigFile) {
                std::string name = f.name;
                // Compiled names use backslashes. Turning them into '/' makes them subdirectories
                // on POSIX hosts as well.
                std::replace(name.begin(), name.end(), '\\', '/');
                std::ofstream(dir / name, std::ios::binary).write(f.data.data(), std::streamsize(f.data.size()));
            }
    }
    // Every game folder carries its compiled configuration.
    void WriteEngineConfiguration(const qvcc::ConfigOut& config) {
        std::filesystem::create_directories(dir / "qvbin");
        std::ofstream(dir / "qvbin" / "qvcfg.qbn", std::ios::binary) << qvcc::WriteConfig(config);
    }
    void TearDown() override {
        shell::ResetEngine();
        // Start-up changes into dir, so the old working directory comes back before dir is
        // removed.
        std::filesystem::current_path(oldCwd);
        std::filesystem::remove_all(dir);
    }

    // Runs the engine for `frames` frames (0: until it ends by itself).
    int Run(std::vector<const char*> args, uint64_t frames = 3) {
        // The hook is a lambda without captures, so it reads the limit through a static. A limit
        // of 0 never quits; otherwise quit is requested on the frame after the limit, such as
        // frame 6 for a limit of 5.
        static uint64_t limit;
        limit = frames;
        runtime::g_frame.frameHook = [](uint64_t f) {
            if (limit && f > limit) shell::RequestQuit();
        };
        std::string module = hl::GetConfig().modulePath;
        // The module path goes first, as argv[0] would in a real start. The local string keeps
        // that pointer valid while EngineMain runs.
        args.insert(args.begin(), module.c_str());
        return shell::EngineMain(static_cast<int>(args.size()), args.data());
    }

    void WriteModule(const std::vector<unsigned char>& bytes) {
        std::ofstream(hl::GetConfig().modulePath, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    static std::vector<unsigned char> U32(uint32_t v) {
        std::vector<unsigned char> b(4);
        // Four bytes, least significant first.
        base::WriteU32LE(b.data(), v);
        return b;
    }
};

TEST_F(EngineRun, RunsFramesAndShutsDownCleanly) {
    EXPECT_EQ(Run({}, 5), 0);
    EXPECT_EQ(runtime::g_pacer.frameCounter, 6u);  // the sixth frame finds the quit flag
    EXPECT_TRUE(hl::Dialogs().empty());
    // Every mutex is released at the end.
    EXPECT_FALSE(hl::MutexOpen("orvane1"));
    EXPECT_FALSE(hl::MutexOpen(base::g_engine.paths.instanceName));
    EXPECT_FALSE(hl::MutexOpen(base::g_engine.paths.folderInstanceName));
    // Run passed no arguments, and with no other data folder set the data folder equals the game
    // folder.
    EXPECT_EQ(base::g_engine.args.count, 0);
    EXPECT_EQ(base::g_engine.paths.dataFolder, base::g_engine.paths.gameFolder);
}

TEST_F(EngineRun, ScriptsRunEveryFrameUntilEnd) {
    WriteGame("@SYSTEM_START\nWAIT frames=4\nEND\n");
    // A limit of 0 leaves END in the script as the only way the run ends.
    EXPECT_EQ(Run({}, 0), 0);
    // Frame 1 runs up to the WAIT, frames 2-4 wait, frame 5 reaches END.
    EXPECT_EQ(runtime::g_pacer.frameCounter, 5u);
    EXPECT_TRUE(hl::ErrorDialogs().empty());
}

TEST_F(EngineRun, MissingCompiledScriptsEndStartUpWithAReport) {
    // Without one compiled script, start-up stops before any frame, and its single report must
    // name the missing file.
    std::filesystem::remove(dir / "qvbin" / "qvt00000.qbn");
    Run({}, 0);
    ASSERT_EQ(hl::ErrorDialogs().size(), 1u);
    EXPECT_NE(hl::ErrorDialogs()[0].text.find("qvt00000.qbn"), std::string::npos) << hl::ErrorDialogs()[0].text;
    EXPECT_EQ(runtime::g_pacer.frameCounter, 0u);
}

TEST_F(EngineRun, ThreadedModeRunsFramesOnTheScriptThread) {
    qvcc::ConfigOut threaded;
    // The threaded switch in the configuration moves frames onto the script thread. The hook
    // records the thread that ran the last frame and quits after frame 20, so the counter ends at
    // 21.
    threaded.threaded = 1;
    WriteEngineConfiguration(threaded);
    static std::thread::id frameThread;
    frameThread = std::this_thread::get_id();
    runtime::g_frame.frameHook = [](uint64_t f) {
        frameThread = std::this_thread::get_id();
        if (f > 20) shell::RequestQuit();
    };
    std::string module = hl::GetConfig().modulePath;
    const char* argv[] = {module.c_str()};
    EXPECT_EQ(shell::EngineMain(1, argv), 0);
    EXPECT_NE(frameThread, std::this_thread::get_id());
    EXPECT_EQ(runtime::g_pacer.frameCounter, 21u);
    // The script thread must have reached its ended state and every window must be gone.
    EXPECT_EQ(base::g_engine.scriptThreadState, base::kScriptThreadEnded);
    EXPECT_TRUE(hl::Windows().empty());
}

TEST_F(EngineRun, ClosingTheWindowEndsTheGame) {
    // A static, because the hook lambda has no captures.
    static int closedAt;
    closedAt = 0;
    std::string module = hl::GetConfig().modulePath;
    const char* argv[] = {module.c_str()};
    runtime::g_frame.frameHook = [](uint64_t f) {
        if (f == 4) {
            closedAt = 4;
            auto ws = hl::Windows();
            // The close message goes to the only window open, the main one.
            platform::PostWindowMessage(ws.front(), platform::kWmClose, 0, 0);
        }
        if (f > 100) shell::RequestQuit();  // never reached when closing works
    };
    EXPECT_EQ(shell::EngineMain(1, argv), 0);
    EXPECT_EQ(closedAt, 4);
    // At most one more frame may start after the close was posted.
    EXPECT_LE(runtime::g_pacer.frameCounter, 5u);
    EXPECT_TRUE(hl::Windows().empty());
}

TEST_F(EngineRun, SecondInstanceEndsAndRaisesTheFirst) {
    // Another process holds the instance mutex and has its window open.
    base::EnginePaths p;
    // Computes the same instance name the engine will, then fakes a first process by holding that
    // mutex and opening a window whose class has that name.
    shell::ComputePaths(hl::GetConfig().modulePath, &p);
    hl::HoldMutexElsewhere(p.instanceName);
    platform::RegisterWindowClass({p.instanceName.c_str(), platform::DefaultWindowProc, 0, false});
    platform::WindowDesc wd{p.instanceName.c_str(), "first", 0, 0, 0, 0, 640, 480, nullptr};
    platform::WindowHandle first = platform::MakeWindow(wd);
    // Iconic, so the test can see whether the second instance restores it.
    hl::SetWindowIconic(first, true);

    // The second instance ends without a frame, raises the first window exactly once, restores it
    // and releases the start-up mutex.
    EXPECT_EQ(Run({}), 0);
    EXPECT_EQ(runtime::g_pacer.frameCounter, 0u);
    ASSERT_EQ(hl::WindowsBroughtToFront().size(), 1u);
    EXPECT_FALSE(platform::IsIconic(first));
    EXPECT_FALSE(hl::MutexOpen("orvane1"));
}

TEST_F(EngineRun, StartupMutexHeldEndsSilently) {
    // With the start-up mutex held elsewhere, the run ends with no dialog and raises no window.
    hl::HoldMutexElsewhere("orvane1");
    EXPECT_EQ(Run({}), 0);
    EXPECT_EQ(runtime::g_pacer.frameCounter, 0u);
    EXPECT_TRUE(hl::Dialogs().empty());
    EXPECT_TRUE(hl::WindowsBroughtToFront().empty());
}

TEST_F(EngineRun, OtherExecutableInTheSameFolderEndsAtTheFolderMutex) {
    base::EnginePaths p;
    shell::ComputePaths(hl::GetConfig().modulePath, &p);
    hl::HoldMutexElsewhere(p.folderInstanceName);
    EXPECT_EQ(Run({}), 0);
    EXPECT_EQ(runtime::g_pacer.frameCounter, 0u);
    EXPECT_TRUE(hl::WindowsBroughtToFront().empty());  // no window of this executable exists
    // The run ends at the folder mutex without leaving the instance mutex held.
    EXPECT_FALSE(hl::MutexOpen(p.instanceName));
}

TEST_F(EngineRun, SettingsOptionStartsTheSettingsProgramInAnyCase) {
    // The option is matched in any case, and the settings program always receives the lower-case
    // "/qvcfg" through the shell.
    for (const char* opt : {"/qvcfg", "/QVCFG", "/QvCfg"}) {
        // The reset is done by hand rather than through SetUp, which would remove and rewrite the
        // game folder on every iteration.
        shell::ResetEngine();
        hl::Reset();
        hl::GetConfig().modulePath = (dir / "Game.exe").string();
        hl::GetConfig().virtualClock = true;
        supportlibs::RegisterHeadlessDlls();
        EXPECT_EQ(Run({opt}), 0) << opt;
        ASSERT_EQ(hl::Launches().size(), 1u) << opt;
        EXPECT_EQ(hl::Launches()[0].program, shell::kTextSettingsProgram.sjis);
        EXPECT_EQ(hl::Launches()[0].args, std::vector<std::string>{"/qvcfg"});
        EXPECT_TRUE(hl::Launches()[0].throughShell);
        EXPECT_TRUE(hl::Windows().empty()) << "no window may be shown";
        EXPECT_EQ(runtime::g_pacer.frameCounter, 0u);
    }
}

TEST_F(EngineRun, RestartStartsTheExecutableWithoutArguments) {
    // On frame 2 the hook asks for a restart and quits. The relaunch uses the module path
    // directly, not the shell, and drops "first" and "second".
    runtime::g_frame.frameHook = [](uint64_t f) {
        if (f == 2) {
            base::g_engine.restart = 1;
            shell::RequestQuit();
        }
    };
    std::string module = hl::GetConfig().modulePath;
    const char* argv[] = {module.c_str(), "first", "second"};
    shell::EngineMain(3, argv);
    ASSERT_EQ(hl::Launches().size(), 1u);
    EXPECT_EQ(hl::Launches()[0].program, base::g_engine.paths.modulePath);
    EXPECT_TRUE(hl::Launches()[0].args.empty());
    EXPECT_FALSE(hl::Launches()[0].throughShell);
}

TEST_F(EngineRun, MachineFactsAndOldWindows) {
    auto& c = hl::GetConfig();
    c.desktop = {1920, 1080, 32, 59};
    // With 16 processors the worker count is capped at 4.
    c.processors = 16;
    Run({}, 1);
    EXPECT_EQ(base::g_engine.machine.refreshRate, -1);
    EXPECT_EQ(base::g_engine.machine.workerThreads, 4);
    EXPECT_EQ(base::g_engine.machine.windowsGeneration, 91);

    // SetUp resets all state. An NT 4 build then makes start-up show the old-Windows error and run
    // no frame.
    SetUp();
    hl::GetConfig().osBuild = 1381;  // NT 4
    Run({});
    ASSERT_EQ(hl::Dialogs().size(), 1u);
    EXPECT_EQ(hl::Dialogs()[0].caption, shell::kTextErrorCaption.sjis);
    EXPECT_EQ(hl::Dialogs()[0].text, shell::kTextOldWindows.sjis);
    EXPECT_EQ(runtime::g_pacer.frameCounter, 0u);
}

TEST_F(EngineRun, MissingSupportDllsAreReportedAndQvsnpIsRequired) {
    // Each missing DLL gets its own dialog whose text starts with its name in upper case, under an
    // empty but non-null caption.
    hl::GetConfig().missingDlls = {"qvzlb.dll", "QVSNP.DLL"};
    Run({});
    ASSERT_EQ(hl::Dialogs().size(), 2u);
    EXPECT_EQ(hl::Dialogs()[0].caption, "");
    EXPECT_FALSE(hl::Dialogs()[0].captionNull);
    EXPECT_EQ(hl::Dialogs()[0].text.rfind("QVZLB.DLL ", 0), 0u);
    EXPECT_NE(hl::Dialogs()[0].text.find("= 126"), std::string::npos);
    EXPECT_EQ(hl::Dialogs()[1].text.rfind("QVSNP.DLL ", 0), 0u);
    EXPECT_EQ(runtime::g_pacer.frameCounter, 0u);  // no QVSNP: no game
}

TEST_F(EngineRun, ReadOnlyGameFolderIsNoticed) {
    // An unwritable game folder must be recorded in gameFolderReadOnly.
    hl::GetConfig().folderWritable = false;
    Run({}, 1);
    EXPECT_TRUE(base::g_engine.gameFolderReadOnly);
}

// ---- the appended block ----------------------------------------------------------------

TEST_F(EngineRun, AppendedBlockCases) {
    std::vector<unsigned char> exe(100, 0x90);
    auto withBlock = [&](std::vector<unsigned char> tail) {
        auto b = exe;
        b.insert(b.end(), tail.begin(), tail.end());
        return b;
    };
    std::vector<unsigned char> qver = {'Q', 'V', 'E', 'R'};
    // A block is the QVER tag followed by three little-endian words: the pack offset, the preview
    // size and zero.
    auto block = [&](uint32_t packOffset, uint32_t preview) {
        auto b = qver;
        for (auto v : {packOffset, preview, 0u}) {
            auto w = U32(v);
            b.insert(b.end(), w.begin(), w.end());
        }
        return b;
    };
    // Only a complete QVER block after the length named by the resource gives 1. A missing or zero
    // resource gives -1 with an "FS" dialog under a null caption, and every other case gives 0
    // silently.
    struct Case {
        const char* name;
        std::vector<unsigned char> file;
        bool hasResource;
        uint32_t resource;
        int result;
    } cases[] = {
        {"resource equals file length", exe, true, 100, 0},
        {"bytes beyond without QVER", withBlock({'J', 'U', 'N', 'K', 1, 2, 3, 4}), true, 100, 0},
        {"appended pack", withBlock(block(16, 0)), true, 100, 1},
        {"truncated executable", std::vector<unsigned char>(exe.begin(), exe.begin() + 50), true, 100, 0},
        {"QVER cut short", withBlock(qver), true, 100, 0},
        {"resource missing", exe, false, 0, -1},
        {"resource zero", exe, true, 0, -1},
        {"resource 4", withBlock(block(16, 0)), true, 4, 0},
    };
    for (const auto& c : cases) {
        // SetUp per case clears the engine state and the recorded dialogs, so each case counts its
        // own.
        SetUp();
        WriteModule(c.file);
        auto& cfg = hl::GetConfig();
        cfg.hasQvResource = c.hasResource;
        cfg.qvResource = U32(c.resource);
        // Paths are computed here because InspectAppendedBlock is called without EngineMain.
        shell::ComputePaths(cfg.modulePath, &base::g_engine.paths);
        EXPECT_EQ(shell::InspectAppendedBlock(), c.result) << c.name;
        // Both pack flags are set exactly when the result is 1.
        EXPECT_EQ(base::g_engine.appendedPackMode, c.result == 1) << c.name;
        EXPECT_EQ(base::g_engine.packedMode, c.result == 1) << c.name;
        if (c.result == -1) {
            ASSERT_EQ(hl::Dialogs().size(), 1u) << c.name;
            EXPECT_EQ(hl::Dialogs()[0].text, "FS");
            EXPECT_TRUE(hl::Dialogs()[0].captionNull);
        } else {
            EXPECT_TRUE(hl::Dialogs().empty()) << c.name;
        }
    }
    // The final case returns 0 after a fresh reset, so no pack offset is left set.
    EXPECT_EQ(base::g_engine.appendedPackOffset, 0u);
}

TEST_F(EngineRun, AppendedPackModeKeepsTheInstanceMutexAndReadsThePackOffset) {
    // A 64-byte body then a QVER block whose pack offset is 16. A resource of 64 points at the
    // block.
    std::vector<unsigned char> file(64, 0);
    for (unsigned char c : {'Q', 'V', 'E', 'R'}) file.push_back(c);
    for (uint32_t v : {16u, 0u, 0u}) {
        auto w = U32(v);
        file.insert(file.end(), w.begin(), w.end());
    }
    WriteModule(file);
    hl::GetConfig().qvResource = U32(64);
    static bool instanceHeld;
    instanceHeld = false;
    runtime::g_frame.frameHook = [](uint64_t f) {
        // Samples the instance mutex during frame 1, while the engine is still running.
        if (f == 1) instanceHeld = hl::MutexOpen(base::g_engine.paths.instanceName);
        if (f > 2) shell::RequestQuit();
    };
    std::string module = hl::GetConfig().modulePath;
    const char* argv[] = {module.c_str()};
    shell::EngineMain(1, argv);
    EXPECT_TRUE(base::g_engine.appendedPackMode);
    EXPECT_EQ(base::g_engine.appendedPackOffset, 16u);
    EXPECT_TRUE(instanceHeld);
    EXPECT_FALSE(hl::MutexOpen(base::g_engine.paths.folderInstanceName));
}

// ---- the screen saver ------------------------------------------------------------------

// An appended block marking a screen saver with a preview picture of w x h.
static std::vector<unsigned char> SaverFile(int w, int h, int declaredSize = -1) {
    // Rows pad to a multiple of 4 bytes: 5 pixels of 3 bytes are 15 bytes, which rounds up to 16.
    int stride = (w * 3 + 3) & ~3;
    // Pixel bytes are 0x40 and the 54-byte header is cleared first. The header is then filled with
    // the BM tag, an info size of 40, the width and height, 1 plane and 24 bits.
    std::vector<unsigned char> bmp(54 + stride * h, 0x40);
    std::fill(bmp.begin(), bmp.begin() + 54, 0);
    bmp[0] = 'B';
    bmp[1] = 'M';
    base::WriteU32LE(&bmp[14], 40);
    base::WriteU32LE(&bmp[18], static_cast<uint32_t>(w));
    base::WriteU32LE(&bmp[22], static_cast<uint32_t>(h));
    bmp[26] = 1;
    bmp[28] = 24;
    // A 32-byte body, so a resource value of 32 points at the tag.
    std::vector<unsigned char> file(32, 0);
    for (unsigned char c : {'Q', 'V', 'E', 'R'}) file.push_back(c);
    uint32_t size = declaredSize < 0 ? static_cast<uint32_t>(bmp.size()) : static_cast<uint32_t>(declaredSize);
    // The first word is 16 plus the picture size, where 16 covers the tag and three words. The
    // second word is the declared picture size, which can differ from the real one.
    for (uint32_t v : {16u + size, size, 0u})
        for (int i = 0; i < 4; ++i) file.push_back(static_cast<unsigned char>(v >> (8 * i)));
    file.insert(file.end(), bmp.begin(), bmp.end());
    return file;
}

// No argument, /c or -C shows the screen-saver info dialog, and /a with a number ends silently. /p
// draws the preview, recorded as its size, while /s or /c with an extra argument runs the game.
TEST_F(EngineRun, ScreenSaverArguments) {
    struct Case {
        std::vector<const char*> args;
        bool runsGame;
        const char* dialog;  // text recorded, or nullptr
    } cases[] = {
        {{}, false, shell::kTextScreenSaverInfo.sjis},
        {{"/c"}, false, shell::kTextScreenSaverInfo.sjis},
        {{"-C"}, false, shell::kTextScreenSaverInfo.sjis},
        {{"/a", "123"}, false, nullptr},
        {{"/p", "4242"}, false, "preview 5x3"},
        {{"/s"}, true, nullptr},
        {{"/c", "extra"}, true, nullptr},
    };
    for (const auto& c : cases) {
        SetUp();
        WriteModule(SaverFile(5, 3));
        hl::GetConfig().qvResource = U32(32);
        Run(c.args, 2);
        EXPECT_TRUE(base::g_engine.screenSaverMode);
        // Any frame counted means the game itself ran.
        EXPECT_EQ(runtime::g_pacer.frameCounter > 0, c.runsGame) << (c.args.empty() ? "" : c.args[0]);
        if (c.dialog) {
            ASSERT_EQ(hl::Dialogs().size(), 1u);
            EXPECT_EQ(hl::Dialogs()[0].text, c.dialog);
        } else {
            EXPECT_TRUE(hl::Dialogs().empty());
        }
    }
}

TEST_F(EngineRun, PreviewWithRowsBeyondItsSizeIsNotDrawn) {
    // 5 pixels of 3 bytes pad to 16-byte rows; a size that counts 15-byte
    // rows is too short for the picture.
    WriteModule(SaverFile(5, 3, 54 + 15 * 3));
    hl::GetConfig().qvResource = U32(32);
    // The declared 99 bytes are 3 short of the 102 needed for three 16-byte rows, so the preview
    // is recorded as 0x0.
    Run({"/p", "1"});
    ASSERT_EQ(hl::Dialogs().size(), 1u);
    EXPECT_EQ(hl::Dialogs()[0].text, "preview 0x0");
}

}  // namespace
