// image_process.h -- the pixel arithmetic of the image command: filters,
// colour adjustments, mirror and flip, rotation, the five scalers, canvas
// resizing and trimming, pasting, cross-fading, comparisons and fills. Every
// routine works on plain pixel views (0xAARRGGBB words, stride = width) and
// never reads or writes outside them; the command that picks a routine and
// its layers is vm/image_process_commands.cpp.
#pragma once
#include <cstdint>
#include <vector>

#include "runtime/object_tree.h"

namespace graphics {

// A block of pixels, rows following each other directly.
struct PixelView {
    uint32_t* px;
    int64_t width, height;
    uint32_t* Row(int64_t y) const { return px + y * width; }
};
struct ConstPixelView {
    const uint32_t* px;
    int64_t width, height;
    const uint32_t* Row(int64_t y) const { return px + y * width; }
};
inline ConstPixelView AsConst(PixelView v) { return {v.px, v.width, v.height}; }

// ---- filters, in place on a whole view ---------------------------------------------

// Each colour byte + (amount - 128), held in 0..255; alpha kept.
void Brightness(PixelView v, int64_t amount);
// White where b + g + r >= 3 * amount, else black; alpha kept.
void Threshold(PixelView v, int64_t amount);
void FlipTopBottom(PixelView v);
void MirrorLeftRight(PixelView v);
// Colour bytes inverted, alpha kept.
void Negative(PixelView v);
void Sepia(PixelView v);
// Square blocks of `block` pixels laid out from the centre outwards; each
// pixel takes its block's average colour and keeps its alpha. 0 and 1 do nothing.
void Mosaic(PixelView v, int64_t block);
// The blur weight table of radius r (at most kMaxBlurRadius): 2r + 1 entries,
// 512 within r / 4 of the centre, halved for every further step.
inline constexpr int64_t kMaxBlurRadius = 127;
void BlurWeights(int64_t r, int32_t* out);
// Box average of the three colour channels over [p - r, p + r] clipped to
// the view, horizontally then vertically; alpha kept.
void BoxBlurColour(PixelView v, int64_t r);
// The two passes with the blur weight table (radius capped at
// kMaxBlurRadius): the k-th pixel of the clipped window takes W[k]. All four
// channels, or only alpha.
void WeightedBlur(PixelView v, int64_t r, bool alphaOnly);
// Box blur of radius r with running sums over all four channels (or only
// alpha), in the directions asked for.
void BoxBlur(PixelView v, int64_t r, bool horizontal, bool vertical, bool alphaOnly);
// Colour bytes to 0, alpha kept (the first step of both shadows).
void Blacken(PixelView v);
// The four pixels of 2 x 2 blocks permuted at random, amount / 2 passes.
void Scatter(PixelView v, int64_t amount);
// Waves: row r reads from column offset trunc(amount * sin((r + phase) deg))
// (horizontal), column c from row offset trunc(cos((c + phase) deg) * amount)
// (vertical); positions held inside the view.
void Wave(PixelView v, int64_t amount, int64_t phase, bool horizontal, bool vertical);
// Rotation of amount / 10 degrees at the centre falling to 0 at the edge.
void Swirl(PixelView v, int64_t amount);
// Saturation and colour balance of the compositor's adjusted copies.
void Saturate(PixelView v, int64_t value);
void ColourBalance(PixelView v, int64_t colour);

// ---- rotation --------------------------------------------------------------------

enum class RotateMode { kNearestClear, kNearestKeep, kSmooth };
// Rotates src about its centre by `degrees` (any integer; reduced modulo
// 360, negative remainders taken as their positive twin) into dst of the
// same size. dst may hold what the uncovered area keeps (kNearestKeep).
// src and dst must not overlap.
void Rotate(ConstPixelView src, PixelView dst, int64_t degrees, RotateMode mode);
// Whether a rotation by this many degrees keeps the source's has-alpha flag.
bool RotationKeepsAlphaFlag(int64_t degrees);

// ---- scaling ---------------------------------------------------------------------

enum class ScaleMethod { kNearest, kBilinear, kBicubic, kBilinearPool, kLanczos };
// A source rectangle in 1/100 pixel; right and bottom are the last pixel's
// position (a whole image is 0, 0, (w - 1) * 100, (h - 1) * 100).
struct FineRect {
    int64_t left, top, right, bottom;
};
// Scales the rectangle of src to the whole of dst. Samples outside src are
// taken from its nearest edge (mirrored for Lanczos). False, dst untouched,
// when the rectangle is empty. Nearest and both bilinear scalers share
// their rows among the worker pool (jobs 11, 21, 29). src and dst must not overlap.
bool Scale(ScaleMethod method, ConstPixelView src, FineRect rect, PixelView dst);
// Copies src into dst row by row on the worker pool (job 41); same sizes.
void CopyPixels(ConstPixelView src, PixelView dst);

// ---- combining -------------------------------------------------------------------

// Composite over for n pixels: the source alpha (255 for a source without
// per-pixel alpha) is first scaled by factor (256 leaves it), then out
// alpha = da + sa - da * sa / 255 and colour d + ((s - d) * r >> 8) with
// r = 256 * sa / out alpha.
void CompositeOverRow(uint32_t* dst, const uint32_t* src, int64_t n, int32_t factor, bool sourceHasAlpha);
// out = p + ((q - p) * a >> 8) per byte, a in 0..256.
void LerpRow(uint32_t* out, const uint32_t* p, const uint32_t* q, int64_t n, int32_t a);
// Canvas resize: a new view of the grown (or cropped) size from margins;
// new area 0x00808080.
void CanvasResize(ConstPixelView src, PixelView dst, int64_t left, int64_t top);
// Bounding box of pixels whose alpha exceeds `threshold`; false when none.
bool AlphaBox(ConstPixelView v, int64_t threshold, int64_t* left, int64_t* top, int64_t* right, int64_t* bottom);

// The parameters of one image job (codes 11, 21, 29, 41 of the worker pool):
// `run` does the rows [begin, end) the worker is given.
struct ImageRowJobParams {
    void (*run)(void* context, int64_t begin, int64_t end);
    void* context;
};

// ---- the hook for layer sets -------------------------------------------------------

// Composes a layer set into its own buffer before the image command reads
// it: ComposeSetOnItsOwn of the compositor; tests may replace it, and null
// leaves the set's buffer as it is.
using ComposeSetForProcessingFn = void (*)(runtime::ObjectNode* set);
extern ComposeSetForProcessingFn g_composeSetForProcessing;

}  // namespace graphics
