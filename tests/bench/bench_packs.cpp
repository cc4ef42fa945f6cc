// bench_packs.cpp -- pack archives: mounting 10 archives of 200000 entries in all, looking up an existing name, loading an entry, and the builder's zlib throughput beside zlib alone.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/engine_state.h"
#include "platform/headless/headless.h"
#include "base/pack_writer.h"
#include "resources/pack_archive.h"
#include "runtime/support_dlls.h"
#include "shell/engine_reset.h"
#include "supportlibs/supportlibs.h"

namespace {

namespace fs = std::filesystem;
// Ten archives of 20000 entries give the 200000 mounted entries the counters report.
constexpr int kArchives = 10;
constexpr int kPerArchive = 20000;

// Names use backslashes and keep the archive number in the folder part, e.g. EntryName(3, 1234)
// gives "cg\ev3\img1234.png", so each name exists in exactly one archive.
std::string EntryName(int a, int i) { return "cg\\ev" + std::to_string(a) + "\\img" + std::to_string(i) + ".png"; }

// Ten archives of 20000 small entries each, built once per run.
const fs::path& GameFolder() {
    // The static initialiser runs once per process, and remove_all first clears whatever an
    // earlier run left in the folder.
    static fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / "quvine-bench-packs";
        fs::remove_all(d);
        fs::create_directories(d / "pac");
        for (int a = 0; a < kArchives; ++a) {
            std::vector<base::SourceEntry> entries;
            for (int i = 0; i < kPerArchive; ++i) {
                base::SourceEntry e;
                e.name = EntryName(a, i);
                // Each entry is 64 copies of the byte uint8_t(i), which wraps at 256, so entry 300
                // holds bytes of 44.
                e.bytes.assign(64, uint8_t(i));
                entries.push_back(std::move(e));
            }
            base::BuildOptions o;
            // kNever stores every entry uncompressed, so mounting and loading here measure no
            // inflate work.
            o.compress = base::CompressMode::kNever;
            std::vector<uint8_t> img;
            base::BuildArchiveImage(std::move(entries), o, &img);
            std::ofstream(d / "pac" / ("data" + std::to_string(a) + ".qpf"), std::ios::binary)
                .write(reinterpret_cast<const char*>(img.data()), std::streamsize(img.size()));
        }
        return d;
    }();
    return dir;
}

// Every benchmark calls this before mounting, because ResetEngine clears the game folder and the
// decompress hook that later loads go through.
void Prepare() {
    shell::ResetEngine();
    base::g_engine.paths.gameFolder = GameFolder().string() + "/";
    runtime::g_dlls.zlbDecompress = &QVZlb_Decompress;
}

void BM_MountTenArchives(benchmark::State& state) {
    Prepare();
    // Each iteration mounts all ten archives again; the entries counter reads the index left by
    // the last mount.
    for (auto _ : state) {
        int r = resources::MountPackArchives();
        benchmark::DoNotOptimize(r);
    }
    state.counters["entries"] = double(resources::g_packs.index.entryCount);
}
BENCHMARK(BM_MountTenArchives)->Unit(benchmark::kMillisecond);

void BM_FindExistingName(benchmark::State& state) {
    Prepare();
    resources::MountPackArchives();
    std::vector<std::string> names;
    // The stride 7919 scatters lookups across archives and entries: k = 3 gives archive 3, entry
    // 23757 % 20000 = 3757; k & 1023 cycles through the 1024 names.
    for (int k = 0; k < 1024; ++k) names.push_back(EntryName(k % kArchives, (k * 7919) % kPerArchive));
    size_t k = 0;
    for (auto _ : state) {
        resources::FileRequest r;
        int found = resources::FindInPacks(&r, names[k++ & 1023]);
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_FindExistingName)->Unit(benchmark::kMicrosecond);

void BM_FindMissingName(benchmark::State& state) {
    Prepare();
    resources::MountPackArchives();
    for (auto _ : state) {
        resources::FileRequest r;
        // The folder prefix matches real entries, but this name is in no archive, so every lookup
        // is a full miss.
        int found = resources::FindInPacks(&r, "cg\\ev0\\missing.png");
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_FindMissingName)->Unit(benchmark::kMicrosecond);

void BM_FindAndLoad(benchmark::State& state) {
    Prepare();
    resources::MountPackArchives();
    for (auto _ : state) {
        resources::FileRequest r;
        // FindInPacks fills the request that LoadPackEntry then reads, so the find must come
        // first.
        resources::FindInPacks(&r, EntryName(3, 1234));
        resources::LoadPackEntry(&r, EntryName(3, 1234));
        // The loaded bytes are released with std::free each round, so memory does not grow across
        // iterations.
        std::free(r.data);
    }
}
BENCHMARK(BM_FindAndLoad)->Unit(benchmark::kMicrosecond);

// The builder against zlib alone on the same folder (QV_BENCH_PACK_FOLDER;
// skipped without it): MB/s of input.
std::vector<base::SourceEntry> FolderEntries() {
    // Without the variable the vector stays empty and both folder benchmarks skip; CheckEntries
    // runs only when CollectFolder returns an empty result.
    const char* folder = std::getenv("QV_BENCH_PACK_FOLDER");
    std::vector<base::SourceEntry> entries;
    if (folder && base::CollectFolder(folder, &entries).empty()) base::CheckEntries(&entries);
    return entries;
}

void BM_BuilderCreate(benchmark::State& state) {
    auto entries = FolderEntries();
    if (entries.empty()) {
        state.SkipWithError("set QV_BENCH_PACK_FOLDER");
        return;
    }
    base::BuildOptions o;
    // Argument 0 builds with kAuto and argument 1 with kAlways.
    o.compress = state.range(0) ? base::CompressMode::kAlways : base::CompressMode::kAuto;
    uint64_t bytes = 0;
    for (auto _ : state) {
        // Every iteration writes the same path again, and bytesIn is added up to report input
        // throughput.
        std::FILE* f = std::fopen("/tmp/quvine-bench.qpf", "wb");
        base::BuildStats st;
        base::WriteArchive(entries, o, f, &st);
        std::fclose(f);
        bytes += st.bytesIn;
    }
    std::remove("/tmp/quvine-bench.qpf");
    state.SetBytesProcessed(int64_t(bytes));
}
// A single iteration is run because each pass goes through a whole folder.
BENCHMARK(BM_BuilderCreate)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_ZlibAloneOneCore(benchmark::State& state) {
    auto entries = FolderEntries();
    if (entries.empty()) {
        state.SkipWithError("set QV_BENCH_PACK_FOLDER");
        return;
    }
    // Files are read into memory before timing, so the timed loop covers only compress2 at level
    // 6.
    std::vector<std::vector<uint8_t>> data;
    for (auto& e : entries) {
        std::ifstream in(e.path, std::ios::binary);
        data.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    uint64_t bytes = 0;
    for (auto _ : state) {
        for (auto& d : data) {
            // compressBound gives the worst-case output size, and compress2 shrinks len to the
            // bytes it actually wrote.
            uLongf len = compressBound(uLong(d.size()));
            std::vector<uint8_t> z(len);
            compress2(z.data(), &len, d.data(), uLong(d.size()), 6);
            bytes += d.size();
        }
    }
    state.SetBytesProcessed(int64_t(bytes));
}
BENCHMARK(BM_ZlibAloneOneCore)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
