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

// Entry of a blend mode 0..18 at a layer alpha 0..256. A mode outside
// 0..18 takes the entry of mode 0 (the tables have nothing past 39).
inline int BlendIndex(int mode, int32_t alpha) {
    return 2 * (mode >= 0 && mode < 19 ? mode : 0) + (alpha >= 256 ? 1 : 0);
}

// The lookup tables, built once by InitBlend; [s][d] where two bytes index.
struct BlendLookup {
    uint8_t clampAdd[511];             // [x] = min(x, 255)
    uint8_t clampSubtract[511];        // [s - d + 255] = max(0, s - d)
    uint8_t product[256][256];         // s * d / 255
    int16_t signedProduct255[257][512];  // [a][k] = a * (k - 255) / 255, toward zero
    int16_t signedProduct256[257][512];  // [a][k] = a * (k - 255) / 256, toward zero
    uint16_t reciprocal[256][256];     // [c][x] = 256 * x / c for c >= 1; row 0 is 0
    uint8_t mode[15][256][256];        // F(d, s) of blend modes 4..18 at [mode - 4][s][d]
    // Soft light's factor k(d) where s >= 128 and d <= 32 (F = d + ((s - 128) * k) >> 15):
    // its low bytes at [0][d], its high bytes at [1][d], d = 0..32, 0 for d = 33..47.
    uint8_t softLightDark[2][48];
};
extern const BlendLookup& g_blendLookup;

// The instruction sets the row routines and pixel operations come in. The
// basic set is plain C++ and rounds as the basic arithmetic; the SSE2 and
// AVX2 sets are one extended set (the same results) in two widths.
enum class BlendSet : int { kBasic = 0, kSse2 = 1, kAvx2 = 2 };
inline constexpr int kBlendSetCount = 3;
const char* BlendSetName(BlendSet set);
// Whether this processor (and this build) can run a set.
bool BlendSetAvailable(BlendSet set);
// The set installed in g_blend and g_pixelOps.
BlendSet InstalledBlendSet();
// Builds the lookup tables once and installs `set` when available (else
// the basic set); returns the set installed. Tests and benchmarks use it.
BlendSet InstallBlendSet(BlendSet set);

// Builds the lookup tables and installs the row routines and the pixel
// operations: the basic set, or the widest vector set the processor has
// when `useVector` (the configuration's SSE switch) is on. Safe to call
// again (tests switch sets).
void InitBlend(bool useVector);

// The adjusted copy of a layer: colour balance 0xRRGGBB (0x80 per channel
// leaves the channel alone) and saturation (128 leaves the pixel alone)
// applied to `pixels` pixels from src into dst (dst may equal src). Alpha
// is copied.
void ColourBalanceRow(uint8_t* dst, const uint8_t* src, int64_t pixels, uint32_t colour);
void SaturationRow(uint8_t* dst, const uint8_t* src, int64_t pixels, int32_t value);

}  // namespace graphics
