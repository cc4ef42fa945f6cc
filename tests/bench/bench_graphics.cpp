// bench_graphics.cpp -- image decoding into a layer beside the bare
// libraries on the same 1280 x 720 files (PNG through libpng, JPEG through
// libjpeg-turbo), QCG decoding on one and on two pixel workers, and a LAYER
// command that changes one property of one layer in a tree of 1000 layers.
// Decoders report megapixels a second (items = pixels).
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <png.h>

#include "base/engine_state.h"
#include "graphics/image_decode.h"
#include "graphics/layer.h"
#include "graphics/workers.h"
#include "qvcc/command_table.h"
#include "qvcc/compiler.h"
#include "qvcc/writers.h"
#include "qvimg/image_reader.h"
#include "qvimg/qcg_writer.h"
#include "runtime/error_codes.h"
#include "runtime/frame_state.h"
#include "runtime/object_tree.h"
#include "shell/engine_reset.h"
#include "vm/data_file.h"
#include "vm/interpreter.h"

namespace {

// The same size as the frames used in the other benchmarks.
constexpr int kWidth = 1280, kHeight = 720;

// A picture with smooth areas, edges and some noise, as game art has.
qvimg::Image Picture() {
    // Pixels are 32-bit words in 0xAARRGGBB form, all of them opaque.
    qvimg::Image im{kWidth, kHeight, {}};
    im.pixels.reserve(size_t(kWidth) * kHeight);
    uint32_t seed = 1;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            seed = seed * 1103515245u + 12345u;
            // Three bits, 0..7, taken from the middle of the generator's state and XORed into red.
            const uint32_t noise = (seed >> 16) & 7;
            // Red ramps 0..254 across the width (x = 1279 gives 254), green ramps down the height,
            // and blue alternates between 200 and 40 in 40-pixel squares.
            const uint32_t r = uint32_t(x * 255 / kWidth) ^ noise, g = uint32_t(y * 255 / kHeight), b = ((x / 40 + y / 40) & 1) ? 200 : 40;
            im.pixels.push_back(0xFF000000u | r << 16 | g << 8 | b);
        }
    return im;
}

// Encodes the picture once as PNG, JPEG, and QCG with methods 0 to 3; any encoder error, reported
// as a non-empty string, aborts the program.
struct Files {
    std::vector<uint8_t> png, jpeg, qcg[4];
    Files() {
        const qvimg::Image pic = Picture();
        qvimg::BindLinkedLibraries();
        if (!qvimg::EncodePng(pic, &png).empty()) std::abort();
        for (uint32_t m = 0; m < 4; ++m)
            if (!qvimg::EncodeQcg(pic, m, &qcg[m]).empty()) std::abort();
        jpeg_compress_struct c;
        jpeg_error_mgr e;
        c.err = jpeg_std_error(&e);
        jpeg_create_compress(&c);
        unsigned char* mem = nullptr;
        unsigned long size = 0;
        jpeg_mem_dest(&c, &mem, &size);
        c.image_width = kWidth;
        c.image_height = kHeight;
        c.input_components = 4;
        // libjpeg-turbo's BGRA input takes each pixel word as four bytes, which on a little-endian
        // machine are B, G, R, A; JPEG keeps no alpha.
        c.in_color_space = JCS_EXT_BGRA;
        jpeg_set_defaults(&c);
        // Quality 90, limited to baseline JPEG.
        jpeg_set_quality(&c, 90, TRUE);
        jpeg_start_compress(&c, TRUE);
        while (c.next_scanline < c.image_height) {
            // jpeg_write_scanlines takes non-const rows, hence the cast; each row starts
            // next_scanline * kWidth words into the picture.
            JSAMPROW row = reinterpret_cast<JSAMPROW>(const_cast<uint32_t*>(&pic.pixels[size_t(c.next_scanline) * kWidth]));
            jpeg_write_scanlines(&c, &row, 1);
        }
        jpeg_finish_compress(&c);
        jpeg_destroy_compress(&c);
        // jpeg_mem_dest allocated the output with malloc, so it is copied out and released with
        // free.
        jpeg.assign(mem, mem + size);
        std::free(mem);
    }
};
// Built on the first call, which happens while the benchmark's arguments are evaluated, before any
// timed loop starts.
Files& F() {
    static Files f;
    return f;
}

// 921,600 pixels per iteration.
void Pixels(benchmark::State& state) { state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight); }

void DecodeIntoLayer(benchmark::State& state, int kind, const std::vector<uint8_t>& data) {
    // One record reused for every iteration, so each decode refills the same layer; it is dropped
    // once the loop ends.
    graphics::Layer* l = graphics::NewLayerRecord();
    for (auto _ : state) {
        if (graphics::DecodeImage(l, kind, data.data(), data.size(), "bench", "LAYER") != 0) {
            state.SkipWithError("decode failed");
            // Stops at the first failure rather than timing further failures.
            break;
        }
        benchmark::DoNotOptimize(l->storedPixels);
    }
    graphics::DropLayerRecord(l);
    Pixels(state);
}

// ---- PNG -------------------------------------------------------------------------------

void BM_PngIntoLayer(benchmark::State& state) { DecodeIntoLayer(state, graphics::kKindPng, F().png); }
BENCHMARK(BM_PngIntoLayer)->Unit(benchmark::kMillisecond);

// The yardstick: libpng's own reader into a buffer of the same layout.
void BM_PngBareLibpng(benchmark::State& state) {
    const std::vector<uint8_t>& data = F().png;
    // Sized as a layer's pixel buffer; the row stride of 0 below lets libpng use its packed stride
    // of kWidth * 4.
    std::vector<uint8_t> out(graphics::PixelBufferBytes(kWidth, kHeight));
    for (auto _ : state) {
        png_image png;
        // The simplified API needs a zeroed struct with its version set, redone for every decode.
        std::memset(&png, 0, sizeof png);
        png.version = PNG_IMAGE_VERSION;
        png_image_begin_read_from_memory(&png, data.data(), data.size());
        // Set after the header is read, choosing the same byte order as the layer.
        png.format = PNG_FORMAT_BGRA;
        png_image_finish_read(&png, nullptr, out.data(), 0, nullptr);
        benchmark::DoNotOptimize(out.data());
    }
    Pixels(state);
}
BENCHMARK(BM_PngBareLibpng)->Unit(benchmark::kMillisecond);

// ---- JPEG ------------------------------------------------------------------------------

void BM_JpegIntoLayer(benchmark::State& state) { DecodeIntoLayer(state, graphics::kKindJpeg, F().jpeg); }
BENCHMARK(BM_JpegIntoLayer)->Unit(benchmark::kMillisecond);

void BM_JpegBareLibjpeg(benchmark::State& state) {
    const std::vector<uint8_t>& data = F().jpeg;
    std::vector<uint8_t> out(graphics::PixelBufferBytes(kWidth, kHeight));
    for (auto _ : state) {
        jpeg_decompress_struct d;
        jpeg_error_mgr e;
        d.err = jpeg_std_error(&e);
        jpeg_create_decompress(&d);
        jpeg_mem_src(&d, data.data(), data.size());
        jpeg_read_header(&d, TRUE);
        // Four output bytes per pixel, so rows lie kWidth * 4 bytes apart in out.
        d.out_color_space = JCS_EXT_BGRA;
        jpeg_start_decompress(&d);
        while (d.output_scanline < d.output_height) {
            JSAMPROW row = out.data() + size_t(d.output_scanline) * kWidth * 4;
            jpeg_read_scanlines(&d, &row, 1);
        }
        jpeg_finish_decompress(&d);
        jpeg_destroy_decompress(&d);
        benchmark::DoNotOptimize(out.data());
    }
    Pixels(state);
}
BENCHMARK(BM_JpegBareLibjpeg)->Unit(benchmark::kMillisecond);

// ---- QCG -------------------------------------------------------------------------------

// Arguments: method, workers (0: the main thread alone).
void BM_QcgIntoLayer(benchmark::State& state) {
    const int method = int(state.range(0));
    // The workers are started before and stopped after the decodes, so neither start-up nor
    // shutdown is timed.
    graphics::StartWorkers(int(state.range(1)));
    DecodeIntoLayer(state, graphics::kKindQcg, F().qcg[method]);
    graphics::StopWorkers();
}
// Eight runs; real time is used because the work is split across threads.
BENCHMARK(BM_QcgIntoLayer)
    ->ArgsProduct({{0, 1, 2, 3}, {0, 2}})
    ->ArgNames({"method", "workers"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// ---- LAYER in a tree of 1000 layers ---------------------------------------------------

std::map<std::string, std::vector<uint8_t>> g_files;
// Serves the compiled files from memory by name; an unknown name returns kErrFileMissing, and a
// found one is copied into out.
int ReadFromMemory(const char* name, std::vector<uint8_t>* out) {
    auto it = g_files.find(name);
    if (it == g_files.end()) return runtime::kErrFileMissing;
    *out = it->second;
    return 0;
}

// "W0" holds 10 sets of 99 leaves each (1000 layers with the sets); the
// script changes one property of one leaf, 2000 times a pass.
void RunLayerScript(benchmark::State& state, const std::string& line) {
    const int repeats = 2000;
    std::string source = "global int $a\n@SYSTEM_START\n";
    // 2000 copies of the line, then a one-frame wait that ends the pass.
    for (int i = 0; i < repeats; ++i) source += line;
    source += "WAIT frames=1\n";
    qvcc::CompileInput in;
    in.files.push_back({"main.orv", "main.orv", source});
    qvcc::Program prog;
    qvcc::Diagnostics diag;
    std::vector<qvcc::SourceText> texts;
    if (!qvcc::CompileProgram(in, qvcc::BuiltinCommands(), prog, diag, texts)) std::abort();
    g_files.clear();
    for (const qvcc::OutFile& f : qvcc::WriteAll(prog, qvcc::BuiltinCommands()))
        g_files[f.name] = std::vector<uint8_t>(f.data.begin(), f.data.end());
    // The reader and the layer tree are installed after the reset and before StartVirtualMachine.
    shell::ResetEngine();
    vm::g_dataFileReader = ReadFromMemory;
    if (!graphics::InitLayerTree(kWidth, kHeight)) std::abort();
    runtime::ObjectNode* root = runtime::g_objectTrees[runtime::kLayerTree].root;
    // 10 sets of 320 x 240, each holding 99 leaves of 64 x 64: 10 + 990 = 1000 layers.
    for (int s = 0; s < 10; ++s) {
        const std::string set = "W0/s" + std::to_string(s);
        runtime::ObjectNode* n = graphics::CreateLayerSet(set, s, 320, 240);
        for (int k = 0; k < 99; ++k) {
            // Paths such as "W0/s7/l50", which the script names as "s7/l50".
            runtime::ObjectNode* leaf = runtime::CreateNode(root, set + "/l" + std::to_string(k), false, k);
            leaf->record = graphics::NewLayerRecord();
            graphics::AllocatePixels(graphics::LayerOf(leaf), 64, 64);
        }
        (void)n;
    }
    if (!vm::StartVirtualMachine()) std::abort();
    vm::ScriptThread* t = static_cast<vm::ScriptThread*>(
        runtime::FindNode(runtime::g_objectTrees[runtime::kThreadTree].root, "SYSTEM", false)->record);
    runtime::ObjectNode* threads = runtime::g_objectTrees[runtime::kThreadTree].root;
    for (auto _ : state) {
        // The SYSTEM thread is sent back to its first instruction with no wait left, so each pass
        // runs all 2000 commands again.
        t->pc = 0;
        t->waitFrames = 0;
        // Advanced once per iteration, as a real frame would advance it.
        ++runtime::g_pacer.passCounter;
        vm::RunPass(threads);
    }
    // Items are LAYER commands, 2000 per pass.
    state.SetItemsProcessed(int64_t(state.iterations()) * repeats);
    // Checked once after the loop, so a script error marks the run instead of going unnoticed.
    if (base::QuitRequested()) state.SkipWithError("the script reported an error");
    shell::ResetEngine();
}

// x keeps growing, since each command adds 1 to the leaf's current value.
void BM_LayerMoveOneOf1000(benchmark::State& state) { RunLayerScript(state, "LAYER name=\"s7/l50\" x+=1\n"); }
BENCHMARK(BM_LayerMoveOneOf1000);
// The same lookup and argument work with a value that marks nothing.
void BM_LayerUserValueOneOf1000(benchmark::State& state) { RunLayerScript(state, "LAYER name=\"s7/l50\" user_a+=1\n"); }
BENCHMARK(BM_LayerUserValueOneOf1000);

}  // namespace

// Supplies main, which parses the benchmark flags and runs every registered benchmark.
BENCHMARK_MAIN();
