// updater_test.cpp -- the updater's steps against a simulated system: registry, files, mutexes, windows and message boxes.
#include <gtest/gtest.h>


#include <map>
#include <set>
#include <string>
#include <vector>

#include "sjis_util.h"
#include "updater/updater_config.h"
#include "updater/updater_logic.h"

namespace {

using updater::RegistryResult;

// One message box as the fake messageBox received it, kept in call order so tests can check its
// caption, text and flags.
struct Box {
    std::string text, caption;
    // The flags exactly as passed; the fake looks only at the low four bits to decide whether the
    // box asks Yes or No.
    unsigned flags;
};

// The simulated system; one per test.
struct FakeSystem {
    // The result readInstallFolder returns. The cases kNoKey and kNoValue lead to different error
    // captions, "No.1" and "No.2".
    RegistryResult registry = RegistryResult::kOk;
    std::string dir = "c:\\games\\velmoranth\\";
    // Keys must match the updater's spelling exactly, backslashes included. Relative keys under
    // "data" are the patch source.
    std::map<std::string, std::string> files;   // path -> contents ("<dir>" for folders)
    // Destination paths that copyFile and replaceFile refuse to write and that isReadOnly reports.
    std::set<std::string> readOnly;
    std::set<std::string> heldMutexes;
    std::set<std::string> windows;
    // When the list runs out, every further Yes/No box answers kIdNo.
    std::vector<int> answers;                  // for Yes/No boxes, in order
    std::vector<Box> boxes;
    // Every name passed to createMutex, held or not, in call order.
    std::vector<std::string> mutexesTried;
    // Makes every copyFile fail; replaceFile ignores it.
    bool failCopies = false;
};
// The FakeOs lambdas capture nothing and reach the current test's system only through this
// pointer, so it must be set before Run.
FakeSystem* g_sys;

updater::UpdaterOs FakeOs() {
    updater::UpdaterOs os;
    // Reports whether the name is already held and returns g_sys as a non-null handle; closeMutex
    // ignores the handle.
    os.createMutex = [](const char* name, bool* existed) -> void* {
        g_sys->mutexesTried.push_back(name);
        *existed = g_sys->heldMutexes.count(name) != 0;
        return g_sys;
    };
    os.closeMutex = [](void*) {};
    os.readInstallFolder = [](std::string* d) {
        *d = g_sys->dir;
        return g_sys->registry;
    };
    os.exists = [](const std::string& p) { return g_sys->files.count(p) != 0; };
    os.windowExists = [](const char* c) { return g_sys->windows.count(c) != 0; };
    os.messageBox = [](const char* text, const char* caption, unsigned flags) {
        g_sys->boxes.push_back({text, caption, flags});
        // Only Yes/No boxes take an answer from the queue; every other box returns kIdOk.
        if ((flags & 0xF) == updater::kMbYesNo) {
            if (g_sys->answers.empty()) return updater::kIdNo;
            int a = g_sys->answers.front();
            g_sys->answers.erase(g_sys->answers.begin());
            return a;
        }
        return updater::kIdOk;
    };
    // Fails on failCopies, a missing source or a read-only target; otherwise it overwrites the
    // target and keeps the source.
    os.copyFile = [](const std::string& from, const std::string& to) {
        if (g_sys->failCopies || !g_sys->files.count(from) || g_sys->readOnly.count(to)) return false;
        g_sys->files[to] = g_sys->files[from];
        return true;
    };
    // A move: the target takes the source's contents and the source entry is erased.
    os.replaceFile = [](const std::string& from, const std::string& to) {
        if (!g_sys->files.count(from) || g_sys->readOnly.count(to)) return false;
        g_sys->files[to] = g_sys->files[from];
        g_sys->files.erase(from);
        return true;
    };
    os.deleteFile = [](const std::string& p) { return g_sys->files.erase(p) != 0; };
    os.isReadOnly = [](const std::string& p) { return g_sys->readOnly.count(p) != 0; };
    // Returns -1 for an absent path, else the length of the stored string, so a "<dir>" entry
    // reports 5.
    os.fileSize = [](const std::string& p) -> int64_t {
        auto it = g_sys->files.find(p);
        return it == g_sys->files.end() ? -1 : int64_t(it->second.size());
    };
    return os;
}

using testutil::Sjis;

class Updater : public ::testing::Test {
protected:
    FakeSystem sys;
    // Seeds the installed folder with old inst.ini, pac and two archives, and the relative data
    // tree with their new versions. Tests that reset sys call this again to reseed the files and
    // re-point g_sys.
    void SetUp() override {
        g_sys = &sys;
        const std::string d = sys.dir;
        sys.files = {{d + "inst.ini", "old ini"}, {d + "pac", "<dir>"}, {d + "pac\\qvbin.qpf", "old main"},
                     {d + "pac\\update1.qpf", "old update"}, {"data", "<dir>"}, {"data\\inst.ini", "new ini"},
                     {"data\\pac\\qvbin.qpf", "new main archive"}, {"data\\pac\\update1.qpf", "new update archive"}};
    }
    // Builds a fresh FakeOs on each call; all state lives in sys.
    void Run() { updater::RunUpdater(FakeOs()); }
    // Uses map operator[], so a missing file reads as "" and gains an empty entry.
    std::string Installed(const std::string& rel) { return sys.files[sys.dir + rel]; }
    // True only when all three installed files still hold the contents SetUp gave them.
    bool NothingCopied() {
        return Installed("inst.ini") == "old ini" && Installed("pac\\qvbin.qpf") == "old main" &&
               Installed("pac\\update1.qpf") == "old update";
    }
    // Joins the captions with '|', for example "A|B|C"; the read-only test takes the part after
    // the last '|'.
    std::string Captions() {
        std::string s;
        for (const auto& b : sys.boxes) s += (s.empty() ? "" : "|") + b.caption;
        return s;
    }
};

// The updater's texts are compared as Shift-JIS, so the title is converted the same way.
std::string Title() { return Sjis(updater::kGameTitle.utf8); }

// Each FixedText stores both encodings; a mismatch prints the UTF-8 form.
TEST(UpdaterTexts, ShiftJisBytesMatchTheirOriginals) {
    const updater::FixedText* all[] = {
        &updater::kGameTitle, &updater::kTextNotInstalled, &updater::kCaptionError1, &updater::kCaptionError2,
        &updater::kCaptionError3, &updater::kCaptionError, &updater::kTextRunning, &updater::kTextPatchIncomplete,
        &updater::kCaptionUpdate, &updater::kTextConfirmFirst, &updater::kTextConfirmSecond,
        &updater::kCaptionCancelled, &updater::kTextCancelled, &updater::kCaptionDone, &updater::kTextDone,
        &updater::kCaptionFailed, &updater::kTextFailed};
    for (const auto* t : all) EXPECT_EQ(t->sjis, Sjis(t->utf8)) << t->utf8;
}

TEST(UpdaterNames, InstanceNameFollowsTheEngineRule) {
    // Each backslash becomes ':' and ASCII capitals are lowered: "C:\Games" becomes "c::games".
    EXPECT_EQ(updater::InstanceNameFor("C:\\Games\\Velmoranth\\velmoranth.exe"), "c::games:velmoranth:velmoranth.exe");
    // "ソ" is 0x83 0x5C: its second byte is not a separator, and "ア" (0x83 0x41) is not a capital.
    EXPECT_EQ(updater::InstanceNameFor("D:\\\x83\x5C\\\x83\x41X\\g.exe"), "d::\x83\x5C:\x83\x41x:g.exe");
}

TEST_F(Updater, AnsweringYesTwiceCopiesTheThreeFilesAndReportsSuccess) {
    sys.answers = {updater::kIdYes, updater::kIdYes};
    Run();
    EXPECT_EQ(Installed("inst.ini"), "new ini");
    EXPECT_EQ(Installed("pac\\qvbin.qpf"), "new main archive");
    EXPECT_EQ(Installed("pac\\update1.qpf"), "new update archive");
    // The two confirmations that each took a Yes, then the success report.
    ASSERT_EQ(sys.boxes.size(), 3u);
    EXPECT_EQ(sys.boxes[0].caption, Title() + Sjis(" アップデート"));
    EXPECT_NE(sys.boxes[0].text.find("ver1.01"), std::string::npos);
    EXPECT_EQ(sys.boxes[0].flags, updater::kMbYesNo | updater::kMbIconInformation);
    EXPECT_EQ(sys.boxes[2].caption, Sjis("完了"));
    EXPECT_EQ(sys.boxes[2].text, Sjis("ver1.01 にアップデート成功しました。\r\n\r\nゲームを起動して、タイトルバーに「(ver1.01)」と表示されているかご確認ください。"));
    // No temporary file is left behind.
    for (const auto& [path, contents] : sys.files) EXPECT_EQ(path.find(".updating"), std::string::npos) << path;
}

// Each case breaks one precondition and expects exactly one error box and an unchanged file map.
TEST_F(Updater, InstallChecksAndRefusals) {
    struct Case {
        const char* what;
        void (*arrange)(FakeSystem&);
        const char* caption;  // UTF-8
    } cases[] = {
        {"no key", [](FakeSystem& s) { s.registry = RegistryResult::kNoKey; }, "エラー No.1"},
        {"no Dir", [](FakeSystem& s) { s.registry = RegistryResult::kNoValue; }, "エラー No.2"},
        {"no inst.ini", [](FakeSystem& s) { s.files.erase(s.dir + "inst.ini"); }, "エラー No.3"},
        {"no pac", [](FakeSystem& s) { s.files.erase(s.dir + "pac"); }, "エラー No.3"},
        {"empty Dir", [](FakeSystem& s) { s.dir = ""; }, "エラー No.3"},
        {"Dir too long", [](FakeSystem& s) {
             // The path is 3 + 240 + 1 = 244 characters long. The files exist under it, yet the
             // expected caption is still "No.3".
             std::string d = "c:\\" + std::string(240, 'x') + "\\";
             for (const char* f : {"inst.ini", "pac"}) s.files[d + f] = "x";
             s.dir = d;
         }, "エラー No.3"},
        {"patch incomplete", [](FakeSystem& s) { s.files.erase("data\\pac\\update1.qpf"); }, "エラー"},
        {"no patch data", [](FakeSystem& s) { s.files.erase("data"); }, "エラー"},
    };
    for (const auto& c : cases) {
        // Resets the whole system, then SetUp reseeds the files and re-points g_sys.
        sys = FakeSystem{};
        SetUp();
        // Answers are queued, so any run that wrongly reached the confirmations would copy and
        // change the map checked at 173.
        sys.answers = {updater::kIdYes, updater::kIdYes};
        c.arrange(sys);
        const auto before = sys.files;
        Run();
        ASSERT_EQ(sys.boxes.size(), 1u) << c.what;
        EXPECT_EQ(sys.boxes[0].caption, Sjis(c.caption)) << c.what;
        // Only the numbered captions share the not-installed text; the plain "エラー" cases are
        // checked by caption alone.
        if (std::string(c.caption).find("No.") != std::string::npos) {
            EXPECT_EQ(sys.boxes[0].text, Title() + Sjis(" が正常にインストールされていません\nインストール後、実行してください"));
        }
        EXPECT_EQ(sys.files, before) << c.what;
    }
}

TEST_F(Updater, RunningGameIsRecognisedByEitherMutexOrItsWindow) {
    // The instance name derived from the default dir, and the same name cut at the folder.
    const std::string instance = "c::games:velmoranth:velmoranth.exe";
    const std::string folder = "c::games:velmoranth:";
    // Each value of how sets up a different sign that the game is running.
    for (int how = 0; how < 3; ++how) {
        sys = FakeSystem{};
        SetUp();
        sys.answers = {updater::kIdYes, updater::kIdYes};
        if (how == 0) sys.heldMutexes = {instance};
        if (how == 1) sys.heldMutexes = {folder};  // the engine keeps only this one once started
        if (how == 2) sys.windows = {instance};
        Run();
        ASSERT_EQ(sys.boxes.size(), 1u) << how;
        EXPECT_EQ(sys.boxes[0].text, Title() + Sjis(" が起動中です。\n一旦終了させてください。"));
        EXPECT_TRUE(NothingCopied());
    }
}

// No trailing backslash; the game must still be found under "c:\games\velmoranth\".
TEST_F(Updater, DirWithoutFinalSeparatorStillFindsTheGame) {
    sys.dir = "c:\\games\\velmoranth";
    sys.answers = {updater::kIdYes, updater::kIdYes};
    Run();
    EXPECT_EQ(sys.files["c:\\games\\velmoranth\\inst.ini"], "new ini");
}

TEST_F(Updater, NoAtEitherConfirmationCopiesNothing) {
    // {No} stops at the first box and {Yes, No} at the second; the cancel box adds one to the
    // count.
    for (std::vector<int> answers : {std::vector<int>{updater::kIdNo}, std::vector<int>{updater::kIdYes, updater::kIdNo}}) {
        sys = FakeSystem{};
        SetUp();
        sys.answers = answers;
        Run();
        EXPECT_TRUE(NothingCopied());
        ASSERT_EQ(sys.boxes.size(), answers.size() + 1);
        EXPECT_EQ(sys.boxes.back().caption, Sjis("中断"));
        EXPECT_EQ(sys.boxes.back().text, Sjis("アップデート処理をキャンセルしました。"));
    }
}

// Only the main archive's destination is read-only.
TEST_F(Updater, ReadOnlyArchiveFailsAloneAndTheOthersAreCopied) {
    sys.readOnly = {sys.dir + "pac\\qvbin.qpf"};
    sys.answers = {updater::kIdYes, updater::kIdYes};
    Run();
    EXPECT_EQ(Installed("inst.ini"), "new ini");
    EXPECT_EQ(Installed("pac\\qvbin.qpf"), "old main");
    EXPECT_EQ(Installed("pac\\update1.qpf"), "new update archive");
    EXPECT_EQ(Captions().substr(Captions().rfind('|') + 1), Sjis("失敗"));
    EXPECT_EQ(sys.boxes.back().text, Sjis("一部ファイルがコピー出来ませんでした。\n\n読み取り専用属性になっている可能性があります。"));
}

// Every copy fails, yet the old archives and inst.ini must stay intact.
TEST_F(Updater, FailedCopyLeavesTheOldArchiveWholeAndNoTemporaryFile) {
    sys.failCopies = true;
    sys.answers = {updater::kIdYes, updater::kIdYes};
    Run();
    EXPECT_TRUE(NothingCopied());
    for (const auto& [path, contents] : sys.files) EXPECT_EQ(path.find(".updating"), std::string::npos) << path;
    EXPECT_EQ(sys.boxes.back().caption, Sjis("失敗"));
}

// Holding the updater's own mutex: it tries that single name and shows no box.
TEST_F(Updater, SecondUpdaterExitsWithoutAWord) {
    sys.heldMutexes = {"ORVANE_Updater"};
    Run();
    EXPECT_TRUE(sys.boxes.empty());
    EXPECT_EQ(sys.mutexesTried, std::vector<std::string>{"ORVANE_Updater"});
}

}  // namespace
