// blend.cpp -- the basic row routines: each blend mode's F(d, s) per colour
// byte, put through the generic form of each table.
#include "graphics/blend.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace graphics {

BlendTables g_blend;

namespace {

inline int Clamp255(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

int SoftLight(int d, int s) {
    const double root = std::sqrt(double(256 - d));
    if (s < 128 || d > 32) {
        const int k = int(16384.0 - root);
        return Clamp255(d + (((s - 128) * k) >> (s < 128 ? 15 : 16)));
    }
    const int k = int(16384.0 - double(768 - 8 * d) * root);
    return Clamp255(d + (((s - 128) * k) >> 15));
}

// F(d, s) of blend mode `mode` for one colour byte.
int Mix(int mode, int d, int s) {
    switch (mode) {
    case 1: return std::min(255, d + s);
    case 2: return std::max(0, s - d);
    case 3: return s * d / 255;
    case 4: return d == 0 ? (s == 0 ? 0 : 255) : std::min(255, 255 * s / d);
    case 5: return s + d - s * d / 255;
    case 6: return std::max(s, d);
    case 7: return std::min(s, d);
    case 8: return std::abs(s - d);
    case 9: return s + d - 2 * (s * d / 255);
    case 10:
        if (d < 128) return 2 * s * d / 255;
        if (d == 128) return s;
        return s * (512 - 2 * d) / 255 + 2 * d - 257;
    case 11: return std::min(255, 256 * d / (256 - s));
    case 12: return std::max(0, 255 - 256 * (255 - d) / (s + 1));
    case 13: return Clamp255(s + d - 255);
    case 14:
        if (s < 128) return 2 * s * d / 255;
        if (s == 128) return d;
        return d * (512 - 2 * s) / 255 + 2 * s - 257;
    case 15: return SoftLight(d, s);
    case 16:
        if (s == 0) return 0;
        if (s < 128) return std::max(0, (255 * d + 510 * s - 65025) / (2 * s));
        if (s == 255) return 255;
        return std::min(255, 255 * d / (510 - 2 * s));
    case 17: return Clamp255(d + 2 * s - 256);
    case 18: return s < 128 ? std::min(d, 2 * s) : std::max(d, 2 * s - 255);
    default: return s;
    }
}

template <int Mode>
void PlainPartial(uint8_t* dst, const uint8_t* src, const uint8_t*, const int32_t*, int32_t a, int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
        const int d = dst[i];
        dst[i] = uint8_t(d - ((a * (d - Mix(Mode, d, src[i])) + 255) >> 8));
    }
}
template <int Mode>
void PlainFull(uint8_t* dst, const uint8_t* src, const uint8_t*, const int32_t*, int32_t, int32_t n) {
    for (int32_t i = 0; i < n; ++i) dst[i] = uint8_t(Mix(Mode, dst[i], src[i]));
}
template <int Mode>
void AlphaPartial(uint8_t* dst, const uint8_t* src, const uint8_t*, const int32_t*, int32_t a, int32_t n) {
    for (int32_t p = 0; p + 4 <= n; p += 4) {
        const int f = (a * src[p + 3] + a) >> 8;
        for (int c = 0; c < 3; ++c) {
            const int d = dst[p + c];
            dst[p + c] = uint8_t(d + (((Mix(Mode, d, src[p + c]) - d) * f) >> 8));
        }
    }
}
template <int Mode>
void AlphaFull(uint8_t* dst, const uint8_t* src, const uint8_t*, const int32_t*, int32_t, int32_t n) {
    for (int32_t p = 0; p + 4 <= n; p += 4) {
        const int sa = src[p + 3];
        for (int c = 0; c < 3; ++c) {
            const int d = dst[p + c];
            dst[p + c] = uint8_t(d + (((Mix(Mode, d, src[p + c]) - d) * (sa + 1)) >> 8));
        }
    }
}
template <int Mode>
void Rule(uint8_t* dst, const uint8_t* src, const uint8_t* mask, const int32_t* w, int32_t, int32_t n) {
    for (int32_t p = 0; p + 4 <= n; p += 4) {
        const int weight = w[mask[p]];
        if (weight <= 1) continue;
        for (int c = 0; c < 3; ++c) {
            const int d = dst[p + c];
            dst[p + c] = uint8_t(d + (((Mix(Mode, d, src[p + c]) - d) * weight) >> 8));
        }
    }
}
template <int Mode>
void RuleAlpha(uint8_t* dst, const uint8_t* src, const uint8_t* mask, const int32_t* w, int32_t, int32_t n) {
    for (int32_t p = 0; p + 4 <= n; p += 4) {
        const int weight = w[mask[p]];
        if (weight <= 1) continue;
        const int b = weight + weight * src[p + 3];
        for (int c = 0; c < 3; ++c) {
            const int d = dst[p + c];
            dst[p + c] = uint8_t(d + (((Mix(Mode, d, src[p + c]) - d) * b) >> 16));
        }
    }
}

template <int... Modes>
void FillTables(std::integer_sequence<int, Modes...>) {
    ((g_blend.plain[2 * Modes] = PlainPartial<Modes>, g_blend.plain[2 * Modes + 1] = PlainFull<Modes>,
      g_blend.alpha[2 * Modes] = AlphaPartial<Modes>, g_blend.alpha[2 * Modes + 1] = AlphaFull<Modes>,
      g_blend.rule[2 * Modes] = Rule<Modes>, g_blend.rule[2 * Modes + 1] = Rule<Modes>,
      g_blend.ruleAlpha[2 * Modes] = RuleAlpha<Modes>, g_blend.ruleAlpha[2 * Modes + 1] = RuleAlpha<Modes>),
     ...);
}

}  // namespace

void InitBlend(bool) {
    FillTables(std::make_integer_sequence<int, 19>{});
    // Entries 38 and 39 belong to no mode; they draw as normal.
    for (BlendRowFn* t : {g_blend.plain, g_blend.alpha, g_blend.rule, g_blend.ruleAlpha}) {
        t[38] = t[0];
        t[39] = t[1];
    }
}

void ColourBalanceRow(uint8_t* dst, const uint8_t* src, int64_t pixels, uint32_t colour) {
    const int k[3] = {int(colour & 0xFF), int((colour >> 8) & 0xFF), int((colour >> 16) & 0xFF)};
    for (int64_t p = 0; p < pixels * 4; p += 4) {
        for (int c = 0; c < 3; ++c) {
            const int v = src[p + c];
            dst[p + c] = uint8_t(k[c] >= 128 ? v + (((255 - v) * (k[c] - 128)) >> 7)
                                             : v - ((v * (128 - k[c])) >> 7));
        }
        dst[p + 3] = src[p + 3];
    }
}

void SaturationRow(uint8_t* dst, const uint8_t* src, int64_t pixels, int32_t value) {
    for (int64_t p = 0; p < pixels * 4; p += 4) {
        const int g = (src[p] + src[p + 1] + src[p + 2]) / 3;
        int m = value - 128;
        if (value > 128) {
            for (int c = 0; c < 3; ++c) {
                const int v = src[p + c];
                if (v == g) continue;
                const int moved = v + ((m * (v - g)) >> 7);
                if (moved > 255) m = std::min(m, (255 - v) * 128 / (v - g));
                else if (moved < 0) m = std::min(m, v * -128 / (v - g));
            }
        }
        for (int c = 0; c < 3; ++c) {
            const int v = src[p + c];
            dst[p + c] = uint8_t(value < 128 ? v + (((g - v) * (128 - value)) >> 7) : v + ((m * (v - g)) >> 7));
        }
        dst[p + 3] = src[p + 3];
    }
}

}  // namespace graphics
