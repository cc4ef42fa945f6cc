// bench_compose.cpp -- one frame of eight full-screen 1280 x 720 layers with
// per-pixel alpha composed into window 0's set, on the calling thread and on
// two pixel workers, beside pixman compositing the same eight images OVER a
// cleared destination (the yardstick, in the same binary), with the set's
// drawing in bands of rows and layer by layer. Items are frames,
// so items/s reads as frames a second. The bilinear scaling of the present
// (1280 x 720 to 1920 x 1080) is measured too.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "graphics/blend.h"
#include "graphics/compose.h"
#include "graphics/layer.h"
#include "graphics/present.h"
#include "graphics/workers.h"
#include "runtime/object_tree.h"
#include "shell/engine_reset.h"

#ifdef QV_BENCH_PIXMAN
#include <pixman.h>
#endif

namespace {

constexpr int kWidth = 1280, kHeight = 720, kLayers = 8;

// Layer k: soft gradients with an alpha that varies across the image, so
// neither the copy nor the skip of a transparent pixel dominates.
void Paint(uint8_t* p, int k) {
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            uint8_t* q = p + (size_t(y) * kWidth + x) * 4;
            q[0] = uint8_t(x + 31 * k);
            q[1] = uint8_t(y + 17 * k);
            q[2] = uint8_t((x ^ y) + k);
            q[3] = uint8_t(k == 0 ? 255 : (x / 5 + y / 3 + 40 * k));
        }
}

void SetUpScene() {
    shell::ResetEngine();
    graphics::InitBlend(true);
    graphics::InitLayerTree(kWidth, kHeight);
    runtime::ObjectNode* root = runtime::g_objectTrees[runtime::kLayerTree].root;
    for (int k = 0; k < kLayers; ++k) {
        const std::string path = "W0/l" + std::to_string(k);
        runtime::ObjectNode* n = runtime::CreateNode(root, path, false, k + 1);
        graphics::Layer* l = graphics::NewLayerRecord();
        n->record = l;
        graphics::AllocatePixels(l, kWidth, kHeight);
        l->hasAlpha = 1;
        Paint(l->storedPixels, k);
    }
}

// Args: workers; band rows (0: the engine's choice from the width, -1: no
// bands, each layer over the whole frame before the next).
void BM_ComposeFrame(benchmark::State& state) {
    SetUpScene();
    graphics::g_compose.layerByLayer = state.range(1) < 0;
    graphics::g_compose.bandRows = int32_t(std::max<int64_t>(state.range(1), 0));
    graphics::StartWorkers(int(state.range(0)));
    runtime::ObjectNode* w0 = graphics::g_layers.windowSets[0];
    for (auto _ : state) {
        graphics::ResetSetDirtyArea(w0);
        graphics::ComposeWindows();
        benchmark::DoNotOptimize(graphics::LayerOf(w0)->storedPixels[0]);
    }
    graphics::StopWorkers();
    state.SetItemsProcessed(int64_t(state.iterations()));
    state.counters["Mpixel/s"] = benchmark::Counter(double(state.iterations()) * kLayers * kWidth * kHeight / 1e6,
                                                    benchmark::Counter::kIsRate);
    shell::ResetEngine();
}
BENCHMARK(BM_ComposeFrame)
    ->ArgsProduct({{0, 2}, {-1, 0}})
    ->ArgNames({"workers", "band_rows"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
// The band height around the engine's choice (run with
// --benchmark_filter=ComposeBands).
void BM_ComposeBands(benchmark::State& state) { BM_ComposeFrame(state); }
BENCHMARK(BM_ComposeBands)
    ->ArgsProduct({{0, 2}, {2, 4, 8, 12, 16, 32, 64, 128}})
    ->ArgNames({"workers", "band_rows"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

#ifdef QV_BENCH_PIXMAN
void BM_PixmanFrame(benchmark::State& state) {
    std::vector<std::vector<uint32_t>> images(kLayers, std::vector<uint32_t>(size_t(kWidth) * kHeight));
    std::vector<pixman_image_t*> srcs;
    for (int k = 0; k < kLayers; ++k) {
        Paint(reinterpret_cast<uint8_t*>(images[k].data()), k);
        srcs.push_back(pixman_image_create_bits(PIXMAN_a8r8g8b8, kWidth, kHeight, images[k].data(), kWidth * 4));
    }
    std::vector<uint32_t> canvas(size_t(kWidth) * kHeight);
    pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, kWidth, kHeight, canvas.data(), kWidth * 4);
    for (auto _ : state) {
        std::memset(canvas.data(), 0, canvas.size() * 4);
        for (pixman_image_t* s : srcs)
            pixman_image_composite32(PIXMAN_OP_OVER, s, nullptr, dst, 0, 0, 0, 0, 0, 0, kWidth, kHeight);
        benchmark::DoNotOptimize(canvas[0]);
    }
    for (pixman_image_t* s : srcs) pixman_image_unref(s);
    pixman_image_unref(dst);
    state.SetItemsProcessed(int64_t(state.iterations()));
    state.counters["Mpixel/s"] = benchmark::Counter(double(state.iterations()) * kLayers * kWidth * kHeight / 1e6,
                                                    benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PixmanFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

void BM_PresentScale(benchmark::State& state) {
    shell::ResetEngine();
    std::vector<uint8_t> src(size_t(kWidth) * kHeight * 4), dst(size_t(1920) * 1080 * 4);
    Paint(src.data(), 3);
    graphics::StartWorkers(2);
    for (auto _ : state) {
        graphics::ScaleImage(src.data(), kWidth, kHeight, kWidth * 4, dst.data(), 1920, 1080, 1920 * 4, state.range(0) != 0);
        benchmark::DoNotOptimize(dst[0]);
    }
    graphics::StopWorkers();
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_PresentScale)->Arg(0)->Arg(1)->ArgName("bilinear")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
