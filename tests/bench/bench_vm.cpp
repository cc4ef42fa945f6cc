// bench_vm.cpp -- the interpreter's hot path: straight-line LET commands with
// integer arithmetic on scalars and array elements, commands whose arguments
// are evaluated into the slots, and the evaluator alone. Every benchmark
// counts the heap allocations of its measured loop (steady state: none).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "base/engine_state.h"
#include "graphics/object_tree.h"
#include "qvcc/compiler.h"
#include "qvcc/writers.h"
#include "shell/main_loop.h"
#include "vm/data_file.h"
#include "vm/expr.h"
#include "vm/interpreter.h"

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
    if (it == g_files.end()) return 104060;
    *out = it->second;
    return 0;
}

// Compiles the source as the only script and starts the virtual machine on it.
vm::ScriptThread* StartProgram(const std::string& source) {
    qvcc::CompileInput in;
    in.files.push_back({"main.orv", "main.orv", source});
    qvcc::Program prog;
    qvcc::Diagnostics diag;
    std::vector<qvcc::SourceText> texts;
    if (!qvcc::CompileProgram(in, qvcc::BuiltinCommands(), prog, diag, texts)) std::abort();
    g_files.clear();
    for (const qvcc::OutFile& f : qvcc::WriteAll(prog, qvcc::BuiltinCommands()))
        g_files[f.name] = std::vector<uint8_t>(f.data.begin(), f.data.end());
    base::ResetEngineState();
    shell::ResetMainLoopState();
    vm::FreeScripts();
    vm::g_dataFileReader = ReadFromMemory;
    graphics::DestroyObjectTrees();
    if (!vm::StartVirtualMachine()) std::abort();
    return static_cast<vm::ScriptThread*>(
        graphics::FindNode(graphics::g_objectTrees[graphics::kThreadTree].root, "SYSTEM", false)->record);
}

// Runs the script from the top to its final WAIT once per iteration.
void RunStraightLine(benchmark::State& state, const std::string& body, int commandsInBody) {
    const int repeats = 2000;
    std::string source = "global int $a\nglobal int $b\nglobal int $c\nglobal int $arr[16][16]\n@SYSTEM_START\n";
    for (int i = 0; i < repeats; ++i) source += body;
    source += "WAIT frames=1\n";
    vm::ScriptThread* t = StartProgram(source);
    graphics::ObjectNode* root = graphics::g_objectTrees[graphics::kThreadTree].root;
    const uint64_t before = g_allocations.load();
    for (auto _ : state) {
        t->pc = 0;
        t->waitFrames = 0;
        // A thread has one turn per pass: each run is a new pass.
        ++shell::g_pacer.passCounter;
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

}  // namespace

BENCHMARK_MAIN();
