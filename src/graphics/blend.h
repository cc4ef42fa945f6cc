// blend.h -- the blend row routines the compositor calls for every row of a
// layer it draws, and the colour adjustments of a layer's adjusted copy.
//
// A row routine blends `bytes` bytes of the source row into the destination
// row (both 0xAARRGGBB pixels, bytes blue, green, red, alpha). Four tables
// of 40 entries, one per kind of layer, are indexed by BlendIndex(mode,
// alpha): even entries for alpha 0..255, odd ones for alpha 256.
//   plain      no per-pixel alpha, no rule image
//   alpha      per-pixel alpha (the source's alpha byte), no rule image
//   rule       no per-pixel alpha, a rule image
//   ruleAlpha  per-pixel alpha and a rule image (even entries only)
// With a rule image, `mask` is the rule layer's row at the same position
// (its blue byte is the mask value) and `weights` the 256 weights from
// RuleWeights; both are null otherwise.
#pragma once
#include <cstdint>

namespace graphics {

using BlendRowFn = void (*)(uint8_t* dst, const uint8_t* src, const uint8_t* mask,
                            const int32_t* weights, int32_t alpha, int32_t bytes);

inline constexpr int kBlendTableSize = 40;

struct BlendTables {
    BlendRowFn plain[kBlendTableSize];
    BlendRowFn alpha[kBlendTableSize];
    BlendRowFn rule[kBlendTableSize];
    BlendRowFn ruleAlpha[kBlendTableSize];
};
// The installed tables; filled by InitBlend.
extern BlendTables g_blend;

// Entry of a blend mode 0..18 at a layer alpha 0..256.
inline int BlendIndex(int mode, int32_t alpha) { return 2 * mode + (alpha >= 256 ? 1 : 0); }

// Builds the lookup tables and installs the row routines: the basic set,
// or the vector set when `useVector` is on and the processor has it.
// Safe to call again (tests switch sets).
void InitBlend(bool useVector);

// The adjusted copy of a layer: colour balance 0xRRGGBB (0x80 per channel
// leaves the channel alone) and saturation (128 leaves the pixel alone)
// applied to `pixels` pixels from src into dst (dst may equal src). Alpha
// is copied.
void ColourBalanceRow(uint8_t* dst, const uint8_t* src, int64_t pixels, uint32_t colour);
void SaturationRow(uint8_t* dst, const uint8_t* src, int64_t pixels, int32_t value);

}  // namespace graphics
