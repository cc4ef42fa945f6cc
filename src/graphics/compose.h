// compose.h -- the composition walk: every frame each window's display
// layer set is composed from its children into its own pixel buffer, only
// inside its dirty rectangle, with the blend row tables (blend.h) run on the
// worker pool (workers.h) row range by row range.
#pragma once
#include <cstdint>

#include "graphics/layer.h"

namespace graphics {

struct ComposeState {
    // Advances once per frame that composes; an adjusted copy built in this
    // frame is not built again.
    uint64_t frame;
    // Called after a window's set was composed, with the engine's frame
    // number (the headless runner writes frames from it); null: nothing.
    void (*composedHook)(int window, uint64_t engineFrame);
    // Rows of a band: the walk records a set's clearing and blends, then
    // draws them band by band (every step into one band before the next
    // band), so that a band of the set's pixels stays in the cache while all
    // layers are laid on it; the pool's workers take bands in turn. 0 picks
    // the rows from the width (about kComposeBandBytes a band).
    int32_t bandRows;
    // Each step drawn over its whole area before the next starts (no bands),
    // for tests and benchmarks to compare against.
    bool layerByLayer;
};
extern ComposeState g_compose;
inline constexpr int32_t kComposeBandBytes = 24 * 1024;
void ResetComposeState();

// Options of ComposeLayerSet.
enum ComposeOption : uint32_t {
    kComposeFlattened = 1,  // nested sets are drawn straight into the window's set
};

// Composes set `node` (window 0..3 or -1; nested: drawn as the child of
// another set). The walk looks at the set's dirty rectangle cut by `clip`
// (the set's own coordinates); offset is the set's position in the window's
// set, for the flattened walk. 0, or -1 after a report (a rule layer of the
// wrong size, 100310; no memory for an adjusted copy).
int ComposeLayerSet(runtime::ObjectNode* node, int window, bool nested, int depth, int64_t offsetX,
                    int64_t offsetY, DirtyRect clip, uint32_t options);
// Composes a layer set on its own, into its own buffer, before the image
// command reads it (the default of g_composeSetForProcessing).
void ComposeSetOnItsOwn(runtime::ObjectNode* set);
// Composes a window's display set unless the window is hidden, has none or
// it is invisible. The engine's quit flag (0 or 1), or -1 after a failure.
int ComposeWindow(int window);
// The frame's composition: advances the frame counter, composes windows
// 0..3; nonzero ends the engine.
int ComposeWindows();

// End of a frame: every layer set's dirty and present state is cleared.
void ClearFrameMarks();

// The adjusted copy of a layer for this frame: rebuilt (colour balance, then
// saturation) when either is not neutral and the copy is older than this
// frame; `displayPixels` then points at it, otherwise at the stored pixels.
// False after a report (no memory).
bool PrepareAdjustedCopy(Layer* l);

}  // namespace graphics
