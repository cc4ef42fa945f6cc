// image_process_commands.cpp -- IMAGE_PROCESS: reads the source, the
// destinations, the amounts and the rectangle, picks the first selector
// present in the fixed order, checks it and runs its pixel routine from
// graphics/image_process.*. Results go into a new buffer first, so a failed
// allocation leaves every layer as it was.
#include "vm/image_process_commands.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "base/command_ids.h"
#include "graphics/graphics_texts.h"
#include "graphics/image_process.h"
#include "graphics/layer.h"
#include "platform/ui.h"
#include "runtime/error_codes.h"
#include "runtime/error_report.h"
#include "runtime/object_tree.h"
#include "vm/arguments.h"
#include "vm/command_table.h"
#include "vm/image_process_text.h"

namespace vm {

namespace P = base::param;
using graphics::ConstPixelView;
using graphics::Layer;
using graphics::LayerOf;
using graphics::PixelView;
using runtime::ObjectNode;

namespace {

// Source and destination paths are resolved against this tree's current path and then looked up
// from its root.
runtime::ObjectTree& LayerTree() { return runtime::g_objectTrees[runtime::kLayerTree]; }

// The selectors in the order they are tested; the first present decides.
constexpr int kSelectorOrder[] = {
    P::kImageProcessScale,        P::kImageProcessScaleBilinear, P::kImageProcessScaleBicubic,
    P::kImageProcessScaleBilinearPool, P::kImageProcessScaleLanczos, P::kImageProcessRotate,
    P::kImageProcessRotateSmooth, P::kImageProcessSaturation,    P::kImageProcessBalance,
    P::kImageProcessSepia,        P::kImageProcessBrightness,    P::kImageProcessThreshold,
    P::kImageProcessFlip,         P::kImageProcessMirror,        P::kImageProcessMosaic,
    P::kImageProcessBlur,         P::kImageProcessBlurX,         P::kImageProcessBlurY,
    P::kImageProcessBlurBox,      P::kImageProcessSoftShadow,    P::kImageProcessShadow,
    P::kImageProcessScatter,      P::kImageProcessWaveX,         P::kImageProcessWaveY,
    P::kImageProcessWaveXy,       P::kImageProcessSwirl,         P::kImageProcessNegative,
    P::kImageProcessFill,         P::kImageProcessSetAlpha,      P::kImageProcessFillAlpha,
    P::kImageProcessClipColumns,  P::kImageProcessFont,          P::kImageProcessDrawText,
    P::kImageProcessPaste,        P::kImageProcessPasteFactor,   P::kImageProcessCrossfade,
    P::kImageProcessNothing,      P::kImageProcessDifferenceMask, P::kImageProcessCommonMask,
    P::kImageProcessTrim,         P::kImageProcessCanvas,        P::kImageProcessCopy,
    P::kImageProcessCopyAlpha,    P::kImageProcessSwap,          P::kImageProcessSwapAll,
    P::kImageProcessRebuildSprite, P::kImageProcessSnapshot,
};

// What a selector checks before it runs: the range of its amount, whether
// a rectangle is refused (and with which code), whether it needs a destination.
struct SelectorRule {
    // The selector's parameter id, which RuleOf matches against the chosen selector.
    int id;
    // When true, the amount must lie in lo..hi inclusive. When false, lo and hi are not read.
    bool ranged;
    int64_t lo, hi;
    runtime::ErrorCode noRect;       // kErrNone: a rectangle is allowed
    runtime::ErrorCode needsDest;    // kErrNone: works without a destination
};
// Error code 0 marks a check that does not apply, in both noRect and needsDest.
constexpr runtime::ErrorCode kNone = runtime::ErrorCode(0);
// Selectors missing from this table pass with no check, for example the scalers, waves, swirl,
// fills, text and canvas. Saturation with an amount of 300 fails its 0..256 range and is reported
// before any layer changes.
constexpr SelectorRule kRules[] = {
    {P::kImageProcessRotate, false, 0, 0, runtime::kErrRotateTakesNoRect, kNone},
    {P::kImageProcessRotateSmooth, false, 0, 0, runtime::kErrRotateTakesNoRect, kNone},
    {P::kImageProcessSaturation, true, 0, 256, kNone, kNone},
    {P::kImageProcessBalance, true, 0, 0xFFFFFF, kNone, kNone},
    {P::kImageProcessSepia, true, 0, 0xFFFFFF, kNone, kNone},
    {P::kImageProcessBrightness, true, 0, 256, kNone, kNone},
    {P::kImageProcessThreshold, true, 0, 256, kNone, kNone},
    {P::kImageProcessFlip, true, 0, 1, kNone, kNone},
    {P::kImageProcessMirror, true, 0, 1, kNone, kNone},
    {P::kImageProcessMosaic, true, 0, 256, runtime::kErrMosaicTakesNoRect, kNone},
    {P::kImageProcessBlur, true, 0, 256, kNone, kNone},
    {P::kImageProcessBlurX, true, 0, 256, kNone, kNone},
    {P::kImageProcessBlurY, true, 0, 256, kNone, kNone},
    {P::kImageProcessBlurBox, true, 0, 256, kNone, kNone},
    {P::kImageProcessSoftShadow, true, 0, 256, kNone, kNone},
    {P::kImageProcessShadow, true, 0, 256, kNone, kNone},
    {P::kImageProcessScatter, true, 0, 256, runtime::kErrScatterTakesNoRect, kNone},
    {P::kImageProcessNegative, true, 0, 1, kNone, kNone},
    {P::kImageProcessPaste, false, 0, 0, kNone, runtime::kErrCombineNeedsDestination},
    {P::kImageProcessPasteFactor, false, 0, 0, kNone, runtime::kErrCombineNeedsDestination},
    {P::kImageProcessCrossfade, false, 0, 0, kNone, runtime::kErrCombineNeedsDestination},
    {P::kImageProcessNothing, false, 0, 0, kNone, runtime::kErrCombineNeedsDestination},
    {P::kImageProcessDifferenceMask, false, 0, 0, kNone, runtime::kErrCombineNeedsDestination},
    {P::kImageProcessCommonMask, false, 0, 0, kNone, runtime::kErrCombineNeedsDestination},
    {P::kImageProcessTrim, true, 0, 15, kNone, kNone},
    {P::kImageProcessCopy, false, 0, 0, kNone, runtime::kErrCopyNeedsDestination},
    {P::kImageProcessCopyAlpha, false, 0, 0, kNone, runtime::kErrCopyNeedsDestination},
    {P::kImageProcessSwap, false, 0, 0, runtime::kErrSwapTakesNoRect, runtime::kErrSwapNeedsDestination},
    {P::kImageProcessSwapAll, false, 0, 0, runtime::kErrSwapTakesNoRect, runtime::kErrSwapNeedsDestination},
};

// A linear search of kRules. Returns null for selector 0 and for selectors that have no rule.
const SelectorRule* RuleOf(int id) {
    for (const SelectorRule& r : kRules)
        if (r.id == id) return &r;
    return nullptr;
}

// Treats the ids from Scale through ScaleLanczos as one contiguous run. These are the five
// selectors the dispatch sends to RunScale.
bool IsScaling(int id) { return id >= P::kImageProcessScale && id <= P::kImageProcessScaleLanczos; }

// Returns an empty name when IMAGE_PROCESS has no definition for `id`.
std::string ParamName(int id) {
    const ParamDef* def = FindParamDef(base::kCmdImageProcess, id);
    return def ? def->name : std::string();
}

// Saturates instead of wrapping: 5000000000 becomes INT32_MAX.
int32_t Int32(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

void ReportRange(const char* command, int id, int64_t value, int64_t lo, int64_t hi) {
    // The report takes its bounds as 32-bit values, so they are narrowed with Int32.
    runtime::ReportError(runtime::kErrParamOutOfRange, true, command, ParamName(id), value, Int32(lo), Int32(hi));
}

// True when any edge is given, whole or fine, so a selector that refuses rectangles also refuses a
// single edge.
bool RectangleGiven() {
    for (int id : {P::kImageProcessLeft, P::kImageProcessTop, P::kImageProcessRight, P::kImageProcessBottom,
                   P::kImageProcessFineLeft, P::kImageProcessFineTop, P::kImageProcessFineRight,
                   P::kImageProcessFineBottom})
        if (ArgPresent(id)) return true;
    return false;
}

// A layer path from a name and an optional suffix (a leaf whenever the suffix is given).
bool LayerPath(int nameId, int suffixId, runtime::ResolvedPath* out) {
    // Builds "name.suffix". For example, the name "bg" with suffix 3 gives "bg.3".
    std::string full(ArgText(nameId));
    const bool withSuffix = ArgPresent(suffixId);
    if (withSuffix) {
        full += '.';
        full += std::to_string(ArgInt(suffixId));
    }
    if (!runtime::ResolvePath(full, LayerTree().currentPath, false, out)) return false;
    // A numbered name refers to a layer, so a folder mark left by resolving is dropped.
    if (withSuffix) out->folderMark = false;
    return true;
}

// Has no null check, unlike CView. Callers pass layers that hold pixels or scratch buffers they
// have just allocated.
PixelView View(Layer* l) { return {reinterpret_cast<uint32_t*>(l->storedPixels), l->width, l->height}; }
// A layer without pixels reads as a 0x0 image, so a reader walks no rows.
ConstPixelView CView(const Layer* l) {
    return {reinterpret_cast<const uint32_t*>(l->storedPixels), l->storedPixels ? l->width : 0,
            l->storedPixels ? l->height : 0};
}
// A layer needs a buffer and a positive size on both axes to count as having pixels.
bool HasPixels(const Layer* l) { return l && l->storedPixels && l->width > 0 && l->height > 0; }

// A buffer of its own for a result; reports and returns false when it
// cannot be made. FreeScratch drops it unless it was installed.
bool NewScratch(Layer* scratch, int64_t width, int64_t height) {
    *scratch = Layer{};
    // Resetting first means a failed allocation leaves nothing for FreeScratch to free, and no old
    // values from the caller's Layer survive.
    return graphics::AllocatePixels(scratch, width, height);
}
void FreeScratch(Layer* scratch) { graphics::FreePixels(scratch); }

// The result's buffer replaces the target's.
void Install(Layer* target, Layer* scratch) {
    // The target's old buffer is freed before the scratch buffer is adopted. The stored and
    // display pointers then share the one new buffer.
    graphics::FreePixels(target);
    target->storedPixels = target->displayPixels = scratch->storedPixels;
    target->width = scratch->width;
    target->height = scratch->height;
    // The scratch no longer owns the buffer, so a later FreeScratch cannot free what the target
    // now holds.
    scratch->storedPixels = scratch->displayPixels = nullptr;
}

// Runners call this once before and once after they change a layer. The second call marks the node
// with its new size and pixels.
void Changed(ObjectNode* node) {
    graphics::MarkDirty(node);
    graphics::g_layers.redraw = true;
}

// The rectangle of parameters 12 to 15 held inside the layer; false when
// nothing of it is left.
struct Rect {
    // All four edges are inclusive pixel indices.
    int64_t left, top, right, bottom;
    // Inclusive width: left 2 and right 5 give 4.
    int64_t Width() const { return right - left + 1; }
    int64_t Height() const { return bottom - top + 1; }
};
// Each edge defaults to the layer's full extent and is then clamped on its own. On a 100-wide
// layer, left -5 becomes 0 and right 500 becomes 99. Left 80 with right 20 returns false.
bool HeldRect(const Layer* l, Rect* r) {
    if (!HasPixels(l)) return false;
    r->left = std::clamp<int64_t>(ArgInt(P::kImageProcessLeft, 0), 0, l->width - 1);
    r->top = std::clamp<int64_t>(ArgInt(P::kImageProcessTop, 0), 0, l->height - 1);
    r->right = std::clamp<int64_t>(ArgInt(P::kImageProcessRight, l->width - 1), 0, l->width - 1);
    r->bottom = std::clamp<int64_t>(ArgInt(P::kImageProcessBottom, l->height - 1), 0, l->height - 1);
    return r->right >= r->left && r->bottom >= r->top;
}

// Copies the rectangle row by row at 4 bytes a pixel. `to` must be at least r.Width() by
// r.Height().
void CopyOut(const Layer* l, const Rect& r, PixelView to) {
    for (int64_t y = 0; y < r.Height(); ++y)
        std::memcpy(to.Row(y), graphics::PixelRow(l, r.top + y) + r.left, size_t(r.Width()) * 4);
}
// The reverse of CopyOut: writes a rectangle-sized image back into place in the layer.
void CopyIn(Layer* l, const Rect& r, ConstPixelView from) {
    for (int64_t y = 0; y < r.Height(); ++y)
        std::memcpy(graphics::PixelRow(l, r.top + y) + r.left, from.Row(y), size_t(r.Width()) * 4);
}

// Everything the operations share.
struct Call {
    const char* command;
    ObjectNode* sourceNode;
    Layer* source;
    // Holds the given destinations packed from slot 0, in the order Dest1..Dest3, with null in the
    // unused slots.
    ObjectNode* destNodes[3];
    // Counts the destinations given. The needsDest rules check it before any destination node
    // exists.
    int destCount;
    // 0 when no selector is present.
    int selector;
    int64_t amount, amount2;
    // With no destination the operation works in place on the source.
    ObjectNode* TargetNode() const { return destNodes[0] ? destNodes[0] : sourceNode; }
    Layer* Target() const { return LayerOf(TargetNode()); }
};

// ---- filters on the rectangle --------------------------------------------------------

void ApplyFilter(const Call& c, PixelView v) {
    // Works on a scratch copy of the rectangle only, so a filter's view never reaches outside it.
    const int64_t a = c.amount;
    switch (c.selector) {
        case P::kImageProcessSaturation: graphics::Saturate(v, a); break;
        case P::kImageProcessBalance: graphics::ColourBalance(v, a); break;
        case P::kImageProcessSepia: graphics::Sepia(v); break;
        case P::kImageProcessBrightness: graphics::Brightness(v, a); break;
        case P::kImageProcessThreshold: graphics::Threshold(v, a); break;
        case P::kImageProcessFlip: graphics::FlipTopBottom(v); break;
        case P::kImageProcessMirror: graphics::MirrorLeftRight(v); break;
        case P::kImageProcessMosaic: graphics::Mosaic(v, a); break;
        case P::kImageProcessBlur:
            // A layer with alpha uses the weighted blur with a radius of at least 1. A layer
            // without alpha uses the colour box blur.
            if (c.source->hasAlpha) graphics::WeightedBlur(v, std::max<int64_t>(1, a), false);
            else graphics::BoxBlurColour(v, a);
            break;
        case P::kImageProcessBlurX: graphics::BoxBlur(v, a, true, false, false); break;
        case P::kImageProcessBlurY: graphics::BoxBlur(v, a, false, true, false); break;
        case P::kImageProcessBlurBox: graphics::BoxBlur(v, a, true, true, false); break;
        // A shadow is the layer blackened and then blurred. The soft kind uses the weighted blur,
        // the other the box blur.
        case P::kImageProcessSoftShadow:
            graphics::Blacken(v);
            graphics::WeightedBlur(v, std::max<int64_t>(1, a), true);
            break;
        case P::kImageProcessShadow:
            graphics::Blacken(v);
            graphics::BoxBlur(v, a, true, true, true);
            break;
        case P::kImageProcessScatter: graphics::Scatter(v, a); break;
        case P::kImageProcessWaveX: graphics::Wave(v, a, c.amount2, true, false); break;
        case P::kImageProcessWaveY: graphics::Wave(v, a, c.amount2, false, true); break;
        case P::kImageProcessWaveXy: graphics::Wave(v, a, c.amount2, true, true); break;
        case P::kImageProcessSwirl: graphics::Swirl(v, a); break;
        case P::kImageProcessNegative: graphics::Negative(v); break;
        default: break;
    }
}

// Filters a copy of the rectangle. With no destination the result goes back into the source at the
// same place. With a destination the result becomes that layer's whole buffer, so a 100x100 source
// with rectangle 10..19 on both axes leaves a 10x10 destination.
int RunFilter(const Call& c) {
    Rect r;
    if (!HeldRect(c.source, &r)) return 0;
    Layer scratch;
    // Returns -1 after the allocation report, with the source unchanged.
    if (!NewScratch(&scratch, r.Width(), r.Height())) return -1;
    CopyOut(c.source, r, View(&scratch));
    ApplyFilter(c, View(&scratch));
    Changed(c.TargetNode());
    if (!c.destNodes[0]) {
        CopyIn(c.source, r, CView(&scratch));
        FreeScratch(&scratch);
    } else {
        Layer* t = c.Target();
        // The alpha flag is read from the source before Install, because the target may be the
        // source.
        const uint8_t hasAlpha = c.source->hasAlpha;
        Install(t, &scratch);
        t->hasAlpha = hasAlpha;
    }
    Changed(c.TargetNode());
    return 0;
}

// ---- fills, always on the source ------------------------------------------------------

int RunFill(const Call& c) {
    Rect r;
    Layer* l = c.source;
    if (!HeldRect(l, &r)) return 0;
    // The amount is taken as a 32-bit pixel with alpha in the top byte.
    const uint32_t a = uint32_t(c.amount);
    for (int64_t y = 0; y < l->height; ++y) {
        uint32_t* row = graphics::PixelRow(l, y);
        const bool rowInside = y >= r.top && y <= r.bottom;
        for (int64_t x = 0; x < l->width; ++x) {
            const bool inside = rowInside && x >= r.left && x <= r.right;
            switch (c.selector) {
                case P::kImageProcessFill:
                    // Keeps the colour and forces full alpha: 0x123456 becomes 0xFF123456.
                    if (inside) row[x] = (a & 0xFFFFFFu) | 0xFF000000u;
                    break;
                case P::kImageProcessSetAlpha:
                    // Replaces only the alpha byte, using the amount's low byte. With 0x80, each
                    // pixel keeps its colour and gets alpha 0x80.
                    if (inside) row[x] = (row[x] & 0xFFFFFFu) | ((a & 0xFFu) << 24);
                    break;
                case P::kImageProcessFillAlpha:
                    // Writes the whole 32-bit amount, alpha included.
                    if (inside) row[x] = a;
                    break;
                case P::kImageProcessClipColumns:
                    // Clears the alpha of every column outside left..right on every row. Top and
                    // bottom play no part here.
                    if (x < r.left || x > r.right) row[x] &= 0xFFFFFFu;
                    break;
            }
        }
    }
    // Only SetAlpha and ClipColumns set the alpha flag here. Fill and FillAlpha leave it as it
    // was.
    if (c.selector == P::kImageProcessSetAlpha || c.selector == P::kImageProcessClipColumns) l->hasAlpha = 1;
    Changed(c.sourceNode);
    return 0;
}

// ---- rotation -------------------------------------------------------------------------

int RunRotate(const Call& c) {
    graphics::RotateMode mode;
    if (c.selector == P::kImageProcessRotateSmooth) {
        mode = graphics::RotateMode::kSmooth;
    } else {
        const int64_t v = ArgInt(P::kImageProcessRotate);
        if (v == 1) mode = graphics::RotateMode::kNearestClear;
        else if (v == 2) mode = graphics::RotateMode::kNearestKeep;
        else return 0;  // no rotation routine for other values: the target stays as it is
    }
    const Layer* s = c.source;
    if (!HasPixels(s)) return 0;
    Layer* t = c.Target();
    // When the routine says this amount does not keep the flag, the result is marked as having
    // alpha.
    const uint8_t hasAlpha = graphics::RotationKeepsAlphaFlag(c.amount) ? s->hasAlpha : 1;
    Changed(c.TargetNode());
    // A separate destination that already has the source's size is rotated into directly, with no
    // new buffer.
    if (t != s && HasPixels(t) && t->width == s->width && t->height == s->height) {
        graphics::Rotate(CView(s), View(t), c.amount, mode);
    } else {
        Layer scratch;
        if (!NewScratch(&scratch, s->width, s->height)) return -1;
        // Without a destination the uncovered area keeps what the source held.
        if (t == s) std::memcpy(scratch.storedPixels, s->storedPixels, size_t(s->width) * size_t(s->height) * 4);
        graphics::Rotate(CView(s), View(&scratch), c.amount, mode);
        Install(t, &scratch);
    }
    t->hasAlpha = hasAlpha;
    Changed(c.TargetNode());
    return 0;
}

// ---- scaling --------------------------------------------------------------------------

int64_t TargetSize(int fineId, int wholeId) {
    return ArgPresent(fineId) ? ArgInt(fineId) / 100 : ArgInt(wholeId);
}

// Scales the source's fine rectangle into a new buffer of tw x th. The result then either goes
// into the target's present buffer or replaces it.
int RunScale(const Call& c, int64_t tw, int64_t th) {
    graphics::ScaleMethod method;
    switch (c.selector) {
        case P::kImageProcessScale: method = graphics::ScaleMethod::kNearest; break;
        case P::kImageProcessScaleBilinear: method = graphics::ScaleMethod::kBilinear; break;
        case P::kImageProcessScaleBicubic: method = graphics::ScaleMethod::kBicubic; break;
        case P::kImageProcessScaleBilinearPool: method = graphics::ScaleMethod::kBilinearPool; break;
        default: method = graphics::ScaleMethod::kLanczos; break;
    }
    // Selectors 25 to 28 choose their routine with the value 1 only.
    if (c.selector != P::kImageProcessScale && ArgInt(c.selector) != 1) return 0;
    const Layer* s = c.source;
    if (!HasPixels(s)) return 0;
    // Whole coordinates are multiplied by 100 to give fine units, after clamping to ±2^40 so the
    // product fits in int64. On a 64-wide source with no right edge given, right becomes 6300.
    auto fine = [](int fineId, int wholeId, int64_t wholeDefault) {
        return ArgPresent(fineId) ? ArgInt(fineId) : std::clamp<int64_t>(ArgInt(wholeId, wholeDefault), -(int64_t(1) << 40), int64_t(1) << 40) * 100;
    };
    const graphics::FineRect rect = {fine(P::kImageProcessFineLeft, P::kImageProcessLeft, 0),
                                     fine(P::kImageProcessFineTop, P::kImageProcessTop, 0),
                                     fine(P::kImageProcessFineRight, P::kImageProcessRight, s->width - 1),
                                     fine(P::kImageProcessFineBottom, P::kImageProcessBottom, s->height - 1)};
    Layer scratch;
    if (!NewScratch(&scratch, tw, th)) return -1;
    // False means the source rectangle is empty. The scratch is dropped and the target stays
    // untouched.
    if (!graphics::Scale(method, CView(s), rect, View(&scratch))) {
        FreeScratch(&scratch);
        return 0;  // an empty source rectangle
    }
    Layer* t = c.Target();
    const uint8_t hasAlpha = s->hasAlpha;
    Changed(c.TargetNode());
    // The present buffer is kept when it has exactly the target size, or,
    // with the reuse flag, when the target is smaller than the loaded size
    // (and than the buffer itself) both ways.
    const bool sameSize = HasPixels(t) && t->width == tw && t->height == th;
    // For example, a layer loaded at 200x200 with reuseBuffer 1, scaled to 100x50, keeps its
    // 200x200 buffer and gets width 100 and height 50. The loaded size must be strictly larger on
    // both axes.
    const bool smaller = HasPixels(t) && t->reuseBuffer == 1 && tw < t->loadedWidth && th < t->loadedHeight &&
                         tw <= t->width && th <= t->height;
    if (t != s && (sameSize || smaller)) {
        t->width = int32_t(tw);
        t->height = int32_t(th);
        // Copies into the kept buffer after its width and height were set to the new size.
        graphics::CopyPixels(CView(&scratch), View(t));
        FreeScratch(&scratch);
    } else {
        Install(t, &scratch);
    }
    // The loaded size follows every scale, so a later reuse check compares against this size.
    t->loadedWidth = int32_t(tw);
    t->loadedHeight = int32_t(th);
    t->hasAlpha = hasAlpha;
    Changed(c.TargetNode());
    return 0;
}

// ---- paste, cross-fade, comparisons ----------------------------------------------------

int RunPaste(const Call& c) {
    // Composites the source over the first destination, placed at left/top. Paste weighs by the
    // source layer's alpha. PasteFactor weighs by the amount when one is given, otherwise by that
    // alpha. The weight is clamped to 0..256.
    const Layer* s = c.source;
    Layer* d = LayerOf(c.destNodes[0]);
    int32_t factor;
    if (c.selector == P::kImageProcessPaste) {
        factor = std::clamp(s->alpha, 0, 256);
    } else {
        factor = ArgPresent(P::kImageProcessAmount) ? Int32(std::clamp<int64_t>(c.amount, 0, 256))
                                                   : std::clamp(s->alpha, 0, 256);
    }
    // A weight of 0 draws nothing.
    if (factor == 0 || !HasPixels(s) || !HasPixels(d)) return 0;
    // The offsets are clamped so the subtractions below cannot overflow.
    constexpr int64_t kFar = int64_t(1) << 40;
    const int64_t left = std::clamp<int64_t>(ArgInt(P::kImageProcessLeft), -kFar, kFar);
    const int64_t top = std::clamp<int64_t>(ArgInt(P::kImageProcessTop), -kFar, kFar);
    // Clips the source columns to those that land inside the destination. A 50-wide source on a
    // 40-wide destination at left -10 gives x0 10 and x1 50, so source columns 10..49 land on
    // columns 0..39.
    const int64_t x0 = std::max<int64_t>(0, -left), x1 = std::min<int64_t>(s->width, d->width - left);
    const int64_t y0 = std::max<int64_t>(0, -top), y1 = std::min<int64_t>(s->height, d->height - top);
    if (x1 <= x0 || y1 <= y0) return 0;
    // A layer pasted onto itself reads a copy.
    std::vector<uint32_t> copy;
    // Pasting onto itself reads a snapshot, so overlapping rows see the original pixels.
    if (s == d) copy.assign(CView(s).px, CView(s).px + int64_t(s->width) * s->height);
    const uint32_t* from = s == d ? copy.data() : CView(s).px;
    Changed(c.destNodes[0]);
    for (int64_t y = y0; y < y1; ++y)
        graphics::CompositeOverRow(graphics::PixelRow(d, y + top) + (x0 + left), from + y * s->width + x0, x1 - x0,
                                   factor, s->hasAlpha != 0);
    Changed(c.destNodes[0]);
    return 0;
}

// The layer a cross-fade or comparison reads beside the source: the second
// destination, or the first when only one is given.
Layer* SecondSource(const Call& c) { return LayerOf(c.destNodes[1] ? c.destNodes[1] : c.destNodes[0]); }

// Gives the first destination the source's size (a copy of the source when
// it has another size). False after a report.
bool DestinationOfSourceSize(const Call& c, Layer* d) {
    const Layer* s = c.source;
    if (HasPixels(d) && d->width == s->width && d->height == s->height) return true;
    Layer scratch;
    if (!NewScratch(&scratch, s->width, s->height)) return false;
    std::memcpy(scratch.storedPixels, s->storedPixels, size_t(s->width) * size_t(s->height) * 4);
    Install(d, &scratch);
    return true;
}

// Blends the source and the second source into the first destination, over the rectangle taken
// from the source.
int RunCrossfade(const Call& c) {
    const Layer* s = c.source;
    Layer* d = LayerOf(c.destNodes[0]);
    const Layer* q = SecondSource(c);
    Rect r;
    if (!HeldRect(s, &r) || !HasPixels(q) || !d) return 0;
    // The second source must match the source's size.
    if (q->width != s->width || q->height != s->height) return 0;
    Changed(c.destNodes[0]);
    if (!DestinationOfSourceSize(c, d)) return -1;
    // Fetched again after the destination may have been rebuilt.
    q = SecondSource(c);
    // Maps amounts -1..255 onto weights 0..256: 127 gives 128.
    const int32_t a = Int32(std::clamp<int64_t>(c.amount, -1, 255) + 1);
    for (int64_t y = r.top; y <= r.bottom; ++y)
        graphics::LerpRow(graphics::PixelRow(d, y) + r.left, graphics::PixelRow(s, y) + r.left,
                          graphics::PixelRow(q, y) + r.left, r.Width(), a);
    Changed(c.destNodes[0]);
    return 0;
}

// Builds a mask the size of the source and installs it as the first destination. Pixels outside
// the second source count as unequal. With no second source, DifferenceMask copies the whole
// source and CommonMask clears everything.
int RunCompare(const Call& c) {
    const Layer* s = c.source;
    const Layer* q = SecondSource(c);
    if (!HasPixels(s)) return 0;
    Layer scratch;
    if (!NewScratch(&scratch, s->width, s->height)) return -1;
    const bool keepDifferent = c.selector == P::kImageProcessDifferenceMask;
    for (int64_t y = 0; y < s->height; ++y) {
        const uint32_t* sr = graphics::PixelRow(s, y);
        const uint32_t* qr = HasPixels(q) && y < q->height ? graphics::PixelRow(q, y) : nullptr;
        uint32_t* out = graphics::PixelRow(&scratch, y);
        for (int64_t x = 0; x < s->width; ++x) {
            const bool equal = qr && x < q->width && qr[x] == sr[x];
            // DifferenceMask keeps unequal pixels and CommonMask keeps equal ones. Every other
            // pixel becomes 0.
            out[x] = equal != keepDifferent ? sr[x] : 0;
        }
    }
    Layer* d = LayerOf(c.destNodes[0]);
    Changed(c.destNodes[0]);
    Install(d, &scratch);
    d->hasAlpha = 1;
    Changed(c.destNodes[0]);
    return 0;
}

// ---- trim, canvas, copy ---------------------------------------------------------------

int RunTrim(const Call& c) {
    const Layer* s = c.source;
    if (!HasPixels(s)) return 0;
    Rect r = {0, 0, s->width - 1, s->height - 1};
    int64_t l, t, rr, b;
    if (graphics::AlphaBox(CView(s), c.amount2, &l, &t, &rr, &b)) {
        if (c.amount & 8) r.top = t;
        if (c.amount & 4) r.bottom = b;
        if (c.amount & 2) r.left = l;
        if (c.amount & 1) r.right = rr;
    }
    // No pixel above the threshold: nothing is cut, the size stays at least 1.
    Layer scratch;
    if (!NewScratch(&scratch, r.Width(), r.Height())) return -1;
    CopyOut(s, r, View(&scratch));
    Layer* target = c.Target();
    const uint8_t hasAlpha = s->hasAlpha;
    Changed(c.TargetNode());
    Install(target, &scratch);
    target->hasAlpha = hasAlpha;
    Changed(c.TargetNode());
    return 0;
}

// Adds each margin to its side, and a negative margin crops that side. A 100-wide layer with left
// 10 and right -20 becomes 90 wide. Margins are clamped to ±4 times the largest side, so the sums
// stay in range.
int RunCanvas(const Call& c) {
    const Layer* s = c.source;
    if (!s->storedPixels) return 0;
    constexpr int64_t kMargin = 4 * graphics::kMaxPixelSide;
    auto margin = [&](int id) { return std::clamp<int64_t>(ArgInt(id), -kMargin, kMargin); };
    const int64_t left = margin(P::kImageProcessLeft), right = margin(P::kImageProcessRight);
    const int64_t top = margin(P::kImageProcessTop), bottom = margin(P::kImageProcessBottom);
    const int64_t w = s->width + left + right, h = s->height + top + bottom;
    // A size of zero or less shows a message box instead of an error report, then fails.
    if (w <= 0 || h <= 0) {
        platform::ShowMessageBox(runtime::g_errorReport.owner, graphics::kTextResizeSizeInvalid.sjis, "",
                                 platform::kMbOk);
        return -1;
    }
    Layer scratch;
    if (!NewScratch(&scratch, w, h)) return -1;
    graphics::CanvasResize(CView(s), View(&scratch), left, top);
    Layer* t = c.Target();
    // Any positive margin adds new area, so the result is marked as having alpha.
    const uint8_t hasAlpha = left < 1 && right < 1 && top < 1 && bottom < 1 ? s->hasAlpha : 1;
    Changed(c.TargetNode());
    Install(t, &scratch);
    t->hasAlpha = hasAlpha;
    Changed(c.TargetNode());
    return 0;
}

// Copies the rectangle into a new buffer that replaces the first destination. Copy leaves the
// destination's alpha flag alone, while CopyAlpha takes the source's.
int RunCopy(const Call& c) {
    Rect r;
    if (!HeldRect(c.source, &r)) return 0;
    Layer scratch;
    if (!NewScratch(&scratch, r.Width(), r.Height())) return -1;
    CopyOut(c.source, r, View(&scratch));
    Layer* d = LayerOf(c.destNodes[0]);
    const uint8_t hasAlpha = c.source->hasAlpha;
    Changed(c.destNodes[0]);
    Install(d, &scratch);
    if (c.selector == P::kImageProcessCopyAlpha) d->hasAlpha = hasAlpha;
    Changed(c.destNodes[0]);
    return 0;
}

// ---- swapping layers ------------------------------------------------------------------

int RunSwap(const Call& c) {
    ObjectNode* a = c.sourceNode;
    ObjectNode* b = c.destNodes[0];
    // Does nothing when both paths reach the same node or when either node has no parent.
    if (a == b || !a->parent || !b->parent) return 0;
    graphics::MarkDirty(a);
    graphics::MarkDirty(b);
    // Both orders are read before either node is moved.
    const int64_t orderA = a->order, orderB = b->order;
    runtime::SwapNodeNames(a, b);
    runtime::ReorderNode(a, orderB);
    runtime::ReorderNode(b, orderA);
    Layer* la = LayerOf(a);
    Layer* lb = LayerOf(b);
    // SwapAll also trades visibility, alpha and rule progress between the two records.
    if (c.selector == P::kImageProcessSwapAll && la && lb && la != lb) {
        std::swap(la->visible, lb->visible);
        std::swap(la->alpha, lb->alpha);
        std::swap(la->ruleProgress, lb->ruleProgress);
    }
    Changed(a);
    Changed(b);
    return 0;
}

}  // namespace

// Returns -1 when the arguments cannot be evaluated, and otherwise the result of the operation.
int CmdImageProcess() {
    if (!EvaluateArguments(base::kCmdImageProcess)) return -1;
    return ImageProcessWithArguments();
}

// Reads the arguments already evaluated for IMAGE_PROCESS. The order is: source, destination
// paths, selector, checks, composing a layer set, making destinations, then the operation.
int ImageProcessWithArguments() {
    Call c{};
    c.command = CommandName(base::kCmdImageProcess);
    runtime::ObjectTree& tree = LayerTree();
    // With no layer tree there is nothing to work on.
    if (!tree.root) return 0;

    // The source: missing, or without a record, ends the command quietly.
    runtime::ResolvedPath sourcePath;
    // An unresolvable source path is an error, while a path that finds no layer record ends
    // quietly.
    if (!LayerPath(P::kImageProcessSource, P::kImageProcessSourceSuffix, &sourcePath)) return -1;
    c.sourceNode = runtime::FindNode(tree.root, sourcePath.path, sourcePath.folderMark);
    c.source = LayerOf(c.sourceNode);
    if (!c.source) return 0;

    // The destinations must name leaves.
    runtime::ResolvedPath destPaths[3];
    bool destGiven[3] = {false, false, false};
    constexpr int kDestIds[3][2] = {{P::kImageProcessDest1, P::kImageProcessDest1Suffix},
                                    {P::kImageProcessDest2, P::kImageProcessDest2Suffix},
                                    {P::kImageProcessDest3, P::kImageProcessDest3Suffix}};
    // Each given destination is resolved now but only looked up after the checks. destGiven
    // remembers which of the three slots were named.
    for (int k = 0; k < 3; ++k) {
        if (!ArgPresent(kDestIds[k][0])) continue;
        if (!LayerPath(kDestIds[k][0], kDestIds[k][1], &destPaths[k])) return -1;
        if (destPaths[k].folderMark) {
            runtime::ReportError(runtime::kErrDestinationNotLayer, true, c.command, destPaths[k].path);
            return -1;
        }
        destGiven[k] = true;
        ++c.destCount;
    }

    // When both Blur and Negative are given, Blur wins because it comes earlier in kSelectorOrder.
    c.selector = 0;
    for (int id : kSelectorOrder)
        if (ArgPresent(id)) {
            c.selector = id;
            break;
        }
    c.amount = ArgInt(P::kImageProcessAmount);
    c.amount2 = ArgInt(P::kImageProcessAmount2);

    // Checks before anything changes.
    int64_t tw = 0, th = 0;
    // Scaling's target size is checked here, so a bad size fails before any destination is made.
    if (IsScaling(c.selector)) {
        tw = TargetSize(P::kImageProcessFineTargetWidth, P::kImageProcessTargetWidth);
        th = TargetSize(P::kImageProcessFineTargetHeight, P::kImageProcessTargetHeight);
        if (tw < 1 || tw > graphics::kMaxPixelSide) {
            ReportRange(c.command, P::kImageProcessTargetWidth, tw, 1, graphics::kMaxPixelSide);
            return -1;
        }
        if (th < 1 || th > graphics::kMaxPixelSide) {
            ReportRange(c.command, P::kImageProcessTargetHeight, th, 1, graphics::kMaxPixelSide);
            return -1;
        }
    }
    // Checked in order: range, then rectangle, then destination. The first failure is reported and
    // nothing has changed yet.
    if (const SelectorRule* rule = RuleOf(c.selector)) {
        if (rule->ranged && (c.amount < rule->lo || c.amount > rule->hi)) {
            ReportRange(c.command, P::kImageProcessAmount, c.amount, rule->lo, rule->hi);
            return -1;
        }
        if (rule->noRect != kNone && RectangleGiven()) {
            runtime::ReportError(rule->noRect, true, c.command, ParamName(c.selector));
            return -1;
        }
        if (rule->needsDest != kNone && c.destCount == 0) {
            runtime::ReportError(rule->needsDest, true, c.command, ParamName(c.selector));
            return -1;
        }
    }

    // A layer set is composed on its own first, so its buffer shows its children.
    if (c.sourceNode->folder && graphics::g_composeSetForProcessing) graphics::g_composeSetForProcessing(c.sourceNode);

    // Missing destinations are made as empty layers of order 1.
    for (int k = 0, slot = 0; k < 3; ++k) {
        if (!destGiven[k]) continue;
        ObjectNode* n = runtime::FindNode(tree.root, destPaths[k].path, false);
        if (!n) {
            Layer* record = graphics::NewLayerRecord();
            if (!record) return -1;
            // When the node cannot be made, the record is dropped again, so no record is left
            // without a node.
            if (!graphics::AllocatePixels(record, 1, 1)) {
                graphics::DropLayerRecord(record);
                return -1;
            }
            n = runtime::CreateNode(tree.root, destPaths[k].path, false, 1);
            if (!n) {
                graphics::DropLayerRecord(record);
                return -1;
            }
            n->record = record;
        }
        // An existing node without a record ends the command quietly. Destinations made earlier in
        // this loop remain.
        if (!n->record) return 0;
        c.destNodes[slot++] = n;
    }

    switch (c.selector) {
        case 0:
            // With no selector, the command only resets the text face.
            ResetImageProcessTextFace();
            return 0;
        case P::kImageProcessScale:
        case P::kImageProcessScaleBilinear:
        case P::kImageProcessScaleBicubic:
        case P::kImageProcessScaleBilinearPool:
        case P::kImageProcessScaleLanczos: return RunScale(c, tw, th);
        case P::kImageProcessRotate:
        case P::kImageProcessRotateSmooth: return RunRotate(c);
        case P::kImageProcessFill:
        case P::kImageProcessSetAlpha:
        case P::kImageProcessFillAlpha:
        case P::kImageProcessClipColumns: return RunFill(c);
        case P::kImageProcessFont:
        case P::kImageProcessDrawText: {
            // Text runs always on the source, with the amount, text and left/top handed on as they
            // were given.
            ImageProcessTextCall t{};
            t.node = c.sourceNode;
            t.layer = c.source;
            t.chooseFace = ArgPresent(P::kImageProcessFont);
            t.draw = ArgPresent(P::kImageProcessDrawText);
            t.amount = c.amount;
            t.text = ArgText(P::kImageProcessText);
            t.left = ArgInt(P::kImageProcessLeft);
            t.top = ArgInt(P::kImageProcessTop);
            return ImageProcessText(t);
        }
        case P::kImageProcessPaste:
        case P::kImageProcessPasteFactor: return RunPaste(c);
        case P::kImageProcessCrossfade: return RunCrossfade(c);
        // Its rule only demands a destination, so its only effect is making any missing
        // destinations.
        case P::kImageProcessNothing: return 0;
        case P::kImageProcessDifferenceMask:
        case P::kImageProcessCommonMask: return RunCompare(c);
        case P::kImageProcessTrim: return RunTrim(c);
        case P::kImageProcessCanvas: return RunCanvas(c);
        case P::kImageProcessCopy:
        case P::kImageProcessCopyAlpha: return RunCopy(c);
        case P::kImageProcessSwap:
        case P::kImageProcessSwapAll: return RunSwap(c);
        case P::kImageProcessRebuildSprite:
            // The sprite textures exist only while the graphics device draws.
            graphics::g_layers.redraw = true;
            return 0;
        case P::kImageProcessSnapshot: return 0;  // needs the graphics device
        // Every remaining selector is a filter on the rectangle, waves and swirl included.
        default: return RunFilter(c);
    }
}

}  // namespace vm
