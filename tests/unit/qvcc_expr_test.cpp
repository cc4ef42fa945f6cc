// qvcc_expr_test.cpp -- the expression byte code, pinned byte for byte against the evaluator's instruction table.
#include <gtest/gtest.h>

#include "qvcc/expr.h"
#include "qvcc_test_util.h"

namespace {

using qvtest::Bytes;

// Variables 1000.. in declaration order.
const char* kDecls =
    "global int $i\n"          // 1000 = 0x03E8
    "global real $r\n"         // 1001
    "global str $s\n"          // 1002
    "global int $a[3][4]\n"    // 1003 = 0x03EB
    "global str $names[2]\n";  // 1004

// Compiles "$target = expr" and returns the LET value argument (or the target with whichArg 0).
struct Out {
    // The argument's bytes, cut out of the script's shared expression buffer by the argument's
    // offset and length.
    std::string code;
    // Copied from the argument as is; the kind test below pins its values.
    int kind = 0;
    int op = 0;
    bool ok = false;
    std::string messages;
};
// Compiles stmt as the first statement after @SYSTEM_START. whichArg chooses the argument of that
// command: 1 is the value and 0 is the target.
Out Assign(const std::string& stmt, int whichArg = 1) {
    auto r = qvtest::Compile({{"t.orv", std::string(kDecls) + "@SYSTEM_START\n" + stmt + "\nEND\n"}});
    Out o;
    o.ok = r.ok;
    o.messages = r.Messages();
    // On failure, code stays empty and only messages is set, so callers assert ok before comparing
    // bytes.
    if (!r.ok) return o;
    const auto& s = r.prog.scripts[0];
    // commands[0] is the statement itself, because the label adds no command.
    const auto& a = s.commands[0].args[size_t(whichArg)];
    o.code = s.expr.substr(a.offset, a.length);
    o.kind = a.kind;
    o.op = a.op;
    return o;
}

// Instruction helpers: opcode, 16-bit operand length, operand.
std::string I0(char op) { return std::string(1, op) + Bytes({0, 0}); }
// A 3-byte operand: the sigil, then the variable number low byte first. For example, 1000 (0x03E8)
// gives '$', 0xE8, 0x03. V below has the same layout, and the tests follow it with subscripts and
// an I0(')').
std::string H(char sigil, int n) { return "H" + Bytes({3, 0, sigil, n & 0xFF, n >> 8}); }
std::string V(char sigil, int n) { return "V" + Bytes({3, 0, sigil, n & 0xFF, n >> 8}); }
// A one-byte literal. Masking with 0xFF turns -1 into 0xFF and -128 into 0x80.
std::string B(int v) { return "B" + Bytes({1, 0, v & 0xFF}); }

TEST(QvccExpr, LiteralWidths) {
    struct Case {
        const char* expr;
        std::string code;
    } cases[] = {
        {"$i = 1", B(1)},
        {"$i = -1", B(0xFF)},
        {"$i = 127", B(127)},
        {"$i = -128", B(0x80)},
        {"$i = 128", "W" + Bytes({2, 0, 0x80, 0x00})},
        {"$i = 300", "W" + Bytes({2, 0, 0x2C, 0x01})},
        {"$i = -70000", "I" + Bytes({4, 0, 0x90, 0xEE, 0xFE, 0xFF})},
        {"$i = 5000000000", "L" + Bytes({8, 0, 0x00, 0xF2, 0x05, 0x2A, 0x01, 0, 0, 0})},
        {"$i = -9223372036854775808", "L" + Bytes({8, 0, 0, 0, 0, 0, 0, 0, 0, 0x80})},
        {"$i = 0x1F", B(0x1F)},
        {"$r = 1.5", "F" + Bytes({8, 0, 0, 0, 0, 0, 0, 0, 0xF8, 0x3F})},
        {"$s = \"ab\"", "M" + Bytes({4, 0, '"', 'a', 'b', '"'})},
        // A backslash in the text is written as two; a quote in the text picks another quote byte.
        {"$s = \"a\\\\b\"", "M" + Bytes({6, 0, '"', 'a', '\\', '\\', 'b', '"'})},
        {"$s = \"a\\\"b\"", "M" + Bytes({5, 0, '\'', 'a', '"', 'b', '\''})},
        {"$s = \"a\\nb\\t\"", "M" + Bytes({6, 0, '"', 'a', 10, 'b', 9, '"'})},
        // "表" (0x95 0x5C): the trail byte is not doubled, the evaluator copies the pair.
        {"$s = \"表\"", "M" + Bytes({4, 0, '"', 0x95, 0x5C, '"'})},
    };
    for (const auto& c : cases) {
        Out o = Assign(c.expr);
        ASSERT_TRUE(o.ok) << c.expr << "\n" << o.messages;
        EXPECT_EQ(o.code, c.code) << c.expr;
    }
}

TEST(QvccExpr, VariablesSigilsAndSubscripts) {
    struct Case {
        const char* stmt;
        // 0 reads the LET target and 1 reads its value.
        int arg;
        std::string code;
    } cases[] = {
        {"$i = $i", 1, H('$', 1000)},
        {"$i = #i", 1, H('#', 1000)},
        {"$i = $a[1][2]", 1, V('$', 1003) + B(1) + B(2) + I0(')')},
        {"$i = $a[1, 2]", 1, V('$', 1003) + B(1) + B(2) + I0(')')},
        {"$i = #a[$i][0]", 1, V('#', 1003) + H('$', 1000) + B(0) + I0(')')},
        {"$a[2][3] = 0", 0, V('$', 1003) + B(2) + B(3) + I0(')')},
        // A whole array as a LET target.
        {"$a = 7", 0, "v" + Bytes({3, 0, '$', 0xEB, 0x03})},
        // A subscript inside a subscript opens a second level.
        {"$i = $a[$a[0][0]][1]", 1, V('$', 1003) + V('$', 1003) + B(0) + B(0) + I0(')') + B(1) + I0(')')},
        // System variables by name: 48 loop counter, 50 indirect integer access.
        {"$i = $sys.loop_counter", 1, H('$', 48)},
        {"$i = $sys.int_at[#i]", 1, V('$', 50) + H('#', 1000) + I0(')')},
        {"$i = $key.enter", 1, H('$', 147 + 9)},
    };
    // Each case chooses its argument: the two target cases use 0 and the rest use 1.
    for (const auto& c : cases) {
        Out o = Assign(c.stmt, c.arg);
        ASSERT_TRUE(o.ok) << c.stmt << "\n" << o.messages;
        EXPECT_EQ(o.code, c.code) << c.stmt;
    }
}

TEST(QvccExpr, OperatorsInPostfixOrderWithPrecedence) {
    // The instruction that reads $i (variable 1000), used as the operand throughout the table.
    std::string i = H('$', 1000);
    struct Case {
        const char* stmt;
        std::string code;
    } cases[] = {
        {"$i = $i + $i", i + i + I0('+')},
        {"$i = $i - $i", i + i + I0('-')},
        {"$i = $i * $i", i + i + I0('*')},
        {"$i = $i / $i", i + i + I0('/')},
        {"$i = $i % $i", i + i + I0('%')},
        {"$i = $i == $i", i + i + I0('=')},
        {"$i = $i != $i", i + i + I0('!')},
        {"$i = $i > $i", i + i + I0('>')},
        {"$i = $i < $i", i + i + I0('<')},
        {"$i = $i >= $i", i + i + I0('Z')},
        {"$i = $i <= $i", i + i + I0('S')},
        {"$i = $i & $i", i + i + I0('A')},
        {"$i = $i | $i", i + i + I0('O')},
        {"$i = $i ^ $i", i + i + I0('^')},
        {"$i = $i && $i", i + i + I0('&')},
        {"$i = $i || $i", i + i + I0('|')},
        {"$i = -$i", i + I0('R')},
        {"$i = !$i", i + B(0) + I0('=')},
        {"$i = ~$i", i + B(0xFF) + I0('^')},
        {"$s = str($i)", i + I0('s')},
        {"$i = val($s)", H('$', 1002) + I0('i')},
        // Precedence: * before +, comparison before &&, parentheses first.
        {"$i = $i + 2 * $i", i + B(2) + i + I0('*') + I0('+')},
        {"$i = ($i + 2) * $i", i + B(2) + I0('+') + i + I0('*')},
        {"$i = $i < 1 && $i > 2", i + B(1) + I0('<') + i + B(2) + I0('>') + I0('&')},
        {"$i = $i - 1 - 2", i + B(1) + I0('-') + B(2) + I0('-')},
        {"$i = $i | $i ^ $i & $i", i + i + i + i + I0('A') + I0('^') + I0('O')},
        // Strings compare and concatenate with = ! and +.
        {"$i = $s == \"x\"", H('$', 1002) + "M" + Bytes({3, 0, '"', 'x', '"'}) + I0('=')},
        {"$s = $s + $names[1]", H('$', 1002) + V('$', 1004) + B(1) + I0(')') + I0('+')},
    };
    for (const auto& c : cases) {
        Out o = Assign(c.stmt);
        ASSERT_TRUE(o.ok) << c.stmt << "\n" << o.messages;
        EXPECT_EQ(o.code, c.code) << c.stmt;
    }
}

// Kind follows the operands, not the target: 1 integer, 2 real, 3 string with integer arithmetic,
// 4 string with real arithmetic. For example, $r = $i is still kind 1.
TEST(QvccExpr, EvaluatorKindFollowsTheOperandTypes) {
    struct Case {
        const char* stmt;
        int kind;
    } cases[] = {
        {"$i = $i + 1", 1},
        {"$i = $i * 1.5", 2},        // a real operand: real arithmetic, truncated into the integer
        {"$r = $i", 1},
        {"$r = $r", 2},
        {"$s = \"a\" + str($i)", 3},
        {"$s = \"a\" + str($r)", 4},  // string result, real arithmetic
        {"$i = $a[$r][0]", 1},        // subscripts are always integer arithmetic
    };
    for (const auto& c : cases) {
        Out o = Assign(c.stmt);
        ASSERT_TRUE(o.ok) << c.stmt << "\n" << o.messages;
        EXPECT_EQ(o.kind, c.kind) << c.stmt;
    }
}

// Constants fold at compile time the way the evaluator computes. Division truncates toward zero
// (-7 / 2 = -3, so 0xFD), and the remainder takes the dividend's sign (7 % -2 = 1). Division by
// zero gives 0. Overflow wraps, so max + 1 and min / -1 both give the minimum.
TEST(QvccExpr, ConstantsFoldWithTheEvaluatorsArithmetic) {
    struct Case {
        const char* stmt;
        std::string code;
    } cases[] = {
        {"$i = 7 / 2", B(3)},
        {"$i = -7 / 2", B(0xFD)},
        {"$i = 7 % -2", B(1)},
        {"$i = 5 / 0", B(0)},
        {"$i = 9223372036854775807 + 1", "L" + Bytes({8, 0, 0, 0, 0, 0, 0, 0, 0, 0x80})},
        {"$i = -9223372036854775808 / -1", "L" + Bytes({8, 0, 0, 0, 0, 0, 0, 0, 0, 0x80})},
        {"$r = 7 / 2", B(3)},                                                 // integers divide as integers
        {"$r = 7.0 / 2", "F" + Bytes({8, 0, 0, 0, 0, 0, 0, 0, 0x0C, 0x40})}, // 3.5: real arithmetic
        {"$s = \"ab\" + \"cd\"", "M" + Bytes({6, 0, '"', 'a', 'b', 'c', 'd', '"'})},
        {"$i = \"ab\" == \"AB\"", B(0)},
    };
    for (const auto& c : cases) {
        Out o = Assign(c.stmt);
        ASSERT_TRUE(o.ok) << c.stmt << "\n" << o.messages;
        EXPECT_EQ(o.code, c.code) << c.stmt;
    }
}

TEST(QvccExpr, StringLiteralWithEveryQuoteCandidateIsSplit) {
    // Every printable ASCII byte except the backslash (0x21..0x7E). Every byte that could serve as
    // a quote appears in the text, so no single literal can be quoted.
    std::string all;
    for (int c = 0x21; c < 0x7F; ++c)
        if (c != '\\') all += char(c);
    std::string code;
    // The emitter still succeeds, by splitting the text into two literals joined with a '+'.
    ASSERT_TRUE(qvcc::EmitStringLiteral(all, code));
    // Two literals joined by "+", neither of which contains its own quote byte.
    ASSERT_GE(code.size(), 3u);
    // The final three bytes are the '+' instruction with its empty operand.
    EXPECT_EQ(code.substr(code.size() - 3), I0('+'));
    // The first literal's operand length, read little-endian from bytes 1 and 2. Byte 3 is its
    // opening quote.
    size_t len1 = uint8_t(code[1]) | uint8_t(code[2]) << 8;
    char q = code[3];
    // The operand ends with the same quote byte it started with.
    EXPECT_EQ(code[3 + len1 - 1], q);
    // The len1 - 2 bytes between the quotes never contain that quote byte.
    EXPECT_EQ(std::string(code, 4, len1 - 2).find(q), std::string::npos);
    // A 4096-byte text is refused. This matches the "longer than 4095 bytes" diagnostic.
    EXPECT_FALSE(qvcc::EmitStringLiteral(std::string(4096, 'x'), code));
}

}  // namespace
