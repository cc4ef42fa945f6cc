// blend_check.exe -- the blend sets as the Windows build compiles them:
// InitBlend's choice by the switch and the processor, and every entry of
// every set this processor runs against the plain reference on rows of
// 1..33 bytes at unaligned addresses (the host's unit tests do the same on
// Linux). Prints the sets and "blend ok", exits 0 when all agree.
#include <cstdio>
#include <cstring>
#include <vector>

#include "../../unit/blend_reference.h"
#include "graphics/blend.h"

int main() {
    using graphics::BlendSet;
    graphics::InitBlend(false);
    if (graphics::InstalledBlendSet() != BlendSet::kBasic) {
        std::printf("switch off: %s installed\n", graphics::BlendSetName(graphics::InstalledBlendSet()));
        return 1;
    }
    graphics::InitBlend(true);
    std::printf("installed: %s; available:", graphics::BlendSetName(graphics::InstalledBlendSet()));
    for (int i = 0; i < graphics::kBlendSetCount; ++i)
        if (graphics::BlendSetAvailable(BlendSet(i))) std::printf(" %s", graphics::BlendSetName(BlendSet(i)));
    std::printf("\n");

    std::vector<uint8_t> src(256), dst(256), mask(256), got(256), want(256);
    uint32_t seed = 3;
    for (size_t i = 0; i < 256; ++i) {
        seed = seed * 1103515245u + 12345u;
        src[i] = uint8_t(seed >> 24);
        dst[i] = uint8_t(seed >> 16);
        mask[i] = uint8_t(seed >> 8);
    }
    int32_t weights[256];
    for (int m = 0; m < 256; ++m) weights[m] = m * 258 / 255 - 2;
    const int32_t alphas[] = {0, 1, 127, 128, 129, 255, 256};
    int failures = 0;
    for (int s = 0; s < graphics::kBlendSetCount; ++s) {
        if (!graphics::BlendSetAvailable(BlendSet(s))) continue;
        graphics::InstallBlendSet(BlendSet(s));
        for (int table = 0; table < 4; ++table)
            for (int mode = 0; mode < 19; ++mode)
                for (int32_t alpha : alphas) {
                    if (table == 3 && alpha == 256) continue;
                    const int i = graphics::BlendIndex(mode, alpha);
                    const graphics::BlendRowFn fn = table == 0   ? graphics::g_blend.plain[i]
                                                    : table == 1 ? graphics::g_blend.alpha[i]
                                                    : table == 2 ? graphics::g_blend.rule[i]
                                                                 : graphics::g_blend.ruleAlpha[i];
                    for (int32_t n = 1; n <= 33; ++n) {
                        got = dst;
                        want = dst;
                        fn(got.data() + 1, src.data() + 3, mask.data() + 2, weights, alpha, n);
                        blendref::Row(blendref::Table(table), mode, s != 0, want.data() + 1, src.data() + 3,
                                      mask.data() + 2, weights, alpha, n);
                        if (got != want && ++failures <= 10)
                            std::printf("MISMATCH %s table %d mode %d alpha %d bytes %d\n",
                                        graphics::BlendSetName(BlendSet(s)), table, mode, alpha, n);
                    }
                }
    }
    if (failures) return 1;
    std::printf("blend ok\n");
    return 0;
}
