// blend_reference.h -- the blend arithmetic written out plainly, one byte or
// one pixel at a time, for the tests to hold the engine's tables and row
// routines against. Nothing here is fast or clever on purpose.
#pragma once
#include <cstdint>

namespace blendref {

// The lookup tables' entries.
int ClampAdd(int x);             // x = 0..510
int ClampSubtract(int x);        // x = s - d + 255
int Product(int s, int d);
int SignedProduct255(int a, int k);  // a = 0..256, k = 0..511
int SignedProduct256(int a, int k);
int Reciprocal(int c, int x);    // c = 1..255

// F(d, s) of blend mode 0..18.
int Mix(int mode, int d, int s);

enum Table { kPlain, kAlpha, kRule, kRuleAlpha };

// One row through a table entry of `mode` at layer alpha 0..256, as the
// basic set (extended = false) or the extended set rounds it.
void Row(Table table, int mode, bool extended, uint8_t* dst, const uint8_t* src, const uint8_t* mask,
         const int32_t* weights, int32_t alpha, int32_t bytes);

void ColourBalance(uint8_t* dst, const uint8_t* src, int64_t pixels, uint32_t colour);
void Saturation(uint8_t* dst, const uint8_t* src, int64_t pixels, int32_t value);

// The shared pixel operations that are more than a memset or memcpy.
void Lerp(bool extended, uint8_t* dst, const uint8_t* src, int32_t a, int64_t bytes);
void LerpInto(bool extended, uint8_t* out, const uint8_t* p, const uint8_t* q, int32_t a, int64_t bytes);
void BoxAverage(uint8_t* dst, const uint8_t* row0, const uint8_t* row1, int64_t outPixels);
// Composite over a destination with alpha; the source alpha scaled first by
// `factor` (256: unscaled) as (factor * sa) >> 8.
void CompositeOver(uint8_t* dst, const uint8_t* src, int32_t factor, int64_t bytes);

}  // namespace blendref
