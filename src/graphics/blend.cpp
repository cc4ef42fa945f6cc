// blend.cpp -- the lookup tables, the basic set of row routines and pixel
// operations (plain C++), the choice of set at start, and the colour
// adjustments of adjusted copies.
#include "graphics/blend.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "graphics/blend_internal.h"
#include "graphics/pixel_ops.h"

namespace graphics {

// Row routines by mode and the pixel operations; both are refilled by InstallBlendSet, and the
// Normal, Add, Multiply and Screen entries call through g_pixelOps at run time.
BlendTables g_blend;
PixelOps g_pixelOps;

namespace {

// Filled once by BuildLookup, which InstallBlendSet calls first; Mix and CompositePixel read it,
// so no row routine may run before a set is installed.
BlendLookup g_lookup;
bool g_lookupBuilt = false;
BlendSet g_installed = BlendSet::kBasic;

inline int Clamp255(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

// The factor SoftLight uses for light sources on dark destinations (s >= 128, d <= 32);
// BuildLookup also stores it for d 0..32 in softLightDark.
int SoftLightDarkFactor(int d) { return int(16384.0 - double(768 - 8 * d) * std::sqrt(double(256 - d))); }

int SoftLight(int d, int s) {
    // Dark sources, and light sources on destinations above 32, take the general form; only light
    // sources on d 0..32 use the dark factor.
    if (s < 128 || d > 32) {
        const int k = int(16384.0 - std::sqrt(double(256 - d)));
        return Clamp255(d + (((s - 128) * k) >> (s < 128 ? 15 : 16)));
    }
    return Clamp255(d + (((s - 128) * SoftLightDarkFactor(d)) >> 15));
}

// F(d, s) of modes 4..18 as the mode tables hold it (integer division of
// non-negative values and right shifts of signed ones round as the modes
// are defined).
int ModeFormula(int mode, int d, int s) {
    switch (mode) {
    // d 0 is handled first to avoid dividing by it; for d 128 and s 64 the result is 255 * 64 /
    // 128 = 127.
    case 4: return d == 0 ? (s == 0 ? 0 : 255) : std::min(255, 255 * s / d);
    case 5: return s + d - s * d / 255;
    case 6: return std::max(s, d);
    case 7: return std::min(s, d);
    case 8: return std::abs(s - d);
    case 9: return s + d - 2 * (s * d / 255);
    case 10:
        if (d < 128) return 2 * s * d / 255;
        if (d == 128) return s;
        // For d 192 and s 100: 100 * 128 / 255 = 50, plus 384 - 257, gives 177.
        return s * (512 - 2 * d) / 255 + 2 * d - 257;
    // s is at most 255, so the divisor is at least 1; 256 * d / 1 is then held at 255 by the min.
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
        // For s 64 and d 200: (51000 + 32640 - 65025) / 128 = 145.
        if (s < 128) return std::max(0, (255 * d + 510 * s - 65025) / (2 * s));
        if (s == 255) return 255;
        return std::min(255, 255 * d / (510 - 2 * s));
    case 17: return Clamp255(d + 2 * s - 256);
    case 18: return s < 128 ? std::min(d, 2 * s) : std::max(d, 2 * s - 255);
    default: return s;
    }
}

void BuildLookup() {
    if (g_lookupBuilt) return;
    BlendLookup& t = g_lookup;
    // x covers every d + s from 0 to 510 for clampAdd, and s - d + 255 for clampSubtract, which
    // therefore yields max(0, s - d).
    for (int x = 0; x < 511; ++x) {
        t.clampAdd[x] = uint8_t(std::min(x, 255));
        t.clampSubtract[x] = uint8_t(std::max(0, x - 255));
    }
    for (int s = 0; s < 256; ++s)
        for (int d = 0; d < 256; ++d) t.product[s][d] = uint8_t(s * d / 255);
    for (int a = 0; a <= 256; ++a)
        for (int k = 0; k < 512; ++k) {
            // a runs 0..256 and k - 255 is a signed difference; for a 128 and k 0 the entry is
            // -255 * 128 / 255 = -128.
            t.signedProduct255[a][k] = int16_t(a * (k - 255) / 255);  // C++ division truncates
            t.signedProduct256[a][k] = int16_t(a * (k - 255) / 256);
        }
    // Row 0 stays all zero, so CompositePixel with an empty result alpha moves no colour.
    std::memset(t.reciprocal[0], 0, sizeof t.reciprocal[0]);
    for (int c = 1; c < 256; ++c)
        for (int x = 0; x < 256; ++x) t.reciprocal[c][x] = uint16_t(256 * x / c);
    for (int m = 4; m < 19; ++m)
        for (int s = 0; s < 256; ++s)
            for (int d = 0; d < 256; ++d) t.mode[m - 4][s][d] = uint8_t(ModeFormula(m, d, s));
    for (int d = 0; d < 48; ++d) {
        // Entries 33..47 stay 0; the dark factor is stored as its low byte in row 0 and its high
        // byte in row 1.
        const int k = d <= 32 ? SoftLightDarkFactor(d) : 0;
        t.softLightDark[0][d] = uint8_t(k & 255);
        t.softLightDark[1][d] = uint8_t(k >> 8);
    }
    g_lookupBuilt = true;
}

template <int Mode>
inline int Mix(int d, int s) {
    // Mode 0 replaces, 1 adds with clamping, 2 subtracts the destination from the source held at
    // 0, 3 multiplies, and 4..18 come from the mode tables.
    if constexpr (Mode == 0) return s;
    else if constexpr (Mode == 1) return g_lookup.clampAdd[d + s];
    else if constexpr (Mode == 2) return g_lookup.clampSubtract[s - d + 255];
    else if constexpr (Mode == 3) return g_lookup.product[s][d];
    else return g_lookup.mode[Mode - 4][s][d];
}

// ---- The generic form of each table ----

template <int Mode>
void PlainPartial(uint8_t* dst, const uint8_t* src, const uint8_t*, const int32_t*, int32_t a, int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
        const int d = dst[i];
        // a weights the move from d toward the mixed value: for a 128, d 200 and a mixed 100,
        // (12800 + 255) >> 8 = 50, giving 150.
        dst[i] = uint8_t(d - ((a * (d - Mix<Mode>(d, src[i])) + 255) >> 8));
    }
}
template <int Mode>
void PlainFull(uint8_t* dst, const uint8_t* src, const uint8_t*, const int32_t*, int32_t, int32_t n) {
    for (int32_t i = 0; i < n; ++i) dst[i] = uint8_t(Mix<Mode>(dst[i], src[i]));
}
template <int Mode>
void AlphaPartial(uint8_t* dst, const uint8_t* src, const uint8_t*, const int32_t*, int32_t a, int32_t n) {
    // n counts bytes and only whole 4-byte pixels are handled; the destination alpha byte (c == 3)
    // is left as it is.
    for (int32_t p = 0; p + 4 <= n; p += 4) {
        // Folds factor a into the source alpha: a 256 with alpha 255 gives (65280 + 256) >> 8 =
        // 256, the full mixed value.
        const int f = (a * src[p + 3] + a) >> 8;
        for (int c = 0; c < 3; ++c) {
            const int d = dst[p + c];
            dst[p + c] = uint8_t(d + (((Mix<Mode>(d, src[p + c]) - d) * f) >> 8));
        }
    }
}
template <int Mode>
void AlphaFull(uint8_t* dst, const uint8_t* src, const uint8_t*, const int32_t*, int32_t, int32_t n) {
    for (int32_t p = 0; p + 4 <= n; p += 4) {
        // Alpha plus one maps 255 to 256, so an opaque source pixel takes the mixed value exactly.
        const int f = src[p + 3] + 1;
        for (int c = 0; c < 3; ++c) {
            const int d = dst[p + c];
            dst[p + c] = uint8_t(d + (((Mix<Mode>(d, src[p + c]) - d) * f) >> 8));
        }
    }
}
template <int Mode>
void Rule(uint8_t* dst, const uint8_t* src, const uint8_t* mask, const int32_t* w, int32_t, int32_t n) {
    for (int32_t p = 0; p + 4 <= n; p += 4) {
        // The weight comes from the w table indexed by the mask's first byte of the pixel; weights
        // of 0 or 1 leave the pixel unchanged.
        const int weight = w[mask[p]];
        if (weight <= 1) continue;
        for (int c = 0; c < 3; ++c) {
            const int d = dst[p + c];
            dst[p + c] = uint8_t(d + (((Mix<Mode>(d, src[p + c]) - d) * weight) >> 8));
        }
    }
}
template <int Mode>
void RuleAlpha(uint8_t* dst, const uint8_t* src, const uint8_t* mask, const int32_t* w, int32_t, int32_t n) {
    for (int32_t p = 0; p + 4 <= n; p += 4) {
        const int weight = w[mask[p]];
        if (weight <= 1) continue;
        // weight times (alpha + 1) reaches 256 * 256 at most, hence the shift by 16 below.
        const int b = weight + weight * src[p + 3];
        for (int c = 0; c < 3; ++c) {
            const int d = dst[p + c];
            dst[p + c] = uint8_t(d + (((Mix<Mode>(d, src[p + c]) - d) * b) >> 16));
        }
    }
}

// ---- The basic pixel operations ----

void Clear(uint8_t* dst, int64_t n) { std::memset(dst, 0, size_t(n)); }
void Copy(uint8_t* dst, const uint8_t* src, int64_t n) {
    // memmove allows overlapping buffers; the same pointer needs no copy.
    if (dst != src) std::memmove(dst, src, size_t(n));
}
void FillBytes(uint8_t* dst, uint8_t v, int64_t n) { std::memset(dst, v, size_t(n)); }
void FillWords(uint8_t* dst, uint32_t v, int64_t n) {
    // Only whole 4-byte words are written; a remainder of 1 to 3 bytes is left untouched.
    for (int64_t i = 0; i + 4 <= n; i += 4) std::memcpy(dst + i, &v, 4);
}

void LerpInto(uint8_t* out, const uint8_t* p, const uint8_t* q, int32_t a, int64_t n) {
    // Below 128 the value moves from p toward q, at 128 both halves are averaged, and above 128 it
    // moves from q back toward p by 256 - a: for a 200, p 0 and q 100, 100 + ((-100 * 56) >> 8) =
    // 78.
    if (a < 128) {
        for (int64_t i = 0; i < n; ++i) out[i] = uint8_t(p[i] + (((q[i] - p[i]) * a) >> 8));
    } else if (a == 128) {
        for (int64_t i = 0; i < n; ++i) out[i] = uint8_t((p[i] >> 1) + (q[i] >> 1));
    } else {
        for (int64_t i = 0; i < n; ++i) out[i] = uint8_t(q[i] + (((p[i] - q[i]) * (256 - a)) >> 8));
    }
}
void Lerp(uint8_t* dst, const uint8_t* src, int32_t a, int64_t n) { LerpInto(dst, dst, src, a, n); }

void AlphaOver(uint8_t* dst, const uint8_t* src, int64_t n) {
    for (int64_t p = 0; p + 4 <= n; p += 4) {
        const int f = src[p + 3];
        // All four channels, alpha included, are mixed by the source alpha.
        for (int c = 0; c < 4; ++c) dst[p + c] = uint8_t((dst[p + c] * (256 - f) + src[p + c] * (f + 1)) >> 8);
    }
}
void AlphaOverFactor(uint8_t* dst, const uint8_t* src, int32_t a, int64_t n) {
    for (int64_t p = 0; p + 4 <= n; p += 4) {
        // The factor here is (a * alpha) >> 8, without the + a that AlphaPartial adds.
        const int f = (a * src[p + 3]) >> 8;
        for (int c = 0; c < 4; ++c) dst[p + c] = uint8_t((dst[p + c] * (256 - f) + src[p + c] * (f + 1)) >> 8);
    }
}
void MaskedLerp(uint8_t* dst, const uint8_t* src, const uint8_t* mask, const int32_t* w, int32_t alpha, int64_t n) {
    for (int64_t p = 0; p + 4 <= n; p += 4) {
        const int weight = w[mask[p]];
        if (weight <= 1) continue;
        for (int c = 0; c < 3; ++c) {
            const int d = dst[p + c], s = src[p + c];
            // At alpha 256 or more the move is taken from the destination side; below, from the
            // source difference.
            dst[p + c] = uint8_t(alpha >= 256 ? d - ((weight * (d - s)) >> 8) : d + (((s - d) * weight) >> 8));
        }
    }
}
void MaskedLerpAlpha(uint8_t* dst, const uint8_t* src, const uint8_t* mask, const int32_t* w, int64_t n) {
    for (int64_t p = 0; p + 4 <= n; p += 4) {
        const int weight = w[mask[p]];
        if (weight <= 1) continue;
        const int b = weight * src[p + 3];
        for (int c = 0; c < 3; ++c) {
            const int d = dst[p + c];
            dst[p + c] = uint8_t(d + (((src[p + c] - d) * b) >> 16));
        }
    }
}
void AddFactor(uint8_t* dst, const uint8_t* src, int32_t a, int64_t n) {
    for (int64_t i = 0; i < n; ++i) dst[i] = uint8_t(std::min(255, dst[i] + ((src[i] * a) >> 8)));
}
void Multiply(uint8_t* dst, const uint8_t* src, int64_t n) {
    // Source plus one maps 255 to 256, so a white source keeps the destination.
    for (int64_t i = 0; i < n; ++i) dst[i] = uint8_t(((src[i] + 1) * dst[i]) >> 8);
}
void Screen(uint8_t* dst, const uint8_t* src, int64_t n) {
    for (int64_t i = 0; i < n; ++i) dst[i] = uint8_t(Clamp255(dst[i] + src[i] - (((src[i] + 1) * dst[i]) >> 8)));
}
template <int Mode>
void PlainFullOp(uint8_t* dst, const uint8_t* src, int64_t n) {
    PlainFull<Mode>(dst, src, nullptr, nullptr, 256, int32_t(n));
}
void AddAlpha(uint8_t* dst, const uint8_t* src, int64_t n) { AlphaFull<1>(dst, src, nullptr, nullptr, 256, int32_t(n)); }
void AddAlphaFactor(uint8_t* dst, const uint8_t* src, int32_t a, int64_t n) {
    AlphaPartial<1>(dst, src, nullptr, nullptr, a, int32_t(n));
}
void ScreenFactor(uint8_t* dst, const uint8_t* src, int32_t a, int64_t n) {
    PlainPartial<5>(dst, src, nullptr, nullptr, a, int32_t(n));
}
void BoxAverage(uint8_t* dst, const uint8_t* r0, const uint8_t* r1, int64_t outPixels) {
    // Each output pixel averages a 2 by 2 block from two input rows, so r0 and r1 each hold 8 *
    // outPixels bytes.
    for (int64_t x = 0; x < outPixels; ++x)
        for (int c = 0; c < 4; ++c)
            dst[4 * x + c] = uint8_t((r0[8 * x + c] + r0[8 * x + 4 + c] + r1[8 * x + c] + r1[8 * x + 4 + c]) >> 2);
}
inline void CompositePixel(uint8_t* d, const uint8_t* s, int sa) {
    const int da = d[3];
    // Result alpha is da + sa - da * sa / 255: for da 128 and sa 128 it is 192, and
    // reciprocal[192][128] = 170 moves the colour 170/256 of the way to the source.
    const int oa = da + sa - g_lookup.product[da][sa];
    const int r = g_lookup.reciprocal[oa][sa];  // row 0 is all 0: nothing to draw
    for (int c = 0; c < 3; ++c) d[c] = uint8_t(d[c] + (((s[c] - d[c]) * r) >> 8));
    d[3] = uint8_t(oa);
}
void CompositeOver(uint8_t* dst, const uint8_t* src, int64_t n) {
    for (int64_t p = 0; p + 4 <= n; p += 4) CompositePixel(dst + p, src + p, src[p + 3]);
}
void CompositeOverFactor(uint8_t* dst, const uint8_t* src, int32_t a, int64_t n) {
    for (int64_t p = 0; p + 4 <= n; p += 4) CompositePixel(dst + p, src + p, (a * src[p + 3]) >> 8);
}
void CompositeOverAlphaFactor(uint8_t* dst, const uint8_t* src, int32_t a, int64_t n) {
    for (int64_t p = 0; p + 4 <= n; p += 4) CompositePixel(dst + p, src + p, (a * src[p + 3] + a) >> 8);
}
void CompositeOverMask(uint8_t* dst, const uint8_t* src, const uint8_t* mask, const int32_t* w, int64_t n) {
    for (int64_t p = 0; p + 4 <= n; p += 4) {
        // The weight is held in 0..256 before it scales the source alpha.
        const int weight = std::clamp(w[mask[p]], 0, 256);
        CompositePixel(dst + p, src + p, (weight * src[p + 3]) >> 8);
    }
}

// Initialised by position, so the order here must match the members of PixelOps.
constexpr PixelOps kBasicOps = {
    Clear, Copy, FillBytes, FillWords, Lerp, LerpInto, AlphaOver, AlphaOverFactor, MaskedLerp, MaskedLerpAlpha,
    PlainFullOp<1>, AddFactor, AddAlpha, AddAlphaFactor, PlainFullOp<2>, Multiply, Screen, ScreenFactor,
    PlainFullOp<6>, PlainFullOp<7>, PlainFullOp<13>, PlainFullOp<17>, BoxAverage, CompositeOver,
    CompositeOverFactor, CompositeOverAlphaFactor, CompositeOverMask,
};

// ---- Entries through the installed pixel operations ----
// The operation takes the whole groups of 8 bytes; the generic form the rest.

template <auto Generic>
inline void Tail(uint8_t* dst, const uint8_t* src, const uint8_t* mask, const int32_t* w, int32_t a, int32_t n,
                 int32_t head) {
    // The generic form handles the n - head bytes left after the operation; the mask is offset
    // only when one was given.
    if (head < n) Generic(dst + head, src + head, mask ? mask + head : nullptr, w, a, n - head);
}
void NormalPlainPartial(uint8_t* dst, const uint8_t* src, const uint8_t* m, const int32_t* w, int32_t a, int32_t n) {
    // n rounded down to whole groups of 8 bytes (two pixels): for n 20 the operation takes 16
    // bytes and the generic form the last 4.
    const int32_t head = n & ~7;
    g_pixelOps.lerp(dst, src, a, head);
    Tail<PlainPartial<0>>(dst, src, m, w, a, n, head);
}
void NormalPlainFull(uint8_t* dst, const uint8_t* src, const uint8_t*, const int32_t*, int32_t, int32_t n) {
    // A full-strength normal draw is a plain copy of all n bytes, so no tail is needed.
    g_pixelOps.copy(dst, src, n);
}
void NormalAlphaPartial(uint8_t* dst, const uint8_t* src, const uint8_t* m, const int32_t* w, int32_t a, int32_t n) {
    const int32_t head = n & ~7;
    g_pixelOps.alphaOverFactor(dst, src, a, head);
    Tail<AlphaPartial<0>>(dst, src, m, w, a, n, head);
}
void NormalAlphaFull(uint8_t* dst, const uint8_t* src, const uint8_t* m, const int32_t* w, int32_t a, int32_t n) {
    const int32_t head = n & ~7;
    g_pixelOps.alphaOver(dst, src, head);
    Tail<AlphaFull<0>>(dst, src, m, w, a, n, head);
}
void NormalRule(uint8_t* dst, const uint8_t* src, const uint8_t* m, const int32_t* w, int32_t a, int32_t n) {
    const int32_t head = n & ~7;
    g_pixelOps.maskedLerp(dst, src, m, w, a, head);
    Tail<Rule<0>>(dst, src, m, w, a, n, head);
}
void NormalRuleAlpha(uint8_t* dst, const uint8_t* src, const uint8_t* m, const int32_t* w, int32_t a, int32_t n) {
    const int32_t head = n & ~7;
    g_pixelOps.maskedLerpAlpha(dst, src, m, w, head);
    Tail<RuleAlpha<0>>(dst, src, m, w, a, n, head);
}
void AddPlainPartial(uint8_t* dst, const uint8_t* src, const uint8_t* m, const int32_t* w, int32_t a, int32_t n) {
    const int32_t head = n & ~7;
    g_pixelOps.addFactor(dst, src, a, head);
    Tail<PlainPartial<1>>(dst, src, m, w, a, n, head);
}
void MultiplyPlainFull(uint8_t* dst, const uint8_t* src, const uint8_t* m, const int32_t* w, int32_t a, int32_t n) {
    const int32_t head = n & ~7;
    g_pixelOps.multiply(dst, src, head);
    Tail<PlainFull<3>>(dst, src, m, w, a, n, head);
}
void ScreenPlainFull(uint8_t* dst, const uint8_t* src, const uint8_t* m, const int32_t* w, int32_t a, int32_t n) {
    const int32_t head = n & ~7;
    g_pixelOps.screen(dst, src, head);
    Tail<PlainFull<5>>(dst, src, m, w, a, n, head);
}
void DifferencePlainPartial(uint8_t* dst, const uint8_t* src, const uint8_t* m, const int32_t* w, int32_t a,
                            int32_t n) {
    const int32_t head = n & ~7;
    // The row of signedProduct256 for factor a scales the signed difference, indexed by difference
    // + 255 in 0..510.
    const int16_t* product = g_lookup.signedProduct256[a];
    for (int32_t i = 0; i < head; ++i) {
        const int d = dst[i];
        dst[i] = uint8_t(d + product[Mix<8>(d, src[i]) - d + 255]);
    }
    Tail<PlainPartial<8>>(dst, src, m, w, a, n, head);
}

// Slot 2 * Mode holds the partial form and 2 * Mode + 1 the full one; the rule tables put the same
// routine in both slots.
template <int... Modes>
void FillGeneric(BlendTables& t, std::integer_sequence<int, Modes...>) {
    ((t.plain[2 * Modes] = PlainPartial<Modes>, t.plain[2 * Modes + 1] = PlainFull<Modes>,
      t.alpha[2 * Modes] = AlphaPartial<Modes>, t.alpha[2 * Modes + 1] = AlphaFull<Modes>,
      t.rule[2 * Modes] = Rule<Modes>, t.rule[2 * Modes + 1] = Rule<Modes>,
      t.ruleAlpha[2 * Modes] = RuleAlpha<Modes>, t.ruleAlpha[2 * Modes + 1] = RuleAlpha<Modes>),
     ...);
}

void FillBasic(BlendTables& t) {
    // Generic routines first, then the entries that go through g_pixelOps: plain[2] is add
    // partial, plain[7] multiply full, plain[11] screen full and plain[16] difference partial.
    FillGeneric(t, std::make_integer_sequence<int, 19>{});
    t.plain[0] = NormalPlainPartial;
    t.plain[1] = NormalPlainFull;
    t.alpha[0] = NormalAlphaPartial;
    t.alpha[1] = NormalAlphaFull;
    t.rule[0] = t.rule[1] = NormalRule;
    t.ruleAlpha[0] = t.ruleAlpha[1] = NormalRuleAlpha;
    t.plain[2] = AddPlainPartial;
    t.plain[7] = MultiplyPlainFull;
    t.plain[11] = ScreenPlainFull;
    t.plain[16] = DifferencePlainPartial;
}

#ifdef QV_BLEND_X86
bool CpuHas(BlendSet set) {
    __builtin_cpu_init();
    if (set == BlendSet::kSse2) return __builtin_cpu_supports("sse2");
    if (set == BlendSet::kAvx2) return __builtin_cpu_supports("avx2");
    return true;
}
#endif

}  // namespace

namespace blend_internal {

BlendTables g_genericBasic;

// Mode 0 and modes outside 1..18 give the source value.
int MixLookup(int mode, int d, int s) {
    switch (mode) {
    case 1: return Mix<1>(d, s);
    case 2: return Mix<2>(d, s);
    case 3: return Mix<3>(d, s);
    default: return mode >= 4 && mode < 19 ? g_lookup.mode[mode - 4][s][d] : s;
    }
}

}  // namespace blend_internal

const BlendLookup& g_blendLookup = g_lookup;

const char* BlendSetName(BlendSet set) {
    switch (set) {
    case BlendSet::kSse2: return "sse2";
    case BlendSet::kAvx2: return "avx2";
    default: return "basic";
    }
}

bool BlendSetAvailable(BlendSet set) {
    if (set == BlendSet::kBasic) return true;
#ifdef QV_BLEND_X86
    return CpuHas(set);
#else
    return false;
#endif
}

BlendSet InstalledBlendSet() { return g_installed; }

BlendSet InstallBlendSet(BlendSet set) {
    // The lookup must exist before any routine runs; g_genericBasic keeps the generic tables
    // whatever set is chosen. A set the CPU lacks falls back to basic, and the basic operations
    // and tables are restored before a vector set overwrites its entries, so switching sets leaves
    // nothing of the one before. Returns the set actually installed.
    BuildLookup();
    FillGeneric(blend_internal::g_genericBasic, std::make_integer_sequence<int, 19>{});
    if (!BlendSetAvailable(set)) set = BlendSet::kBasic;
    g_pixelOps = kBasicOps;
    FillBasic(g_blend);
#ifdef QV_BLEND_X86
    if (set == BlendSet::kSse2) blend_internal::FillSse2(g_blend, g_pixelOps);
    if (set == BlendSet::kAvx2) blend_internal::FillAvx2(g_blend, g_pixelOps);
#endif
    g_installed = set;
    return set;
}

void InitBlend(bool useVector) {
    BlendSet set = BlendSet::kBasic;
    if (useVector) {
        // Prefers AVX2, then SSE2, and falls back to the basic set.
        if (BlendSetAvailable(BlendSet::kAvx2)) set = BlendSet::kAvx2;
        else if (BlendSetAvailable(BlendSet::kSse2)) set = BlendSet::kSse2;
    }
    InstallBlendSet(set);
}

void ColourBalanceRow(uint8_t* dst, const uint8_t* src, int64_t pixels, uint32_t colour) {
    // One 256-entry table per channel, so a row costs a lookup per byte.
    uint8_t table[3][256];
    for (int c = 0; c < 3; ++c) {
        // Channel c takes byte c of colour. 128 leaves the channel unchanged, above it the value
        // moves toward 255 and below toward 0: for k 192 and v 100, 100 + ((155 * 64) >> 7) = 177;
        // for k 0 every value becomes 0.
        const int k = int((colour >> (8 * c)) & 0xFF);
        for (int v = 0; v < 256; ++v)
            table[c][v] = uint8_t(k >= 128 ? v + (((255 - v) * (k - 128)) >> 7) : v - ((v * (128 - k)) >> 7));
    }
    for (int64_t p = 0; p < pixels * 4; p += 4) {
        dst[p] = table[0][src[p]];
        dst[p + 1] = table[1][src[p + 1]];
        dst[p + 2] = table[2][src[p + 2]];
        // Alpha is copied unchanged.
        dst[p + 3] = src[p + 3];
    }
}

void SaturationRow(uint8_t* dst, const uint8_t* src, int64_t pixels, int32_t value) {
    // The layer keeps any value a script sets; below 0 the channels move past
    // the grey value and are held in 0..255.
    const int64_t v = value;
    for (int64_t p = 0; p < pixels * 4; p += 4) {
        // The grey value is the integer mean of the three colour channels.
        const int g = (src[p] + src[p + 1] + src[p + 2]) / 3;
        int64_t out[3];
        if (v <= 128) {
            // At 128 the channels stay, at 0 they become grey, and below 0 they move past the grey
            // value.
            for (int c = 0; c < 3; ++c) out[c] = src[p + c] + ((int64_t(g - src[p + c]) * (128 - v)) >> 7);
        } else {
            // Above 128 the amount m shrinks so that no channel leaves 0..255: for x 200, g 100
            // and value 256, 300 would overflow, so m becomes 55 * 128 / 100 = 70; the same m for
            // all three channels keeps their relation to the grey value.
            int64_t m = v - 128;
            for (int c = 0; c < 3; ++c) {
                const int x = src[p + c];
                if (x == g) continue;
                const int64_t moved = x + ((m * (x - g)) >> 7);
                if (moved > 255) m = std::min<int64_t>(m, (255 - x) * 128 / (x - g));
                if (moved < 0) m = std::min<int64_t>(m, x * -128 / (x - g));
            }
            for (int c = 0; c < 3; ++c) out[c] = src[p + c] + ((m * (src[p + c] - g)) >> 7);
        }
        // The clamp also holds the results of the branch for values at or below 128.
        for (int c = 0; c < 3; ++c) dst[p + c] = uint8_t(std::clamp<int64_t>(out[c], 0, 255));
        dst[p + 3] = src[p + 3];
    }
}

}  // namespace graphics
