// Tests of the command catalogue and the small commands: clipboard, message
// boxes and the input dialog, MATH and its formula reader, PERSPECTIVE,
// REG_READ, VAR_EDIT and VAR_INFO. Small scripts run pass by pass on the
// headless platform, which records every dialog and serves the clipboard and
// the registry.
#include <cmath>
#include <string>
#include <vector>

#include "base/command_ids.h"
#include "base/sjis_width.h"
#include "shell/headless_script.h"
#include "sjis_util.h"
#include "vm/command_catalogue.h"
#include "vm/commands_util.h"
#include "vm/var_edit.h"
#include "vm/vm_texts.h"
#include "vm_test_util.h"

namespace {

namespace hl = platform::headless;
using Util = vmtest::InterpreterTest;

// Converts a UTF-8 literal with testutil::Sjis, so expected values are written in the same
// Shift-JIS bytes that the engine's strings and dialogs hold.
std::string Sj(const char* utf8) { return testutil::Sjis(utf8); }

// ---- the catalogue ---------------------------------------------------------------

TEST_F(Util, CatalogueNamesEverySlotAsTheCommandTableDoes) {
    // The catalogue is indexed by slot in the loop below, so the command definitions loaded by the
    // fixture must have exactly kCommandCount entries, or kCatalogue[slot] and commands[slot]
    // would disagree in length.
    ASSERT_EQ(vm::g_commandDefs.commands.size(), size_t(base::kCommandCount));
    for (int slot = 0; slot < base::kCommandCount; ++slot) {
        const vm::CatalogueRow& row = vm::kCatalogue[slot];
        const std::string defined = vm::g_commandDefs.commands[size_t(slot)].name;
        // Names the slot in every failure message, since one loop checks every slot.
        SCOPED_TRACE(slot);
        // A row with a name must match the defined command name, belong to a subsystem and have a
        // real handler; a row without one must be a placeholder.
        if (row.name) {
            EXPECT_EQ(defined, row.name);
            EXPECT_NE(row.subsystem, vm::kSubNone);
            // A named slot never falls back to the unassigned handler.
            EXPECT_NE(vm::g_commandTable[slot], vm::CmdUnassigned);
            // Every command the interpreter serves itself has its handler.
            if (row.subsystem == vm::kSubVm) EXPECT_NE(vm::g_commandTable[slot], vm::CmdNotBuilt) << row.name;
        } else {
            // rfind with position 0 only looks for a match at the start, so this checks that the
            // defined name begins with "UNUSED_".
            EXPECT_EQ(defined.rfind("UNUSED_", 0), 0u) << defined;
            EXPECT_EQ(vm::g_commandTable[slot], vm::CmdUnassigned);
        }
        // Every row, named or not, carries a non-empty summary.
        EXPECT_STRNE(row.summary, "");
    }
}

TEST_F(Util, ACommandOfASubsystemNotBuiltYetNamesItself) {
    // DEBUG belongs to a subsystem without a handler; $after lies after it, so it shows whether
    // the script went on after the report.
    ASSERT_TRUE(Start("global int $after\n@SYSTEM_START\nDEBUG\n$after = 1\nWAIT frames=100\n"));
    Pass();
    // The report names the command and its subsystem's text, and Reported also requires that a
    // quit was requested.
    EXPECT_TRUE(Reported(runtime::kErrCommandNotBuilt, "DEBUG", "developer functions")) << runtime::g_errorReport.message;
    // Still 0: the report stopped the thread before the assignment in the same pass.
    EXPECT_EQ(Int("after"), 0);
}

TEST_F(Util, ReservedSlotsCheckTheirArgumentsOnly) {
    // The reserved slots still evaluate their arguments, including the expression $n + 2, and then
    // let the script go on, so $n = 7 runs in the same pass.
    ASSERT_TRUE(Start("global int $n\n@SYSTEM_START\nRESERVED_15 arg0=1\nRESERVED_99 arg0=$n + 2\n$n = 7\nWAIT frames=100\n"));
    Pass();
    EXPECT_TRUE(NothingReported()) << runtime::g_errorReport.message;
    EXPECT_EQ(Int("n"), 7);
}

// ---- MATH ------------------------------------------------------------------------------

TEST(Formula, ValuesOfTexts) {
    // Each text is read as far as it makes sense: division or remainder by zero keeps the left
    // operand (7/0 is 7), an unknown character, a newline or a stray close paren ends the formula
    // ("5 x 3" is 5, "3)+4" is 3), a missing operand keeps what came before ("2+" is 2), and
    // division truncates toward zero (-7/2 is -3).
    const struct {
        const char* text;
        int64_t value;
    } cases[] = {
        {"2+3*4", 14}, {"-(2+3)*4", -20}, {"7/0", 7}, {"7%0", 7}, {"(1+2", 3}, {"5 x 3", 5}, {"2+", 2}, {"", 0},
        {"  12 \t- 5", 7}, {"-7/2", -3}, {"-7%2", -1}, {"7%-2", 5}, {"1\n+2", 1}, {"+4", 4}, {"2*(3+(4-1))*2", 24},
        {"9223372036854775807+1", INT64_MIN}, {"99999999999999999999", INT64_MAX},
        {"(0-9223372036854775807-1)/(0-1)", INT64_MIN}, {"(0-9223372036854775807-1)%(0-1)", 0}, {"3)+4", 3}, {"*5", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(vm::FormulaValue(c.text), c.value) << c.text;
    // Nesting past the reader's depth ends the formula instead of the stack.
    const std::string deep = std::string(100000, '(') + "1";
    EXPECT_EQ(vm::FormulaValue(deep), 0);
    // Exactly kFormulaMaxNesting open parens are still read, so the limit itself is allowed: the
    // value is 5.
    EXPECT_EQ(vm::FormulaValue(std::string(vm::kFormulaMaxNesting, '(') + "5"), 5);
}

TEST(Formula, RandomRangesStayInsideAndNeverDivideByZero) {
    // The ends are swapped into 1..5, a span of 5, and the random word is taken modulo the span
    // and added to the low end: 0 gives 1, 4 gives 5, 5 wraps to 1.
    EXPECT_EQ(vm::RandomInRange(5, 1, 0), 1);
    EXPECT_EQ(vm::RandomInRange(5, 1, 4), 5);
    EXPECT_EQ(vm::RandomInRange(5, 1, 5), 1);
    // Equal ends give a span of 1, so every random word yields 3.
    EXPECT_EQ(vm::RandomInRange(3, 3, 0xFFFFFFFFu), 3);
    // The full int64 range has a span of 2^64, which fits no 64-bit count, so the word is added to
    // the low end as it is: 7 gives INT64_MIN + 7.
    EXPECT_EQ(vm::RandomInRange(INT64_MIN, INT64_MAX, 7), INT64_MIN + 7);   // the whole range
    // The span -1..INT64_MAX is 2^63 + 1, larger than any 32-bit word, so the result is -1 +
    // 4294967295.
    EXPECT_EQ(vm::RandomInRange(-1, INT64_MAX, 0xFFFFFFFFu), int64_t(0xFFFFFFFFu) - 1);
}

TEST_F(Util, MathOperations) {
    // Each MATH line writes one result; the int targets show truncation, and the last line targets
    // a string to provoke the type report.
    ASSERT_TRUE(Start(
        "global int $i[12]\nglobal real $r[8]\nglobal str $s\n"
        "@SYSTEM_START\n"
        "MATH to=$i[0] sin x=1\n"                      // 0.84 truncated
        "MATH to=$r[0] cos x=0\n"
        "MATH to=$r[1] atan2 x=1 y=0\n"                // ordinate first
        "MATH to=$r[2] pow x=2 y=10\n"
        "MATH to=$i[1] crc32 text=\"123456789\"\n"
        "MATH to=$i[2] formula text=\"-(2+3)*4\"\n"
        "MATH to=$i[3] abs x=-5\n"
        "MATH to=$r[3] abs x=-2.5\n"
        "MATH to=$i[4] sqrt log x=16\n"                // several given: the first in the order wins
        "MATH to=$r[4] log10 x=1000\n"
        "MATH to=$i[5] random x=3 y=3\n"
        "MATH to=$r[5] sqrt x=-1\n"                    // outside the domain: the library's answer
        "$i[6] = 99\nMATH to=$i[6]\n"                  // no operation: nothing
        "MATH to=$s sin x=1\n"
        "WAIT frames=100\n"));
    // One pass runs every line up to the failing string store, so the earlier results are all in
    // place when checked.
    Pass();
    const auto& ints = vm::g_variables.records[size_t(VarNumber("i"))].ints;
    const auto& reals = vm::g_variables.records[size_t(VarNumber("r"))].reals;
    // sin(1) is about 0.84, and storing into an int truncates it to 0.
    EXPECT_EQ(ints[0], 0);
    EXPECT_DOUBLE_EQ(reals[0], 1.0);
    // x is passed first, so this is atan2(1, 0), pi/2.
    EXPECT_DOUBLE_EQ(reals[1], std::atan2(1.0, 0.0));
    EXPECT_DOUBLE_EQ(reals[2], 1024.0);
    // 3421780262 is 0xCBF43926, the standard CRC-32 check value for the text "123456789".
    EXPECT_EQ(ints[1], 3421780262);
    EXPECT_EQ(ints[2], -20);
    EXPECT_EQ(ints[3], 5);
    EXPECT_DOUBLE_EQ(reals[3], 2.5);
    // With both sqrt and log given, sqrt wins: sqrt(16) is 4, while log(16) would truncate to 2.
    EXPECT_EQ(ints[4], 4);
    EXPECT_DOUBLE_EQ(reals[4], 3.0);
    EXPECT_EQ(ints[5], 3);
    // sqrt of -1 leaves the library's NaN in the real instead of reporting.
    EXPECT_TRUE(std::isnan(reals[5]));
    // MATH with no operation leaves its target at 99.
    EXPECT_EQ(ints[6], 99);
    // The last command stored a number into a string.
    EXPECT_TRUE(Reported(runtime::kErrVariableType)) << runtime::g_errorReport.message;
}

TEST_F(Util, MathRandomCoversItsRangeWithSwappedEnds) {
    // Swapped ends x=5 y=1 give values 1..5, each counted into $seen by value; 400 draws give each
    // value many chances to appear.
    ASSERT_TRUE(Start("global int $seen[8]\nglobal int $v\n@SYSTEM_START\n"
                      "LOOP 400\n  MATH to=$v random x=5 y=1\n  $seen[$v] += 1\nLOOP_END\nWAIT frames=100\n"));
    Pass();
    EXPECT_TRUE(NothingReported()) << runtime::g_errorReport.message;
    const auto& seen = vm::g_variables.records[size_t(VarNumber("seen"))].ints;
    // Slots 0, 6 and 7 stay at zero, so no draw fell outside 1..5.
    EXPECT_EQ(seen[0], 0);
    for (int k = 1; k <= 5; ++k) EXPECT_GT(seen[size_t(k)], 0) << k;
    EXPECT_EQ(seen[6] + seen[7], 0);
}

// ---- PERSPECTIVE ----------------------------------------------------------------------

TEST_F(Util, PerspectiveFormulas) {
    // Each PERSPECTIVE reads an int array and a real array and writes results into reals 31 to 34.
    // The third call passes a real array of only 33 elements.
    ASSERT_TRUE(Start(
        "global int $a[8]\nglobal real $r[35]\nglobal int $b[8]\nglobal real $q[35]\nglobal real $short[33]\n"
        "@SYSTEM_START\n"
        "$a[7] = 1\n$r[13] = 100\n$r[18] = 50\n$r[16] = 200\n$r[17] = 100\n"
        "PERSPECTIVE ints=$a reals=$r\n"
        "$b[5] = 640\n$b[6] = 480\n$q[16] = 100\n$q[17] = 100\n"
        "PERSPECTIVE ints=$b reals=$q\n"
        "$a[7] = 0\n$short[16] = 100\n$short[17] = 100\n"
        "PERSPECTIVE ints=$a reals=$short\n"
        "WAIT frames=100\n"));
    Pass();
    EXPECT_TRUE(NothingReported()) << runtime::g_errorReport.message;
    auto R = [&](const char* n, int k) { return vm::g_variables.records[size_t(VarNumber(n))].reals[size_t(k)]; };
    // With $a[7] = 1 and these inputs, real 31 becomes 0 and real 33 becomes 200, the value of
    // real 16.
    EXPECT_DOUBLE_EQ(R("r", 31), 0.0);
    EXPECT_DOUBLE_EQ(R("r", 33), 200.0);
    // With ints 5 and 6 at 640 and 480, reals 31 and 32 get half of each, 320 and 240; reals 33
    // and 34 take the 100 and 100 of reals 16 and 17.
    EXPECT_DOUBLE_EQ(R("q", 31), 320.0);
    EXPECT_DOUBLE_EQ(R("q", 32), 240.0);
    EXPECT_DOUBLE_EQ(R("q", 33), 100.0);
    EXPECT_DOUBLE_EQ(R("q", 34), 100.0);
    // The 33-element array gets reals 31 and 32 written as 0, and the command writes nothing past
    // its end.
    EXPECT_DOUBLE_EQ(R("short", 31), 0.0);
    EXPECT_DOUBLE_EQ(R("short", 32), 0.0);   // stored: A5 = A6 = 0
    // The array is not grown to hold reals 33 and 34, and no error is reported.
    EXPECT_EQ(vm::g_variables.records[size_t(VarNumber("short"))].reals.size(), 33u);
}

// ---- message boxes -----------------------------------------------------------------------

TEST_F(Util, MessageBoxButtonSetsAndAnswers) {
    // Answers are used in queue order, one per dialog shown: No, Cancel, Cancel, OK; the skipped
    // fifth box uses none.
    hl::QueueDialogAnswer(platform::kIdNo);
    hl::QueueDialogAnswer(platform::kIdCancel);
    hl::QueueDialogAnswer(platform::kIdCancel);
    hl::QueueDialogAnswer(platform::kIdOk);
    ASSERT_TRUE(Start(
        "global int $r[6]\nglobal real $x\n"
        "@SYSTEM_START\n"
        "MESSAGE_BOX caption=\"c\" text=\"t\" ok_cancel yes_no_cancel to=$r[0]\n"
        "MESSAGE_BOX yes_no_cancel default_button=3 icon=2 to=$r[1]\n"
        "MESSAGE_BOX ok_cancel default_button=2 icon=4 to=$r[2]\n"
        "MESSAGE_BOX text=\"plain\" icon=9 to=$x\n"
        "MESSAGE_BOX skip yes_no to=$r[3] text=\"never\"\n"
        "WAIT frames=100\n"));
    Pass();
    EXPECT_TRUE(NothingReported()) << runtime::g_errorReport.message;
    const auto& d = hl::Dialogs();
    ASSERT_EQ(d.size(), 4u);
    EXPECT_EQ(d[0].caption, "c");
    EXPECT_EQ(d[0].text, "t");
    // When both ok_cancel and yes_no_cancel are given, the yes_no_cancel set is used.
    EXPECT_EQ(d[0].flags, platform::kMbYesNoCancel);
    // default_button=3 and icon=2 become kMbDefButton3 and kMbIconQuestion; icon=4 below becomes
    // kMbIconError.
    EXPECT_EQ(d[1].flags, platform::kMbYesNoCancel | platform::kMbDefButton3 | platform::kMbIconQuestion);
    EXPECT_EQ(d[2].flags, platform::kMbOkCancel | platform::kMbDefButton2 | platform::kMbIconError);
    // icon=9 adds no icon flag, and a box without a caption gets an empty one.
    EXPECT_EQ(d[3].flags, platform::kMbOk);
    EXPECT_EQ(d[3].caption, "");
    const auto& r = vm::g_variables.records[size_t(VarNumber("r"))].ints;
    // The stored answer is the 1-based position of the pressed button in its set: No is second of
    // Yes, No, Cancel, so 2.
    EXPECT_EQ(r[0], 2);   // No
    EXPECT_EQ(r[1], 3);   // Cancel of Yes, No, Cancel
    EXPECT_EQ(r[2], 2);   // Cancel of OK, Cancel
    // The box with skip is never shown, so its target stays 0.
    EXPECT_EQ(r[3], 0);
    // OK is first of its set, stored as 1.0 into a real target.
    EXPECT_DOUBLE_EQ(Real("x"), 1.0);
}

TEST_F(Util, InputDialogTakesTypedText) {
    // Typed texts are used in queue order by the input dialogs; the third dialog finds the queue
    // empty.
    hl::QueueTypedText(Sj("名前ABC"));
    hl::QueueTypedText(Sj("あいう"));
    ASSERT_TRUE(Start(
        "global str $name[3]\nglobal int $ok[3]\n"
        "@SYSTEM_START\n"
        "MESSAGE_BOX input caption=\"who\" text=\"name?\" input_text=\"nobody\" input_to=$name[0] to=$ok[0]\n"
        "MESSAGE_BOX input input_limit=3 input_to=$name[1] to=$ok[1]\n"       // a double-byte character is not cut
        "MESSAGE_BOX input input_text=\"kept\" input_to=$name[2]\n"             // nothing typed: the first text
        "WAIT frames=100\n"));
    Pass();
    EXPECT_TRUE(NothingReported()) << runtime::g_errorReport.message;
    const auto& names = vm::g_variables.records[size_t(VarNumber("name"))].strs;
    EXPECT_EQ(names[0], Sj("名前ABC"));
    // Two bytes are kept, not three: the cut stops before a lead byte whose trail byte would lie
    // past the limit.
    EXPECT_EQ(names[1], Sj("あ"));
    // With nothing typed, the variable gets the dialog's initial input_text.
    EXPECT_EQ(names[2], "kept");
    const auto& ok = vm::g_variables.records[size_t(VarNumber("ok"))].ints;
    EXPECT_EQ(ok[0], 1);
    EXPECT_EQ(ok[1], 1);
    ASSERT_EQ(hl::Dialogs().size(), 3u);
    EXPECT_TRUE(hl::Dialogs()[0].input);
    EXPECT_EQ(hl::Dialogs()[0].caption, "who");
    EXPECT_EQ(hl::Dialogs()[0].initial, "nobody");
}

TEST_F(Util, InputDialogThatCannotShowChangesNothing) {
    // Makes the headless input dialog fail to show.
    hl::GetConfig().inputDialogFails = true;
    ASSERT_TRUE(Start("global str $name = \"old\"\nglobal int $ok = 5\nglobal int $after\n@SYSTEM_START\n"
                      "MESSAGE_BOX input input_to=$name to=$ok\n$after = 1\nWAIT frames=100\n"));
    // No report is made, but the pass ends at the command, so neither target nor $after changes.
    Pass();   // the command ends the pass
    EXPECT_TRUE(NothingReported());
    EXPECT_EQ(Str("name"), "old");
    EXPECT_EQ(Int("ok"), 5);
    EXPECT_EQ(Int("after"), 0);
}

// ---- clipboard ------------------------------------------------------------------------

TEST_F(Util, ClipboardRoundTripDropsControlCharacters) {
    ASSERT_TRUE(Start("global str $got = \"old\"\n@SYSTEM_START\n"
                      "CLIP_GET get to=$got\n"       // no text: ends the pass; the next one goes on after it
                      "CLIP_GET get to=$got\n"
                      "CLIP_SET set text=\"x\\ty\\n\"\n"
                      "CLIP_SET text=\"ignored\"\n"  // without its switch: nothing
                      "WAIT frames=100\n"));
    Pass();
    EXPECT_EQ(Str("got"), "old");
    // The first CLIP_GET put nothing on the clipboard.
    EXPECT_FALSE(hl::ClipboardHasText());
    const std::string text = "a\tb\r\nc";
    hl::SetClipboard(&text);
    Pass();
    EXPECT_TRUE(NothingReported()) << runtime::g_errorReport.message;
    // The tab, CR and LF of "a\tb\r\nc" are removed on read, leaving "abc".
    EXPECT_EQ(Str("got"), "abc");
    EXPECT_EQ(hl::ClipboardText(), "x\ty\n");
}

TEST(Clipboard, LongTextsStopAtTheLimitWithoutSplittingACharacter) {
    platform::headless::Reset();
    std::string out;
    const std::string ascii(2000, 'a');
    hl::SetClipboard(&ascii);
    // 2000 single-byte characters are cut at the 1024-byte limit.
    ASSERT_TRUE(platform::GetClipboardText(&out, 1024));
    EXPECT_EQ(out.size(), 1024u);
    // The lead byte 0x82 sits at index 1023, the last byte within the limit, with its trail byte
    // just past it.
    const std::string split = std::string(1023, 'a') + "\x82\xA0" + "zz";   // a double-byte character at byte 1024
    hl::SetClipboard(&split);
    ASSERT_TRUE(platform::GetClipboardText(&out, 1024));
    // The whole two-byte character is kept, giving 1025 bytes, and "zz" is dropped, so a character
    // is never split.
    EXPECT_EQ(out, std::string(1023, 'a') + "\x82\xA0");
    // 0x01 and 0x1F are removed, but the 0x0A after the lead byte 0x82 is its trail byte and
    // stays.
    EXPECT_EQ(vm::WithoutControlCharacters(std::string("\x01" "a\x1F\x82\x0A" "b", 6)), std::string("a\x82\x0A" "b"));
    platform::headless::Reset();
}

// ---- REG_READ -----------------------------------------------------------------------------

TEST_F(Util, RegistryReadsClearsAndIgnores) {
    std::string error;
    // The text has a '#' comment line, a [KEY] line, Name=value lines, '@' for the key's default
    // value, and a 1025-byte value.
    ASSERT_TRUE(hl::LoadRegistryText("# the game's key\n[HKEY_CURRENT_USER\\Software\\Maker\\Game]\n"
                                     "Path=C:\\Games\\x\n@=default\nBig=" + std::string(1025, 'b') + "\n",
                                     &error))
        << error;
    // A value line before any [KEY] line is refused, with the error naming its line.
    EXPECT_FALSE(hl::LoadRegistryText("Name=1\n", &error));
    EXPECT_EQ(error, "line 1: a value before the first [KEY] line");
    ASSERT_TRUE(Start(
        "global str $s[8]\nglobal int $n = 5\nglobal int $m = 5\nglobal real $x = 2.5\n"
        "@SYSTEM_START\n"
        "$s = \"old\"\n"
        "REG_READ key=\"HKEY_CURRENT_USER\\\\Software\\\\Maker\\\\Game\" value=\"Path\" to=$s[0]\n"
        "REG_READ key=\"HKEY_CURRENT_USER/Software/Maker/Game\" value=\"path\" to=$s[1]\n"
        "REG_READ key=\"hkey_current_user\\\\Software\\\\Maker\\\\Game\" value=\"Path\" to=$s[2]\n"   // no root: nothing
        "REG_READ key=\"HKEY_CURRENT_USER\\\\Software\\\\Maker\\\\Game\" to=$s[3]\n"                 // the default value
        "REG_READ key=\"HKEY_CURRENT_USER\\\\Software\\\\Maker\\\\Game\" value=\"Missing\" to=$s[4]\n"
        "REG_READ key=\"HKEY_CURRENT_USER\\\\Software\\\\Maker\\\\Game\" value=\"Big\" to=$s[5]\n"   // too long: cleared
        "REG_READ value=\"Path\" to=$s[6]\n"                                                            // no key: cleared
        "REG_READ key=\"HKEY_CURRENT_USER\\\\Software\\\\Maker\\\\Game\" value=\"Path\" to=$n\n"       // number: left alone
        "REG_READ key=\"HKEY_LOCAL_MACHINE\\\\Nothing\" to=$m\n"
        "REG_READ key=\"HKEY_LOCAL_MACHINE\\\\Nothing\" to=$x\n"
        "WAIT frames=100\n"));
    Pass();
    EXPECT_TRUE(NothingReported()) << runtime::g_errorReport.message;
    const auto& s = vm::g_variables.records[size_t(VarNumber("s"))].strs;
    EXPECT_EQ(s[0], "C:\\Games\\x");
    // Forward slashes work as key separators, and the value name "path" finds "Path".
    EXPECT_EQ(s[1], "C:\\Games\\x");
    // A root written in lower case is not recognized, and the target keeps "old".
    EXPECT_EQ(s[2], "old");
    EXPECT_EQ(s[3], "default");
    EXPECT_EQ(s[4], "");
    // The 1025-byte value is too long, so the target is cleared instead of filled.
    EXPECT_EQ(s[5], "");
    EXPECT_EQ(s[6], "");
    // A string value is not stored into an int target, which keeps 5.
    EXPECT_EQ(Int("n"), 5);
    // A missing key clears numeric targets to zero, both int and real.
    EXPECT_EQ(Int("m"), 0);
    EXPECT_DOUBLE_EQ(Real("x"), 0.0);
}

// ---- VAR_EDIT --------------------------------------------------------------------------------

TEST(SjisText, SubstringsAndDeletionsByCharacters) {
    const std::string abc = Sj("あいう");
    const struct {
        const char* text;   // UTF-8
        // start is a 1-based character index, count a character count; sub and del are the
        // expected return codes of SjisSubstring and SjisDelete.
        int64_t start, count;
        int sub, del;       // answers
        const char* subText;
        const char* delText;
    } cases[] = {
        {"あいう", 2, 1, 0, 0, "い", "あう"},
        {"あいう", 4, 1, 1, 1, "", ""},
        {"あいう", 2, 3, 2, 2, "", ""},
        {"あいう", 0, 2, 0, 0, "あい", "う"},
        {"あいう", 3, 0, 0, 0, "", "あいう"},
        {"aいb", 2, 2, 0, 0, "いb", "a"},
        {"", 1, 0, 0, 0, "", ""},
        {"", 1, 1, 2, 2, "", ""},
        {"ab", 3, 0, 1, 1, "", ""},
    };
    for (const auto& c : cases) {
        std::string out;
        SCOPED_TRACE(std::string(c.text) + " " + std::to_string(c.start) + " " + std::to_string(c.count));
        EXPECT_EQ(vm::SjisSubstring(Sj(c.text), c.start, c.count, &out), c.sub);
        if (c.sub == 0) EXPECT_EQ(out, Sj(c.subText));
        EXPECT_EQ(vm::SjisDelete(Sj(c.text), c.start, c.count, &out), c.del);
        if (c.del == 0) EXPECT_EQ(out, Sj(c.delText));
    }
    EXPECT_EQ(vm::SjisLength(abc), 3);
    // The lone lead byte at the end counts as one character: 3 + "x" + 1 = 5.
    EXPECT_EQ(vm::SjisLength(abc + "x\x82"), 5);   // a lead byte at the end counts alone
}

TEST(SjisText, WidthAndCaseTables) {
    const struct {
        const char* in;
        const char* full;
        const char* half;
    } cases[] = {
        {"Ab1 !", "Ａｂ１　！", "Ab1 !"},
        {"ｶﾞｷﾞﾊﾟｳﾞｰ｡", "ガギパヴー。", "ｶﾞｷﾞﾊﾟｳﾞｰ｡"},
        {"漢字ア", "漢字ア", "漢字ｱ"},
        {"ｱﾞ", "ア゛", "ｱﾞ"},   // a kana that takes no mark keeps it apart
    };
    for (const auto& c : cases) {
        EXPECT_EQ(base::ToFullWidth(Sj(c.in)), Sj(c.full)) << c.in;
        EXPECT_EQ(base::ToHalfWidth(Sj(c.full)), Sj(c.half)) << c.full;
    }
    // UpperAllLetters changes both ASCII and full-width letters; kanji stay as they are.
    EXPECT_EQ(base::UpperAllLetters(Sj("aｂ表z")), Sj("AＢ表Z"));
    EXPECT_EQ(base::LowerAllLetters(Sj("AＢ表Z")), Sj("aｂ表z"));
}

TEST_F(Util, VarEditStringOperations) {
    ASSERT_TRUE(Start(
        "global str $s = \"あいう\"\nglobal str $o[10]\n"
        "@SYSTEM_START\n"
        "VAR_EDIT source=$s to=$o[0] substring start=2 length=1\n"
        "VAR_EDIT source=$s to=$o[1] delete start=1 length=2\n"
        "$o[2] = \"aｂ\"\n"
        "VAR_EDIT source=$o[2] to=$o[3] upper\n"
        "VAR_EDIT source=$o[2] to=$o[4] upper_all\n"
        "VAR_EDIT source=$o[4] to=$o[5] lower\n"
        "VAR_EDIT source=$o[4] to=$o[6] lower_all\n"
        "VAR_EDIT source=$o[2] to=$o[7] full_width\n"
        "VAR_EDIT source=$o[7] to=$o[8] half_width\n"
        "$o[9] = \"xyz\"\nVAR_EDIT source=$o[9] substring start=2\n"     // into the source itself; no length: empty
        "WAIT frames=100\n"));
    Pass();
    EXPECT_TRUE(NothingReported()) << runtime::g_errorReport.message;
    const auto& o = vm::g_variables.records[size_t(VarNumber("o"))].strs;
    EXPECT_EQ(o[0], Sj("い"));
    EXPECT_EQ(o[1], Sj("う"));
    EXPECT_EQ(o[3], Sj("Aｂ"));
    EXPECT_EQ(o[4], Sj("AＢ"));
    EXPECT_EQ(o[5], Sj("aＢ"));
    EXPECT_EQ(o[6], Sj("aｂ"));
    EXPECT_EQ(o[7], Sj("ａｂ"));
    EXPECT_EQ(o[8], "ab");
    EXPECT_EQ(o[9], "");
}

TEST_F(Util, VarEditErrors) {
    const struct {
        const char* command;
        runtime::ErrorCode code;
    } cases[] = {
        {"VAR_EDIT source=$s to=$o substring start=4 length=1", runtime::kErrSubstringStart},
        {"VAR_EDIT source=$s to=$o substring start=2 length=3", runtime::kErrSubstringEnd},
        {"VAR_EDIT source=$s to=$o delete start=5 length=1", runtime::kErrDeleteStart},
        {"VAR_EDIT source=$s to=$o delete start=3 length=2", runtime::kErrDeleteEnd},
        {"VAR_EDIT source=$n to=$o substring start=1 length=1", runtime::kErrStringVariableNeeded},
        {"VAR_EDIT source=$s to=$n substring start=1 length=1", runtime::kErrStringVariableNeeded},
        {"VAR_EDIT source=$s upper", runtime::kErrVariableType},
        {"VAR_EDIT source=$n to=$x convert", runtime::kErrConversionTypes},
        {"VAR_EDIT source=$s to=$o convert", runtime::kErrConversionTypes},
        {"VAR_EDIT source=$bad to=$n convert", runtime::kErrNotANumber},
        {"VAR_INFO source=$o to=$n char_width", runtime::kErrEmptyCharWidth},
        {"VAR_INFO source=$n to=$n length", runtime::kErrStringVariableNeeded},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        // Each case starts from a fresh engine, since a report requests a quit that would stop
        // later cases; TearDown closes each one.
        SetUp();
        ASSERT_TRUE(Start(std::string("global str $s = \"abc\"\nglobal str $o\nglobal int $n\nglobal real $x\n"
                                      "global str $bad = \"12a\"\nglobal int $after\n@SYSTEM_START\n") +
                          c.command + "\n$after = 1\nWAIT frames=100\n"));
        Pass();
        // Only the char_width report carries arguments: the command and the switch that needs a
        // non-empty string.
        EXPECT_TRUE(c.code == runtime::kErrEmptyCharWidth ? Reported(c.code, "VAR_INFO", "char_width")
                                                          : Reported(c.code))
            << runtime::g_errorReport.message;
        EXPECT_EQ(Int("after"), 0);
        TearDown();
    }
}

TEST_F(Util, VarEditConversions) {
    ASSERT_TRUE(Start(
        "global int $i = -42\nglobal real $r = 1.5\nglobal str $s[6]\nglobal int $n[4]\nglobal real $x\n"
        "global int $ret\n"
        "@SYSTEM_START\n"
        "VAR_EDIT source=$i to=$s[0] convert\n"
        "VAR_EDIT source=$r to=$s[1] convert\n"
        "$s[2] = \"0x1F\"\nVAR_EDIT source=$s[2] to=$n[0] convert\n"
        "$s[3] = \"-12.75\"\nVAR_EDIT source=$s[3] to=$n[1] convert\nVAR_EDIT source=$s[3] to=$x convert\n"
        "$s[4] = \"-123\"\nVAR_EDIT source=$s[4] to=$n[2] convert\n"
        "$s[5] = \"0xZZ\"\n$n[3] = 9\nVAR_EDIT source=$s[5] to=$n[3] convert\n"   // malformed: nothing, pass ends
        "$ret = 1\n"
        "WAIT frames=100\n"));
    Pass();
    EXPECT_TRUE(NothingReported()) << runtime::g_errorReport.message;
    const auto& s = vm::g_variables.records[size_t(VarNumber("s"))].strs;
    const auto& n = vm::g_variables.records[size_t(VarNumber("n"))].ints;
    EXPECT_EQ(s[0], "-42");
    EXPECT_EQ(s[1], "1.500000");
    EXPECT_EQ(n[0], 31);
    EXPECT_EQ(n[1], -12);
    EXPECT_DOUBLE_EQ(Real("x"), -12.75);
    EXPECT_EQ(n[2], -123);
    EXPECT_EQ(n[3], 9);
    EXPECT_EQ(Int("ret"), 0);
    Pass();
    EXPECT_EQ(Int("ret"), 1);
}

TEST_F(Util, VarEditArrays) {
    ASSERT_TRUE(Start(
        "global int $a[5]\nglobal int $b[3]\nglobal str $c[3]\nglobal int $d[3]\nglobal real $e[3]\nglobal int $grid[2][2]\n"
        "global int $step\n"
        "@SYSTEM_START\n"
        "$a[0] = 1\n$a[1] = 2\n$a[2] = 3\n$a[3] = 4\n$a[4] = 5\n"
        "VAR_EDIT source=$a resize=3\nVAR_EDIT source=$a resize+=2\n"
        "$b[0] = 10\n$b[1] = 20\n$b[2] = 30\nVAR_EDIT source=$b insert=1\n"
        "$c[0] = \"x\"\n$c[1] = \"y\"\n$c[2] = \"z\"\nVAR_EDIT source=$c remove=0\n"
        "$d[0] = 10\n$d[1] = 20\n$d[2] = 30\n"
        "VAR_EDIT source=$d insert=-1\nVAR_EDIT source=$d remove=-1\nVAR_EDIT source=$d remove=3\n"   // nothing
        "VAR_EDIT source=$d insert=7\n"                                                               // clears the last
        "$e[0] = 1.5\nVAR_EDIT source=$e resize*=2\n"
        "$step = 1\n"
        "VAR_EDIT source=$grid insert=0\n"
        "$step = 2\n"
        "WAIT frames=100\n"));
    Pass();
    EXPECT_TRUE(NothingReported()) << runtime::g_errorReport.message;
    auto ints = [&](const char* n) { return vm::g_variables.records[size_t(VarNumber(n))].ints; };
    EXPECT_EQ(ints("a"), (std::vector<int64_t>{1, 2, 3, 0, 0}));
    EXPECT_EQ(vm::g_variables.records[size_t(VarNumber("a"))].dims[0], 5u);
    EXPECT_EQ(ints("b"), (std::vector<int64_t>{10, 0, 20}));
    EXPECT_EQ(vm::g_variables.records[size_t(VarNumber("c"))].strs, (std::vector<std::string>{"y", "z", ""}));
    EXPECT_EQ(ints("d"), (std::vector<int64_t>{10, 20, 0}));
    EXPECT_EQ(vm::g_variables.records[size_t(VarNumber("e"))].count, 6);
    // A two-dimensional array: the plain box, the pass ends, the program goes on.
    EXPECT_EQ(Int("step"), 1);
    ASSERT_FALSE(hl::Dialogs().empty());
    EXPECT_EQ(hl::Dialogs().back().text, vm::kTextInsertNotOneDimension.sjis);
    EXPECT_EQ(hl::Dialogs().back().flags, platform::kMbOk | platform::kMbSystemModal);
    Pass();
    EXPECT_EQ(Int("step"), 2);
}

TEST_F(Util, VarEditResizeToNothingIsRefused) {
    // resize-=4 would leave no elements.
    ASSERT_TRUE(Start("global int $a[4]\n@SYSTEM_START\nVAR_EDIT source=$a resize-=4\nWAIT frames=100\n"));
    Pass();
    // The refusal is a box, not a report, so no quit is requested and the array keeps its 4
    // elements.
    EXPECT_FALSE(base::QuitRequested());
    ASSERT_EQ(hl::Dialogs().size(), 1u);
    EXPECT_EQ(hl::Dialogs()[0].text, vm::kTextResizeInvalid.sjis);
    EXPECT_EQ(vm::g_variables.records[size_t(VarNumber("a"))].count, 4);
}

TEST_F(Util, VarEditRecreatesSelectedGlobalGroups) {
    ASSERT_TRUE(Start(
        "global int $g1 = 5\nglobal group 2 int $g2 = 6\nglobal group 2 str $t2 = \"s\"\nkeep int $k = 7\n"
        "@SYSTEM_START\n"
        "$g1 = 0\n$g2 = 0\n$t2 = \"\"\n$k = 0\n"
        "VAR_EDIT reset_globals int_group2\n"
        "WAIT frames=100\n"));
    Pass();
    EXPECT_TRUE(NothingReported()) << runtime::g_errorReport.message;
    EXPECT_EQ(Int("g1"), 0);
    EXPECT_EQ(Int("g2"), 6);
    EXPECT_EQ(Str("t2"), "");
    EXPECT_EQ(Int("k"), 0);
}

// ---- VAR_INFO -------------------------------------------------------------------------------

TEST_F(Util, VarInfoQueries) {
    ASSERT_TRUE(Start(
        "global str $s = \"漢a\"\nglobal int $grid[3][4]\nglobal str $w[3]\nglobal real $rs[3]\nglobal int $is[4]\n"
        "global int $q[16]\n"
        "@SYSTEM_START\n"
        "$w[0] = \"b\"\n$w[1] = \"a\"\n$w[2] = \"a\"\n$rs[2] = 4.0\n$is[1] = 7\n$is[3] = 7\n"
        "VAR_INFO source=$s to=$q[0] type\n"
        "VAR_INFO source=$s to=$q[1] char_width\n"
        "VAR_INFO source=$grid to=$q[2] dimensions\n"
        "VAR_INFO source=$grid to=$q[3] size2\n"
        "VAR_INFO source=$grid to=$q[4] size3\n"
        "VAR_INFO source=$s to=$q[5] length\n"
        "VAR_INFO source=$is to=$q[6] find find_int=7 from=2\n"
        "VAR_INFO source=$rs to=$q[7] find find_real=4\n"
        "VAR_INFO source=$w to=$q[8] find find_str=\"a\"\n"
        "VAR_INFO source=$w to=$q[9] smallest\n"
        "VAR_INFO source=$w to=$q[10] smallest from=-5 until=99\n"   // held inside the array
        "VAR_INFO source=$s to=$q[11] char_code\n"
        "VAR_INFO source=$w[0] to=$q[12] char_code\n"
        "VAR_INFO source=$is to=$q[13] find find_int=7 from=99\n"
        "VAR_INFO source=$w to=$q[14] smallest from=2 until=1\n"
        "WAIT frames=100\n"));
    Pass();
    EXPECT_TRUE(NothingReported()) << runtime::g_errorReport.message;
    const auto& q = vm::g_variables.records[size_t(VarNumber("q"))].ints;
    const std::string kan = Sj("漢");
    // In order: type 3 for a string, char_width 2 for the double-byte "漢", 2 dimensions, size2 4,
    // size3 0 for a missing third dimension, length 2 characters, find from 2 gives 3, the 4.0 at
    // 2, the first "a" at 1, and the smallest string first found at 1, also with the range
    // clamped.
    const std::vector<int64_t> want = {3, 2, 2, 4, 0, 2, 3, 2, 1, 1, 1,
                                       (uint8_t(kan[0]) << 8) | uint8_t(kan[1]), 'b', -1, -1, 0};
    EXPECT_EQ(q, want);
}

TEST(VmTexts, LiteralsMatchTheirOriginals) {
    // Each text stores both a UTF-8 and a Shift-JIS form, and the two must convert into each
    // other.
    for (const vm::VmText* t : {&vm::kTextResizeNotOneDimension, &vm::kTextResizeInvalid,
                                &vm::kTextInsertNotOneDimension, &vm::kTextDeleteNotOneDimension})
        EXPECT_EQ(testutil::Sjis(t->utf8), t->sjis) << t->utf8;
}

}  // namespace

namespace {

TEST(HeadlessPlayerScript, TypedTextAndClipboardLines) {
    shell::HeadlessScript s;
    std::string err;
    // CRLF line ends are accepted, a type line keeps the rest of its line verbatim including " #
    // ...", an empty type line queues an empty text, and a clipboard line keeps its tab.
    ASSERT_TRUE(shell::ParseHeadlessScript("answer no\r\ntype 山田 # not a comment\ntype \nclipboard a\tb\n", &s, &err))
        << err;
    EXPECT_EQ(s.answers, std::vector<int>{platform::kIdNo});
    EXPECT_EQ(s.typed, (std::vector<std::string>{testutil::Sjis("山田 # not a comment"), ""}));
    EXPECT_TRUE(s.hasClipboard);
    EXPECT_EQ(s.clipboard, "a\tb");
    shell::HeadlessScript t;
    // A typed text with no Shift-JIS form makes the whole script fail, and the error begins with
    // its line number.
    EXPECT_FALSE(shell::ParseHeadlessScript("answer yes\ntype \xF0\x9F\x98\x80\n", &t, &err));   // no Shift-JIS form
    EXPECT_EQ(err.rfind("line 2:", 0), 0u) << err;
}

}  // namespace
