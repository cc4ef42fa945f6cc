// error_report_test.cpp -- error texts, their safe formatting, the reports,
// the error dialog as the headless platform records it, and ERROR_CHECK.
#include <gtest/gtest.h>


#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "base/bytes.h"
#include "base/command_ids.h"
#include "base/engine_state.h"
#include "platform/headless/headless.h"
#include "runtime/error_report.h"
#include "runtime/error_texts.h"
#include "shell/engine_reset.h"
#include "shell/subsystem_hooks.h"
#include "sjis_util.h"
#include "vm/commands_core.h"

namespace {

namespace hl = platform::headless;

// An error-text file image: header with `declared` entries, then the entries.
std::vector<uint8_t> MakeQve(const std::vector<std::pair<uint32_t, std::string>>& entries, int declared = -1) {
    // The 16-byte header starts with the 8 signature bytes exactly as given, holds the entry count
    // little-endian at offset 8, and is zero after that.
    std::vector<uint8_t> img(16, 0);
    std::memcpy(img.data(), "QVE\0\x2B\x02\0\0", 8);
    // A negative declared count, the default, writes the real number of entries. A non-negative
    // one can claim more entries than follow.
    base::WriteU32LE(img.data() + 8, declared < 0 ? static_cast<uint32_t>(entries.size()) : declared);
    // Each entry is a 4-byte little-endian code, then the text bytes, then one zero byte, with no
    // padding in between.
    for (const auto& [code, text] : entries) {
        uint8_t c[4];
        base::WriteU32LE(c, code);
        img.insert(img.end(), c, c + 4);
        img.insert(img.end(), text.begin(), text.end());
        img.push_back(0);
    }
    return img;
}

using testutil::Sjis;

// Steps 2 over a byte in 0x81..0xFE and 1 over any other byte. It lands exactly on size() only if
// the last character is whole. For example, "x\x83" goes 0 to 1 to 3, which is past 2, so it
// returns false.
bool ValidSjisEnd(const std::string& s) {
    size_t i = 0;
    while (i < s.size()) i += (static_cast<unsigned char>(s[i]) >= 0x81 && static_cast<unsigned char>(s[i]) <= 0xFE) ? 2 : 1;
    return i == s.size();
}

class ErrorReport : public ::testing::Test {
protected:
    // The engine is reset first and the headless platform after it, so each case starts with no
    // recorded dialogs and no quit request.
    void SetUp() override {
        shell::ResetEngine();
        hl::Reset();
    }
    // Resetting again here keeps this fixture's error state out of the next case.
    void TearDown() override { shell::ResetEngine(); }
    static bool Position(runtime::ScriptPosition* p) {
        p->sourceName = sourceName.c_str();
        p->line = 42;
        return true;
    }
    // It is static inline so that the static Position can read it. Cases that change it set it
    // back at their end.
    static inline std::string sourceName = "scene\\start.txt";
};

TEST(ErrorTexts, ShiftJisBytesMatchTheirOriginals) {
    // Each fixed text's Shift-JIS bytes must equal what the Sjis helper makes of its UTF-8 form.
    for (const runtime::ErrorFixedText* t : runtime::kAllErrorTexts) EXPECT_EQ(t->sjis, Sjis(t->utf8)) << t->utf8;
    // The notices open with their heading and name each library linked in.
    std::string notices = runtime::kLicenseNotices;
    // rfind with position 0 is a starts-with check.
    EXPECT_EQ(notices.rfind(runtime::kTextNoticeHeading.sjis, 0), 0u);
    for (const char* lib : {"zlib", "libpng", "libogg", "libvorbis", "libjpeg-turbo", "Independent JPEG Group",
                            "libwebp", "Snappy", "winpthreads"})
        EXPECT_NE(notices.find(lib), std::string::npos) << lib;
    // The notices carry no '%', so nothing in them can be read as a conversion.
    EXPECT_EQ(notices.find('%'), std::string::npos);
}

TEST_F(ErrorReport, LookupPrefersBuiltInThenFileThenDefault) {
    // Three entries are loaded, including a second one for 101250, and all three are counted.
    ASSERT_EQ(runtime::LoadErrorTexts(MakeQve({{104060, "file's own 104060"},
                                          {101250, "[%s] %s missing"},
                                          {101250, "second entry for 101250"}})),
              3);
    // For 104060 the built-in text wins over the file's own entry.
    EXPECT_STREQ(runtime::LookUpErrorText(104060), runtime::kBuiltinErrorTexts[3].text.sjis);
    // Of the two file entries for 101250, the first one is the one returned.
    EXPECT_STREQ(runtime::LookUpErrorText(101250), "[%s] %s missing");
    EXPECT_STREQ(runtime::LookUpErrorText(555555), runtime::kTextDefaultError.sjis);
    EXPECT_EQ(runtime::LookUpErrorText(100000), runtime::kLicenseNotices);

    // In the dialog: built-in text with its argument; the default text with
    // the code and the arguments it could not place.
    runtime::ReportErrorPlain(104060, false, "qvbin\\qvc.qbn");
    // The part of the built-in text up to its first ']' is replaced by the argument in brackets,
    // and the rest of the text follows unchanged.
    EXPECT_EQ(runtime::g_errorReport.message, std::string("[qvbin\\qvc.qbn]") + (std::strchr(runtime::kBuiltinErrorTexts[3].text.sjis, ']') + 1));
    // 101000 has no text of its own, so the default text follows. Then come "ErrorCode = 101000"
    // and each argument on its own line, with numbers in full 64-bit decimal, for example 1<<40 =
    // 1099511627776.
    std::string m = runtime::BuildErrorMessage(101000, nullptr, std::vector<runtime::ErrorArg>{runtime::ToErrorArg("LAYER"),
                                                                                      runtime::ToErrorArg("x"),
                                                                                      runtime::ToErrorArg(int64_t{1} << 40),
                                                                                      runtime::ToErrorArg(0), runtime::ToErrorArg(8192)});
    EXPECT_EQ(m, std::string(runtime::kTextDefaultError.sjis) + "\n\nErrorCode = 101000\nLAYER\nx\n1099511627776\n0\n8192");
}

TEST_F(ErrorReport, LoaderCutsTheTableAndNeverReadsPastTheFile) {
    std::vector<std::pair<uint32_t, std::string>> many;
    // These are 300 entries with codes 200000 to 200299 and texts "t0" to "t299".
    for (uint32_t i = 0; i < 300; ++i) many.push_back({200000 + i, "t" + std::to_string(i)});
    // Only 256 entries are kept, so 200255 is the last one found and 200256 falls back to the
    // default.
    EXPECT_EQ(runtime::LoadErrorTexts(MakeQve(many)), 256);
    EXPECT_STREQ(runtime::LookUpErrorText(200255), "t255");
    EXPECT_STREQ(runtime::LookUpErrorText(200256), runtime::kTextDefaultError.sjis);

    // kept is the expected return of LoadErrorTexts, where -1 means the image was rejected as a
    // whole.
    struct Case {
        const char* what;
        std::vector<uint8_t> image;
        int kept;
    } cases[] = {
        {"shorter than the header", std::vector<uint8_t>(15, 0), -1},
        {"count larger than the entries", MakeQve({{1, "a"}, {2, "b"}}, 1000), 2},
        {"half a code at the end", [] { auto v = MakeQve({{1, "a"}}, 2); v.push_back(7); v.push_back(0); return v; }(), 1},
        {"text without terminator", [] { auto v = MakeQve({{1, "a"}, {2, "unterminated"}}); v.pop_back(); return v; }(), 1},
    };
    for (auto& c : cases) {
        // A copy is made because the image is moved into the loader.
        std::vector<uint8_t> copy = c.image;
        EXPECT_EQ(runtime::LoadErrorTexts(std::move(copy)), c.kept) << c.what;
        // Code 2 gives "b" only when the second entry survived, and otherwise gives the default
        // text.
        EXPECT_STREQ(runtime::LookUpErrorText(2), c.kept >= 2 ? "b" : runtime::kTextDefaultError.sjis) << c.what;
    }
}

TEST(ErrorFormat, ConversionsAreCheckedAgainstTheirArguments) {
    // The double-byte character is used so that precision cuts can be checked not to split it.
    const std::string so = "\x83\x5C";  // ソ, trail byte '\'
    // Arguments are views: the texts they show must outlive the table.
    const std::string aSoB = "a" + so + "b", aSo = "a" + so;
    struct Case {
        const char* format;
        std::vector<runtime::ErrorArg> args;
        bool ok;
        std::string out;
    } cases[] = {
        {"[%s] line %d", {runtime::ToErrorArg("a.txt"), runtime::ToErrorArg(7)}, true, "[a.txt] line 7"},
        {"%I64d|%lld|%d", {runtime::ToErrorArg(int64_t{-5000000000}), runtime::ToErrorArg(int64_t{1} << 40), runtime::ToErrorArg(int64_t{1} << 33)},
         true, "-5000000000|1099511627776|8589934592"},
        {"%x %u", {runtime::ToErrorArg(-1), runtime::ToErrorArg(-1)}, true, "ffffffff 4294967295"},
        {"100%% %5s|%-4s|%03d", {runtime::ToErrorArg("ab"), runtime::ToErrorArg("c"), runtime::ToErrorArg(7)}, true, "100%    ab|c   |007"},
        {"%.3s", {runtime::ToErrorArg(aSoB)}, true, "a" + so},
        {"%.2s", {runtime::ToErrorArg(aSo)}, true, "a"},  // never half a character
        {"%.1f", {runtime::ToErrorArg(2.25)}, true, "2.2"},
        {"%s and %s", {runtime::ToErrorArg("one")}, false, ""},           // more conversions than arguments
        {"%s", {runtime::ToErrorArg(5)}, false, ""},                       // a number for a string
        {"%d", {runtime::ToErrorArg("x")}, false, ""},                     // a string for a number
        {"%d%n", {runtime::ToErrorArg(1), runtime::ToErrorArg(2)}, false, ""},  // %n writes memory: refused
        {"%*d", {runtime::ToErrorArg(1), runtime::ToErrorArg(2)}, false, ""},
        {"%p", {runtime::ToErrorArg(1)}, false, ""},
        {"trailing %", {}, false, ""},
    };
    for (const auto& c : cases) {
        // The buffer starts with "untouched", so the check shows what a failure leaves in it.
        char out[64] = "untouched";
        EXPECT_EQ(runtime::FormatErrorText(out, sizeof out, c.format, c.args), c.ok) << c.format;
        EXPECT_EQ(std::string(out), c.out) << c.format;
    }
    // A huge width is cut at the buffer, not written past it.
    char small[16];
    std::memset(small, 'Z', sizeof small);
    // The size is 12 and the width is 99999. The output stops at 11 characters plus the
    // terminator, and byte 12 must still be 'Z'.
    EXPECT_TRUE(runtime::FormatErrorText(small, 12, "%99999d", std::vector<runtime::ErrorArg>{runtime::ToErrorArg(1)}));
    EXPECT_EQ(std::strlen(small), 11u);
    EXPECT_EQ(small[12], 'Z');
}

TEST_F(ErrorReport, FileTextsThatMisuseArgumentsFallBackToTheDefault) {
    // Both file texts misuse their arguments: 101250 has a %n, and 101400 gets a string argument
    // for its %d.
    runtime::LoadErrorTexts(MakeQve({{101250, "%s %s %n"}, {101400, "%d"}}));
    // dialogShown is set beforehand, and the message is still rebuilt for each report, as both
    // checks below read it.
    runtime::g_errorReport.dialogShown = true;
    // "%s %s %n" is refused because of the %n, so the default text is used with the code and both
    // arguments.
    runtime::ReportError(101250, true, "LAYER", "bg");
    EXPECT_EQ(runtime::g_errorReport.message, std::string(runtime::kTextDefaultError.sjis) + "\n\nErrorCode = 101250\nLAYER\nbg");
    runtime::ReportError(101400, true, "THREAD", "t1");
    EXPECT_EQ(runtime::g_errorReport.message.rfind(runtime::kTextDefaultError.sjis, 0), 0u);
}

TEST_F(ErrorReport, PositionHeaderOnlyWhenAScriptIsRunning) {
    // After the reset no position function is installed, so the message is the plain built-in text
    // with no header.
    runtime::ReportError(100010, true);
    EXPECT_EQ(runtime::g_errorReport.message, runtime::kBuiltinErrorTexts[0].text.sjis);
    EXPECT_FALSE(runtime::g_errorReport.hasPosition);

    // A '%' in the source name is text, not a conversion.
    sourceName = "scene\\100%s.txt";
    runtime::g_errorReport.position = Position;
    runtime::ReportError(104060, true, "bg.png");
    std::string header = std::string("[\x91\xCE\x8F\xDB\x83t\x83@\x83""C\x83\x8B]\nscene\\100%s.txt\n\n[\x8F\xEA\x8F\x8A]\n42 ") +
                         "\x8Ds\x96\xDA\n\n[\x93\xE0\x97""e]\n\n";
    EXPECT_EQ(runtime::g_errorReport.message.substr(0, header.size()), header);
    // The error text itself starts right after the header, with the argument in brackets.
    EXPECT_EQ(runtime::g_errorReport.message.substr(header.size(), 8), "[bg.png]");
    EXPECT_TRUE(runtime::g_errorReport.hasPosition);
    // The report also keeps the position it printed, so that the dialog can offer it.
    EXPECT_EQ(runtime::g_errorReport.sourceName, sourceName);
    EXPECT_EQ(runtime::g_errorReport.line, 42);

    // A plain report forgets the remembered position.
    runtime::ReportErrorPlain(100010, true);
    EXPECT_FALSE(runtime::g_errorReport.hasPosition);
    EXPECT_EQ(runtime::g_errorReport.sourceName, "");
    // The default name is restored for later cases in this fixture.
    sourceName = "scene\\start.txt";
}

TEST_F(ErrorReport, OnlyTheFirstReportIsShownAndQuitIsOnlyRaised) {
    // A report with quit false still shows the dialog but raises no quit.
    runtime::ReportErrorPlain(110200, false);  // a carry-on report
    EXPECT_FALSE(base::QuitRequested());
    ASSERT_EQ(hl::ErrorDialogs().size(), 1u);

    // The next report raises quit and shows no new dialog, yet the message becomes this report's
    // text.
    runtime::ReportErrorPlain(104060, true, "a.png");
    EXPECT_TRUE(base::QuitRequested());
    EXPECT_EQ(hl::ErrorDialogs().size(), 1u);  // nothing more on screen
    EXPECT_EQ(runtime::g_errorReport.message.substr(0, 7), "[a.png]");

    // A carry-on report made after a quit does not take the quit back.
    runtime::ReportErrorPlain(105210, false);  // carry on: the quit under way stays
    EXPECT_TRUE(base::QuitRequested());
    EXPECT_EQ(hl::ErrorDialogs().size(), 1u);
}

TEST_F(ErrorReport, ReportsFromTwoThreadsShowOneDialog) {
    // The sound thread reports too (110200, carry on) while scripts report.
    auto many = [](runtime::ErrorCode code, bool quit) {
        for (int i = 0; i < 300; ++i) runtime::ReportErrorPlain(code, quit, "x");
    };
    // The second thread makes carry-on reports while the main thread makes quitting ones, so the
    // reports overlap.
    std::thread sound(many, 110200, false);
    many(104060, true);
    sound.join();
    // Across both threads only one dialog is shown, and the quit from the main thread's reports
    // holds.
    EXPECT_EQ(hl::ErrorDialogs().size(), 1u);
    EXPECT_TRUE(base::QuitRequested());
    EXPECT_FALSE(runtime::g_errorReport.message.empty());
}

TEST_F(ErrorReport, DialogButtonsFollowDeveloperModeAndPosition) {
    // These are static so that the lambda below can set them without capturing anything.
    static std::string jumpedTo;
    static int jumpedLine;
    jumpedTo.clear();
    jumpedLine = 0;
    struct Case {
        bool developer, position;
        bool editPresent, editEnabled;
        int defaultButton;
        int presses;
    } cases[] = {
        {false, true, false, false, platform::kIdcErrorQuit, 0},
        {true, true, true, true, platform::kIdcErrorEdit, 2},
        {true, false, true, false, platform::kIdcErrorQuit, 0},
    };
    for (const auto& c : cases) {
        // Both resets run in each case so that its report is the first one and shows a dialog.
        hl::Reset();
        runtime::ResetErrorReporting();
        // The press count is set after hl::Reset, so that the reset does not clear it.
        hl::GetConfig().errorDialogEditPresses = 2;
        runtime::g_errorReport.developerMode = c.developer;
        runtime::g_errorReport.position = c.position ? Position : nullptr;
        runtime::g_errorReport.editorJump = [](const char* name, int32_t line) {
            jumpedTo = name;
            jumpedLine = line;
        };
        runtime::ReportError(100010, true);
        ASSERT_EQ(hl::ErrorDialogs().size(), 1u);
        const auto& d = hl::ErrorDialogs()[0];
        EXPECT_EQ(d.title, "ORVANE Debug Info.");
        EXPECT_EQ(d.editPresent, c.editPresent);
        EXPECT_EQ(d.editEnabled, c.editEnabled);
        EXPECT_EQ(d.defaultButton, c.defaultButton);
        EXPECT_EQ(d.editPresses, c.presses);
        // Every line feed reaches the edit box as CR LF.
        EXPECT_EQ(d.text.find("\n"), c.position ? d.text.find("\r\n") + 1 : std::string::npos);
    }
    EXPECT_EQ(jumpedTo, sourceName);
    EXPECT_EQ(jumpedLine, 42);
}

TEST_F(ErrorReport, LongMessagesAreCutAtTheBuffer) {
    // A long Shift-JIS file name, odd-aligned so a cut could split a character.
    std::string name = "x";
    // One "x" and then 800 two-byte characters make 1601 bytes, so every character starts at an
    // odd offset.
    for (int i = 0; i < 800; ++i) name += "\x83\x5C";
    sourceName = name;
    runtime::g_errorReport.position = Position;
    // The long name is both the position's source name and the argument, so the message goes far
    // past the cap.
    runtime::ReportError(104010, true, name);
    const std::string& m = runtime::g_errorReport.message;
    // The cut leaves cap-1 bytes, or one byte fewer when cap-1 would split a two-byte character.
    EXPECT_LE(m.size(), runtime::kErrorMessageCap - 1);
    EXPECT_GE(m.size(), runtime::kErrorMessageCap - 2);
    EXPECT_TRUE(ValidSjisEnd(m));
    ASSERT_EQ(hl::ErrorDialogs().size(), 1u);
    sourceName = "scene\\start.txt";
}

TEST_F(ErrorReport, StartupHooksReportThroughTheErrorDialog) {
    // The notices hook goes through the error dialog under its own title and with no edit button.
    hooks::ShowLicenseNotices();
    ASSERT_EQ(hl::ErrorDialogs().size(), 1u);
    EXPECT_EQ(hl::ErrorDialogs()[0].title, "License Information");
    EXPECT_EQ(runtime::g_errorReport.message, runtime::kLicenseNotices);  // whole, not cut at 1024
    // The notices are more than four times the cap and still arrive whole, so the cap does not
    // apply to them.
    EXPECT_GT(runtime::g_errorReport.message.size(), 4 * runtime::kErrorMessageCap);
    EXPECT_FALSE(hl::ErrorDialogs()[0].editPresent);

    // Reporting state is reset so that the next report can show a second dialog.
    runtime::ResetErrorReporting();
    // The hook reports code 104030 with an empty argument. It shows a second dialog and raises
    // quit.
    hooks::ReportErrorCode(104030, "");
    ASSERT_EQ(hl::ErrorDialogs().size(), 2u);
    EXPECT_EQ(hl::ErrorDialogs()[1].text.substr(0, 8), "\x83\x81\x83\x82\x83\x8A\x95s");
    EXPECT_TRUE(base::QuitRequested());
}

TEST_F(ErrorReport, ErrorCheckSetsTheSwitchOfCommandKMinusTwo) {
    // The vector is sized so that every index up to kErrorCheckLastParam exists.
    std::vector<vm::OptionalArg> p(vm::kErrorCheckLastParam + 1);
    p[base::param::kErrorCheckLayer] = {true, 0};             // LAYER (command 1) off
    // 0x100 has a low byte of 0, so command 2's switch is turned off.
    p[base::param::kErrorCheckImageProcess] = {true, 0x100};  // low byte only: command 2 off
    // Parameter 123 sets command 121 (123 - 2), and it stores the value 7, not just on.
    p[123] = {true, 7};                                       // the last parameter reaches command 121
    // Parameter 2 would map to command 0, but it lies below the range and is ignored.
    p[2] = {true, 0};                                         // below the range: no switch
    EXPECT_EQ(vm::CmdErrorCheck(p), 0);
    EXPECT_FALSE(runtime::CommandErrorSwitch(base::kCmdLayer));
    EXPECT_FALSE(runtime::CommandErrorSwitch(base::kCmdImageProcess));
    // Commands that no parameter named keep their switch on.
    EXPECT_TRUE(runtime::CommandErrorSwitch(base::kCmdNop0));
    EXPECT_TRUE(runtime::CommandErrorSwitch(base::kCmdLayerDelete));
    EXPECT_EQ(runtime::g_errorReport.commandSwitches[121], 7);
    runtime::ResetErrorReporting();
    // ResetErrorReporting turns the switches back on.
    EXPECT_TRUE(runtime::CommandErrorSwitch(base::kCmdLayer));
}

}  // namespace
