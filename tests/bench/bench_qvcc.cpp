// bench_qvcc.cpp -- compiling a generated project of 200 files and 100000 lines (goal: under 2 s), in lines per second.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "qvcc/compiler.h"
#include "qvcc/writers.h"

namespace {

// One file of exactly `lines` lines: declarations, a label per block of
// statements, loops, conditions, assignments, commands and calls.
std::string MakeFile(int index, int lines) {
    std::string s;
    int n = 0;
    // The line helper appends one line and counts it in n, which keeps each file at exactly the
    // requested length.
    auto line = [&](const std::string& l) { s += l; s += '\n'; ++n; };
    line("// generated file " + std::to_string(index));
    line("global int $g" + std::to_string(index) + " = " + std::to_string(index));
    line("int $arr[16][4]");
    line("str $text = \"ファイル" + std::to_string(index) + "\"");
    // Only file 0 gets the start label and ends with END; every other file ends with RETURN.
    if (index == 0) line("@SYSTEM_START");
    int block = 0;
    // Each block adds 12 lines and is emitted only while it fits. For file 1 with 500 lines: 4
    // header lines plus 41 blocks make 496, then 3 WAIT lines and RETURN make 500.
    while (n + 12 <= lines) {
        // The file index and block number keep every label unique across the project, e.g. "3_0".
        std::string b = std::to_string(index) + "_" + std::to_string(block++);
        line("@f" + b);
        line("    LOOP 4");
        line("        $arr[$sys.loop_counter - 1][2] += $g" + std::to_string(index) + " * 3 + 1");
        line("        IF $arr[0][2] > 10 && $text != \"x\"");
        line("            LAYER name=\"layer/\" + str($sys.loop_counter) x+=4 y=-2 alpha=200");
        line("        ELSE_IF $arr[1][2] % 2 == 0");
        line("            $text += \"あ\"");
        line("        ELSE");
        line("            BREAK");
        line("        END_IF");
        line("    LOOP_END");
        line("    GOSUB @f" + b + "(1, 2.5, $text)");
    }
    while (n < lines - 1) line("    WAIT frames=1");
    line(index == 0 ? "    END" : "    RETURN");
    return s;
}

void BM_CompileProject(benchmark::State& state) {
    // 100000 lines over 200 files gives 500 lines per file.
    const int files = 200, lines = 100000;
    qvcc::CompileInput in;
    for (int i = 0; i < files; ++i) {
        std::string name = "scripts\\f" + std::to_string(i) + ".orv";
        in.files.push_back({name, name, MakeFile(i, lines / files)});
    }
    for (auto _ : state) {
        qvcc::Program prog;
        qvcc::Diagnostics diag;
        std::vector<qvcc::SourceText> texts;
        // A fresh Program and Diagnostics each iteration keep results from carrying over, and the
        // timed work includes WriteAll.
        bool ok = qvcc::CompileProgram(in, qvcc::BuiltinCommands(), prog, diag, texts);
        auto out = qvcc::WriteAll(prog, qvcc::BuiltinCommands());
        benchmark::DoNotOptimize(out);
        // On failure the first 400 characters of the diagnostics become the skip message.
        if (!ok) state.SkipWithError(qvcc::FormatDiagnostics(diag).substr(0, 400).c_str());
    }
    // kIsIterationInvariantRate multiplies lines by iterations and divides by elapsed time, which
    // gives lines per second.
    state.counters["lines_per_second"] = benchmark::Counter(double(lines), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_CompileProject)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
