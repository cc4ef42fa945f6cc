// Tests of the interpreter: start-up of the virtual machine, the scheduling
// pass, argument evaluation and range classes, END, WAIT, SCRIPT_LIST, and
// the variable commands VAR_INT, VAR_REAL, VAR_STR and LET.
#include <string>

#include "base/command_ids.h"
#include "runtime/object_tree.h"
#include "shell/main_loop.h"
#include "vm/arguments.h"
#include "vm/interpreter.h"
#include "vm_test_util.h"

namespace {

using Interpreter = vmtest::InterpreterTest;

// VAR_INT gives $g 3 × 4 = 12 elements. Element [2][3] is 2 × 4 + 3 = 11, so 7 + 4 = 11. 7 %= -2
// gives 1 because the remainder follows the left operand. $j - 1 = 0, so the division leaves 9.
// 5.5 %= 3 gives 2.0, and "$g = 1" fills every element, checked at 0 and 11.
TEST_F(Interpreter, DeclarationsAndAssignments) {
    ASSERT_TRUE(Start(
        "global int $g[3][4]\nglobal int $i\nglobal int $j\nglobal int $k\nglobal real $r\nglobal real $q\n"
        "@SYSTEM_START\n"
        "VAR_INT var=$g[3][4] value=7\n"
        "$g[2][3] += 4\n"
        "$i = $g[2][3]\n"
        "$j = 7\n$j %= -2\n"
        "$k = 9\n$k /= $j - 1\n"          // by 0: unchanged
        "$r = 5.5\n$r %= 3\n"             // truncated: 5 % 3
        "$q = 1.5\n$q *= 2\n"
        "$g = 1\n"                        // the whole array
        "WAIT frames=100\n"));
    Pass();
    EXPECT_TRUE(NothingReported()) << runtime::g_errorReport.message;
    EXPECT_EQ(vm::g_variables.records[size_t(VarNumber("g"))].count, 12);
    EXPECT_EQ(Int("i"), 11);
    EXPECT_EQ(Int("j"), 1);
    EXPECT_EQ(Int("k"), 9);
    EXPECT_EQ(Real("r"), 2.0);
    EXPECT_EQ(Real("q"), 3.0);
    EXPECT_EQ(Int("g", 11), 1);
    EXPECT_EQ(Int("g", 0), 1);
}

// 4000 + 95 = 4095 bytes fill the limit exactly, and $t keeps that copy. Appending "c" would need
// 4096 bytes, so $s is left unchanged and still equals $t.
TEST_F(Interpreter, StringAppendStopsBelowTheBufferSize) {
    const std::string a(4000, 'a'), b(95, 'b');
    ASSERT_TRUE(Start("global str $s\nglobal str $t\n@SYSTEM_START\n$s = \"" + a + "\"\n$s += \"" + b +
                      "\"\n$t = $s\n$s += \"c\"\nWAIT frames=100\n"));
    Pass();
    EXPECT_EQ(Str("t").size(), 4095u);
    EXPECT_EQ(Str("s"), Str("t"));
    EXPECT_TRUE(NothingReported());
}

// 2000 × 2001 = 4002000 elements is more than 4000000, so error 101100 is reported with that
// limit.
TEST_F(Interpreter, TooLargeArrayKeepsItsStorage) {
    ASSERT_TRUE(Start("global int $g[3][4]\n@SYSTEM_START\nVAR_INT var=$g[2000][2001] value=1\nEND\n"));
    Pass();
    EXPECT_TRUE(Reported(101100, int32_t(4000000)));
    const vm::Variable& g = vm::g_variables.records[size_t(VarNumber("g"))];
    EXPECT_EQ(g.count, 12);
    EXPECT_EQ(g.dims[0], 3u);   // the sizes still describe the elements
    EXPECT_EQ(g.dims[1], 4u);
}

TEST_F(Interpreter, OutputParameterStores) {
    ASSERT_TRUE(Start("global int $i[2]\nglobal str $s\n@SYSTEM_START\nEND\n"));
    const int i = VarNumber("i"), s = VarNumber("s");
    // A real stored into an integer variable is truncated toward zero: 2.9 gives 2 and -2.9 gives
    // -2.
    EXPECT_EQ(vm::StoreReal(i, 0, 2.9), 0);
    EXPECT_EQ(vm::StoreReal(i, 1, -2.9), 0);
    EXPECT_EQ(Int("i", 0), 2);
    EXPECT_EQ(Int("i", 1), -2);
    EXPECT_EQ(vm::StoreInt(i, 2, 5), 0);    // beyond the end: ignored
    EXPECT_EQ(vm::StoreInt(i, -1, 5), 0);
    EXPECT_TRUE(NothingReported());
    // An integer stored into a string variable returns -1 and reports 101140.
    EXPECT_EQ(vm::StoreInt(s, 0, 5), -1);
    EXPECT_TRUE(Reported(101140));
}

// WAIT frames=0 ms=0 does not hold the thread, so the first pass runs on to $i = 1 and stops at
// WAIT frames=1. The second pass sets 2, WAIT frames=2 covers the third pass, and the fourth pass
// sets 3 and then ends.
TEST_F(Interpreter, WaitAndEnd) {
    ASSERT_TRUE(Start("global int $i\n@SYSTEM_START\nWAIT frames=0 ms=0\n$i = 1\nWAIT frames=1\n$i = 2\n"
                      "WAIT frames=2\n$i = 3\nEND\n$i = 4\n"));
    Pass();
    EXPECT_EQ(Int("i"), 1);
    Pass();
    EXPECT_EQ(Int("i"), 2);
    Pass();
    EXPECT_EQ(Int("i"), 2);
    Pass();
    EXPECT_EQ(Int("i"), 3);   // nothing after END
    EXPECT_TRUE(base::QuitRequested());
}

// SYSTEM_START waits 1000 frames and stays out of the way. The order-5 thread writes before the
// order-1 thread in the same pass, which gives "ab".
TEST_F(Interpreter, OrderSwitchesAndEndStopEveryThread) {
    ASSERT_TRUE(Start("global str $log\n@SYSTEM_START\nWAIT frames=1000\n"
                      "@a\n$log += \"a\"\nWAIT frames=1\n$log += \"A\"\nEND\n"
                      "@b\n$log += \"b\"\nWAIT frames=1\n$log += \"B\"\nWAIT frames=100\n"
                      "@c\n$log += \"c\"\nWAIT frames=100\n"));
    AddThread("low", 1, "b");
    AddThread("high", 5, "a");
    vm::ScriptThread* off = AddThread("off", 3, "c");
    off->switchA = 1;
    off->switchB = 2;   // 1 AND 2 is 0: never runs
    Pass();
    EXPECT_EQ(Str("log"), "ab");
    Pass();   // END in the order-5 thread: the order-1 thread does not run after it
    EXPECT_EQ(Str("log"), "abA");
    EXPECT_TRUE(base::QuitRequested());
}

// Only main.orv is loaded, so the count is 1. Names count from position 1, and position 2 is past
// the list, so it gives an empty string. The value at position 0 reads 0.
TEST_F(Interpreter, ScriptList) {
    ASSERT_TRUE(Start("global int $n\nglobal int $v\nglobal str $s\nglobal str $e\n@SYSTEM_START\n"
                      "SCRIPT_LIST count to=$n\nSCRIPT_LIST name position=1 to=$s\n"
                      "SCRIPT_LIST name position=2 to=$e\nSCRIPT_LIST value position=0 to=$v\nEND\n"));
    Pass();
    EXPECT_TRUE(runtime::g_errorReport.message.empty()) << runtime::g_errorReport.message;
    EXPECT_EQ(Int("n"), 1);
    EXPECT_EQ(Str("s"), "main.orv");
    EXPECT_EQ(Str("e"), "");
    EXPECT_EQ(Int("v"), 0);
}

TEST_F(Interpreter, RangeClasses) {
    struct Case {
        int rangeClass;
        int64_t value;
        bool passes;
    };
    const Case cases[] = {
        {12, 256, true}, {12, 257, false}, {12, -1, false}, {24, -1, true}, {24, 0xFFFFFF, true},
        {24, 0x1000000, false}, {20, (int64_t(1) << 32) + 5, true}, {1, 0, true}, {1, -1, false},
        {2, 0, false}, {28, 3, true}, {28, 4, false}, {28, -1, false}, {17, 127, false}, {17, 128, true},
    };
    // The state is reset before each case so that an earlier failure's report does not carry over.
    for (const Case& c : cases) {
        base::ResetEngineState();
        EXPECT_EQ(vm::CheckRange(c.rangeClass, c.value, "LAYER", "alpha"), c.passes) << c.rangeClass << " " << c.value;
    }
    // The error arguments: command, parameter, value and the bounds.
    vm::CheckRange(12, 257, "LAYER", "alpha");
    EXPECT_TRUE(Reported(101000, "LAYER", "alpha", int64_t(257), int32_t(0), int32_t(256)));
    vm::CheckRange(2, 0, "LAYER", "alpha");
    EXPECT_TRUE(Reported(101010, "LAYER", "alpha", int64_t(0), int32_t(1)));
    vm::CheckRange(24, 0x1000000, "LAYER", "alpha");
    EXPECT_TRUE(Reported(101020, "LAYER", "alpha", int64_t(0x1000000)));
    vm::CheckRange(28, -1, "LAYER", "alpha");
    EXPECT_TRUE(Reported(101220, "LAYER", "alpha", int64_t(-1)));
}

TEST_F(Interpreter, ArgumentRangeStopsTheCommand) {
    ASSERT_TRUE(Start("global int $i\nglobal int $a\n@SYSTEM_START\n$a = 300\nSOUND name=\"x\" volume=$a\n$i = 1\n"));
    // SOUND's own handler comes with the sound subsystem; this one only evaluates its arguments.
    vm::ScriptFile& s = *vm::g_scriptList.files[0];
    // Replaces runner slot 1 of every SOUND command. Returning -1 when the arguments fail stops
    // the thread, which leaves $i at 0.
    for (uint32_t k = 0; k < s.commandCount; ++k)
        if (s.numbers[k] == base::kCmdSound) s.runners[1][k] = [] { return vm::EvaluateArguments(base::kCmdSound) ? 0 : -1; };
    Pass();
    EXPECT_TRUE(Reported(101000, "SOUND", "volume", int64_t(300), int32_t(0), int32_t(256))) << runtime::g_errorReport.message;
    EXPECT_EQ(runtime::g_errorReport.sourceName, "main.orv");
    EXPECT_EQ(runtime::g_errorReport.line, 5);
    EXPECT_EQ(Int("i"), 0);
}

TEST_F(Interpreter, MissingStartLabelFailsStartUp) {
    // A valid program is loaded first. Then only the label file in g_files is replaced by one
    // built from a recompile, with its first label erased and every remaining label pointing at
    // script 0.
    ASSERT_TRUE(LoadProgram({{"main.orv", "@SYSTEM_START\nEND\n"}}));
    // A label table without the entry point.
    qvtest::Result r = qvtest::Compile({{"main.orv", "@SYSTEM_START\n@OTHER\nEND\n"}});
    ASSERT_TRUE(r.ok);
    r.prog.labels.erase(r.prog.labels.begin());
    for (qvcc::LabelOut& l : r.prog.labels) l.script = 0;
    for (const qvcc::OutFile& f : qvcc::WriteAll(r.prog, qvcc::BuiltinCommands()))
        if (f.name == base::kLabelFile) vmtest::g_files[f.name] = vmtest::ToBytes(f.data);
    // Start-up fails on that label table and asks to quit.
    EXPECT_FALSE(vm::StartVirtualMachine());
    EXPECT_TRUE(base::QuitRequested());
}

}  // namespace

namespace {

// The engine commands reach the shell through their slots.
TEST_F(Interpreter, EngineCommandsInTheirSlots) {
    // ERROR_CHECK clears the switches it names, and a switch it does not name, like the
    // image-process one, stays at 1. ENGINE_SET clock0=0 sets run clock 0.
    ASSERT_TRUE(Start("@SYSTEM_START\nERROR_CHECK THREAD_INFO=0 LAYER=0\nFRAMERATE rate=0 skip=0\n"
                      "ENGINE_SET clock0=0\nWAIT frames=5\n"));
    Pass();
    EXPECT_TRUE(NothingReported()) << runtime::g_errorReport.message;
    EXPECT_EQ(runtime::g_errorReport.commandSwitches[base::kCmdThreadInfo], 0);   // the last parameter, 99
    EXPECT_EQ(runtime::g_errorReport.commandSwitches[base::kCmdLayer], 0);
    EXPECT_EQ(runtime::g_errorReport.commandSwitches[base::kCmdImageProcess], 1);
    EXPECT_EQ(runtime::g_pacer.frameRate, 1);                 // a rate below 1 is held at 1
    EXPECT_EQ(runtime::g_pacer.frameSkip, 0);
    EXPECT_EQ(runtime::g_clocks.run[0], 0);
}

}  // namespace

namespace {

// A target whose subscript fails writes nowhere, not into the variable the
// previous expression named.
TEST_F(Interpreter, FailedTargetWritesNothing) {
    // $n = 5 is past $g's two elements, so 107010 is reported. $a, named by the previous
    // assignment, keeps its 1.
    ASSERT_TRUE(Start("global int $a\nglobal int $g[2]\nglobal int $n\n@SYSTEM_START\n$n = 5\n$a = 1\n$g[$n] = 7\nEND\n"));
    Pass();
    EXPECT_TRUE(Reported(107010));
    EXPECT_EQ(Int("a"), 1);
    EXPECT_EQ(Int("n"), 5);
}

// A plain variable target is checked without the evaluator: one past the
// table is refused like any other.
TEST_F(Interpreter, PlainTargetPastTheTableIsRefused) {
    // The hook edits the compiled program before it runs. commands[1] is "$a = 2", whose 6-byte
    // target record gets 0xFF in bytes 4 and 5.
    ASSERT_TRUE(Start({{"main.orv", "global int $a\n@SYSTEM_START\n$a = 1\n$a = 2\nEND\n"}}, [](qvcc::Program& p) {
        const qvcc::ArgRec& target = p.scripts[0].commands[1].args[0];
        ASSERT_EQ(target.length, 6u);
        p.scripts[0].expr[target.offset + 4] = char(0xFF);   // variable 65535, past the table
        p.scripts[0].expr[target.offset + 5] = char(0xFF);
    }));
    Pass();
    // The first assignment has already run, so $a holds 1 and the refused second one changes
    // nothing.
    EXPECT_TRUE(Reported(108010)) << runtime::g_errorReport.message;
    EXPECT_EQ(Int("a"), 1);
}

}  // namespace
