// bench_lookup.cpp -- resolving an image name completed through three extensions against 200000 mounted pack entries, and the pieces of that lookup.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/engine_state.h"
#include "base/pack_writer.h"
#include "resources/file_lookup.h"
#include "resources/pack_archive.h"
#include "shell/engine_reset.h"

namespace {

namespace fs = std::filesystem;
namespace rs = resources;
constexpr int kArchives = 10;
constexpr int kPerArchive = 20000;

std::string EntryName(int a, int i) { return "cg\\ev" + std::to_string(a) + "\\img" + std::to_string(i) + ".png"; }

// A game folder with ten archives of 20000 entries in "pac", built once per
// run; it becomes the current folder, as start-up leaves it.
void PrepareGame() {
    static const fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / "quvine-bench-lookup";
        fs::remove_all(d);
        fs::create_directories(d / "pac");
        fs::create_directories(d / "cg");
        for (int a = 0; a < kArchives; ++a) {
            std::vector<base::SourceEntry> entries;
            for (int i = 0; i < kPerArchive; ++i) entries.push_back({EntryName(a, i), "", std::vector<uint8_t>(64, 1), -1});
            base::BuildOptions o;
            o.compress = base::CompressMode::kNever;
            std::vector<uint8_t> img;
            base::BuildArchiveImage(std::move(entries), o, &img);
            std::ofstream(d / "pac" / ("data" + std::to_string(a) + ".qpf"), std::ios::binary)
                .write(reinterpret_cast<const char*>(img.data()), std::streamsize(img.size()));
        }
        return d;
    }();
    shell::ResetEngine();
    fs::current_path(dir);
    base::g_engine.paths.gameFolder = dir.string() + "/";
    base::g_engine.packedMode = true;
    rs::MountPackArchives();
    // Image order .jpg, .gif, .png: the name is found with the third extension.
    const uint8_t order[8] = {3, 4, 1, 0, 0, 0, 0, 0};
    std::memcpy(rs::g_lookup.config.imageOrder, order, sizeof order);
}

// Names as a script writes them: mixed case, no extension.
std::vector<std::string> ScriptNames() {
    std::vector<std::string> names;
    for (int k = 0; k < 1024; ++k)
        names.push_back("CG\\Ev" + std::to_string(k % kArchives) + "\\Img" + std::to_string((k * 7919) % kPerArchive));
    return names;
}

void ResolveLoop(benchmark::State& state, int expected) {
    const std::vector<std::string> names = ScriptNames();
    std::string out;
    size_t k = 0;
    int64_t wrong = 0;
    for (auto _ : state) {
        rs::FileRequest r;
        int result = rs::ResolveFile(&r, &out, names[k++ & 1023], rs::kCategoryImage);
        wrong += result != expected;
        benchmark::DoNotOptimize(result);
    }
    state.counters["wrong"] = double(wrong);
    state.counters["entries"] = double(rs::g_packs.index.entryCount);
}

// Packed game, cache switch off: order A (loose, hand-over, packs, loose).
void BM_ResolveImageThreeExtensionsOrderA(benchmark::State& state) {
    PrepareGame();
    rs::g_lookup.config.packedCacheSwitch = 0;
    ResolveLoop(state, 0);
}
BENCHMARK(BM_ResolveImageThreeExtensionsOrderA)->Unit(benchmark::kMicrosecond);

// Packed game, cache switch on: order B (cache, hand-over, loose, packs).
void BM_ResolveImageThreeExtensionsOrderB(benchmark::State& state) {
    PrepareGame();
    rs::g_lookup.config.packedCacheSwitch = 1;
    ResolveLoop(state, 0);
}
BENCHMARK(BM_ResolveImageThreeExtensionsOrderB)->Unit(benchmark::kMicrosecond);

// The same names with an order that finds none of them.
void BM_ResolveImageNotFound(benchmark::State& state) {
    PrepareGame();
    const uint8_t order[8] = {3, 4, 2, 0, 0, 0, 0, 0};
    std::memcpy(rs::g_lookup.config.imageOrder, order, sizeof order);
    ResolveLoop(state, 1);
}
BENCHMARK(BM_ResolveImageNotFound)->Unit(benchmark::kMicrosecond);

// The pieces: normalising a name, and one loose-file check that misses.
void BM_NormaliseName(benchmark::State& state) {
    const std::vector<std::string> names = ScriptNames();
    size_t k = 0;
    for (auto _ : state) benchmark::DoNotOptimize(rs::NormaliseFileName(names[k++ & 1023]));
}
BENCHMARK(BM_NormaliseName);

void BM_FindLooseMiss(benchmark::State& state) {
    PrepareGame();
    for (auto _ : state) benchmark::DoNotOptimize(rs::FindLoose("cg\\ev3\\img42.jpg"));
}
BENCHMARK(BM_FindLooseMiss);

}  // namespace

BENCHMARK_MAIN();
