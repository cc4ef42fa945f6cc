// blend_callgrind.cpp -- normal mode with per-pixel alpha at layer alpha 256
// over FRAMES frames of 1280 x 720 (a character-like layer, as in
// bench_blend), for counting instructions under callgrind: the count of a
// run with N frames less the count with 0 frames, over N x 921600, is the
// instructions per pixel. Usage: blend_callgrind basic|sse2|avx2 FRAMES [noise]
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
    const bool noise = argc > 3;
    constexpr int w = 1280, h = 720;
    std::vector<uint8_t> src(size_t(w) * h * 4), dst(size_t(w) * h * 4, 90);
    uint32_t seed = 5;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double dx = (x - w / 2) / 420.0, dy = (y - h / 2) / 330.0, r = std::sqrt(dx * dx + dy * dy);
            seed = seed * 1103515245u + 12345u;
            const int a = noise ? int(seed >> 24) : r <= 1.0 ? 255 : r >= 1.0 + 24.0 / 330.0 ? 0 : int(255 * (1.0 - (r - 1.0) * 330.0 / 24.0));
            uint8_t* s = &src[(size_t(y) * w + x) * 4];
            for (int c = 0; c < 3; ++c) s[c] = uint8_t((((x * (c + 1) + y) & 255) * a) / 255);
            s[3] = uint8_t(a);
        }
    const graphics::BlendRowFn row = graphics::g_blend.alpha[graphics::BlendIndex(0, 256)];
    for (int f = 0; f < frames; ++f)
        for (int y = 0; y < h; ++y) row(&dst[size_t(y) * w * 4], &src[size_t(y) * w * 4], nullptr, nullptr, 256, w * 4);
    std::printf("%d\n", dst[size_t(h / 2) * w * 4 + 40]);
    return 0;
}
