// compose.cpp -- the composition walk over layer sets, the blend-row jobs
// and the end-of-frame clearing of dirty and present state.
#include "graphics/compose.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#include "base/engine_state.h"
#include "graphics/blend.h"
#include "graphics/device.h"
#include "graphics/workers.h"
#include "runtime/error_codes.h"
#include "runtime/error_report.h"
#include "runtime/frame_state.h"
#include "runtime/window_records.h"

namespace graphics {

ComposeState g_compose;

void ResetComposeState() { g_compose = ComposeState{}; }

// The parameters of jobs 101-104: one row routine over a block of rows.
struct BlendRows {
    BlendRowFn fn;
    uint8_t* dst;
    size_t dstStride;
    const uint8_t* src;
    size_t srcStride;
    const uint8_t* mask;  // null without a rule image
    size_t maskStride;
    const int32_t* weights;
    int32_t alpha;
    int32_t bytes;
};

int32_t BlendRowsJob(const JobBlock& job) {
    const BlendRows& p = *static_cast<const BlendRows*>(job.params);
    for (int64_t y = job.words[kJobWordFirstRow]; y < job.words[kJobWordEndRow]; ++y) {
        const uint8_t* mask = p.mask ? p.mask + size_t(y) * p.maskStride : nullptr;
        p.fn(p.dst + size_t(y) * p.dstStride, p.src + size_t(y) * p.srcStride, mask, p.weights, p.alpha, p.bytes);
    }
    return 0;
}

// One step of a set's drawing, recorded by the walk: a blend of one layer
// over rows [top, top + rows) of the canvas, or (fn null) the clearing of
// those rows. Pointers are at row `top`.
struct DrawStep {
    BlendRowFn fn;
    int64_t top, rows;
    uint8_t* dst;
    const uint8_t* src;
    size_t srcStride;
    const uint8_t* mask;  // null without a rule image
    size_t maskStride;
    int32_t alpha, bytes;
    int32_t weights[256];  // the rule weights, when there is a mask
};

// The steps recorded for one canvas, drawn together by FlushBatch.
inline constexpr int kBatchSteps = 32;
struct DrawBatch {
    const uint8_t *canvasFirst, *canvasEnd;  // the canvas's pixels
    size_t dstStride;
    int count;
    int64_t top, bottom;  // the rows any step touches
    int32_t bandRows, bands;
    std::atomic<int32_t> nextBand;
    DrawStep steps[kBatchSteps];
};

namespace {

// Rows [y0, y1) of one step (canvas rows, inside the step's).
void RunStepRows(const DrawStep& st, size_t dstStride, int64_t y0, int64_t y1) {
    for (int64_t y = y0; y < y1; ++y) {
        const size_t k = size_t(y - st.top);
        if (!st.fn) {
            std::memset(st.dst + k * dstStride, 0, size_t(st.bytes));
            continue;
        }
        const uint8_t* mask = st.mask ? st.mask + k * st.maskStride : nullptr;
        st.fn(st.dst + k * dstStride, st.src + k * st.srcStride, mask, st.mask ? st.weights : nullptr, st.alpha,
              st.bytes);
    }
}

}  // namespace

// Job 105: bands of a batch, taken one at a time from the batch's counter
// until none is left, so a worker that finishes early takes more. Every
// step is drawn into a band, in the order recorded, before the next band;
// bands hold different rows, so any split gives the same bytes.
int32_t DrawBandsJob(const JobBlock& job) {
    DrawBatch& b = *static_cast<DrawBatch*>(job.params);
    for (;;) {
        const int32_t band = b.nextBand.fetch_add(1, std::memory_order_relaxed);
        if (band >= b.bands) break;
        const int64_t y0 = b.top + int64_t(band) * b.bandRows;
        const int64_t y1 = std::min(y0 + b.bandRows, b.bottom + 1);
        for (int i = 0; i < b.count; ++i) {
            const DrawStep& st = b.steps[i];
            const int64_t from = std::max(y0, st.top), to = std::min(y1, st.top + st.rows);
            if (from < to) RunStepRows(st, b.dstStride, from, to);
        }
    }
    return 0;
}

namespace {

// Batches for the sets being composed, one per level of nesting; a level
// past the last, or a batch that cannot be allocated, draws each step at
// once.
inline constexpr int kBatchLevels = 16;
DrawBatch* g_batches[kBatchLevels];
int g_batchLevel = 0;

DrawBatch* AcquireBatch(const Layer* canvas) {
    const int level = g_batchLevel++;
    if (level >= kBatchLevels || g_compose.layerByLayer) return nullptr;
    if (!g_batches[level]) g_batches[level] = new (std::nothrow) DrawBatch();
    DrawBatch* b = g_batches[level];
    if (b) {
        b->canvasFirst = canvas->storedPixels;
        b->canvasEnd = canvas->storedPixels + PixelBufferBytes(canvas->width, canvas->height);
        b->dstStride = size_t(canvas->width) * 4u;
        b->count = 0;
    }
    return b;
}

int32_t BandRowsFor(int64_t rowBytes) {
    if (g_compose.bandRows > 0) return g_compose.bandRows;
    return int32_t(std::max<int64_t>(1, kComposeBandBytes / std::max<int64_t>(rowBytes, 1)));
}

// Draws the recorded steps and empties the batch.
void FlushBatch(DrawBatch* b) {
    if (!b || b->count == 0) return;
    int64_t top = b->steps[0].top, bottom = top + b->steps[0].rows - 1, widest = 0;
    for (int i = 0; i < b->count; ++i) {
        const DrawStep& st = b->steps[i];
        top = std::min(top, st.top);
        bottom = std::max(bottom, st.top + st.rows - 1);
        widest = std::max<int64_t>(widest, st.bytes);
    }
    b->top = top;
    b->bottom = bottom;
    b->bandRows = BandRowsFor(widest);
    b->bands = int32_t((bottom - top + b->bandRows) / b->bandRows);
    b->nextBand.store(0, std::memory_order_relaxed);
    Dispatch(kJobDrawBands, b->bands, b);
    b->count = 0;
}

void ReleaseBatch(DrawBatch* b) {
    FlushBatch(b);
    --g_batchLevel;
}

// The batches of the sets being composed now, outermost first (steps
// recorded in an outer set come before those of the sets inside it).
template <class Fn>
void ForPendingBatches(Fn fn) {
    for (int level = 0; level < std::min(g_batchLevel, kBatchLevels); ++level)
        if (g_batches[level] && g_batches[level]->count > 0) fn(*g_batches[level]);
}

void FlushPending() {
    ForPendingBatches([](DrawBatch& b) { FlushBatch(&b); });
}

bool Within(const uint8_t* p, const uint8_t* first, const uint8_t* end) {
    const uintptr_t a = reinterpret_cast<uintptr_t>(p);
    return p && a >= reinterpret_cast<uintptr_t>(first) && a < reinterpret_cast<uintptr_t>(end);
}

// Whether a recorded step reads pixels in [first, end).
bool PendingReads(const uint8_t* first, const uint8_t* end) {
    bool reads = false;
    ForPendingBatches([&](const DrawBatch& b) {
        for (int i = 0; i < b.count; ++i) {
            const DrawStep& st = b.steps[i];
            if (Within(st.src, first, end) || Within(st.mask, first, end)) reads = true;
        }
    });
    return reads;
}

// The batch, if any, whose canvas holds p.
const DrawBatch* PendingCanvasOf(const uint8_t* p) {
    const DrawBatch* found = nullptr;
    ForPendingBatches([&](const DrawBatch& b) {
        if (Within(p, b.canvasFirst, b.canvasEnd)) found = &b;
    });
    return found;
}

// A step is recorded when there is a batch (drawn when the batch is full
// or the set is done), else drawn now.
DrawStep* NextStep(DrawBatch* b) {
    if (b->count == kBatchSteps) FlushBatch(b);
    return &b->steps[b->count++];
}

bool Empty(const DirtyRect& r) { return r.left > r.right || r.top > r.bottom; }

DirtyRect Intersect(const DirtyRect& a, const DirtyRect& b) {
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
}

DirtyRect Bounds(int64_t x, int64_t y, int64_t w, int64_t h) { return {x, y, x + w - 1, y + h - 1}; }

bool HasPixels(const Layer* l) { return l->displayPixels && l->storedPixels && l->width > 0 && l->height > 0; }

// A child that hides everything behind it inside r (canvas coordinates).
bool CoversOpaquely(const runtime::ObjectNode* c, const Layer* l, int64_t ox, int64_t oy, const DirtyRect& r,
                    bool flattened) {
    if (c->folder && flattened) return false;  // a group has no pixels of its own
    if (!l->visible || BlendModeIndex(l) != 0 || l->alpha < 256 || l->hasAlpha || l->deviceSprite) return false;
    if (l->ruleName[0] && l->ruleProgress < 256) return false;
    if (!HasPixels(l)) return false;
    const int64_t x = ox + l->x, y = oy + l->y;
    return x <= r.left && y <= r.top && x + l->width - 1 >= r.right && y + l->height - 1 >= r.bottom;
}

void ClearRect(Layer* canvas, const DirtyRect& r, DrawBatch* batch) {
    const size_t stride = size_t(canvas->width) * 4u;
    const size_t bytes = size_t(r.right - r.left + 1) * 4u;
    if (batch) {
        DrawStep& st = *NextStep(batch);
        st.fn = nullptr;
        st.top = r.top;
        st.rows = r.bottom - r.top + 1;
        st.dst = canvas->storedPixels + size_t(r.top) * stride + size_t(r.left) * 4u;
        st.src = st.mask = nullptr;
        st.srcStride = st.maskStride = 0;
        st.alpha = 0;
        st.bytes = int32_t(bytes);
        return;
    }
    for (int64_t y = r.top; y <= r.bottom; ++y) std::memset(canvas->storedPixels + size_t(y) * stride + size_t(r.left) * 4u, 0, bytes);
}

runtime::ObjectNode* FindRuleNode(const char* name) {
    runtime::ObjectTree& tree = runtime::g_objectTrees[runtime::kLayerTree];
    if (!tree.root) return nullptr;
    runtime::ResolvedPath p;
    if (!runtime::ResolvePath(name, tree.currentPath, true, &p)) return nullptr;
    return runtime::FindNode(tree.root, p.path, p.folderMark);
}

// Blends one child (a leaf, or a nested set already composed) into the
// canvas inside r. The child's origin in canvas coordinates is (ox + x, oy + y).
int BlendChild(runtime::ObjectNode* c, Layer* l, Layer* canvas, int64_t ox, int64_t oy, const DirtyRect& r,
               DrawBatch* batch) {
    if (!l->visible || l->alpha <= 0 || (l->ruleName[0] && l->ruleProgress <= 0) || l->deviceSprite || !HasPixels(l))
        return 0;
    const int64_t cx = ox + l->x, cy = oy + l->y;
    const DirtyRect part = Intersect(Bounds(cx, cy, l->width, l->height), r);
    if (Empty(part)) return 0;
    const int64_t sx = part.left - cx, sy = part.top - cy;
    const int64_t width = part.right - part.left + 1, height = part.bottom - part.top + 1;

    runtime::ObjectNode* ruleNode = l->ruleName[0] ? FindRuleNode(l->ruleName) : nullptr;
    const Layer* rule = LayerOf(ruleNode);
    if (rule && !rule->storedPixels) rule = nullptr;

    if (!PrepareAdjustedCopy(l)) return -1;

    const int mode = BlendModeIndex(l);
    const int32_t alpha = std::min<int32_t>(l->alpha, 256);
    int32_t weights[256];
    BlendRows job{};
    int32_t code;
    const bool ruleActive = rule && l->ruleProgress < 256;
    if (ruleActive && (rule->width != l->width || rule->height != l->height)) {
        runtime::ReportErrorPlain(runtime::kErrRuleLayerSize, true, c->name, l->width, l->height,
                                  std::string_view(l->ruleName), rule->width, rule->height);
        return -1;
    }
    if (l->hasAlpha) {
        if (ruleActive) {
            code = kJobBlendRuleAlpha;
            job.fn = g_blend.ruleAlpha[2 * mode];
        } else {
            code = kJobBlendAlpha;
            job.fn = g_blend.alpha[BlendIndex(mode, alpha)];
        }
    } else if (ruleActive) {
        code = kJobBlendRule;
        job.fn = g_blend.rule[BlendIndex(mode, alpha)];
    } else {
        code = kJobBlendPlain;
        job.fn = g_blend.plain[BlendIndex(mode, alpha)];
    }
    if (!job.fn) return 0;
    const size_t srcStride = size_t(l->width) * 4u;
    const size_t srcOffset = size_t(sy) * srcStride + size_t(sx) * 4u;
    job.dstStride = size_t(canvas->width) * 4u;
    job.dst = canvas->storedPixels + size_t(part.top) * job.dstStride + size_t(part.left) * 4u;
    job.src = l->displayPixels + srcOffset;
    job.srcStride = srcStride;
    if (ruleActive) {
        RuleWeights(alpha, l->ruleProgress, l->ruleEdge, weights);
        job.mask = rule->storedPixels + srcOffset;
        job.maskStride = srcStride;
        job.weights = weights;
    }
    job.alpha = alpha;
    job.bytes = int32_t(width * 4);
    // A rule image that is the pixels of a set still being drawn is read as
    // it is when every step before it is done; one that is this canvas
    // itself is drawn on its own, before anything later.
    if (job.mask && PendingCanvasOf(job.mask)) FlushPending();
    if (batch) {
        const bool readsOwnCanvas = Within(job.mask, batch->canvasFirst, batch->canvasEnd);
        DrawStep& st = *NextStep(batch);
        st.fn = job.fn;
        st.top = part.top;
        st.rows = height;
        st.dst = job.dst;
        st.src = job.src;
        st.srcStride = job.srcStride;
        st.mask = job.mask;
        st.maskStride = job.maskStride;
        st.alpha = job.alpha;
        st.bytes = job.bytes;
        if (job.mask) std::memcpy(st.weights, weights, sizeof weights);
        if (readsOwnCanvas) FlushBatch(batch);
        return 0;
    }
    Dispatch(code, int32_t(height), &job);
    return 0;
}

// The children of `set` drawn into `canvas` inside r (canvas coordinates);
// (ox, oy) is the set's origin on the canvas. `cut` looks for the frontmost
// opaque child and clears what nothing covers; a flattened group draws over
// what is already there.
int DrawChildren(runtime::ObjectNode* set, Layer* canvas, int64_t ox, int64_t oy, const DirtyRect& r, bool cut,
                 int window, int depth, uint32_t options, DrawBatch* batch) {
    const bool flattened = (options & kComposeFlattened) != 0;
    runtime::ObjectNode* start = set->firstChild;
    if (cut) {
        runtime::ObjectNode* cover = nullptr;
        for (runtime::ObjectNode* c = set->lastChild; c && !cover; c = c->prev)
            if (const Layer* l = LayerOf(c); l && CoversOpaquely(c, l, ox, oy, r, flattened)) cover = c;
        if (cover) start = cover;
        else ClearRect(canvas, r, batch);
    }
    for (runtime::ObjectNode* c = start; c; c = c->next) {
        Layer* l = LayerOf(c);
        if (!l) continue;
        if (c->folder && flattened) {
            l->hasAlpha = 1;
            if (!l->visible || l->alpha <= 0) continue;
            DirtyRect inner = r;
            if (l->width > 0 && l->height > 0) inner = Intersect(inner, Bounds(ox + l->x, oy + l->y, l->width, l->height));
            if (Empty(inner)) continue;
            if (DrawChildren(c, canvas, ox + l->x, oy + l->y, inner, false, window, depth + 1, options, batch) < 0)
                return -1;
            continue;
        }
        if (c->folder) {
            // What is recorded so far is drawn first if it reads the pixels
            // the nested set is about to compose again (as a rule image).
            if (l->storedPixels &&
                PendingReads(l->storedPixels, l->storedPixels + PixelBufferBytes(l->width, l->height)))
                FlushPending();
            const DirtyRect clip{r.left - l->x, r.top - l->y, r.right - l->x, r.bottom - l->y};
            if (ComposeLayerSet(c, window, true, depth + 1, ox + l->x, oy + l->y, clip, options) < 0) return -1;
        }
        if (BlendChild(c, l, canvas, ox, oy, r, batch) < 0) return -1;
    }
    return 0;
}

void ClearMarks(runtime::ObjectNode* node) {
    for (runtime::ObjectNode* c = node->firstChild; c; c = c->next) {
        if (!c->folder) continue;
        if (Layer* l = LayerOf(c)) {
            l->dirty = 0;
            l->presentPending = 0;
            l->presentRect = {0, 0, -1, -1};
        }
        ClearMarks(c);
    }
}

}  // namespace

bool PrepareAdjustedCopy(Layer* l) {
    const uint32_t colour = l->colourBalance & 0xFFFFFFu;
    const bool balance = colour != 0x808080u, saturation = l->saturation != 128;
    if (!balance && !saturation) {
        l->displayPixels = l->storedPixels;
        return true;
    }
    const uint64_t bytes = PixelBufferBytes(l->width, l->height);
    if (l->adjustedCopy && l->adjustedCopyBytes == bytes && l->copyFrame == g_compose.frame && g_compose.frame != 0) {
        l->displayPixels = l->adjustedCopy;
        return true;
    }
    if (!l->adjustedCopy || l->adjustedCopyBytes != bytes) {
        std::free(l->adjustedCopy);
        l->adjustedCopy = static_cast<uint8_t*>(std::malloc(size_t(bytes)));
        l->adjustedCopyBytes = l->adjustedCopy ? bytes : 0;
        if (!l->adjustedCopy) {
            l->displayPixels = l->storedPixels;
            runtime::ReportError(runtime::kErrFileNoMemory, true, "");
            return false;
        }
    }
    const int64_t pixels = int64_t(l->width) * l->height;
    if (balance) ColourBalanceRow(l->adjustedCopy, l->storedPixels, pixels, colour);
    if (saturation) SaturationRow(l->adjustedCopy, balance ? l->adjustedCopy : l->storedPixels, pixels, l->saturation);
    l->copyFrame = g_compose.frame;
    l->displayPixels = l->adjustedCopy;
    return true;
}

int ComposeLayerSet(runtime::ObjectNode* node, int window, bool nested, int depth, int64_t offsetX, int64_t offsetY,
                    DirtyRect clip, uint32_t options) {
    Layer* set = LayerOf(node);
    if (!node || !node->folder || !set) return 0;
    const bool flattened = (options & kComposeFlattened) != 0;
    set->hasAlpha = flattened || (window >= 0 && !nested) ? 1 : 0;
    if (!set->dirty || !set->storedPixels || set->width <= 0 || set->height <= 0) return 0;
    const DirtyRect whole = Bounds(0, 0, set->width, set->height);
    const DirtyRect r = Intersect(Intersect(set->dirtyRect, clip), whole);
    if (Empty(r)) return 0;
    if (!nested && window >= 0 && window < kWindowCount && g_layers.windowRedraw[window]) {
        set->presentRect = whole;
    } else if (!set->presentPending) {
        set->presentRect = r;
    } else {
        DirtyRect& p = set->presentRect;
        p = {std::min(p.left, r.left), std::min(p.top, r.top), std::max(p.right, r.right), std::max(p.bottom, r.bottom)};
    }
    set->presentPending = 1;
    (void)offsetX;
    (void)offsetY;
    // Drawn when the walk of this set is over, failed or not: a failure
    // leaves what was drawn before it.
    DrawBatch* batch = AcquireBatch(set);
    const int result = DrawChildren(node, set, 0, 0, r, true, window, depth, options, batch);
    ReleaseBatch(batch);
    return result;
}

void ComposeSetOnItsOwn(runtime::ObjectNode* set) {
    const Layer* l = LayerOf(set);
    if (!set || !set->folder || !l || l->width <= 0 || l->height <= 0) return;
    ComposeLayerSet(set, -1, false, 0, 0, 0, DirtyRect{0, 0, l->width - 1, l->height - 1}, 0);
}

int ComposeWindow(int window) {
    if (window < 0 || window >= kWindowCount) return -1;
    runtime::ObjectNode* node = g_layers.windowSets[window];
    const Layer* set = LayerOf(node);
    if (!set || !set->visible || !runtime::g_windows.records[window].visible) return base::QuitRequested() ? 1 : 0;
    // With the graphics device, window 0's device sprites are drawn first
    // (refreshing the capture layer) and the whole set is then composed; in
    // render-target mode the device's image is all there is.
    if (window == 0 && g_layers.deviceInUse && g_layers.redraw) {
        g_layers.redraw = false;
        ResetSetDirtyArea(node);
        DeviceFrame();
        if (g_deviceSettings.renderTargetMode) return base::QuitRequested() ? 1 : 0;
    }
    const uint32_t options = g_layers.composeWholeSets ? uint32_t(kComposeFlattened) : 0u;
    if (ComposeLayerSet(node, window, false, 0, 0, 0, Bounds(0, 0, set->width, set->height), options) < 0) return -1;
    if (g_compose.composedHook) g_compose.composedHook(window, runtime::g_pacer.frameCounter);
    return base::QuitRequested() ? 1 : 0;
}

int ComposeWindows() {
    ++g_compose.frame;
    for (int w = 0; w < kWindowCount; ++w)
        if (ComposeWindow(w) != 0) return 1;
    return 0;
}

void ClearFrameMarks() {
    runtime::ObjectTree& tree = runtime::g_objectTrees[runtime::kLayerTree];
    if (tree.root) ClearMarks(tree.root);
}

}  // namespace graphics
