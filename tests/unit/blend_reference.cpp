// blend_reference.cpp -- see blend_reference.h. Every formula is written
// the way it reads: floor division as floor, truncation as truncation,
// right shifts of negative values rounding toward minus infinity.
#include "blend_reference.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace blendref {

namespace {

int Clamp(int v) { return std::min(255, std::max(0, v)); }
// C++ division truncates toward zero, so a negative quotient with a remainder is stepped down by
// one: FloorDiv(-3, 2) gives q = -1 with remainder -1, so the result is -2. The divisor must be
// positive.
int FloorDiv(int a, int b) {  // b > 0
    int q = a / b;
    if (a % b != 0 && a < 0) --q;
    return q;
}
// The same floor division on 64-bit values, for Saturation's products of a widened factor and a
// channel difference.
int64_t FloorDiv64(int64_t a, int64_t b) {
    int64_t q = a / b;
    if (a % b != 0 && a < 0) --q;
    return q;
}
// A right shift by n is done as floor division by 2^n, so Shr(-1, 8) is -1 rather than 0, whatever
// the compiler does with shifts of negative numbers.
int Shr(int v, int n) { return FloorDiv(v, 1 << n); }
int Trunc(double v) { return int(std::trunc(v)); }

// Soft light scales (s - 128) by k = trunc(16384 - sqrt(256 - d)). That is k / 32768 for dark
// sources and k / 65536 for light sources over d above 32. Light sources over d of 32 or less use
// trunc(16384 - (768 - 8d)·root) / 32768 instead. Example d = 0, s = 0: root is 16 and k is 16368.
// Then -128·16368 floors to -64 after the shift, which clamps to 0.
int SoftLight(int d, int s) {
    const double root = std::sqrt(double(256 - d));
    const int k = Trunc(16384.0 - root);
    if (s < 128) return Clamp(d + Shr((s - 128) * k, 15));
    if (d <= 32) return Clamp(d + Shr((s - 128) * Trunc(16384.0 - double(768 - 8 * d) * root), 15));
    return Clamp(d + Shr((s - 128) * k, 16));
}

// Row entries that use the shared pixel operations instead of the generic
// form of their table.
bool UsesPixelOperation(Table t, int mode, int32_t alpha) {
    // Layer alpha 256 counts as full.
    const bool full = alpha >= 256;
    // Mode 0 takes the pixel operations in every table. Otherwise only plain entries do: modes 1
    // and 8 below full alpha, and modes 3 and 5 at full alpha.
    if (mode == 0) return true;
    if (t != kPlain) return false;
    return (mode == 1 && !full) || (mode == 3 && full) || (mode == 5 && full) || (mode == 8 && !full);
}

// The generic form of each table over bytes [from, to).
void Generic(Table t, int mode, uint8_t* dst, const uint8_t* src, const uint8_t* mask, const int32_t* w,
             int32_t a, int32_t from, int32_t to) {
    // Plain entries mix byte by byte. At full alpha the mixed value f is stored. Otherwise d moves
    // toward f by floor((a·(d - f) + 255) / 256). Example a = 128, d = 200, f = 0: (25600 + 255)
    // >> 8 is 100. At a = 0 the +255 floors away and d is unchanged.
    if (t == kPlain) {
        for (int32_t i = from; i < to; ++i) {
            const int d = dst[i], f = Mix(mode, d, src[i]);
            dst[i] = uint8_t(a >= 256 ? f : d - Shr(a * (d - f) + 255, 8));
        }
        return;
    }
    // Pixel tables step four bytes at a time and drop a final group shorter than four. Only the
    // three colour bytes are written, never the alpha byte.
    for (int32_t p = from; p + 4 <= to; p += 4) {
        const int sa = src[p + 3];
        int weight = 0;
        if (t == kRule || t == kRuleAlpha) {
            // The weight comes from the pixel's first mask byte. A weight of 1 or less leaves the
            // whole pixel untouched.
            weight = w[mask[p]];
            if (weight <= 1) continue;
        }
        for (int c = 0; c < 3; ++c) {
            const int d = dst[p + c], f = Mix(mode, d, src[p + c]);
            int v;
            // Alpha entries weigh f - d by (sa + 1) / 256 at full alpha. Below full alpha the
            // layer alpha scales that first as floor(a·(sa + 1) / 256): a = 128, sa = 255 gives
            // 128. Rule entries use weight / 256, and rule-alpha entries use weight·(sa + 1) /
            // 65536.
            if (t == kAlpha) v = a >= 256 ? d + Shr((f - d) * (sa + 1), 8) : d + Shr((f - d) * Shr(a * sa + a, 8), 8);
            else if (t == kRule) v = d + Shr((f - d) * weight, 8);
            else v = d + Shr((f - d) * (weight + weight * sa), 16);
            dst[p + c] = uint8_t(v);
        }
    }
}

// The extended rounding shifts each term separately and caps the sum at 255. The basic rounding
// sums first and shifts once, so it can keep a carry that the extended form drops.
int AlphaOver(bool ext, int d, int s, int f) {
    if (ext) return std::min(255, ((s * (f + 1)) >> 8) + ((d * (256 - f)) >> 8));
    return (d * (256 - f) + s * (f + 1)) >> 8;
}

// The pixel-operation form of an entry over bytes [0, to).
void Operation(Table t, int mode, bool ext, uint8_t* dst, const uint8_t* src, const uint8_t* mask,
               const int32_t* w, int32_t a, int32_t to) {
    const bool full = a >= 256;
    if (t == kPlain) {
        // Plain mode 0 below full alpha is a straight interpolation. At full alpha it falls
        // through with v = s, a copy.
        if (mode == 0 && !full) {
            Lerp(ext, dst, src, a, to);
            return;
        }
        for (int32_t i = 0; i < to; ++i) {
            const int d = dst[i], s = src[i];
            int v = s;
            // Mode 1 adds s scaled by a and caps at 255: a = 128, s = 255, d = 0 gives 127. Modes
            // 3 and 5 take the product as (s + 1)·d / 256 instead of s·d / 255. Mode 8 truncates
            // its scaled difference toward zero, where the generic form floors it.
            if (mode == 1) v = std::min(255, d + ((s * a) >> 8));
            if (mode == 3) v = ((s + 1) * d) >> 8;
            if (mode == 5) v = Clamp(d + s - (((s + 1) * d) >> 8));
            if (mode == 8) v = d + Trunc(double(a) * (Mix(8, d, s) - d) / 256.0);
            dst[i] = uint8_t(v);
        }
        return;
    }
    for (int32_t p = 0; p + 4 <= to; p += 4) {
        const int sa = src[p + 3];
        // Only mode 0 reaches here for the pixel tables. So the alpha table composites source over
        // destination on all four bytes, alpha included, with f = sa at full alpha or floor(a·sa /
        // 256) below.
        if (t == kAlpha) {
            const int f = full ? sa : Shr(a * sa, 8);
            for (int c = 0; c < 4; ++c) dst[p + c] = uint8_t(AlphaOver(ext, dst[p + c], src[p + c], f));
            continue;
        }
        // Rule-alpha entries here scale by weight·sa over 65536, without the +1 of the generic
        // form. Example d = 0, s = 255, weight 256, sa = 255 gives 254.
        const int weight = w[mask[p]];
        if (weight <= 1) continue;
        for (int c = 0; c < 3; ++c) {
            const int d = dst[p + c], s = src[p + c];
            int v;
            // Both rule roundings floor, but on d - s at full alpha and on s - d below it, so they
            // can differ by one for the same weight.
            if (t == kRule) v = full ? d - Shr(weight * (d - s), 8) : d + Shr((s - d) * weight, 8);
            else v = d + Shr((s - d) * (weight * sa), 16);
            dst[p + c] = uint8_t(v);
        }
    }
}

}  // namespace

int ClampAdd(int x) { return std::min(x, 255); }
// With x = s - d + 255, x - 255 is the plain difference floored at 0: s = 10, d = 30 gives 0.
int ClampSubtract(int x) { return std::max(0, x - 255); }
int Product(int s, int d) { return s * d / 255; }
// The result truncates toward zero: a = 128, k = 0 gives -128. The /256 form below gives
// trunc(-127.5), which is -127.
int SignedProduct255(int a, int k) { return Trunc(double(a) * (k - 255) / 255.0); }
int SignedProduct256(int a, int k) { return Trunc(double(a) * (k - 255) / 256.0); }
int Reciprocal(int c, int x) { return 256 * x / c; }

namespace {
// Arguments are destination then source. Modes outside 0..18 give s.
int MixFormula(int mode, int d, int s) {
    switch (mode) {
    case 0: return s;
    case 1: return std::min(255, d + s);
    case 2: return std::max(0, s - d);
    case 3: return s * d / 255;
    // A zero destination has no ratio, so it gives 0 for a zero source and 255 otherwise.
    case 4: return d == 0 ? (s == 0 ? 0 : 255) : std::min(255, 255 * s / d);
    case 5: return s + d - s * d / 255;
    case 6: return std::max(s, d);
    case 7: return std::min(s, d);
    case 8: return std::abs(s - d);
    case 9: return s + d - 2 * (s * d / 255);
    case 10:
        if (d < 128) return Trunc(2.0 * s * d / 255.0);
        if (d == 128) return s;
        // For d above 128, take d = 255: s = 255 gives 2 + 253 = 255, and s = 0 gives 253.
        return Trunc(double(s) * (512 - 2 * d) / 255.0) + 2 * d - 257;
    // 256 - s is at least 1, so there is no division by zero. s = 255 gives 256·d capped at 255.
    case 11: return std::min(255, 256 * d / (256 - s));
    case 12: return std::max(0, 255 - 256 * (255 - d) / (s + 1));
    case 13: return Clamp(s + d - 255);
    case 14:
        if (s < 128) return Trunc(2.0 * s * d / 255.0);
        if (s == 128) return d;
        return Trunc(double(d) * (512 - 2 * s) / 255.0) + 2 * s - 257;
    case 15: return SoftLight(d, s);
    case 16:
        // Sources 0 and 255 are answered first, which keeps both divisors, 2s and 510 - 2s, above
        // zero.
        if (s == 0) return 0;
        if (s < 128) return std::max(0, Trunc(double(255 * d + 510 * s - 65025) / (2.0 * s)));
        if (s == 255) return 255;
        return std::min(255, 255 * d / (510 - 2 * s));
    case 17: return Clamp(d + 2 * s - 256);
    case 18: return s < 128 ? std::min(d, 2 * s) : std::max(d, 2 * s - 255);
    default: return s;
    }
}
}  // namespace

// The formulas above, each pair worked out once (the exhaustive run asks
// for every pair many times over).
int Mix(int mode, int d, int s) {
    // Each mode has one 65536-entry table indexed s·256 + d. A mode's table is filled on the first
    // call for that mode and reused afterwards.
    static uint8_t cache[19][65536];
    static bool filled[19];
    // Out-of-range modes skip the cache and give s, matching MixFormula's default.
    if (mode < 0 || mode >= 19) return s;
    if (!filled[mode]) {
        // i & 255 is d and i >> 8 is s, which matches the s << 8 | d lookup below.
        for (int i = 0; i < 65536; ++i) cache[mode][i] = uint8_t(MixFormula(mode, i & 255, i >> 8));
        filled[mode] = true;
    }
    return cache[mode][s << 8 | d];
}

void Row(Table table, int mode, bool extended, uint8_t* dst, const uint8_t* src, const uint8_t* mask,
         const int32_t* weights, int32_t alpha, int32_t bytes) {
    int32_t head = 0;
    if (UsesPixelOperation(table, mode, alpha)) {
        // Pixel operations work on groups of 8 bytes; the rest of the row
        // takes the generic form.
        head = bytes - bytes % 8;
        // A 12-byte row sends 8 bytes through the operation and the last 4 through the generic
        // form. A 4-byte row has a head of 0.
        Operation(table, mode, extended, dst, src, mask, weights, alpha, head);
    }
    Generic(table, mode, dst, src, mask, weights, alpha, head, bytes);
}

// Byte c of colour drives channel c. At 128 or above it pulls the channel toward 255 by (k - 128)
// / 128 of the gap; below 128 it pulls toward 0 by (128 - k) / 128. k = 255, v = 0 gives 253, and
// k = 0, v = 255 gives 0. Alpha is copied.
void ColourBalance(uint8_t* dst, const uint8_t* src, int64_t pixels, uint32_t colour) {
    for (int64_t p = 0; p < pixels; ++p) {
        for (int c = 0; c < 3; ++c) {
            const int k = int((colour >> (8 * c)) & 0xFF), v = src[4 * p + c];
            dst[4 * p + c] = uint8_t(k >= 128 ? v + Shr((255 - v) * (k - 128), 7) : v - Shr(v * (128 - k), 7));
        }
        dst[4 * p + 3] = src[4 * p + 3];
    }
}

// Channels move relative to the truncated mean g. At value 128 or below they move toward g by (128
// - value) / 128, so value 0 greys the pixel. Above 128 they move away from g by m / 128, with m =
// value - 128.
void Saturation(uint8_t* dst, const uint8_t* src, int64_t pixels, int32_t value) {
    for (int64_t p = 0; p < pixels; ++p) {
        const uint8_t* px = src + 4 * p;
        const int g = (px[0] + px[1] + px[2]) / 3;
        int64_t out[3];
        if (value <= 128) {
            for (int c = 0; c < 3; ++c) out[c] = px[c] + FloorDiv64(int64_t(g - px[c]) * (128 - int64_t(value)), 128);
        } else {
            int64_t m = int64_t(value) - 128;
            for (int c = 0; c < 3; ++c) {
                const int v = px[c];
                // A channel equal to g never moves, and it would divide by zero in the limits
                // below.
                if (v == g) continue;
                const int64_t moved = v + FloorDiv64(m * (v - g), 128);
                // m shrinks to the largest step that keeps each channel in 0..255. Example (200,
                // 100, 0) at value 256: g is 100 and m starts at 128. The 300 > 255 cuts m to 70.
                // Then 0 - 55 < 0 cuts m to 0, so the pixel stays unchanged.
                if (moved > 255) m = std::min<int64_t>(m, (255 - v) * 128 / (v - g));
                if (moved < 0) m = std::min<int64_t>(m, v * -128 / (v - g));
            }
            for (int c = 0; c < 3; ++c) out[c] = px[c] + FloorDiv64(m * (px[c] - g), 128);
        }
        for (int c = 0; c < 3; ++c) dst[4 * p + c] = uint8_t(std::min<int64_t>(255, std::max<int64_t>(0, out[c])));
        dst[4 * p + 3] = px[3];
    }
}

void Lerp(bool extended, uint8_t* dst, const uint8_t* src, int32_t a, int64_t bytes) {
    LerpInto(extended, dst, dst, src, a, bytes);
}

// Below 128, d moves toward s. Above 128, the step is taken back from s by 256 - a. At exactly 128
// the basic form halves each byte before adding and the extended form rounds the sum up: d = s = 1
// gives 0 and 1 respectively.
void LerpInto(bool extended, uint8_t* out, const uint8_t* p, const uint8_t* q, int32_t a, int64_t bytes) {
    for (int64_t i = 0; i < bytes; ++i) {
        const int d = p[i], s = q[i];
        int v;
        if (a < 128) v = d + Shr((s - d) * a, 8);
        else if (a == 128) v = extended ? (d + s + 1) >> 1 : (d >> 1) + (s >> 1);
        else v = s + Shr((d - s) * (256 - a), 8);
        out[i] = uint8_t(Clamp(v));
    }
}

// Each output pixel is the truncated mean of a 2×2 block, two adjacent pixels from each row. So
// each input row holds 2·outPixels pixels.
void BoxAverage(uint8_t* dst, const uint8_t* row0, const uint8_t* row1, int64_t outPixels) {
    for (int64_t x = 0; x < outPixels; ++x)
        for (int c = 0; c < 4; ++c)
            dst[4 * x + c] =
                uint8_t((row0[8 * x + c] + row0[8 * x + 4 + c] + row1[8 * x + c] + row1[8 * x + 4 + c]) >> 2);
}

// Output alpha is da + sa - da·sa / 255, and colour moves toward the source by r / 256 with r =
// 256·sa / oa. Over a transparent destination oa = sa and r = 256, so the source is copied. Zero
// on both sides gives r = 0 and no change.
void CompositeOver(uint8_t* dst, const uint8_t* src, int32_t factor, int64_t bytes) {
    for (int64_t p = 0; p + 4 <= bytes; p += 4) {
        const int sa = (factor * src[p + 3]) >> 8, da = dst[p + 3];
        const int oa = da + sa - da * sa / 255;
        const int r = oa == 0 ? 0 : Reciprocal(oa, sa);
        for (int c = 0; c < 3; ++c) dst[p + c] = uint8_t(dst[p + c] + Shr((src[p + c] - dst[p + c]) * r, 8));
        dst[p + 3] = uint8_t(oa);
    }
}

}  // namespace blendref
