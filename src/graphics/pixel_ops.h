// pixel_ops.h -- the low-level pixel operations shared by the compositor,
// the layer commands, the image decoders and the image processing: one
// table of function pointers, filled by InitBlend with the basic set or the
// extended (vector) set. Pixels are 0xAARRGGBB, bytes blue, green, red,
// alpha; `bytes` counts bytes. Operations named per pixel work on whole
// pixels (bytes / 4), the others on every byte. dst may not overlap src
// except where it equals it.
//
// Rounding, with a = 0..255 a factor, sa the source pixel's alpha byte:
//   lerp            a < 128: d + ((s - d) * a >> 8); a = 128: the basic
//                   set (d >> 1) + (s >> 1), the extended set
//                   (d + s + 1) >> 1; a > 128: s + ((d - s) * (256 - a) >> 8)
//   lerpInto        out = the lerp of p towards q, the same three ranges
//   alphaOver       all 4 bytes, f = sa (per pixel): basic
//                   (d * (256 - f) + s * (f + 1)) >> 8, extended
//                   min(255, ((s * (f + 1)) >> 8) + ((d * (256 - f)) >> 8))
//   alphaOverFactor the same with f = (a * sa) >> 8
//   maskedLerp      colour bytes where w = weights[mask byte 0] > 1:
//                   alpha 256: d - ((w * (d - s)) >> 8), else
//                   d + ((s - d) * w >> 8)
//   maskedLerpAlpha colour bytes where w > 1: d + ((s - d) * w * sa >> 16)
//   add             all 4 bytes min(255, d + s); addFactor min(255, d + ((s * a) >> 8))
//   addAlpha        colour bytes d + ((F - d) * (sa + 1) >> 8), F = min(255, d + s);
//   addAlphaFactor  the same with (F - d) * f >> 8, f = (a * sa + a) >> 8
//   subtract, multiply, screen, lighten, darken, linearBurn, linearLight:
//                   all 4 bytes; multiply ((s + 1) * d) >> 8, screen
//                   d + s - (((s + 1) * d) >> 8), the others their F(d, s)
//   screenFactor    all 4 bytes d - ((a * (d - F) + 255) >> 8), F the screen mode's
//   boxAverage      out pixel x = (r0[2x] + r0[2x+1] + r1[2x] + r1[2x+1]) >> 2 per byte
//   compositeOver   onto a destination with alpha: oa = da + sa - da * sa / 255,
//                   colour d + ((s - d) * r >> 8), r = 256 * sa / oa (0 when oa is 0),
//                   alpha byte oa; ...Factor scales sa first as (a * sa) >> 8,
//                   ...AlphaFactor as (a * sa + a) >> 8, ...Mask as (w * sa) >> 8 with
//                   w = weights[mask byte 0] held in 0..256
#pragma once
#include <cstdint>

namespace graphics {

struct PixelOps {
    void (*clear)(uint8_t* dst, int64_t bytes);
    void (*copy)(uint8_t* dst, const uint8_t* src, int64_t bytes);
    void (*fillBytes)(uint8_t* dst, uint8_t value, int64_t bytes);
    void (*fillWords)(uint8_t* dst, uint32_t value, int64_t bytes);  // bytes / 4 words
    void (*lerp)(uint8_t* dst, const uint8_t* src, int32_t a, int64_t bytes);
    void (*lerpInto)(uint8_t* out, const uint8_t* p, const uint8_t* q, int32_t a, int64_t bytes);
    void (*alphaOver)(uint8_t* dst, const uint8_t* src, int64_t bytes);
    void (*alphaOverFactor)(uint8_t* dst, const uint8_t* src, int32_t a, int64_t bytes);
    void (*maskedLerp)(uint8_t* dst, const uint8_t* src, const uint8_t* mask, const int32_t* weights,
                       int32_t alpha, int64_t bytes);
    void (*maskedLerpAlpha)(uint8_t* dst, const uint8_t* src, const uint8_t* mask, const int32_t* weights,
                            int64_t bytes);
    void (*add)(uint8_t* dst, const uint8_t* src, int64_t bytes);
    void (*addFactor)(uint8_t* dst, const uint8_t* src, int32_t a, int64_t bytes);
    void (*addAlpha)(uint8_t* dst, const uint8_t* src, int64_t bytes);
    void (*addAlphaFactor)(uint8_t* dst, const uint8_t* src, int32_t a, int64_t bytes);
    void (*subtract)(uint8_t* dst, const uint8_t* src, int64_t bytes);
    void (*multiply)(uint8_t* dst, const uint8_t* src, int64_t bytes);
    void (*screen)(uint8_t* dst, const uint8_t* src, int64_t bytes);
    void (*screenFactor)(uint8_t* dst, const uint8_t* src, int32_t a, int64_t bytes);
    void (*lighten)(uint8_t* dst, const uint8_t* src, int64_t bytes);
    void (*darken)(uint8_t* dst, const uint8_t* src, int64_t bytes);
    void (*linearBurn)(uint8_t* dst, const uint8_t* src, int64_t bytes);
    void (*linearLight)(uint8_t* dst, const uint8_t* src, int64_t bytes);
    void (*boxAverage)(uint8_t* dst, const uint8_t* row0, const uint8_t* row1, int64_t outPixels);
    void (*compositeOver)(uint8_t* dst, const uint8_t* src, int64_t bytes);
    void (*compositeOverFactor)(uint8_t* dst, const uint8_t* src, int32_t a, int64_t bytes);
    void (*compositeOverAlphaFactor)(uint8_t* dst, const uint8_t* src, int32_t a, int64_t bytes);
    void (*compositeOverMask)(uint8_t* dst, const uint8_t* src, const uint8_t* mask, const int32_t* weights,
                              int64_t bytes);
};

// The installed operations; filled by InitBlend (graphics/blend.h).
extern PixelOps g_pixelOps;

}  // namespace graphics
