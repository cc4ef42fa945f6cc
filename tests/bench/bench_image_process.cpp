// bench_image_process.cpp -- bilinear scaling of a 1280 x 720 picture to
// 1920 x 1080: the image command's scalers (the 8-bit pool scaler and the
// 16.16 one, on a pool of two workers and on the calling thread alone)
// beside pixman's bilinear filter on the same pixels in the same run.
// Items are output pixels; compare the rates.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include <pixman.h>

#include "graphics/image_process.h"
#include "graphics/workers.h"

namespace {

constexpr int kSrcW = 1280, kSrcH = 720, kDstW = 1920, kDstH = 1080;

// Smooth gradients with some detail, as game art has.
const std::vector<uint32_t>& Source() {
    static const std::vector<uint32_t> px = [] {
        std::vector<uint32_t> p(size_t(kSrcW) * kSrcH);
        uint32_t noise = 12345;
        for (int y = 0; y < kSrcH; ++y)
            for (int x = 0; x < kSrcW; ++x) {
                noise = noise * 1103515245u + 12345u;
                const uint32_t r = uint32_t(x * 255 / kSrcW), g = uint32_t(y * 255 / kSrcH);
                const uint32_t b = ((x / 32 + y / 32) & 1) ? 200u : (noise >> 24);
                p[size_t(y) * kSrcW + size_t(x)] = 0xFF000000u | r << 16 | g << 8 | b;
            }
        return p;
    }();
    return px;
}

void RunScale(benchmark::State& state, graphics::ScaleMethod method) {
    const int workers = int(state.range(0));
    graphics::StartWorkers(workers);
    std::vector<uint32_t> out(size_t(kDstW) * kDstH);
    const graphics::ConstPixelView src{Source().data(), kSrcW, kSrcH};
    const graphics::PixelView dst{out.data(), kDstW, kDstH};
    const graphics::FineRect rect{0, 0, (kSrcW - 1) * 100, (kSrcH - 1) * 100};
    for (auto _ : state) {
        graphics::Scale(method, src, rect, dst);
        benchmark::DoNotOptimize(out.data());
    }
    graphics::StopWorkers();
    state.SetItemsProcessed(state.iterations() * int64_t(kDstW) * kDstH);
}

void BM_ScaleBilinearPool(benchmark::State& state) { RunScale(state, graphics::ScaleMethod::kBilinearPool); }
void BM_ScaleBilinear16(benchmark::State& state) { RunScale(state, graphics::ScaleMethod::kBilinear); }

// The yardstick: pixman's bilinear filter, one thread, same sizes.
void BM_PixmanBilinear(benchmark::State& state) {
    std::vector<uint32_t> in = Source();
    std::vector<uint32_t> out(size_t(kDstW) * kDstH);
    pixman_image_t* s = pixman_image_create_bits(PIXMAN_a8r8g8b8, kSrcW, kSrcH, in.data(), kSrcW * 4);
    pixman_image_t* d = pixman_image_create_bits(PIXMAN_a8r8g8b8, kDstW, kDstH, out.data(), kDstW * 4);
    pixman_transform_t t;
    pixman_transform_init_scale(&t, pixman_double_to_fixed(double(kSrcW) / kDstW),
                                pixman_double_to_fixed(double(kSrcH) / kDstH));
    pixman_image_set_transform(s, &t);
    pixman_image_set_filter(s, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    pixman_image_set_repeat(s, PIXMAN_REPEAT_PAD);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_SRC, s, nullptr, d, 0, 0, 0, 0, 0, 0, kDstW, kDstH);
        benchmark::DoNotOptimize(out.data());
    }
    pixman_image_unref(s);
    pixman_image_unref(d);
    state.SetItemsProcessed(state.iterations() * int64_t(kDstW) * kDstH);
}

}  // namespace

// Wall-clock time throughout: the pool's work is on other threads.
BENCHMARK(BM_PixmanBilinear)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ScaleBilinearPool)->Arg(2)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ScaleBilinear16)->Arg(2)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
