// bench_startup.cpp -- time from process start to the first frame of the
// headless engine, as a child process: the whole run of one frame (start-up,
// one frame, shutdown, exit) and the engine's own report of its first frame.
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "qvcc/project.h"

extern char** environ;

namespace {

std::string GameFolder() {
    static std::string dir = [] {
        // The bundled demo game, compiled: configuration, scripts and tables.
        auto d = std::filesystem::temp_directory_path() / "quvine-bench-game";
        std::filesystem::remove_all(d);
        std::string report;
        if (qvcc::BuildProject(QV_DEMO_PROJECT, d.string(), report) != 0)
            std::fprintf(stderr, "cannot compile the demo game:\n%s\n", report.c_str());
        return d.string();
    }();
    return dir;
}

// Runs the engine for one frame; returns the first-frame time it reports in ms.
double RunOnce() {
    std::string cmd = std::string(QV_HEADLESS_PATH) + " --virtual-clock --frames 1 --first-frame-time --game " +
                      GameFolder() + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return -1;
    char line[256];
    double ms = -1;
    while (fgets(line, sizeof line, p)) std::sscanf(line, "first frame after %lf ms", &ms);
    pclose(p);
    return ms;
}

void BM_HeadlessOneFrameProcess(benchmark::State& state) {
    double firstFrameTotal = 0;
    for (auto _ : state) firstFrameTotal += RunOnce();
    state.counters["first_frame_ms"] = firstFrameTotal / static_cast<double>(state.iterations());
}
BENCHMARK(BM_HeadlessOneFrameProcess)->Unit(benchmark::kMillisecond)->Iterations(20);

// The same process without the engine: what exec and the run-time library cost.
void BM_ProcessBaseline(benchmark::State& state) {
    for (auto _ : state) {
        pid_t pid;
        char* argv[] = {const_cast<char*>("/bin/true"), nullptr};
        posix_spawn(&pid, "/bin/true", nullptr, nullptr, argv, environ);
        int status;
        waitpid(pid, &status, 0);
    }
}
BENCHMARK(BM_ProcessBaseline)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
