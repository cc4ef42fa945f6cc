// bench_text.cpp -- a 40-character Japanese line drawn into a layer with a
// 24-point smooth style, glyph by glyph, with the style's font and bitmap
// already made (the cache warm). Beside it, in the same run, the bare
// library's share: FreeType loading and rendering the same 40 glyphs in
// monochrome at the same font height (96 pixels: four times the size). The
// counter is glyphs per second; the engine's own work per glyph (clearing
// and scanning the glyph box, laying the 4 x 4 samples onto the layer) is
// the difference of the two times.
#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <string>
#include <vector>

#include "base/utf8_sjis.h"
#include "graphics/layer.h"
#include "platform/headless/headless.h"
#include "shell/engine_reset.h"
#include "text/text.h"
#include "vm/image_process_text.h"

namespace {

// 40 characters.
constexpr const char* kLineUtf8 =
    "吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ。何でも薄暗い所";
constexpr int kSize = 24;

std::string LineSjis() {
    std::string out;
    base::Utf8ToSjis(kLineUtf8, out);
    return out;
}

void BM_DrawLineIntoLayer(benchmark::State& state) {
    shell::ResetEngine();
    platform::headless::Reset();
    text::BuildFontList();
    text::g_text.slots[0].size = kSize;
    text::g_text.slots[0].boxHeight = kSize + 4;
    graphics::Layer* l = graphics::NewLayerRecord();
    if (!graphics::AllocatePixels(l, 1024, 32)) {
        state.SkipWithError("no layer");
        return;
    }
    const std::string line = LineSjis();
    const vm::ImageProcessTextCall call{nullptr, l, false, true, 0xFFFFFF, line, 0, 2};
    if (vm::ImageProcessText(call) != 0) {  // warms the cache
        state.SkipWithError("drawing failed");
        return;
    }
    for (auto _ : state) {
        vm::ImageProcessText(call);
        benchmark::DoNotOptimize(l->storedPixels);
    }
    state.counters["glyphs/s"] = benchmark::Counter(double(state.iterations()) * 40, benchmark::Counter::kIsRate);
    graphics::DropLayerRecord(l);
    shell::ResetEngine();
}
BENCHMARK(BM_DrawLineIntoLayer)->Unit(benchmark::kMicrosecond);

// The yardstick: the bare library on the same face, size and characters.
void BM_FreeTypeRenderLine(benchmark::State& state) {
    FT_Library lib;
    FT_Face face;
    if (FT_Init_FreeType(&lib) != 0 ||
        FT_New_Face(lib, "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf", 0, &face) != 0) {
        state.SkipWithError("no FreeType or no IPA Gothic");
        return;
    }
    FT_Set_Pixel_Sizes(face, 0, 4 * kSize * 2048 / (1802 + 401));
    std::vector<FT_UInt> glyphs;
    const std::string s = kLineUtf8;
    for (size_t i = 0; i < s.size();) {
        uint32_t cp;
        const size_t n = base::DecodeUtf8(s, i, cp);
        glyphs.push_back(FT_Get_Char_Index(face, cp));
        i += n ? n : 1;
    }
    for (auto _ : state) {
        for (FT_UInt g : glyphs) {
            FT_Load_Glyph(face, g, FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_MONO);
            FT_Render_Glyph(face->glyph, FT_RENDER_MODE_MONO);
            benchmark::DoNotOptimize(face->glyph->bitmap.buffer);
        }
    }
    state.counters["glyphs/s"] =
        benchmark::Counter(double(state.iterations()) * double(glyphs.size()), benchmark::Counter::kIsRate);
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
}
BENCHMARK(BM_FreeTypeRenderLine)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
