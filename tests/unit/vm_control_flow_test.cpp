// Tests of control flow (jumps, calls, IF blocks, loops), script threads
// with their stored positions, and the message text: small scripts compiled
// by the compiler and run pass by pass.
#include <string>

#include "base/command_ids.h"
#include "vm/control_flow.h"
#include "vm/message_text.h"
#include "vm/threads.h"
#include "vm_test_util.h"

namespace {

using Flow = vmtest::InterpreterTest;

vm::ScriptThread* ThreadNamed(const char* name) {
    runtime::ObjectNode* n = runtime::FindNode(runtime::g_objectTrees[runtime::kThreadTree].root, name, false);
    return n ? static_cast<vm::ScriptThread*>(n->record) : nullptr;
}

TEST_F(Flow, NestedIfBlocksWithExitAndRepeat) {
    ASSERT_TRUE(Start(
        "global str $log\nglobal int $n\nglobal int $k\n"
        "@SYSTEM_START\n"
        "LOOP 4\n"
        "  $k = $sys.loop_counter\n"
        "  IF $k == 1\n    $log += \"a\"\n"
        "  ELSE_IF $k == 2\n    $log += \"b\"\n"
        "    IF 1\n      IF 1\n        BLOCK_EXIT 2\n        $log += \"!\"\n      END_IF\n      $log += \"!\"\n    END_IF\n"
        "    $log += \"B\"\n"
        "  ELSE_IF $k == 3\n    $log += \"c\"\n"
        "  ELSE\n    $log += \"d\"\n"
        "  END_IF\n"
        "LOOP_END\n"
        // A while loop: BLOCK_REPEAT tests the IF again until it is false.
        "IF $n < 5\n  $n += 1\n  BLOCK_REPEAT\nEND_IF\n"
        "WAIT frames=100\n"));
    Pass();
    EXPECT_TRUE(NothingReported()) << runtime::g_errorReport.message;
    EXPECT_EQ(Str("log"), "abBcd");
    EXPECT_EQ(Int("n"), 5);
    EXPECT_EQ(ThreadNamed("SYSTEM")->ifDepth, 0);
    EXPECT_EQ(ThreadNamed("SYSTEM")->loopDepth, 0);
}

TEST_F(Flow, LoopCountsBreakAndContinue) {
    // Passes run for a count: 3, 0, -7 (once), and -1 until BREAK.
    ASSERT_TRUE(Start(
        "global int $runs[4]\nglobal str $log\nglobal int $last\n"
        "@SYSTEM_START\n"
        "LOOP 3\n  $runs[0] += 1\nLOOP_END\n"
        "LOOP 0\n  $runs[1] += 1\nLOOP_END\n"
        "LOOP -7\n  $runs[2] += 1\nLOOP_END\n"
        "LOOP\n  $runs[3] += 1\n  IF $runs[3] == 9\n    BREAK\n  END_IF\nLOOP_END\n"
        // BREAK 2 leaves both loops; CONTINUE skips the rest of a pass.
        "LOOP 3\n  LOOP 3\n    IF $sys.loop_counter == 2\n      CONTINUE\n    END_IF\n    $log += str($sys.loop_counter)\n"
        "    IF $log == \"13|13\"\n      BREAK 2\n    END_IF\n  LOOP_END\n  $log += \"|\"\nLOOP_END\n"
        // CONTINUE in the last pass leaves the loop.
        "LOOP 2\n  $last = $sys.loop_counter\n  CONTINUE\nLOOP_END\n"
        "WAIT frames=100\n"));
    Pass();
    EXPECT_TRUE(NothingReported()) << runtime::g_errorReport.message;
    EXPECT_EQ(Int("runs", 0), 3);
    EXPECT_EQ(Int("runs", 1), 0);
    EXPECT_EQ(Int("runs", 2), 1);
    EXPECT_EQ(Int("runs", 3), 9);
    EXPECT_EQ(Str("log"), "13|13");
    EXPECT_EQ(Int("last"), 2);
    EXPECT_EQ(ThreadNamed("SYSTEM")->loopDepth, 0);
    EXPECT_EQ(ThreadNamed("SYSTEM")->ifDepth, 0);
}

TEST_F(Flow, GotoInsideASubroutineAddsTheCallersDepths) {
    // Called from IF depth 2 inside one loop; the label stands at IF depth 1
    // of the subroutine, so the jump lands at IF depth 3, LOOP depth 1.
    ASSERT_TRUE(Start(
        "global int $if\nglobal int $loop\nglobal int $after[2]\n"
        "@SYSTEM_START\n"
        "LOOP 1\n  IF 1\n    IF 1\n      GOSUB @sub\n"
        "      $after[0] = $sys.result_int[0]\n      $after[1] = $sys.result_int[1]\n"
        "    END_IF\n  END_IF\nLOOP_END\n"
        "WAIT frames=100\n"
        "@sub\nLOOP 5\n  IF 1\n    GOTO @inner\n  END_IF\nLOOP_END\nRETURN\n"
        "@elsewhere\nIF 1\n@inner\n  THREAD_INFO to=$if if_depth\n  THREAD_INFO to=$loop loop_depth\n  RETURN $if, $loop\nEND_IF\nRETURN\n"));
    Pass();
    EXPECT_TRUE(NothingReported()) << runtime::g_errorReport.message;
    EXPECT_EQ(Int("if"), 3);
    EXPECT_EQ(Int("loop"), 1);
    EXPECT_EQ(Int("after", 0), 3);
    EXPECT_EQ(Int("after", 1), 1);
}

TEST_F(Flow, GosubAndReturnCarrySixteenValuesOfEachKindAcrossScripts) {
    std::string ints, reals, strs, back;
    for (int k = 0; k < 16; ++k) {
        ints += (k ? ", " : "") + std::to_string(k * 10);
        reals += ", " + std::to_string(k) + ".5";
        strs += ", \"s" + std::to_string(k) + "\"";
    }
    ASSERT_TRUE(Start(
        {{"a.orv", "global int $i[16]\nglobal real $r[16]\nglobal str $s[16]\nglobal int $given[3]\nglobal str $log\n"
                   "@SYSTEM_START\nGOSUB @far(" + ints + reals + strs + ")\n$log += \"back\"\n"
                   "LOOP 16\n  $i[$sys.loop_counter - 1] = $sys.result_int[$sys.loop_counter - 1]\n"
                   "  $r[$sys.loop_counter - 1] = $sys.result_real[$sys.loop_counter - 1]\n"
                   "  $s[$sys.loop_counter - 1] = $sys.result_str[$sys.loop_counter - 1]\nLOOP_END\n"
                   "$given[0] = $sys.result_given[15]\n$given[1] = $sys.result_int_given[0]\n"
                   "GOSUB @bare\n$given[2] = $sys.param_given[0]\nWAIT frames=100\n"},
         {"b.orv", "@far\n$log += \"far\"\n"
                   "RETURN $sys.param_int[15] + 1, $sys.param_int[0], $sys.param_real[15] * 2, $sys.param_str[15] + \"!\", "
                   "2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15\n"
                   "@bare\nRETURN\n"}}));
    Pass();
    EXPECT_TRUE(NothingReported()) << runtime::g_errorReport.message;
    EXPECT_EQ(Str("log"), "farback");
    const vm::Variable& i = vm::g_variables.records[size_t(VarNumber("i"))];
    const vm::Variable& r = vm::g_variables.records[size_t(VarNumber("r"))];
    const vm::Variable& s = vm::g_variables.records[size_t(VarNumber("s"))];
    EXPECT_EQ(i.ints[0], 151);
    EXPECT_EQ(i.ints[1], 0);
    EXPECT_EQ(i.ints[15], 15);
    EXPECT_EQ(r.reals[0], 31.0);
    EXPECT_EQ(r.reals[1], 0.0);   // beyond the count of one real result
    EXPECT_EQ(s.strs[0], "s15!");
    EXPECT_EQ(s.strs[1], "");
    EXPECT_EQ(Int("given", 0), 1);
    EXPECT_EQ(Int("given", 1), 1);
    EXPECT_EQ(Int("given", 2), 0);   // back at call depth 0 after GOSUB @bare
}

// A subroutine may change its integer and real parameters, within the
// counts its call gave.
TEST_F(Flow, ParametersAreWritableWithinTheirCount) {
    ASSERT_TRUE(Start("global int $x[2]\nglobal real $y\n@SYSTEM_START\nGOSUB @f(1, 2.5)\n"
                      "$x[0] = $sys.result_int[0]\n$x[1] = $sys.result_int[1]\n$y = $sys.result_real[0]\nWAIT frames=100\n"
                      "@f\n$sys.param_int[0] *= 10\n$sys.param_int[1] = 99\n$sys.param_real[0] += 1\n"
                      "RETURN $sys.param_int[0], $sys.param_int[1], $sys.param_real[0]\n"));
    Pass();
    EXPECT_TRUE(NothingReported()) << runtime::g_errorReport.message;
    EXPECT_EQ(Int("x", 0), 10);
    EXPECT_EQ(Int("x", 1), 0);
    EXPECT_EQ(Real("y"), 3.5);
}

TEST_F(Flow, RecursionReachesDepth63AndFailsAt64) {
    for (int limit : {63, 64}) {
        SCOPED_TRACE(limit);
        TearDown();
        SetUp();
        ASSERT_TRUE(Start("global int $max\n@SYSTEM_START\nGOSUB @r(1)\nWAIT frames=100\n"
                          "@r\n$max = $sys.param_int[0]\nIF $sys.param_int[0] < " + std::to_string(limit) +
                          "\n  GOSUB @r($sys.param_int[0] + 1)\nEND_IF\nRETURN\n"));
        Pass();
        if (limit == 63) {
            EXPECT_TRUE(NothingReported()) << runtime::g_errorReport.message;
            EXPECT_EQ(Int("max"), 63);
            EXPECT_EQ(ThreadNamed("SYSTEM")->callDepth, 0);
        } else {
            EXPECT_TRUE(Reported(101600, "GOSUB", "GOSUB", int32_t(64))) << runtime::g_errorReport.message;
            EXPECT_EQ(Int("max"), 63);
        }
    }
}

TEST_F(Flow, ReturnAtTheTopEndsAThreadButNotSystem) {
    ASSERT_TRUE(Start("global str $log\n@SYSTEM_START\nTHREAD name=\"w\" start=@w\nWAIT frames=1\nWAIT frames=1\nRETURN\n"
                      "@w\n$log += \"w\"\nRETURN\n$log += \"never\"\n"));
    Pass();   // creates w, which runs from the next pass
    EXPECT_EQ(Str("log"), "");
    Pass();
    EXPECT_EQ(Str("log"), "w");
    EXPECT_EQ(ThreadNamed("w"), nullptr);
    EXPECT_TRUE(NothingReported());
    Pass();
    EXPECT_TRUE(Reported(101300, "RETURN", "RETURN", "GOSUB")) << runtime::g_errorReport.message;
}

// Block commands met where no block is open (a damaged or hand-made file).
TEST_F(Flow, BlockCommandsOutsideTheirBlocksAreReported) {
    struct Case {
        uint8_t number;
        std::vector<std::string> args;
    } cases[] = {
        {base::kCmdLoopEnd, {}},
        {base::kCmdElse, {"ELSE", "ELSE", "IF"}},
        {base::kCmdElseIf, {"ELSE_IF", "ELSE_IF", "IF"}},
        {base::kCmdEndIf, {"END_IF", "END_IF", "IF"}},
        {base::kCmdBreak, {"BREAK", "BREAK", "LOOP"}},
        {base::kCmdContinue, {"CONTINUE", "CONTINUE", "LOOP"}},
        {base::kCmdBlockExit, {"BLOCK_EXIT", "BLOCK_EXIT", "IF"}},
        {base::kCmdBlockRepeat, {"BLOCK_REPEAT", "BLOCK_REPEAT", "IF"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.number));
        TearDown();
        SetUp();
        ASSERT_TRUE(Start({{"main.orv", "@SYSTEM_START\nWAIT frames=0\nWAIT frames=100\n"}}, [&](qvcc::Program& p) {
            p.scripts[0].commands[0].number = c.number;
            p.scripts[0].commands[0].args.clear();
        }));
        Pass();
        if (c.args.empty()) EXPECT_TRUE(Reported(108120)) << runtime::g_errorReport.message;
        else EXPECT_TRUE(Reported(101300, c.args[0], c.args[1], c.args[2])) << runtime::g_errorReport.message;
    }
}

// A call level holds 16 values of each kind: a packed word counting more is
// damage the loader refuses.
TEST_F(Flow, PackedCountsAboveSixteenAreRefusedAtLoad) {
    EXPECT_FALSE(Start({{"main.orv", "@SYSTEM_START\nGOSUB @f(1)\nWAIT frames=100\n@f\nRETURN\n"}}, [](qvcc::Program& p) {
        for (qvcc::CmdRec& c : p.scripts[0].commands)
            if (c.number == base::kCmdGosub) c.packed = uint16_t(17 << 3);
    }));
    EXPECT_TRUE(base::QuitRequested());
}

TEST_F(Flow, LabelsFoundAtRunTime) {
    ASSERT_TRUE(Start("global int $has[2]\nglobal real $r\nglobal str $log\n@SYSTEM_START\n"
                      "LABEL_EXISTS label=\"scene_\" + str(2) to=$has[0] check\n"
                      "LABEL_EXISTS label=\"scene_3\" to=$has[1] check\n"
                      "LABEL_EXISTS label=\"scene_2\" to=$r check\n"
                      "GOSUB \"scene_\" + str(2)\nGOTO \"scene_\" + str(9)\n"
                      "@scene_2\n$log += \"2\"\nRETURN\n"));
    Pass();
    EXPECT_EQ(Int("has", 0), 1);
    EXPECT_EQ(Int("has", 1), 0);
    EXPECT_EQ(Real("r"), 1.0);
    EXPECT_EQ(Str("log"), "2");
    EXPECT_TRUE(Reported(108180, "scene_9")) << runtime::g_errorReport.message;
}

// ---- threads ------------------------------------------------------------------------

TEST_F(Flow, ThreadsOfDifferentOrdersInterleaveOverFrames) {
    ASSERT_TRUE(Start(
        "global str $log\nglobal int $order\nglobal int $n\n"
        "@SYSTEM_START\n"
        "THREAD name=\"hi\" start=@hi order=200\n"
        "THREAD name=\"lo\" start=@lo order=50\n"
        "THREAD name=\"lo\" order-=60\n"           // 50 - 60 leaves 0 or less: 1
        "THREAD_INFO name=\"lo\" to=$order order\n"
        "LOOP 3\n  $log += \"S\"\n  WAIT frames=1\nLOOP_END\n"
        "THREAD_END name=\"hi\"\n"
        "THREAD_INFO name=\"hi\" to=$n exists\n"
        "WAIT frames=1\n$log += \"/\"\nWAIT frames=100\n"
        "@hi\nLOOP\n  $log += \"H\"\n  WAIT frames=1\nLOOP_END\n"
        "@lo\nLOOP\n  $log += \"L\"\n  WAIT frames=1\nLOOP_END\n"));
    for (int f = 0; f < 5; ++f) Frame();
    EXPECT_TRUE(NothingReported()) << runtime::g_errorReport.message;
    EXPECT_EQ(Int("order"), 1);
    EXPECT_EQ(Int("n"), 0);
    // Frame 1: only SYSTEM (the new threads wait for the next pass); then
    // the order-200 thread before SYSTEM (100) before the order-1 thread.
    EXPECT_EQ(Str("log"), "SHSLHSLHL/L");
}

TEST_F(Flow, RunNowStartsANewThreadInTheSameFrame) {
    ASSERT_TRUE(Start("global str $log\n@SYSTEM_START\n"
                      "THREAD name=\"low\" start=@t order=5\n"
                      "THREAD name=\"low\" order=50 run_now\n"   // threshold 50: SYSTEM (100) is skipped
                      "$log += \"S\"\nWAIT frames=100\n"
                      "@t\n$log += \"t\"\nWAIT frames=100\n"));
    Frame();
    EXPECT_TRUE(NothingReported()) << runtime::g_errorReport.message;
    EXPECT_EQ(Str("log"), "St");
    EXPECT_EQ(runtime::g_pacer.passCounter, 2u);
}

// A threshold below every thread runs nothing in its re-run pass and then
// lapses: the next frame runs every thread again.
TEST_F(Flow, AThresholdLapsesAfterItsPass) {
    ASSERT_TRUE(Start("global int $n\n@SYSTEM_START\nTHREAD order=0 run_now\n"
                      "LOOP\n  $n += 1\n  WAIT frames=1\nLOOP_END\n"));
    Frame();
    EXPECT_EQ(Int("n"), 1);
    EXPECT_EQ(runtime::g_pacer.passCounter, 2u);
    Frame();
    Frame();
    EXPECT_TRUE(NothingReported()) << runtime::g_errorReport.message;
    EXPECT_EQ(Int("n"), 3);
}

TEST_F(Flow, ThreadErrors) {
    struct Case {
        const char* line;
        runtime::ErrorCode code;
        std::vector<std::string> args;
    } cases[] = {
        {"THREAD name=\"nobody\" switch_a=1", 101400, {"THREAD", "nobody"}},
        {"THREAD_END name=\"nobody\"", 101400, {"THREAD_END", "nobody"}},
        {"THREAD_END name=\"SYSTEM\"", 101420, {"THREAD_END"}},
        {"THREAD_END", 101420, {"THREAD_END"}},
        {"THREAD name=\"grp/\" start=@x", 101293, {"THREAD", "grp/"}},
        {"THREAD name=\"t\" start=\"nowhere\"", 108180, {"nowhere"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        TearDown();
        SetUp();
        ASSERT_TRUE(Start(std::string("@SYSTEM_START\n") + c.line + "\nWAIT frames=100\n@x\nWAIT frames=100\n"));
        Pass();
        if (c.args.size() == 1) EXPECT_TRUE(Reported(c.code, c.args[0])) << runtime::g_errorReport.message;
        else EXPECT_TRUE(Reported(c.code, c.args[0], c.args[1])) << runtime::g_errorReport.message;
    }
}

TEST_F(Flow, EndingTheCurrentThreadStopsItAndTheNextOneRuns) {
    ASSERT_TRUE(Start("global str $log\n@SYSTEM_START\nTHREAD name=\"a\" start=@a order=300\n"
                      "THREAD name=\"b\" start=@b order=200\nWAIT frames=1\n$log += \"S\"\nWAIT frames=100\n"
                      "@a\nTHREAD_END name=\"a\"\n$log += \"never\"\n"
                      "@b\nTHREAD_END name=\"b\"\n$log += \"never\"\n"));
    Pass();
    Pass();
    EXPECT_TRUE(NothingReported()) << runtime::g_errorReport.message;
    EXPECT_EQ(Str("log"), "S");
    EXPECT_EQ(ThreadNamed("a"), nullptr);
    EXPECT_EQ(ThreadNamed("b"), nullptr);
    EXPECT_EQ(Root()->childCount, 1u);   // freed once the pass was over
}

// ---- stored positions -----------------------------------------------------------------

// A worker inside a loop inside a subroutine inside an IF, waiting; its
// position is stored, the program is rebuilt with one more script before
// the subroutine's (so that script's number moves) and the position
// restored in a new run. Call frames keep script numbers, as the stored
// form has them; the caller's script keeps its number here.
TEST_F(Flow, StoredPositionResumesInANewRunAfterScriptsAreRenumbered) {
    const std::string work = "global str $log\nglobal str $pos\n"
                             "@work\nIF 1\n  GOSUB @sub\n  $log += \"R\"\nEND_IF\nWAIT frames=100\n";
    const std::string sub = "@sub\nLOOP 3\n  $log += str($sys.loop_counter)\n  WAIT frames=1\nLOOP_END\nRETURN\n";
    ASSERT_TRUE(Start({{"a.orv", work + "@SYSTEM_START\nTHREAD name=\"w\" start=@work\n"
                                        "WAIT frames=2\nTHREAD_INFO name=\"w\" to=$pos position\nWAIT frames=100\n"},
                       {"w.orv", sub}}));
    for (int f = 0; f < 3; ++f) Pass();
    EXPECT_TRUE(NothingReported()) << runtime::g_errorReport.message;
    EXPECT_EQ(Str("log"), "12");   // the position was taken before the second pass
    const std::string pos = Str("pos");
    ASSERT_FALSE(pos.empty());
    const vm::ScriptThread* w = ThreadNamed("w");
    EXPECT_EQ(w->ifDepth, 1);
    EXPECT_EQ(w->callDepth, 1);
    EXPECT_EQ(w->loopDepth, 1);

    TearDown();
    SetUp();
    // The restored thread goes on after its WAIT: the loop's second and
    // third passes, the RETURN into the IF block, then the rest of @work.
    ASSERT_TRUE(Start({{"a.orv", work + "@SYSTEM_START\nTHREAD name=\"w\" start=@work position=$pos\nWAIT frames=100\n"},
                       {"b.orv", "@unused\nEND\n"},
                       {"W.orv", sub}}));
    vm::g_variables.records[size_t(VarNumber("pos"))].strs[0] = pos;
    Pass();
    w = ThreadNamed("w");
    EXPECT_EQ(vm::ScriptName(w->script), std::string("W.orv"));
    EXPECT_EQ(w->callDepth, 1);
    EXPECT_EQ(w->loopDepth, 1);
    for (int f = 0; f < 3; ++f) Pass();
    EXPECT_TRUE(NothingReported()) << runtime::g_errorReport.message;
    EXPECT_EQ(Str("log"), "23R");
    EXPECT_EQ(w->callDepth, 0);
    EXPECT_EQ(w->ifDepth, 0);
}

TEST_F(Flow, DamagedStoredPositionsAreRefusedAndLeaveTheThreadAlone) {
    ASSERT_TRUE(Start("@SYSTEM_START\nWAIT frames=100\n"));
    vm::ScriptThread* t = ThreadNamed("SYSTEM");
    t->ifDepth = 2;
    ASSERT_NE(vm::IfRecord(t, 1), nullptr);
    t->ifStack[1]->start = 7;
    const std::string good = vm::WriteThreadPosition(*t);
    t->ifDepth = 0;
    const std::string header(good, 0, 8);

    const std::string damaged[] = {
        "x" + good.substr(1),                      // header
        good.substr(0, good.size() - 3),           // cut inside the name
        good.substr(0, 20),                        // cut inside the blocks
        header + "ea" + good.substr(10),           // IF depth 64
        header + "cz" + good.substr(10),           // not a letter-hex digit
    };
    for (const std::string& text : damaged) {
        SCOPED_TRACE(text);
        runtime::ResetErrorReporting();
        base::ResetEngineState();
        EXPECT_EQ(vm::ReadThreadPosition(text, t), -1);
        EXPECT_TRUE(Reported(900000)) << runtime::g_errorReport.message;
        EXPECT_EQ(t->ifDepth, 0);
    }
    runtime::ResetErrorReporting();
    base::ResetEngineState();
    EXPECT_EQ(vm::ReadThreadPosition(good.substr(0, good.size() - 8) + "main.orx", t), -1);
    EXPECT_TRUE(Reported(102130, "THREAD", "main.orx")) << runtime::g_errorReport.message;
    EXPECT_EQ(t->ifDepth, 0);
    // Letter case of the script name does not matter.
    runtime::ResetErrorReporting();
    base::ResetEngineState();
    std::string upper = good;
    for (size_t k = upper.size() - 8; k < upper.size(); ++k) upper[k] = char(std::toupper(uint8_t(upper[k])));
    EXPECT_EQ(vm::ReadThreadPosition(upper, t), int64_t(good.size()));
    EXPECT_EQ(t->ifDepth, 2);
    EXPECT_EQ(t->ifStack[1]->start, 7u);
}

// ---- message text ----------------------------------------------------------------------

TEST_F(Flow, MessageTextIsCollectedPublishedAndCleared) {
    ASSERT_TRUE(Start("global str $seen[3]\nglobal str $codes\nglobal int $word\n@SYSTEM_START\n"
                      "THREAD name=\"reader\" start=@reader order=50\nWAIT frames=1\n"
                      "TEXT \"Hi \xe3\x81\x82\"\nTEXT_VALUE value=-5\nTEXT_VALUE value=1.5\nTEXT_VALUE value=$sys.char[1] + \"x\"\n"
                      "TEXT_END value=7\n"
                      "THREAD_INFO to=$word text_word2\nWAIT frames=100\n"
                      "@reader\n$seen[0] = $sys.message_text\n$codes = $sys.message_widths\n"
                      "WAIT frames=1\n$seen[1] = $sys.message_text\nWAIT frames=100\n"));
    Pass();
    Pass();   // SYSTEM publishes; the reader runs after it in the same pass
    EXPECT_TRUE(NothingReported()) << runtime::g_errorReport.message;
    EXPECT_EQ(Str("seen"), "Hi \x82\xa0-51.500000 x");
    EXPECT_EQ(Str("codes"), "1112111111111111E");
    Pass();   // SYSTEM's next turn clears the published message
    EXPECT_EQ(vm::g_variables.records[size_t(VarNumber("seen"))].strs[1], "");
    EXPECT_EQ(Int("word"), 7);
}

// Writing system variable 122 goes over the start of the buffer and keeps
// the recorded length, so later text lands after the old end.
TEST_F(Flow, WritingTheMessageTextKeepsItsLength) {
    ASSERT_TRUE(Start("global str $seen\n@SYSTEM_START\nTEXT \"hello\"\n$sys.message_text = \"HE\"\n"
                      "TEXT \"x\"\n$seen = $sys.message_text\nWAIT frames=100\n"));
    Pass();
    EXPECT_TRUE(NothingReported()) << runtime::g_errorReport.message;
    EXPECT_EQ(Str("seen"), "HE");
    EXPECT_EQ(vm::g_messageText.textLength, 6);
    EXPECT_EQ(std::string(vm::g_messageText.text.get() + 3, 3), "lox");
}

TEST_F(Flow, MessageTextLimits) {
    struct Case {
        int prefill;
        const char* line;
        runtime::ErrorCode code;   // 0: accepted
    } cases[] = {
        {8189, "TEXT \"a\"", 0},           // 8190 in all
        {8190, "TEXT \"a\"", 102000},      // 8191
        {8187, "TEXT_VALUE value=12", 0},      // 8189 in all
        {8187, "TEXT_VALUE value=123", 102000},
        {0, "TEXT_VALUE value=$long", 102030},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        TearDown();
        SetUp();
        ASSERT_TRUE(Start(std::string("global str $long\n@SYSTEM_START\n$long = \"") + std::string(1025, 'x') + "\"\n" +
                          c.line + "\nWAIT frames=100\n"));
        vm::g_messageText.textLength = c.prefill;
        Pass();
        if (c.code == 0) EXPECT_TRUE(NothingReported()) << runtime::g_errorReport.message;
        else EXPECT_TRUE(Reported(c.code)) << runtime::g_errorReport.message;
    }
}

}  // namespace
