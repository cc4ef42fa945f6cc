// qvcc_diag_test.cpp -- what the compiler reports: errors with file, line and column, suggestions, warnings, encodings.
#include <gtest/gtest.h>

#include "base/command_ids.h"
#include "qvcc_test_util.h"

namespace {

// Scans the diagnostics in report order and returns the first one whose message contains text
// anywhere, so the cases can quote only part of a message; it returns null when none matches. The
// pointer points into r.diag.items, so it is only usable while r is alive and its items are left
// unchanged.
const qvcc::Diagnostic* Find(const qvtest::Result& r, const std::string& text) {
    for (const auto& d : r.diag.items)
        if (d.message.find(text) != std::string::npos) return &d;
    return nullptr;
}

// Each source holds one mistake; the compiler must report it at the right place.
TEST(QvccDiag, ErrorsCarryLineColumnAndAClearMessage) {
    const std::string head = "global int $count\nglobal str $name\nint $arr[3]\n@SYSTEM_START\n";   // statements start on line 5
    // The body is appended after head. The message is matched as a substring, and line and column
    // are the 1-based position expected on that diagnostic. Type mismatches point at the '='
    // ("$name = 3" gives column 7). Variable errors point just past the '$' ("$arr[1][2]" gives
    // column 2).
    struct Case {
        std::string body;
        const char* message;
        int line, column;
    } cases[] = {
        {"LAYR name=\"bg\"", "unknown command 'LAYR'; did you mean 'LAYER'?", 5, 1},
        {"LAYER nme=\"bg\"", "LAYER has no parameter 'nme'; did you mean 'name'?", 5, 7},
        {"LAYER name=\"a\" name=\"b\"", "given twice", 5, 16},
        {"  $coutn = 1", "unknown variable '$coutn'; did you mean '$count'?", 5, 4},
        {"$count = \"x\"", "a number variable needs a number", 5, 8},
        {"$name = 3", "a string variable needs a string", 5, 7},
        {"$arr[1][2] = 0", "has 1 dimension(s) but 2 subscript(s)", 5, 2},
        {"$count[0] = 1", "is not an array", 5, 2},
        {"$arr[3] = 1", "subscript 3 is outside 0..2 of '$arr'", 5, 2},
        {"$count = $sys.date[-1]", "subscript -1 is outside 0..15", 5, 11},
        {"$count = $arr + 1", "an array needs its subscripts", 5, 10},
        {"$count = \"a\" + 1", "cannot add a string and a number", 5, 14},
        {"$count = $count % 2.5", "need integer arithmetic", 5, 17},
        {"IF $count = 1\nEND_IF", "use == to compare", 5, 11},
        {"END_IF", "END_IF without IF", 5, 1},
        {"ELSE", "ELSE without IF", 5, 1},
        {"IF 1\nELSE\nELSE\nEND_IF", "a second ELSE", 7, 1},
        {"LOOP 2\nEND_IF\nLOOP_END", "END_IF inside a LOOP", 6, 1},
        {"IF 1", "IF is never closed", 5, 1},
        {"BREAK", "BREAK outside a LOOP", 5, 1},
        {"LOOP\nBREAK 2\nLOOP_END", "only 1 open here", 6, 1},
        {"IF 1\nBLOCK_EXIT 2\nEND_IF", "BLOCK_EXIT beyond", 6, 1},
        {"GOTO @SYSTEM_STRAT", "unknown label '@SYSTEM_STRAT'; did you mean '@SYSTEM_START'?", 5, 7},
        {"GOTO 5", "a label is a string", 5, 6},
        {"@SYSTEM_START", "already defined at t.orv:4", 5, 2},
        {"$sys.pi = 1.0", "is read-only", 5, 1},
        {"$name -= \"a\"", "strings take only = and +=", 5, 7},
        {"LET target=$name value=1", "a string variable needs a string", 5, 18},
        {"LET target=3 value=1", "only a variable can be assigned to", 5, 5},
        {"LET value=1", "LET needs target and value", 5, 1},
        {"WINDOW window=4", "WINDOW window = 4 is outside its range (0..3)", 5, 8},
        {"SOUND volume=257", "outside its range (0..256)", 5, 7},
        {"LAYER name=5", "expects a string", 5, 7},
        {"LAYER x=\"5\"", "expects a number", 5, 7},
        {"LAYER x%=5", "only LET takes", 5, 8},
        {"GOSUB @SYSTEM_START(1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17)", "at most 16 values", 5, 60},
        {"TEXT_VALUE value=\"a\" + str(1.5)", "real arithmetic", 5, 12},
        {"TEXT $name", "must be a constant", 5, 6},
        {"$name = \"open", "string not closed", 5, 9},
        {"$count = 1 /* never closed", "comment '/*' is never closed", 5, 12},
        {"$count = 1 \\ 2", "must end the line", 5, 12},
        {"$count = 0x", "1 to 16 digits", 5, 10},
        {"$count = 99999999999999999999", "too large", 5, 10},
        {"$count = 9223372036854775808", "too large", 5, 10},
        {"$count = ?", "unexpected character '?'", 5, 10},
        {"VAR_REAL var=$count[3]", "cannot re-declare a variable of another type", 5, 10},
        {"$name = \"" + std::string(4096, 'x') + "\"", "longer than 4095 bytes", 5, 9},
    };
    // Each case is compiled alone as t.orv with END appended. The only fault in the file should be
    // the one in the body, so the diagnostic searched for belongs to that case.
    for (const auto& c : cases) {
        auto r = qvtest::Compile({{"t.orv", head + c.body + "\nEND\n"}});
        // Streaming c.body into each expectation names the failing case, because all the cases
        // share one test.
        EXPECT_FALSE(r.ok) << c.body;
        const qvcc::Diagnostic* d = Find(r, c.message);
        // ASSERT rather than EXPECT, because d is dereferenced below. A missing message stops the
        // whole test at that case and prints every reported message.
        ASSERT_NE(d, nullptr) << c.body << "\n" << r.Messages();
        EXPECT_EQ(d->severity, qvcc::Severity::Error) << c.body;
        EXPECT_EQ(d->file, "t.orv");
        EXPECT_EQ(d->line, c.line) << c.body;
        // Columns are 1-based character positions: in "LAYER nme=" the 'n' of the bad name is
        // column 7, after the five letters and the space.
        EXPECT_EQ(d->column, c.column) << c.body;
    }
}

// Only the presence of each message is checked here, not its position. The mistakes sit in
// declarations rather than statements.
TEST(QvccDiag, DeclarationErrors) {
    struct Case {
        const char* src;
        const char* message;
    } cases[] = {
        {"int $a\nint $a\n", "already declared at t.orv:1"},
        {"global int $a\nint $a\n", "already declared"},
        {"int $sys.pi\n", "belong to the system variables"},
        {"int $a[0]\n", "at least 1"},
        {"int $a[2000][2001]\n", "at most 4000000 elements"},
        {"int $a[1][1][1][1][1][1][1][1][1]\n", "at most 8 dimensions"},
        {"int $a = $b\n", "unknown variable"},
        {"int $a = \"x\"\n", "needs a number initial value"},
        {"str $a = 1\n", "needs a string initial value"},
        {"global group 5 int $a\n", "group must be 1, 2, 3 or 4"},
    };
    for (const auto& c : cases) {
        auto r = qvtest::Compile({{"t.orv", std::string(c.src) + "@SYSTEM_START\nEND\n"}});
        EXPECT_FALSE(r.ok) << c.src;
        // EXPECT rather than ASSERT: a missing message is reported, and the remaining cases still
        // run.
        EXPECT_NE(Find(r, c.message), nullptr) << c.src << "\n" << r.Messages();
    }
}

TEST(QvccDiag, ManyErrorsInOneRunAndTheCaretDisplay) {
    auto r = qvtest::Compile({{"a.orv", "@SYSTEM_START\nLAYR\nGOTO @nowhere\n$x = 1\nEND\n"}, {"b.orv", "FOO\n"}});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.diag.errors, 4);
    std::string text = r.Messages();
    // The display format is "file:line:column: error: message", then the source line indented by
    // four spaces, then a caret under the reported column.
    EXPECT_NE(text.find("a.orv:2:1: error: unknown command 'LAYR'; did you mean 'LAYER'?\n    LAYR\n    ^\n"), std::string::npos)
        << text;
    // Reported in source order, files in compile order.
    EXPECT_LT(text.find("a.orv:4:"), text.find("b.orv:1:"));
    // A summary line with the error count follows the individual reports.
    EXPECT_NE(text.find("4 error(s)"), std::string::npos);
}

TEST(QvccDiag, WarningsForUnreachableCodeAndUnusedLabels) {
    auto r = qvtest::Compile({{"t.orv",
                               "@SYSTEM_START\n"
                               "GOTO @a\n"
                               "$sys.file_count = 0\n"      // 3: unreachable after GOTO
                               "@a\n"
                               "IF 1\n"
                               "  END\n"
                               "END_IF\n"                  // closing a block: not reported
                               "@lonely\n"                 // 8: never used
                               "RETURN\n"}});
    // Warnings alone leave r.ok true; only errors fail the compile.
    ASSERT_TRUE(r.ok) << r.Messages();
    const qvcc::Diagnostic* u = Find(r, "unreachable code after GOTO on line 2");
    ASSERT_NE(u, nullptr) << r.Messages();
    EXPECT_EQ(u->severity, qvcc::Severity::Warning);
    EXPECT_EQ(u->line, 3);
    const qvcc::Diagnostic* l = Find(r, "label '@lonely' is never used");
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->line, 8);
    // Exactly two warnings. The END_IF after the nested END only closes its block, and @a is a
    // GOTO target, so neither is reported.
    EXPECT_EQ(r.diag.warnings, 2);
}

TEST(QvccDiag, ProgramLevelChecks) {
    // A program without an @SYSTEM_START label gets a diagnostic that names that label.
    auto r = qvtest::Compile({{"t.orv", "@start\nEND\n"}});
    EXPECT_NE(Find(r, "@SYSTEM_START"), nullptr);
    // A script that can run off its end is closed with END, and a label at the end gets a command to stand before.
    r = qvtest::Compile({{"t.orv", "@SYSTEM_START\nGOTO @tail\n@tail\n"}});
    ASSERT_TRUE(r.ok) << r.Messages();
    // Two commands: the GOTO, and the END the compiler appended because the script could run off
    // its end. The label adds no command of its own.
    ASSERT_EQ(r.prog.scripts[0].commands.size(), 2u);
    EXPECT_EQ(r.prog.scripts[0].commands[1].number, base::kCmdEnd);
    // Both label targets are command indexes inside the script: @SYSTEM_START points at the GOTO
    // and @tail at the appended END.
    EXPECT_LT(r.prog.labels[0].target, 2u);
    EXPECT_LT(r.prog.labels[1].target, 2u);
}

TEST(QvccDiag, SourceEncodings) {
    // Shift-JIS source, UTF-8 with and without a byte-order mark: the same Shift-JIS string.
    const std::string sjis = "global str $s = \"\x93\xfa\x96\x7b\"\n@SYSTEM_START\nEND\n";
    const std::string utf8 = "global str $s = \"日本\"\n@SYSTEM_START\nEND\n";
    // Raw Shift-JIS, UTF-8, and UTF-8 behind a byte-order mark must all be read into the same
    // stored bytes.
    for (const std::string& src : {sjis, utf8, "\xEF\xBB\xBF" + utf8}) {
        auto r = qvtest::Compile({{"t.orv", src}});
        ASSERT_TRUE(r.ok) << r.Messages();
        // The initial value is stored as Shift-JIS whatever the source encoding. The test expects
        // the last variable entry to be $s.
        EXPECT_EQ(r.prog.variables.back().initStr, "\x93\xfa\x96\x7b");
    }
    // Each case puts one character into a string literal that the Shift-JIS output cannot hold or
    // that the compiler refuses. The column is counted in characters: in "$s = \"a😀\"" the emoji
    // is column 8.
    struct Case {
        std::string src;
        const char* message;
        int column;
    } cases[] = {
        {"$s = \"a😀\"", "no Shift-JIS", 8},
        {"$s = \"ｱ\"", "half-width katakana", 7},
        {"$s = \"\xB1\"\x80", "half-width katakana", 7},   // not UTF-8: read as Shift-JIS
    };
    for (const auto& c : cases) {
        auto r = qvtest::Compile({{"t.orv", "global str $s\n@SYSTEM_START\n" + c.src + "\nEND\n"}});
        const qvcc::Diagnostic* d = Find(r, c.message);
        ASSERT_NE(d, nullptr) << r.Messages();
        EXPECT_EQ(d->line, 3);
        EXPECT_EQ(d->column, c.column);
    }
}

TEST(QvccDiag, CommentsContinuationsAndSemicolons) {
    auto r = qvtest::Compile({{"t.orv",
                               "global int $x // a comment\n"
                               "/* a block\n   comment */ @SYSTEM_START\n"
                               "LAYER name=\"bg\", \\\n"
                               "      x = $x + 1;\n"
                               "END\n"}});
    ASSERT_TRUE(r.ok) << r.Messages();
    // Two commands, LAYER and END. Line comments and block comments create none, and the label may
    // follow a block comment on the same line.
    ASSERT_EQ(r.prog.scripts[0].commands.size(), 2u);
    // The LAYER arguments continue onto the next line after a backslash. They are separated by a
    // comma, and a trailing semicolon is accepted.
    EXPECT_EQ(r.prog.scripts[0].commands[0].args.size(), 2u);
    // A continued command keeps the line where it starts (4), not the line where its continuation
    // ends.
    EXPECT_EQ(r.prog.scripts[0].commands[0].line, 4u);
    // The stored label name has no '@'.
    EXPECT_EQ(r.prog.labels[0].name, "SYSTEM_START");
}

}  // namespace
