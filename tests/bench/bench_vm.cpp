// bench_vm.cpp -- the interpreter's hot path: straight-line LET commands with
// integer arithmetic on scalars and array elements, commands whose arguments
// are evaluated into the slots, the evaluator alone, and a counted LOOP of an
// IF block and two LETs, run beside the same loop in Lua 5.4 (when built with
// it) as a yardstick. Every interpreter benchmark counts the heap allocations
// of its measured loop (steady state: none).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "base/command_ids.h"
#include "base/engine_state.h"
#include "qvcc/command_table.h"
#include "qvcc/compiler.h"
#include "qvcc/writers.h"
#include "runtime/error_codes.h"
#include "runtime/object_tree.h"
#include "shell/engine_reset.h"
#include "shell/main_loop.h"
#include "vm/data_file.h"
#include "vm/expr.h"
#include "vm/interpreter.h"
#include "vm/variables.h"

#ifdef QV_BENCH_LUA
#include <lua.hpp>
#endif

// The replaced global allocation functions pair malloc with free; GCC's
// check cannot see that through the inlined benchmark registrations.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace {

std::atomic<uint64_t> g_allocations{0};

}  // namespace

void* operator new(std::size_t n) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

std::map<std::string, std::vector<uint8_t>> g_files;

int ReadFromMemory(const char* name, std::vector<uint8_t>* out) {
    auto it = g_files.find(name);
    if (it == g_files.end()) return runtime::kErrFileMissing;
    *out = it->second;
    return 0;
}

// Compiles the source as the only script and starts the virtual machine on it.
// The compiled program is left in *compiled when given.
vm::ScriptThread* StartProgram(const std::string& source, qvcc::Program* compiled = nullptr) {
    qvcc::CompileInput in;
    in.files.push_back({"main.orv", "main.orv", source});
    qvcc::Program local;
    qvcc::Program& prog = compiled ? *compiled : local;
    qvcc::Diagnostics diag;
    std::vector<qvcc::SourceText> texts;
    if (!qvcc::CompileProgram(in, qvcc::BuiltinCommands(), prog, diag, texts)) std::abort();
    g_files.clear();
    for (const qvcc::OutFile& f : qvcc::WriteAll(prog, qvcc::BuiltinCommands()))
        g_files[f.name] = std::vector<uint8_t>(f.data.begin(), f.data.end());
    shell::ResetEngine();
    vm::g_dataFileReader = ReadFromMemory;
    if (!vm::StartVirtualMachine()) std::abort();
    return static_cast<vm::ScriptThread*>(
        runtime::FindNode(runtime::g_objectTrees[runtime::kThreadTree].root, "SYSTEM", false)->record);
}

// Runs the script from the top to its final WAIT once per iteration.
void RunStraightLine(benchmark::State& state, const std::string& body, int commandsInBody) {
    const int repeats = 2000;
    std::string source = "global int $a\nglobal int $b\nglobal int $c\nglobal int $arr[16][16]\n@SYSTEM_START\n";
    for (int i = 0; i < repeats; ++i) source += body;
    source += "WAIT frames=1\n";
    vm::ScriptThread* t = StartProgram(source);
    runtime::ObjectNode* root = runtime::g_objectTrees[runtime::kThreadTree].root;
    const uint64_t before = g_allocations.load();
    for (auto _ : state) {
        t->pc = 0;
        t->waitFrames = 0;
        // A thread has one turn per pass: each run is a new pass.
        ++runtime::g_pacer.passCounter;
        vm::RunPass(root);
    }
    state.counters["allocations"] = double(g_allocations.load() - before);
    state.SetItemsProcessed(int64_t(state.iterations()) * (int64_t(repeats) * commandsInBody + 1));
    if (base::QuitRequested()) state.SkipWithError("the script reported an error");
}

void BM_LetIntegerArithmetic(benchmark::State& state) {
    RunStraightLine(state,
                    "$a = $a + 3\n$b = $a * 7 - $b / 3\n$arr[$a & 15][5] += $b % 11\n$c = $arr[3][$b & 15] ^ $a\n", 4);
}
BENCHMARK(BM_LetIntegerArithmetic);

void BM_ArgumentEvaluationAndDispatch(benchmark::State& state) {
    RunStraightLine(state, "FRAMERATE rate=$a + 60 skip=$b & 1\nSCRIPT_LIST count to=$c\n", 2);
}
BENCHMARK(BM_ArgumentEvaluationAndDispatch);

// The evaluator alone on an integer expression of twelve instructions.
void BM_EvaluateExpression(benchmark::State& state) {
    std::string code;
    auto instr = [&](char op, std::string operand) {
        code += op;
        code += char(operand.size());
        code += char(0);
        code += operand;
    };
    for (int k = 0; k < 3; ++k) {
        instr('B', std::string(1, char(7 + k)));
        instr('W', std::string("\x10\x01", 2));
        instr('*', "");
    }
    instr('+', "");
    instr('+', "");
    instr('B', "\x05");
    instr('%', "");
    const auto* p = reinterpret_cast<const uint8_t*>(code.data());
    const uint64_t before = g_allocations.load();
    for (auto _ : state) benchmark::DoNotOptimize(vm::EvalInt(base::kEvalInt, p, uint32_t(code.size())));
    state.counters["allocations"] = double(g_allocations.load() - before);
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_EvaluateExpression);

// ---- a counted loop, in the interpreter and in Lua ------------------------------

// The loop every benchmark below runs: n counts the passes, i the passes
// that found n even. The two assignments before it reset both, so every run
// does the same work.
constexpr int64_t kLoopPasses = 1000000;

// Commands one run of the loop script executes, from its structure:
// the two resets and LOOP once; per pass IF, END_IF (reached whether the
// condition holds or not, since a false IF jumps to it), the LET after the
// block and LOOP_END (which falls through on the last pass); the LET inside
// the block on the passes with n even (n runs 0..passes-1); the final WAIT.
constexpr int64_t LoopScriptCommands(int64_t passes) { return 2 + 1 + passes * 4 + (passes + 1) / 2 + 1; }

// Lua's runs are credited with the same command count, so that the rates
// of both compare directly.
void SetLoopCounters(benchmark::State& state, int64_t runs) {
    state.counters["passes_per_second"] = benchmark::Counter(double(runs * kLoopPasses), benchmark::Counter::kIsRate);
    state.counters["commands_per_second"] =
        benchmark::Counter(double(runs * LoopScriptCommands(kLoopPasses)), benchmark::Counter::kIsRate);
}

int VariableNumber(const qvcc::Program& prog, const char* name) {
    for (const qvcc::VarInfo& v : prog.variables)
        if (v.name == name) return v.number;
    std::abort();
}

void BM_CountedLoopIfAndTwoLets(benchmark::State& state) {
    const std::string source = "global int $i\nglobal int $n\n@SYSTEM_START\n$i = 0\n$n = 0\nLOOP " +
                               std::to_string(kLoopPasses) +
                               "\n"
                               "    IF $n % 2 == 0\n"
                               "        $i += 1\n"
                               "    END_IF\n"
                               "    $n += 1\n"
                               "LOOP_END\n"
                               "WAIT frames=1\n";
    qvcc::Program prog;
    vm::ScriptThread* t = StartProgram(source, &prog);
    // The command count above holds only for this lowering of the script
    // (the compiler appends an END after the WAIT, which never runs).
    const std::vector<int> expected = {base::kCmdLet, base::kCmdLet,   base::kCmdLoop, base::kCmdIf,
                                       base::kCmdLet, base::kCmdEndIf, base::kCmdLet,  base::kCmdLoopEnd,
                                       base::kCmdWait};
    const std::vector<qvcc::CmdRec>& cmds = prog.scripts.at(0).commands;
    if (cmds.size() < expected.size() ||
        !std::equal(expected.begin(), expected.end(), cmds.begin(),
                    [](int number, const qvcc::CmdRec& c) { return c.number == number; })) {
        state.SkipWithError("the loop script no longer compiles to LET LET LOOP IF LET END_IF LET LOOP_END WAIT");
        return;
    }
    const int i = VariableNumber(prog, "i"), n = VariableNumber(prog, "n");
    const uint32_t start = t->pc;
    runtime::ObjectNode* root = runtime::g_objectTrees[runtime::kThreadTree].root;
    auto run = [&] {
        t->pc = start;
        t->waitFrames = 0;
        ++runtime::g_pacer.passCounter;
        vm::RunPass(root);
    };
    // The first run makes the stack records of the IF and LOOP depths it
    // reaches; the measured runs must make nothing.
    run();
    const uint64_t before = g_allocations.load();
    for (auto _ : state) run();
    state.counters["allocations"] = double(g_allocations.load() - before);
    SetLoopCounters(state, int64_t(state.iterations()));
    if (base::QuitRequested()) {
        state.SkipWithError("the script reported an error");
    } else if (vm::g_variables.records[size_t(n)].ints[0] != kLoopPasses ||
               vm::g_variables.records[size_t(i)].ints[0] != (kLoopPasses + 1) / 2 || t->pc != expected.size()) {
        state.SkipWithError("the loop did not run every pass to the final WAIT");
    }
}
BENCHMARK(BM_CountedLoopIfAndTwoLets)->Unit(benchmark::kMillisecond);

#ifdef QV_BENCH_LUA
// The same loop as a Lua chunk, compiled once and called once per
// iteration; it returns i and n so that every run is checked.
void RunLuaLoop(benchmark::State& state, const std::string& chunk) {
    lua_State* L = luaL_newstate();
    if (!L || luaL_loadstring(L, chunk.c_str()) != LUA_OK) {
        state.SkipWithError("the Lua chunk does not load");
        if (L) lua_close(L);
        return;
    }
    bool right = true;
    for (auto _ : state) {
        lua_pushvalue(L, -1);
        if (lua_pcall(L, 0, 2, 0) != LUA_OK) {
            right = false;
            break;
        }
        right = right && lua_tointeger(L, -2) == (kLoopPasses + 1) / 2 && lua_tointeger(L, -1) == kLoopPasses;
        lua_pop(L, 2);
    }
    lua_close(L);
    SetLoopCounters(state, int64_t(state.iterations()));
    if (!right) state.SkipWithError("the Lua loop failed or counted wrong");
}

const std::string kLuaLoopBody = " for k = 1, " + std::to_string(kLoopPasses) +
                                 " do if n % 2 == 0 then i = i + 1 end n = n + 1 end return i, n";

// Locals live in the Lua VM's registers.
void BM_LuaCountedLoopLocals(benchmark::State& state) { RunLuaLoop(state, "local i, n = 0, 0" + kLuaLoopBody); }
BENCHMARK(BM_LuaCountedLoopLocals)->Unit(benchmark::kMillisecond);

// Globals go through the globals table, as the interpreter's global
// variables go through its variable table.
void BM_LuaCountedLoopGlobals(benchmark::State& state) { RunLuaLoop(state, "i, n = 0, 0" + kLuaLoopBody); }
BENCHMARK(BM_LuaCountedLoopGlobals)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

BENCHMARK_MAIN();
