// Tests of the expression evaluator: integer and real arithmetic, strings
// and conversions, variable and array access, and refusal of byte code that
// breaks the evaluator's limits.
#include <cmath>
#include <cstdint>

#include "vm/system_variables.h"
#include "vm_test_util.h"

using vmtest::Code;
using vmtest::EvalI;
using vmtest::EvalR;
using vmtest::EvalS;

namespace {

class Expr : public vmtest::VmTest {};

TEST_F(Expr, IntegerArithmetic) {
    struct Case {
        int64_t a, b;
        char op;
        int64_t want;
    };
    const Case cases[] = {
        {7, 2, '/', 3},   {-7, 2, '/', -3},  {7, -2, '%', 1},   {-7, 2, '%', -1}, {9, 0, '/', 0},
        {9, 0, '%', 0},   {INT64_MAX, 1, '+', INT64_MIN},       {INT64_MIN, 1, '-', INT64_MAX},
        {INT64_MIN, -1, '/', INT64_MIN},    {INT64_MIN, -1, '%', 0},  {INT64_MAX, 2, '*', -2},
        {0xF0, 0x3C, 'A', 0x30},            {0xF0, 0x0F, 'O', 0xFF},  {-1, 0xFF, '^', ~int64_t(0xFF)},
        {3, 5, '<', 1},   {-3, 5, '>', 0},   {5, 5, 'Z', 1},    {5, 5, 'S', 1},   {5, 6, '=', 0},
        {5, 6, '!', 1},   {2, 0, '&', 0},    {2, 0, '|', 1},    {-2, -3, '&', 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EvalI(Code().Int(c.a).Int(c.b).Op(c.op)), c.want) << c.a << ' ' << c.op << ' ' << c.b;
        EXPECT_TRUE(NothingReported());
    }
    EXPECT_EQ(EvalI(Code().Int(INT64_MIN).Op('R')), INT64_MIN);
}

TEST_F(Expr, RealArithmeticAndKinds) {
    const Code product = Code().Real(1.5).Int(2).Op('*');
    EXPECT_EQ(EvalI(product, base::kEvalReal), 3);   // 1.5 * 2 in reals
    EXPECT_EQ(EvalI(product, base::kEvalInt), 2);    // 1.5 truncated first
    EXPECT_EQ(EvalR(product, base::kEvalInt), 2.0);
    EXPECT_EQ(EvalR(Code().Int(5).Int(3).Op('%')), 5.0);   // remainder and bitwise leave the left operand
    EXPECT_EQ(EvalR(Code().Int(5).Int(3).Op('^')), 5.0);
    EXPECT_EQ(EvalR(Code().Int(5).Int(0).Op('/')), 0.0);
    EXPECT_EQ(EvalR(Code().Int(5).Real(NAN).Op('/')), 0.0);
    EXPECT_EQ(EvalR(Code().Real(NAN).Int(1).Op('=')), 1.0);
    EXPECT_EQ(EvalR(Code().Int(7).Int(2).Op('/')), 3.5);
    EXPECT_EQ(EvalI(Code().Real(-2.9), base::kEvalReal), -2);
    EXPECT_EQ(EvalI(Code().Real(1e300), base::kEvalReal), INT64_MAX);   // no trap beyond the range
    EXPECT_EQ(EvalS(Code().Real(2.5).Op('s'), base::kEvalStrReal), "2.500000");
    EXPECT_EQ(EvalS(Code().Int(-42).Op('s')), "-42");
    EXPECT_TRUE(NothingReported());
}

TEST_F(Expr, StringsAndComparisons) {
    EXPECT_EQ(EvalS(Code().Str("ab").Str("cd").Op('+')), "abcd");
    EXPECT_EQ(EvalI(Code().Str("ab").Str("AB").Op('=')), 0);
    EXPECT_EQ(EvalI(Code().Str("ab").Str("ab").Op('=')), 1);
    EXPECT_EQ(EvalI(Code().Str("ab").Str("abc").Op('!')), 1);
    EXPECT_TRUE(NothingReported());
    EvalS(Code().Str("ab").Int(1).Op('+'));
    EXPECT_TRUE(Reported(160010));
}

TEST_F(Expr, MixedOperandsAreRefused) {
    for (char op : {'+', '-', '*', '/', '=', '!', '<', 'A', '&'}) {
        base::ResetEngineState();
        runtime::g_errorReport.message.clear();
        EvalI(Code().Int(1).Str("x").Op(op));
        EXPECT_TRUE(Reported(160010)) << op;
    }
}

TEST_F(Expr, ConcatenationStopsBelowTheBufferSize) {
    const std::string half(2048, 'a');
    // 2048 + 2047 = 4095 fits; one byte more leaves the left text as it was.
    EXPECT_EQ(EvalS(Code().Str(half).Str(std::string(2047, 'b')).Op('+')).size(), 4095u);
    EXPECT_EQ(EvalS(Code().Str(half).Str(std::string(2048, 'b')).Op('+')), half);
    EXPECT_TRUE(NothingReported());
}

TEST_F(Expr, LiteralEscapesAndDoubleByteCharacters) {
    EXPECT_EQ(EvalS(Code().Str("a\\\\b\\nc\\td\\qe")), "a\\b\nc\td" "qe");
    // A backslash before the quote ends the literal.
    EXPECT_EQ(EvalS(Code().Instr('M', "'ab\\'cd'")), "ab");
    // 0x83 0x5C is one character whose trail byte is a backslash; 0x82 0x27
    // one whose trail byte is the quote: neither escapes nor ends the text.
    EXPECT_EQ(EvalS(Code().Instr('M', "'\x83\\x\x82'y'")), "\x83\\x\x82'y");
    EXPECT_TRUE(NothingReported());
}

TEST_F(Expr, TextToNumber) {
    struct Case {
        const char* text;
        uint8_t kind;
        double want;
    };
    const Case cases[] = {
        {"0x1F", base::kEvalInt, 31},  {"0xffffffffffffffff", base::kEvalInt, -1}, {"-3.9", base::kEvalInt, -3},
        {"-3.9", base::kEvalReal, -3.9}, {"42", base::kEvalReal, 42}, {"", base::kEvalInt, 0}, {"-17", base::kEvalInt, -17},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EvalR(Code().Str(c.text).Op('i'), c.kind), c.want) << c.text;
    EXPECT_TRUE(NothingReported());
    // More than 16 hexadecimal digits, or none, fails without a message.
    for (const char* text : {"0x11112222333344445", "0x", "0xg"}) {
        const Code c = Code().Str(text).Op('i');
        EXPECT_EQ(vm::Evaluate(c.data(), c.size(), vm::kModeInt), -1) << text;
    }
    EXPECT_TRUE(NothingReported());
    EvalI(Code().Str("12a").Op('i'));
    EXPECT_TRUE(Reported(108210));
}

TEST_F(Expr, VariablesReferencesAndArrays) {
    const uint32_t dims[] = {3, 4};
    ASSERT_EQ(vm::CreateVariable(1000, base::kVarInt, 2, dims, 7, 0, {}), 0);
    ASSERT_EQ(vm::g_variables.records[1000].count, 12);
    vm::StoreInt(1000, 11, 99);
    ASSERT_EQ(vm::CreateVariable(1001, base::kVarStr, 0, nullptr, 0, 0, "txt"), 0);
    ASSERT_EQ(vm::CreateVariable(1002, base::kVarReal, 0, nullptr, 0, 2.75, {}), 0);

    EXPECT_EQ(EvalI(Code().Var('V', 1000).Int(2).Int(3).Op(')')), 99);       // element (2, 3) is 11
    EXPECT_EQ(vm::g_eval.ref.var, 1000);
    EXPECT_EQ(vm::g_eval.ref.element, 11);
    EXPECT_EQ(EvalI(Code().Var('V', 1000, '#').Int(2).Int(3).Op(')')), (int64_t(1000) << 32) + 11);
    EXPECT_EQ(EvalI(Code().Var('H', 1001, '`')), int64_t(1001) << 32);
    EXPECT_EQ(EvalS(Code().Var('H', 1001).Str("!").Op('+')), "txt!");
    EXPECT_EQ(EvalI(Code().Var('H', 1002)), 2);                                 // truncated in integers
    EXPECT_EQ(EvalR(Code().Var('H', 1002)), 2.75);
    EXPECT_EQ(EvalI(Code().Var('H', 1003)), 0);                                 // never declared
    // Subscripts are integers even in real arithmetic.
    EXPECT_EQ(EvalR(Code().Var('V', 1000).Real(2.9).Int(3).Op(')')), 99.0);
    // Indirect accessors 50 and 51 read the referenced element; 70 its type.
    const int64_t ref = (int64_t(1000) << 32) + 11;
    EXPECT_EQ(EvalI(Code().Var('V', 50).Int(ref).Op(')')), 99);
    EXPECT_EQ(EvalI(Code().Var('V', 50).Int(1000).Int(11).Op(')')), 99);
    EXPECT_EQ(EvalI(Code().Var('V', 50).Int(1000).Int(2).Int(3).Op(')')), 99);
    EXPECT_EQ(EvalI(Code().Var('V', 70).Int(int64_t(1002) << 32).Op(')')), base::kVarReal);
    EXPECT_EQ(EvalI(Code().Var('v', 1000)), 0);
    EXPECT_TRUE(vm::g_eval.ref.whole);
    EXPECT_TRUE(NothingReported());
}

TEST_F(Expr, AccessErrors) {
    const uint32_t two[] = {2};
    ASSERT_EQ(vm::CreateVariable(1000, base::kVarInt, 1, two, 0, 0, {}), 0);
    struct Case {
        Code code;
        runtime::ErrorCode want;
    };
    const Case cases[] = {
        {Code().Var('V', 1000).Int(2).Op(')'), 107010},
        {Code().Var('V', 1000).Int(-1).Op(')'), 107010},
        {Code().Var('V', 1000).Str("0").Op(')'), 160010},
        {Code().Var('H', 1100), 108010},                                 // beyond V
        {Code().Var('V', 50).Int((int64_t(1000) << 32) + 2).Op(')'), 107010},   // reference past the elements
        {Code().Var('V', 50).Int(int64_t(5000) << 32).Op(')'), 108010},        // reference past the table
        {Code().Var('V', 50).Int(1000).Int(0).Int(0).Int(0).Op(')'), 107020},  // too many indexes
        {Code().Var('V', 52).Int(int64_t(1000) << 32).Op(')'), 108230},        // string access to an integer
    };
    for (const Case& c : cases) {
        base::ResetEngineState();
        runtime::g_errorReport.message.clear();
        EvalI(c.code);
        EXPECT_TRUE(Reported(c.want)) << c.want << ": " << runtime::g_errorReport.message;
    }
}

TEST_F(Expr, DeclarationAndConstantModes) {
    vm::g_eval.declaration = true;
    EvalI(Code().Var('V', 1050).Int(3).Int(4).Op(')'));   // 1050 need not exist yet
    vm::g_eval.declaration = false;
    EXPECT_EQ(vm::g_eval.ref.var, 1050);
    ASSERT_EQ(vm::g_eval.indexCount, 2);
    EXPECT_EQ(vm::g_eval.index[0], 3);
    EXPECT_EQ(vm::g_eval.index[1], 4);

    vm::g_eval.constantMode = true;
    vm::g_eval.notConstant = false;
    const Code named = Code().Str("a").Var('H', 1000).Op('+');
    EXPECT_EQ(vm::Evaluate(named.data(), named.size(), vm::kModeStrInt), -1);
    EXPECT_TRUE(vm::g_eval.notConstant);
    vm::g_eval.constantMode = false;
    EXPECT_TRUE(NothingReported());
}

// Byte code beyond the limits or broken is refused with 900030, never overruns.
TEST_F(Expr, LimitsAndDamagedCode) {
    Code tooDeep, manyPushes, manyStrings, manyIndexes;
    for (int i = 0; i < 129; ++i) tooDeep.Var('V', 50);
    for (int i = 0; i < 1025; ++i) manyPushes.Int(1);
    for (int i = 0; i < 1024; ++i) manyStrings.Str("s").Op(',');
    manyIndexes.Var('V', 50);
    for (int i = 0; i < 9; ++i) manyIndexes.Int(0);
    manyIndexes.Op(')');
    Code literal = Code().Str(std::string(4096, 'x'));
    const Code cases[] = {
        tooDeep, manyPushes, manyIndexes, literal,
        Code().Op('+'),                    // no operands
        Code().Int(1).Op('R').Op(')'),     // close without open
        Code().Op('?'),                    // no operator
        Code().Instr('L', "1234"),         // short operand
        Code{"L\x08\x00\x01"},             // operand past the end
        Code{"+\x00"},                     // instruction header cut off
    };
    for (const Code& c : cases) {
        base::ResetEngineState();
        runtime::g_errorReport.message.clear();
        EXPECT_EQ(vm::Evaluate(c.data(), c.size(), vm::kModeStrInt), -1);
        EXPECT_TRUE(Reported(900030)) << runtime::g_errorReport.message;
    }
    // Exactly at the limits is fine.
    base::ResetEngineState();
    runtime::g_errorReport.message.clear();
    EXPECT_EQ(EvalS(Code().Str(std::string(4095, 'x'))).size(), 4095u);
    Code fullStack;
    for (int i = 0; i < 1024; ++i) fullStack.Int(i);
    EXPECT_EQ(vm::Evaluate(fullStack.data(), fullStack.size(), vm::kModeInt), 0);
    EXPECT_TRUE(NothingReported());
    // A kind outside 1..4 (a damaged argument record) is refused too.
    EXPECT_EQ(vm::EvalInt(9, Code().Int(1).data(), 11), 0);
    EXPECT_TRUE(Reported(900030));
}

TEST_F(Expr, SystemVariables) {
    // The compiled definitions give the system variables their types and sizes.
    ASSERT_TRUE(LoadProgram({{"main.orv", "@SYSTEM_START\nEND\n"}}));
    vm::g_systemClocks.localTime = [] { return platform::LocalTime{2026, 12, 0, 13, 15, 4, 5, 6}; };
    EXPECT_EQ(EvalI(Code().Var('V', 0).Int(3).Op(')')), 0);   // Sunday
    EXPECT_EQ(EvalI(Code().Var('V', 0).Int(0).Op(')')), 2026);
    vm::g_systemClocks.localTime = platform::GetLocalTime;
    EXPECT_DOUBLE_EQ(EvalR(Code().Var('H', 10)), 3.141592653589793);
    EXPECT_EQ(EvalI(Code().Var('H', 49)), 999);
    EXPECT_EQ(EvalI(Code().Var('H', 108)), 555);
    EXPECT_EQ(EvalS(Code().Var('V', 127).Int(65).Op(')')), "A");
    EXPECT_EQ(EvalI(Code().Var('H', 10, '#')), 0);   // system variables have no reference
    EXPECT_TRUE(NothingReported());
}

}  // namespace
