// bench_blend.cpp -- the blend row routines, single-threaded.
//   NormalAlpha/*: normal mode with per-pixel alpha at layer alpha 256 over
//     a 1280 x 720 frame, each set of the engine beside pixman's OVER
//     (a8r8g8b8 onto a8r8g8b8) on the same bytes: a character-like layer
//     (opaque inside, a soft edge, clear outside; premultiplied, as pixman
//     expects) and a layer of noise alpha.
//   Mode/<table>/<mode>/<set>: every mode through the plain table at alpha
//     256 and 128 and the alpha table at 256, beside a plain scalar loop
//     (each mode's formula per byte, not vectorised) as the yardstick; the
//     set the engine chooses here, or every set with --all_sets.
// items/s are pixels per second.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include <pixman.h>

#include "graphics/blend.h"

namespace {

using graphics::BlendSet;

// Each full buffer is 1280 * 720 * 4 = 3,686,400 bytes.
constexpr int kWidth = 1280, kHeight = 720;

// Four bytes a pixel with alpha last; src is the layer drawn and dst the image it is drawn onto.
struct Frame {
    std::vector<uint8_t> src, dst;
};

// A linear congruential step with fixed seeds, so every run sees the same bytes; the low 8 bits
// are shifted away because the low bits of a power-of-two generator repeat quickly.
uint32_t Next(uint32_t& seed) {
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
}

// A layer like a standing character: an opaque ellipse with a 24-pixel
// soft edge, clear around it; colours premultiplied by alpha.
Frame Character() {
    Frame f{std::vector<uint8_t>(size_t(kWidth) * kHeight * 4), std::vector<uint8_t>(size_t(kWidth) * kHeight * 4)};
    uint32_t seed = 7;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            // Normalised distance from the centre, with radii 420 and 330, so r = 1.0 lies on the
            // ellipse's edge.
            const double dx = (x - kWidth / 2) / 420.0, dy = (y - kHeight / 2) / 330.0;
            const double r = std::sqrt(dx * dx + dy * dy);
            // Alpha falls linearly over 24/330 in r, which is 24 pixels along the vertical axis: r
            // = 1.0 gives 255, r = 1.0 + 12/330 gives 127, and r of 1.0727 or more gives 0.
            const int a = r <= 1.0 ? 255 : r >= 1.0 + 24.0 / 330.0 ? 0 : int(255 * (1.0 - (r - 1.0) * 330.0 / 24.0));
            uint8_t* s = &f.src[(size_t(y) * kWidth + x) * 4];
            // Each colour is scaled by a / 255, so no channel exceeds its alpha, as premultiplied
            // data for pixman requires.
            for (int c = 0; c < 3; ++c) s[c] = uint8_t((((x * (c + 1) + y) & 255) * a) / 255);
            s[3] = uint8_t(a);
            uint8_t* d = &f.dst[(size_t(y) * kWidth + x) * 4];
            // The background is random, opaque colour.
            for (int c = 0; c < 3; ++c) d[c] = uint8_t(Next(seed));
            d[3] = 255;
        }
    return f;
}

// Every source pixel gets a random alpha with its colour premultiplied by it; all four destination
// bytes, alpha included, are random.
Frame Noise() {
    Frame f{std::vector<uint8_t>(size_t(kWidth) * kHeight * 4), std::vector<uint8_t>(size_t(kWidth) * kHeight * 4)};
    uint32_t seed = 11;
    for (size_t p = 0; p < f.src.size(); p += 4) {
        const int a = int(Next(seed) & 255);
        for (int c = 0; c < 3; ++c) f.src[p + c] = uint8_t((Next(seed) & 255) * a / 255);
        f.src[p + 3] = uint8_t(a);
        for (int c = 0; c < 4; ++c) f.dst[p + c] = uint8_t(Next(seed));
    }
    return f;
}

const Frame& Data(int which) {
    // Function-local statics, built once on first use and shared by every benchmark; 0 selects the
    // character and any other value the noise.
    static const Frame character = Character(), noise = Noise();
    return which == 0 ? character : noise;
}

void NormalAlphaEngine(benchmark::State& state, BlendSet set, int which) {
    // InstallBlendSet returns the set it actually installed, so a difference means the CPU lacks
    // this one, and the run is skipped rather than timing another set under this name.
    if (graphics::InstallBlendSet(set) != set) {
        state.SkipWithError("instruction set not available");
        return;
    }
    // A private copy, so blending leaves the shared frame untouched for later benchmarks; within
    // this run dst keeps changing from one iteration to the next.
    Frame f = Data(which);
    // Mode 0 at layer alpha 256 from the per-pixel alpha table, called once per row with the row's
    // length in bytes.
    const graphics::BlendRowFn row = graphics::g_blend.alpha[graphics::BlendIndex(0, 256)];
    for (auto _ : state) {
        for (int y = 0; y < kHeight; ++y) {
            const size_t at = size_t(y) * kWidth * 4;
            row(f.dst.data() + at, f.src.data() + at, nullptr, nullptr, 256, kWidth * 4);
        }
        // Makes the writes to dst count as observed, so the compiler cannot drop the blending.
        benchmark::ClobberMemory();
    }
    // 921,600 pixels per iteration.
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void NormalAlphaPixman(benchmark::State& state, int which) {
    Frame f = Data(which);
    // Both images wrap the frame's vectors; they are unreferenced below before f goes out of
    // scope.
    pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, kWidth, kHeight,
                                                   reinterpret_cast<uint32_t*>(f.src.data()), kWidth * 4);
    pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, kWidth, kHeight,
                                                   reinterpret_cast<uint32_t*>(f.dst.data()), kWidth * 4);
    for (auto _ : state) {
        // The whole frame OVER, with no mask.
        pixman_image_composite32(PIXMAN_OP_OVER, src, nullptr, dst, 0, 0, 0, 0, 0, 0, kWidth, kHeight);
        benchmark::ClobberMemory();
    }
    pixman_image_unref(src);
    pixman_image_unref(dst);
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

// ---- The yardstick of every mode: a plain scalar loop ----

inline int Clamp(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

// One mode's formula for a byte: d is the destination, s the source, and the result lies in
// 0..255. For example, mode 10 with d = 200 and s = 100 gives 100 * 112 / 255 + 400 - 257 = 43 +
// 143 = 186.
template <int Mode>
inline int Mix(int d, int s) {
    switch (Mode) {
    case 0: return s;
    case 1: return std::min(255, d + s);
    case 2: return std::max(0, s - d);
    case 3: return s * d / 255;
    // A zero destination is handled separately to avoid dividing by zero: 0 when s is 0, else 255.
    case 4: return d == 0 ? (s == 0 ? 0 : 255) : std::min(255, 255 * s / d);
    case 5: return s + d - s * d / 255;
    case 6: return std::max(s, d);
    case 7: return std::min(s, d);
    case 8: return std::abs(s - d);
    case 9: return s + d - 2 * (s * d / 255);
    case 10: return d < 128 ? 2 * s * d / 255 : d == 128 ? s : s * (512 - 2 * d) / 255 + 2 * d - 257;
    // s is at most 255, so the divisor is at least 1.
    case 11: return std::min(255, 256 * d / (256 - s));
    case 12: return std::max(0, 255 - 256 * (255 - d) / (s + 1));
    case 13: return Clamp(s + d - 255);
    case 14: return s < 128 ? 2 * s * d / 255 : s == 128 ? d : d * (512 - 2 * s) / 255 + 2 * s - 257;
    case 15: {
        const double root = std::sqrt(double(256 - d));
        if (s < 128 || d > 32) return Clamp(d + (((s - 128) * int(16384.0 - root)) >> (s < 128 ? 15 : 16)));
        return Clamp(d + (((s - 128) * int(16384.0 - double(768 - 8 * d) * root)) >> 15));
    }
    case 16:
        if (s == 0) return 0;
        // For s = 64 and d = 255 this gives (65025 + 32640 - 65025) / 128 = 255.
        if (s < 128) return std::max(0, (255 * d + 510 * s - 65025) / (2 * s));
        if (s == 255) return 255;
        return std::min(255, 255 * d / (510 - 2 * s));
    case 17: return Clamp(d + 2 * s - 256);
    // Mode 18, the last of the 19 modes.
    default: return s < 128 ? std::min(d, 2 * s) : std::max(d, 2 * s - 255);
    }
}

// table 0: plain, 1: alpha (alpha 256 only)
template <int Mode>
__attribute__((noinline, optimize("no-tree-vectorize"))) void ScalarRow(int table, uint8_t* dst, const uint8_t* src,
                                                                         int a, int n) {
    // Plain table: at alpha 256 or more the mode's result is stored as is; otherwise d moves
    // toward it by a/256, rounded, e.g. d = 200, f = 100, a = 128 gives 200 - ((12800 + 255) >> 8)
    // = 200 - 50 = 150.
    if (table == 0) {
        for (int i = 0; i < n; ++i) {
            const int d = dst[i], f = Mix<Mode>(d, src[i]);
            dst[i] = uint8_t(a >= 256 ? f : d - ((a * (d - f) + 255) >> 8));
        }
        return;
    }
    // Alpha table: n counts bytes in whole pixels, the weight is the source alpha + 1 out of 256
    // (alpha 255 takes the full result), the destination's alpha byte is left unchanged, and a is
    // not read.
    for (int p = 0; p + 4 <= n; p += 4)
        for (int c = 0; c < 3; ++c) {
            const int d = dst[p + c];
            dst[p + c] = uint8_t(d + (((Mix<Mode>(d, src[p + c]) - d) * (src[p + 3] + 1)) >> 8));
        }
}

using ScalarFn = void (*)(int, uint8_t*, const uint8_t*, int, int);
// Expands to an array of 19 ScalarRow instances indexed by mode, so a mode chosen at run time
// still gets its formula fixed at compile time.
template <int... M>
constexpr auto ScalarTable(std::integer_sequence<int, M...>) {
    return std::array<ScalarFn, sizeof...(M)>{ScalarRow<M>...};
}
constexpr auto kScalar = ScalarTable(std::make_integer_sequence<int, 19>{});

// The mode matrix runs on a band of 64 rows of noise, to keep the run short.
constexpr int kBandRows = 64;

void ModeBench(benchmark::State& state, int table, int mode, int alpha, int set) {
    // The first 64 rows of the noise frame, 1280 * 64 * 4 = 327,680 bytes each for src and dst.
    const size_t band = size_t(kWidth) * kBandRows * 4;
    Frame f{std::vector<uint8_t>(Data(1).src.begin(), Data(1).src.begin() + band),
            std::vector<uint8_t>(Data(1).dst.begin(), Data(1).dst.begin() + band)};
    graphics::BlendRowFn row = nullptr;
    // A negative set means no engine row, and the scalar yardstick runs instead.
    if (set >= 0) {
        if (graphics::InstallBlendSet(BlendSet(set)) != BlendSet(set)) {
            state.SkipWithError("instruction set not available");
            return;
        }
        const int i = graphics::BlendIndex(mode, alpha);
        row = table == 0 ? graphics::g_blend.plain[i] : graphics::g_blend.alpha[i];
    }
    for (auto _ : state) {
        for (int y = 0; y < kBandRows; ++y) {
            const size_t at = size_t(y) * kWidth * 4;
            if (row) row(f.dst.data() + at, f.src.data() + at, nullptr, nullptr, alpha, kWidth * 4);
            else kScalar[mode](table, f.dst.data() + at, f.src.data() + at, alpha, kWidth * 4);
        }
        benchmark::ClobberMemory();
    }
    // 1280 * 64 = 81,920 pixels per iteration.
    state.SetItemsProcessed(state.iterations() * kWidth * kBandRows);
}

void Register(bool allSets) {
    // Read before any benchmark runs, while it is still the set InitBlend chose; the benchmarks
    // install other sets later.
    const BlendSet best = graphics::InstalledBlendSet();
    const char* data[] = {"character", "noise"};
    for (int which = 0; which < 2; ++which) {
        benchmark::RegisterBenchmark((std::string("NormalAlpha/") + data[which] + "/pixman").c_str(), NormalAlphaPixman,
                                     which);
        // Every set the CPU offers is registered for NormalAlpha, with or without --all_sets.
        for (int s = 0; s < graphics::kBlendSetCount; ++s)
            if (graphics::BlendSetAvailable(BlendSet(s)))
                benchmark::RegisterBenchmark(
                    (std::string("NormalAlpha/") + data[which] + "/" + graphics::BlendSetName(BlendSet(s))).c_str(),
                    NormalAlphaEngine, BlendSet(s), which);
    }
    struct Entry {
        const char* name;
        int table, alpha;
    } entries[] = {{"plain256", 0, 256}, {"plain128", 0, 128}, {"alpha256", 1, 256}};
    for (const Entry& e : entries)
        for (int mode = 0; mode < 19; ++mode) {
            const std::string base = std::string("Mode/") + e.name + "/" + std::to_string(mode) + "/";
            benchmark::RegisterBenchmark((base + "scalar").c_str(), ModeBench, e.table, mode, e.alpha, -1);
            for (int s = 0; s < graphics::kBlendSetCount; ++s)
                if (graphics::BlendSetAvailable(BlendSet(s)) && (allSets || BlendSet(s) == best))
                    benchmark::RegisterBenchmark((base + graphics::BlendSetName(BlendSet(s))).c_str(), ModeBench,
                                                 e.table, mode, e.alpha, s);
        }
}

}  // namespace

int main(int argc, char** argv) {
    // Must come before Register, which asks for the installed set.
    graphics::InitBlend(true);
    // The mode matrix runs the set InitBlend chooses; --all_sets adds the others.
    bool allSets = false;
    // Compacts argv without --all_sets, so the library sees only the remaining arguments.
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--all_sets") allSets = true;
        else argv[kept++] = argv[i];
    }
    argc = kept;
    Register(allSets);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
