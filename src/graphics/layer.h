// layer.h -- the Layer record on the layer tree, pixel buffers, shared
// records, layer sets, the dirty-rectangle bookkeeping and the deferred
// visibility and alpha changes. The commands that drive these (LAYER,
// LAYER_DELETE, LAYER_INFO) read their arguments in vm/layer_commands.cpp.
#pragma once
#include <cstddef>
#include <cstdint>

#include "runtime/object_tree.h"

namespace graphics {

// Largest width and height of a pixel buffer.
inline constexpr int64_t kMaxPixelSide = 8192;
// Rule layer and sprite partner names hold at most this many bytes
// (terminator included in the stored field's size).
inline constexpr size_t kLayerNameCap = 261;

// An inclusive rectangle in a layer's own pixel coordinates.
struct DirtyRect {
    int64_t left, top, right, bottom;
};

// One layer, shared by every node that shows it (see `references`).
// Pixels are 32-bit words 0xAARRGGBB (bytes blue, green, red, alpha), rows
// top first with a stride of width * 4; see PixelBufferBytes for the size.
struct Layer {
    uint8_t displayed;        // a window displays this layer set
    DirtyRect dirtyRect;      // meaningful while `dirty`
    uint8_t dirty;
    char ruleName[kLayerNameCap];
    int64_t references;
    int64_t userA, userB;
    int64_t x, y;
    int32_t saturation;       // 0 grey, 128 unchanged, 256 oversaturated
    uint32_t colourBalance;   // 0xRRGGBB, 0x80 per channel unchanged
    int32_t width, height;
    // Alpha, rule progress and sprite fade are kept wider than the values
    // they normally hold, so a plain set of any operand reads back as set.
    int32_t alpha;            // 0..256
    int32_t ruleProgress;     // 0..256
    int32_t ruleEdge;         // 0 even cross-fade .. 256 hard edge
    uint8_t hasAlpha;
    int64_t blendMode;        // as the script set it; read through BlendModeIndex
    int64_t visible;
    int64_t pendingVisible;
    uint8_t pendingVisibleSet;
    int32_t pendingAlpha;
    uint8_t pendingAlphaSet;
    uint8_t* displayPixels;   // what the compositor reads
    uint8_t* storedPixels;    // owned, std::malloc
    uint8_t* adjustedCopy;    // owned, std::malloc; colour/saturation copy
    uint64_t copyFrame;
    int32_t loadedWidth, loadedHeight;
    uint8_t windowRoot;
    int64_t reuseBuffer;      // 0..1
    void* animationFrames;    // GifAnimation*, owned
    void* frameSequence;
    uint8_t deviceSprite;     // 0, or 1/2 for a device-drawn sprite
    uint8_t spriteOption;
    int32_t tileLimits[2];
    uint8_t tileColumns, tileRows;
    int32_t tileWidths[32], tileHeights[32];
    int64_t fineX, fineY;     // 1/100 pixel
    int64_t scaleX, scaleY;   // 1/100 percent
    int64_t pivotX, pivotY;   // 1/100 pixel
    int64_t spriteValues[3];  // sprite values 3 to 5
    float yaw, pitch, roll;   // 1/100 degree
    int32_t spriteSaturation;
    uint32_t spriteColourBalance;
    int64_t spriteEffect;
    char spritePartner[kLayerNameCap];
    int32_t spriteFade;       // 0..256
    void* textures;
    void* characterAnimation;
    // Layer sets: the area composed since the last frame end, which the
    // present copies to the screen (meaningful while `presentPending`).
    DirtyRect presentRect;
    uint8_t presentPending;
    uint64_t adjustedCopyBytes;  // size of `adjustedCopy`
};

// The blend modes the compositor knows; a layer's stored blend mode is
// used only through BlendModeIndex, which takes any other value as mode 0.
inline constexpr int64_t kBlendModeCount = 19;
inline int BlendModeIndex(const Layer* l) {
    return l->blendMode >= 0 && l->blendMode < kBlendModeCount ? int(l->blendMode) : 0;
}

// Bytes of a pixel buffer for a size: width * 4 * (height + 1) + 4, one
// spare row and one spare pixel beyond the image, in 64-bit arithmetic.
inline uint64_t PixelBufferBytes(int64_t width, int64_t height) {
    return uint64_t(width) * 4u * uint64_t(height + 1) + 4u;
}
inline uint32_t* PixelRow(const Layer* l, int64_t y) {
    return reinterpret_cast<uint32_t*>(l->storedPixels + size_t(y) * size_t(l->width) * 4u);
}

// Where a window sits, for the queries that look at a window's pixels.
struct WindowView {
    bool exists;
    int64_t clientWidth, clientHeight;
    int64_t mouseX, mouseY;  // last mouse position in the client area
};
using WindowViewFn = bool (*)(int window, WindowView* out);

inline constexpr int kWindowCount = 4;

// The graphics state the layer commands share.
struct LayerState {
    // The layer set each window displays (null: nothing is drawn into it).
    // The window subsystem sets these; freeing a displayed set clears them.
    runtime::ObjectNode* windowSets[kWindowCount];
    bool windowRedraw[kWindowCount];
    runtime::ObjectNode* captureNode;  // the capture layer, or null
    bool redraw;                       // something changed since the last frame
    bool composeWholeSets;             // marking a set first takes its drawable leaves
    bool deviceInUse;                  // the graphics device draws (sprites, render now)
    bool emoteActive;                  // the character-animation add-on is loaded
    uint64_t lastLoadTime;             // time of the last image load, for the pacer
    WindowViewFn windowView;           // null: no window has a position to ask
};
extern LayerState g_layers;
// Back to the values at process load. The tree itself is freed by runtime.
void ResetLayerState();

// ---- records and buffers -----------------------------------------------------------

// A new record with the defaults (1 x 1, alpha 256, visible, ...), one reference.
Layer* NewLayerRecord();
// Attaches a record to a node: a new reference to `shared`.
void ShareLayerRecord(runtime::ObjectNode* node, Layer* shared);
// Drops one reference; at zero the record and every buffer it owns go.
void DropLayerRecord(Layer* l);
// The layer tree's release function: a node that leaves takes its windows'
// display sets and the capture layer with it, then drops its record.
void ReleaseLayerNode(runtime::ObjectNode* node);

// (Re)allocates the stored buffer for width x height and clears it to
// transparent black; width and height become the layer's. A side over 8192
// (or negative) is reported ("CG size too large", then 100010), a failed
// allocation with 104030; both leave no buffer and return false.
bool AllocatePixels(Layer* l, int64_t width, int64_t height);
void FreePixels(Layer* l);

// Sets up the layer tree afresh: release function installed, "W0" a layer
// set of the game screen's size displayed by window 0. False after a report.
bool InitLayerTree(int width, int height);
// A folder node at `path` (resolved, absolute) holding a new layer set of
// that size with a cleared buffer and a full dirty rectangle.
runtime::ObjectNode* CreateLayerSet(std::string_view path, int64_t order, int64_t width, int64_t height);
inline Layer* LayerOf(const runtime::ObjectNode* n) { return n ? static_cast<Layer*>(n->record) : nullptr; }

// Makes a layer set (or null) the display set of window 0..3: the set it
// replaces stays displayed only while another window shows it, and the new
// one is redrawn whole. A set of 0 x 0 cannot be shown: false, nothing
// changes (the window command reports it).
bool SetWindowDisplaySet(int window, runtime::ObjectNode* set);

// ---- dirty rectangles -------------------------------------------------------------

// A leaf: its full rectangle, carried into every ancestor set (each shifted
// by the positions on the way), setting their dirty flags.
void MarkLayerDirty(runtime::ObjectNode* node);
// A layer set: its own dirty rectangle, carried the same way; with
// composeWholeSets, first the drawable leaves below it are united into it.
void MarkLayerSetDirty(runtime::ObjectNode* node);
inline void MarkDirty(runtime::ObjectNode* node) {
    if (node && node->folder) MarkLayerSetDirty(node); else MarkLayerDirty(node);
}
// Resizing a set: dirty rectangle its whole area, dirty and window redraw set.
void ResetSetDirtyArea(runtime::ObjectNode* node);

// Start of a frame: pending visibility and alpha take effect, depth first;
// layers that changed are marked dirty and the redraw flag is raised.
void ApplyDeferredLayerChanges();

// ---- rule images ------------------------------------------------------------------

// The weight the compositor gives each mask value 0..255 of a rule image,
// from alpha, rule progress and rule edge.
void RuleWeights(int32_t alpha, int32_t progress, int32_t edge, int32_t out[256]);

}  // namespace graphics
