// layer.cpp -- Layer records, pixel buffers, layer sets, dirty rectangles and
// the deferred changes of the frame start.
#include "graphics/layer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "graphics/device.h"
#include "graphics/graphics_texts.h"
#include "graphics/image_decode.h"
#include "platform/ui.h"
#include "runtime/error_codes.h"
#include "runtime/error_report.h"
#include "runtime/window_records.h"

namespace graphics {

// The one shared layer state; ResetLayerState replaces all of it with value-initialised fields, so
// every window set and the capture node become null and every flag false.
LayerState g_layers;

void ResetLayerState() { g_layers = LayerState{}; }

namespace {

// Adds with saturation instead of wrapping, so a rectangle shifted past the int64 range pins to
// its end: INT64_MAX - 5 plus 10 gives INT64_MAX, and a negative b that overflows gives INT64_MIN.
int64_t SatAdd(int64_t a, int64_t b) {
    int64_t r;
    if (__builtin_add_overflow(a, b, &r)) return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
    return r;
}

DirtyRect Shift(DirtyRect r, int64_t dx, int64_t dy) {
    return {SatAdd(r.left, dx), SatAdd(r.top, dy), SatAdd(r.right, dx), SatAdd(r.bottom, dy)};
}

// The first rectangle of a clean set is taken as it is; later ones grow it to the bounding box.
// For example, {0,0,9,9} united with {5,5,19,4} gives {0,0,19,9}.
void Unite(Layer* set, const DirtyRect& r) {
    if (!set->dirty) {
        set->dirtyRect = r;
        set->dirty = 1;
        return;
    }
    DirtyRect& d = set->dirtyRect;
    d.left = std::min(d.left, r.left);
    d.top = std::min(d.top, r.top);
    d.right = std::max(d.right, r.right);
    d.bottom = std::max(d.bottom, r.bottom);
}

// Carries r, in node's own coordinates, into every ancestor set that has a
// record: shifted by node's position into its parent, and so on upwards.
void CarryUp(runtime::ObjectNode* node, DirtyRect r) {
    // The walk ends below the root and stops at the first node or parent without a record. For
    // example, rectangle {0,0,3,3} of a leaf at (10,20) in a set at (100,0) reaches the set as
    // {10,20,13,23} and the set's parent as {110,20,113,23}.
    for (runtime::ObjectNode* n = node; n && n->parent; n = n->parent) {
        const Layer* l = LayerOf(n);
        Layer* parent = LayerOf(n->parent);
        if (!l || !parent) return;
        r = Shift(r, l->x, l->y);
        Unite(parent, r);
    }
}

bool Drawable(const Layer* l) {
    // A rule layer whose progress is still 0 counts as not drawn, as does an invisible, fully
    // transparent or device-drawn layer.
    return l->visible && l->alpha > 0 && !l->deviceSprite && !(l->ruleName[0] && l->ruleProgress == 0);
}

// Unites the drawable leaves below a set into the set's own rectangle.
void UniteDrawableLeaves(runtime::ObjectNode* set) {
    Layer* s = LayerOf(set);
    if (!s) return;
    for (runtime::ObjectNode* c = set->firstChild; c; c = c->next) {
        Layer* l = LayerOf(c);
        if (!l || !Drawable(l)) continue;
        // A nested set is brought up to date first, so the rectangle shifted into this set already
        // holds that set's own leaves.
        if (c->folder) {
            UniteDrawableLeaves(c);
            if (l->dirty) Unite(s, Shift(l->dirtyRect, l->x, l->y));
        } else if (l->width > 0 && l->height > 0) {
            // Right and bottom are inclusive, hence the minus one: a 4 x 2 leaf at (10,10) adds
            // {10,10,13,11}.
            Unite(s, {l->x, l->y, SatAdd(l->x, l->width - 1), SatAdd(l->y, l->height - 1)});
        }
    }
}

void ApplyDeferred(runtime::ObjectNode* node) {
    for (runtime::ObjectNode* c = node->firstChild; c; c = c->next) {
        if (Layer* l = LayerOf(c)) {
            bool changed = false;
            if (l->pendingVisibleSet) {
                changed |= l->visible != l->pendingVisible;
                l->visible = l->pendingVisible;
            }
            if (l->pendingAlphaSet) {
                changed |= l->alpha != l->pendingAlpha;
                l->alpha = l->pendingAlpha;
            }
            // Both pending flags are cleared even when the value did not change, so a pending
            // value applies only once.
            l->pendingVisibleSet = 0;
            l->pendingAlphaSet = 0;
            if (changed) {
                // Marked after the new values are stored, so a leaf that turned invisible still
                // carries its area up and the uncovered pixels are redrawn.
                MarkDirty(c);
                g_layers.redraw = true;
            }
        }
        if (c->folder) ApplyDeferred(c);
    }
}

}  // namespace

Layer* NewLayerRecord() {
    Layer* l = static_cast<Layer*>(std::calloc(1, sizeof(Layer)));
    if (!l) {
        runtime::ReportError(runtime::kErrOutOfMemory, true);
        return nullptr;
    }
    // Fields not set here are zero from calloc, including the pixel pointers and the dirty flag.
    l->references = 1;
    l->saturation = 128;
    l->colourBalance = 0x808080;
    l->width = l->height = 1;
    l->alpha = 256;
    l->ruleProgress = 256;
    l->visible = 1;
    l->loadedWidth = l->loadedHeight = 1;
    l->scaleX = l->scaleY = 10000;
    l->spriteSaturation = 128;
    l->spriteColourBalance = 0x808080;
    return l;
}

void ShareLayerRecord(runtime::ObjectNode* node, Layer* shared) {
    // Every node that holds the record takes one reference; DropLayerRecord frees the record only
    // when the last of them is gone.
    ++shared->references;
    node->record = shared;
}

void FreePixels(Layer* l) {
    // Device textures hold the old pixels; the next device frame cuts new ones.
    ReleaseSpriteTextures(l);
    std::free(l->storedPixels);
    l->storedPixels = nullptr;
    // displayPixels can point into storedPixels, so it is cleared along with it.
    l->displayPixels = nullptr;
    std::free(l->adjustedCopy);
    l->adjustedCopy = nullptr;
}

void DropLayerRecord(Layer* l) {
    // A null record is ignored, and a record with references left keeps its buffers.
    if (!l || --l->references > 0) return;
    FreePixels(l);
    FreeGifAnimation(l);
    // Freeing a record that holds a character animation while the add-on is loaded asks for a
    // redraw.
    if (l->characterAnimation && g_layers.emoteActive) g_layers.redraw = true;
    std::free(l);
}

void ReleaseLayerNode(runtime::ObjectNode* node) {
    Layer* l = LayerOf(node);
    // Every window showing this set loses its display set.
    for (int w = 0; w < kWindowCount; ++w)
        if (g_layers.windowSets[w] == node) g_layers.windowSets[w] = nullptr;
    if (l) l->displayed = 0;
    if (g_layers.captureNode == node) g_layers.captureNode = nullptr;
    // A window's caption-drag layer goes with its node.
    for (runtime::WindowRecord& r : runtime::g_windows.records)
        if (r.dragLayer == node) r.dragLayer = nullptr;
    // The node gives up its record before the record is dropped, so nothing reaches the record
    // through the node once it may be freed.
    node->record = nullptr;
    DropLayerRecord(l);
}

bool AllocatePixels(Layer* l, int64_t width, int64_t height) {
    if (width < 0 || height < 0 || width > kMaxPixelSide || height > kMaxPixelSide) {
        FreePixels(l);
        char text[160];
        // The sizes are clamped into int range only to print them: a width of 10000000000 shows as
        // 2147483647.
        std::snprintf(text, sizeof text, kTextBufferTooLarge.sjis, int(std::clamp<int64_t>(width, INT32_MIN, INT32_MAX)),
                      int(std::clamp<int64_t>(height, INT32_MIN, INT32_MAX)));
        platform::ShowMessageBox(runtime::g_errorReport.owner, text, "", platform::kMbOk);
        runtime::ReportError(runtime::kErrOutOfMemory, true);
        return false;
    }
    const uint64_t bytes = PixelBufferBytes(width, height);
    // A buffer of the same size is cleared in place rather than made anew.
    if (l->storedPixels && PixelBufferBytes(l->width, l->height) == bytes) {
        ReleaseSpriteTextures(l);
        std::memset(l->storedPixels, 0, size_t(bytes));
        std::free(l->adjustedCopy);
        l->adjustedCopy = nullptr;
        l->displayPixels = l->storedPixels;
        l->width = int32_t(width);
        l->height = int32_t(height);
        return true;
    }
    FreePixels(l);
    l->storedPixels = static_cast<uint8_t*>(std::calloc(1, size_t(bytes)));
    if (!l->storedPixels) {
        // On this path the old buffer is already freed and width and height keep their old values.
        runtime::ReportError(runtime::kErrFileNoMemory, true, "");
        return false;
    }
    l->displayPixels = l->storedPixels;
    l->width = int32_t(width);
    l->height = int32_t(height);
    return true;
}

runtime::ObjectNode* CreateLayerSet(std::string_view path, int64_t order, int64_t width, int64_t height) {
    runtime::ObjectTree& tree = runtime::g_objectTrees[runtime::kLayerTree];
    // The record and its buffer are made before the node, so a failed allocation leaves no node in
    // the tree.
    Layer* l = NewLayerRecord();
    if (!l) return nullptr;
    if (!AllocatePixels(l, width, height)) {
        DropLayerRecord(l);
        return nullptr;
    }
    runtime::ObjectNode* n = runtime::CreateNode(tree.root, path, true, order);
    if (!n) {
        DropLayerRecord(l);
        return nullptr;
    }
    n->record = l;
    // A new set starts wholly dirty, so its first frame composes all of it.
    ResetSetDirtyArea(n);
    return n;
}

bool InitLayerTree(int width, int height) {
    if (!runtime::InitObjectTree(runtime::kLayerTree)) return false;
    runtime::ObjectTree& tree = runtime::g_objectTrees[runtime::kLayerTree];
    tree.releaseRecord = ReleaseLayerNode;
    // W0 is looked up as a folder (folder mark true), matching the folder key it was created
    // under.
    runtime::ObjectNode* w0 = runtime::FindNode(tree.root, "W0", true);
    if (!w0) return false;
    Layer* l = NewLayerRecord();
    if (!l) return false;
    w0->record = l;
    if (!AllocatePixels(l, width, height)) return false;
    l->windowRoot = 1;
    return SetWindowDisplaySet(0, w0);
}

bool SetWindowDisplaySet(int window, runtime::ObjectNode* set) {
    if (window < 0 || window >= kWindowCount) return false;
    Layer* l = LayerOf(set);
    // A null set is allowed and clears the window; a set with only one side of 0 is still
    // accepted.
    if (set && (!set->folder || !l || (l->width == 0 && l->height == 0))) return false;
    runtime::ObjectNode* old = g_layers.windowSets[window];
    g_layers.windowSets[window] = set;
    if (Layer* o = LayerOf(old); o && old != set) {
        bool stillShown = false;
        // This runs after the slot has been replaced, so the old set stays displayed only when
        // some other window still shows it.
        for (int w = 0; w < kWindowCount; ++w) stillShown |= g_layers.windowSets[w] == old;
        o->displayed = stillShown;
    }
    if (l) {
        l->displayed = 1;
        ResetSetDirtyArea(set);
    }
    g_layers.windowRedraw[window] = true;
    return true;
}

void MarkLayerDirty(runtime::ObjectNode* node) {
    const Layer* l = LayerOf(node);
    // A leaf with no area changes nothing, and neither do its ancestors.
    if (!l || l->width <= 0 || l->height <= 0) return;
    CarryUp(node, {0, 0, l->width - 1, l->height - 1});
}

void MarkLayerSetDirty(runtime::ObjectNode* node) {
    Layer* l = LayerOf(node);
    if (!l) return;
    if (g_layers.composeWholeSets) UniteDrawableLeaves(node);
    if (l->dirty) CarryUp(node, l->dirtyRect);
}

void ResetSetDirtyArea(runtime::ObjectNode* node) {
    Layer* l = LayerOf(node);
    if (!l) return;
    // The int64 casts keep the rectangle exact; a 0 x 0 set gives {0,0,-1,-1}.
    l->dirtyRect = {0, 0, int64_t(l->width) - 1, int64_t(l->height) - 1};
    l->dirty = 1;
    for (int w = 0; w < kWindowCount; ++w)
        if (g_layers.windowSets[w] == node) g_layers.windowRedraw[w] = true;
}

void ApplyDeferredLayerChanges() {
    runtime::ObjectTree& tree = runtime::g_objectTrees[runtime::kLayerTree];
    if (tree.root) ApplyDeferred(tree.root);
}

void RuleWeights(int32_t alpha, int32_t progress, int32_t edge, int32_t out[256]) {
    const int64_t c = progress, e = edge;
    // With edge 256 the weight is a hard step: for progress 64, masks 0..191 get 0 and 192..255
    // get 256. With edge 0, v is just progress, so progress 128 gives every mask 129.
    for (int64_t m = 0; m < 256; ++m) {
        int64_t w;
        if (e == 256) {
            w = m + 1 <= 256 - c ? 0 : 256;
        } else {
            const int64_t v = c * (e >> 1) + c + ((m * e) >> 1) - 128 * e;
            w = v < 256 ? v + 1 : 256;
        }
        // Scaled by the layer's alpha over 256: a weight of 129 at alpha 128 becomes 64.
        out[m] = int32_t((w * alpha) >> 8);
    }
}

}  // namespace graphics
