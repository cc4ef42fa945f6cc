// blend_callgrind.cpp -- one blend entry over FRAMES frames of 1280 x 720,
// for counting instructions under callgrind: the count of a run with N
// frames less the count with 0 frames, over N x 921600, is the instructions
// per pixel. By default normal mode with per-pixel alpha at layer alpha 256
// on a character-like layer (as in bench_blend); "noise" takes random
// alpha, and a table, mode and layer alpha pick another entry (a rule entry
// runs over a noise mask with even weights).
// Usage: blend_callgrind basic|sse2|avx2 FRAMES [character|noise [plain|alpha|rule|rule-alpha MODE ALPHA]]
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "graphics/blend.h"

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    graphics::BlendSet set = graphics::BlendSet::kBasic;
    for (int s = 0; s < graphics::kBlendSetCount; ++s)
        if (std::strcmp(argv[1], graphics::BlendSetName(graphics::BlendSet(s))) == 0) set = graphics::BlendSet(s);
    if (graphics::InstallBlendSet(set) != set) return 3;
    const int frames = std::atoi(argv[2]);
    const bool noise = argc > 3 && std::strcmp(argv[3], "noise") == 0;
    const char* table = argc > 4 ? argv[4] : "alpha";
    const int mode = argc > 5 ? std::atoi(argv[5]) : 0;
    const int32_t alpha = argc > 6 ? std::atoi(argv[6]) : 256;
    const int i = graphics::BlendIndex(mode, alpha);
    const graphics::BlendRowFn row = std::strcmp(table, "plain") == 0  ? graphics::g_blend.plain[i]
                                     : std::strcmp(table, "rule") == 0 ? graphics::g_blend.rule[i]
                                     : std::strcmp(table, "rule-alpha") == 0 ? graphics::g_blend.ruleAlpha[i]
                                                                             : graphics::g_blend.alpha[i];
    if (!row) return 4;
    constexpr int w = 1280, h = 720;
    std::vector<uint8_t> src(size_t(w) * h * 4), dst(size_t(w) * h * 4, 90), mask(size_t(w) * h * 4);
    uint32_t seed = 5;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double dx = (x - w / 2) / 420.0, dy = (y - h / 2) / 330.0, r = std::sqrt(dx * dx + dy * dy);
            seed = seed * 1103515245u + 12345u;
            const int a = noise ? int(seed >> 24) : r <= 1.0 ? 255 : r >= 1.0 + 24.0 / 330.0 ? 0 : int(255 * (1.0 - (r - 1.0) * 330.0 / 24.0));
            uint8_t* s = &src[(size_t(y) * w + x) * 4];
            for (int c = 0; c < 3; ++c) s[c] = uint8_t((((x * (c + 1) + y) & 255) * a) / 255);
            s[3] = uint8_t(a);
            uint8_t* d = &dst[(size_t(y) * w + x) * 4];
            if (noise)
                for (int c = 0; c < 4; ++c) d[c] = uint8_t(seed >> (c * 5));
            mask[(size_t(y) * w + x) * 4] = uint8_t(seed >> 16);
        }
    int32_t weights[256];
    for (int m = 0; m < 256; ++m) weights[m] = m;
    for (int f = 0; f < frames; ++f)
        for (int y = 0; y < h; ++y) {
            const size_t at = size_t(y) * w * 4;
            row(&dst[at], &src[at], &mask[at], weights, alpha, w * 4);
        }
    std::printf("%d\n", dst[size_t(h / 2) * w * 4 + 40]);
    return 0;
}
