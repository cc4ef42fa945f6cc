// bench_base.cpp -- throughput of the name hash and the checksum used on
// every pack lookup and entry load.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "base/hash.h"
#include "base/sjis.h"

// A path-like name of typical length, hashed whole on every iteration, so the figure is time per
// name rather than per byte.
static void BM_MurmurHash2Name(benchmark::State& state) {
    std::string name = "cg\\event\\ev_chapter03_scene12_a.png";
    for (auto _ : state) benchmark::DoNotOptimize(base::MurmurHash2(name));
}
BENCHMARK(BM_MurmurHash2Name);

static void BM_Crc32(benchmark::State& state) {
    // The argument sets the buffer size, filled with one repeated byte; SetBytesProcessed below
    // turns the result into bytes a second, for 4096 bytes and for 1 MiB.
    std::vector<unsigned char> data(static_cast<size_t>(state.range(0)), 0x5A);
    for (auto _ : state) benchmark::DoNotOptimize(base::Crc32(0, data.data(), data.size()));
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Crc32)->Arg(4096)->Arg(1 << 20);

static void BM_AsciiLowerPath(benchmark::State& state) {
    // Mixes upper-case ASCII letters and backslashes with non-ASCII bytes, as a real path can.
    std::string path = "C:\\Program Files\\Games\\\x83\x5C\x83t\x83g\\Data\\BG\\BG01.PNG";
    for (auto _ : state) benchmark::DoNotOptimize(base::AsciiLower(path));
}
BENCHMARK(BM_AsciiLowerPath);
