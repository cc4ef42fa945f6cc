// bench_save.cpp -- SAVE and LOAD of 16 MB of integer and of string variable
// data through a ".sd" file, beside the bare codecs on the same bytes in the
// same run: Snappy (the variable codec), zlib compress2/uncompress, a bare
// write + fsync + rename of a file of the saved size and a bare read of it.
//
// The engine's own work is the save or load time less the codec and the
// bare file time (write for a save, read for a load); the counters give MB/s
// of variable data.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "runtime/support_dlls.h"
#include "save/save_data.h"
#include "save/save_files.h"
#include "shell/engine_reset.h"
#include "supportlibs/supportlibs.h"

namespace {

namespace fs = std::filesystem;
constexpr size_t kBytes = size_t(16) << 20;

struct Data {
    uint32_t dims[1];
    std::vector<int64_t> ints;
    std::vector<std::string> strs;
    save::VariableView view;
};

// 16 MB of integers (2M elements of mixed magnitude) or of strings
// (4-byte length + 12 bytes each: 1M elements).
Data& Ints() {
    static Data d = [] {
        Data x;
        x.ints.resize(kBytes / 8);
        uint64_t r = 88172645463325252ull;
        for (size_t i = 0; i < x.ints.size(); ++i) {
            r ^= r << 13, r ^= r >> 7, r ^= r << 17;
            x.ints[i] = int64_t(i % 3 == 0 ? r : r % 1000);   // some random, most small
        }
        x.dims[0] = uint32_t(x.ints.size());
        x.view = {1, 1, x.dims, int64_t(x.ints.size()), &x.ints, nullptr, nullptr};
        return x;
    }();
    d.view.dims = d.dims;
    return d;
}
Data& Strs() {
    static Data d = [] {
        Data x;
        x.strs.resize(kBytes / 16);
        for (size_t i = 0; i < x.strs.size(); ++i) {
            char b[16];
            std::snprintf(b, sizeof b, "flag_%07zu", i * 2654435761u % 10000000);
            x.strs[i] = b;
        }
        x.dims[0] = uint32_t(x.strs.size());
        x.view = {3, 1, x.dims, int64_t(x.strs.size()), nullptr, nullptr, &x.strs};
        return x;
    }();
    d.view.dims = d.dims;
    return d;
}
Data& Pick(const benchmark::State& s) { return s.range(0) == 0 ? Ints() : Strs(); }

const std::string& Folder() {
    static std::string f = [] {
        fs::path d = fs::temp_directory_path() / ("quvine-bench-save-" + std::to_string(getpid()));
        fs::create_directories(d);
        return d.string();
    }();
    return f;
}

void Prepare() {
    shell::ResetEngine();
    runtime::g_dlls.zlbCompress = &QVZlb_Compress;
    runtime::g_dlls.zlbDecompress = &QVZlb_Decompress;
    runtime::g_dlls.snpCompressedLength = &QVSnp_CompressedLength;
    runtime::g_dlls.snpCompress = &QVSnp_Compress;
    runtime::g_dlls.snpUncompress = &QVSnp_Uncompress;
    runtime::g_dlls.snpUncompressedLength = &QVSnp_UncompressedLength;
    save::g_save.folder = Folder() + "/";
}

void Label(benchmark::State& s) {
    s.SetLabel(s.range(0) == 0 ? "int" : "str");
    s.SetBytesProcessed(int64_t(s.iterations()) * int64_t(kBytes));
}

void BM_SaveToFile(benchmark::State& state) {
    Prepare();
    Data& d = Pick(state);
    const std::string path = save::g_save.folder + "bench.sd";
    for (auto _ : state) {
        // Every save replaces block 1 of the file: the file is written whole.
        if (save::StageVariable(1, 1000, d.view, true, 0) != 0 || save::WritePendingToFile(path) != 0)
            state.SkipWithError("save failed");
    }
    state.counters["file_MB"] = double(fs::file_size(path)) / double(1 << 20);
    Label(state);
}
BENCHMARK(BM_SaveToFile)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_LoadFromFile(benchmark::State& state) {
    Prepare();
    Data& d = Pick(state);
    const std::string path = save::g_save.folder + "bench.sd";
    save::StageVariable(1, 1000, d.view, true, 0);
    save::WritePendingToFile(path);
    save::LoadRequest r;
    r.dno = 1;
    r.fromFile = true;
    r.path = path;
    r.variable = d.view;
    for (auto _ : state)
        if (save::LoadBlock(r) != 0) state.SkipWithError("load failed");
    Label(state);
}
BENCHMARK(BM_LoadFromFile)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

std::vector<uint8_t> Serialised(const benchmark::State& s) {
    std::vector<uint8_t> out;
    save::SerialiseVariable(Pick(s).view, true, 0, &out);
    return out;
}

void BM_SnappyCompress(benchmark::State& state) {
    const std::vector<uint8_t> in = Serialised(state);
    std::vector<uint8_t> out(QVSnp_CompressedLength(in.size()));
    for (auto _ : state) {
        size_t n = out.size();
        QVSnp_Compress(in.data(), in.size(), out.data(), &n);
        benchmark::DoNotOptimize(n);
    }
    Label(state);
}
BENCHMARK(BM_SnappyCompress)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_SnappyUncompress(benchmark::State& state) {
    const std::vector<uint8_t> in = Serialised(state);
    std::vector<uint8_t> packed(QVSnp_CompressedLength(in.size())), out(in.size());
    size_t n = packed.size();
    QVSnp_Compress(in.data(), in.size(), packed.data(), &n);
    for (auto _ : state) {
        size_t m = out.size();
        QVSnp_Uncompress(packed.data(), n, out.data(), &m);
        benchmark::DoNotOptimize(m);
    }
    Label(state);
}
BENCHMARK(BM_SnappyUncompress)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ZlibCompress2(benchmark::State& state) {
    const std::vector<uint8_t> in = Serialised(state);
    std::vector<uint8_t> out(compressBound(uLong(in.size())));
    for (auto _ : state) {
        uLongf n = uLongf(out.size());
        compress2(out.data(), &n, in.data(), uLong(in.size()), 1);
        benchmark::DoNotOptimize(n);
    }
    Label(state);
}
BENCHMARK(BM_ZlibCompress2)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ZlibUncompress(benchmark::State& state) {
    const std::vector<uint8_t> in = Serialised(state);
    std::vector<uint8_t> packed(compressBound(uLong(in.size()))), out(in.size());
    uLongf n = uLongf(packed.size());
    compress2(packed.data(), &n, in.data(), uLong(in.size()), 1);
    for (auto _ : state) {
        uLongf m = uLongf(out.size());
        uncompress(out.data(), &m, packed.data(), n);
        benchmark::DoNotOptimize(m);
    }
    Label(state);
}
BENCHMARK(BM_ZlibUncompress)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The file work alone: a file of the saved size written, fsync'ed and renamed.
void BM_BareWriteFsyncRename(benchmark::State& state) {
    const std::vector<uint8_t> in = Serialised(state);
    std::vector<uint8_t> packed(QVSnp_CompressedLength(in.size()));
    size_t n = packed.size();
    QVSnp_Compress(in.data(), in.size(), packed.data(), &n);
    const std::string path = Folder() + "/bare.sd";
    for (auto _ : state) {
        const int fd = ::open((path + ".tmp").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (::write(fd, packed.data(), n) != ssize_t(n)) state.SkipWithError("write failed");
        ::fsync(fd);
        ::close(fd);
        ::rename((path + ".tmp").c_str(), path.c_str());
    }
    Label(state);
}
BENCHMARK(BM_BareWriteFsyncRename)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The file work of a load alone: a file of the saved size opened and read
// whole through a stream with LOAD's buffer size.
void BM_BareRead(benchmark::State& state) {
    const std::vector<uint8_t> in = Serialised(state);
    std::vector<uint8_t> packed(QVSnp_CompressedLength(in.size()));
    size_t n = packed.size();
    QVSnp_Compress(in.data(), in.size(), packed.data(), &n);
    const std::string path = Folder() + "/bare-read.sd";
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(packed.data(), 1, n, f);
        std::fclose(f);
    }
    std::vector<uint8_t> back(n);
    for (auto _ : state) {
        std::FILE* f = std::fopen(path.c_str(), "rb");
        if (!f) {
            state.SkipWithError("open failed");
            break;
        }
        std::setvbuf(f, nullptr, _IOFBF, save::kReadBufferSize);
        if (std::fread(back.data(), 1, n, f) != n) state.SkipWithError("read failed");
        std::fclose(f);
        benchmark::DoNotOptimize(back.data());
    }
    Label(state);
}
BENCHMARK(BM_BareRead)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
