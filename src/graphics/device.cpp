// device.cpp -- the graphics device path (see device.h).
#include "graphics/device.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "graphics/blend.h"
#include "graphics/device_texts.h"
#include "graphics/sprite_tiles.h"
#include "platform/system.h"
#include "platform/ui.h"
#include "runtime/error_report.h"
#include "runtime/object_tree.h"
#include "runtime/window_records.h"

namespace graphics {

// Each field keeps its member-initialiser default until the settings are changed; ResetDeviceState
// assigns a fresh DeviceSettings to restore them.
DeviceSettings g_deviceSettings;
// As a global it starts zeroed, so started is false and no device is released until
// InitialiseDevice succeeds.
DeviceState g_device;

namespace {

// The default trace hook, put back by ResetDeviceState, so g_deviceTrace can always be called
// without a null check.
void DiscardTrace(const char*) {}

// Every device message box is owned by the error report's owner window and has only an OK button;
// the caption is empty unless one is given.
void Show(const char* text, const char* caption = "") {
    platform::ShowMessageBox(runtime::g_errorReport.owner, text, caption, platform::kMbOk);
}

// The layer keeps its textures untyped; they are an array of tileColumns * tileRows pointers.
platform::GpuTexture** TexturesOf(const Layer* l) { return static_cast<platform::GpuTexture**>(l->textures); }

// Tile (column, row) of a layer's textures, column-major; null when the
// layer has no such tile.
platform::GpuTexture* TileTexture(const Layer* l, int column, int row) {
    // Column-major index: with 3 tile rows, column 2 row 1 is entry 2 * 3 + 1 = 7.
    if (!l || !l->textures || column >= l->tileColumns || row >= l->tileRows) return nullptr;
    return TexturesOf(l)[column * l->tileRows + row];
}

// Rebuilds the Tiling from the fields BuildSpriteTextures stored, so TileAt gives the same tile
// rectangles at draw time as when the textures were filled.
Tiling TilingOf(const Layer* l) {
    Tiling t{};
    t.columns = l->tileColumns;
    t.rows = l->tileRows;
    std::memcpy(t.widths, l->tileWidths, sizeof t.widths);
    std::memcpy(t.heights, l->tileHeights, sizeof t.heights);
    return t;
}

// Depth-first over every leaf under the set, descending into folders whatever their visibility,
// unlike DrawSet.
template <typename Fn>
void ForEachLeaf(runtime::ObjectNode* set, Fn&& fn) {
    if (!set) return;
    for (runtime::ObjectNode* c = set->firstChild; c; c = c->next) {
        if (c->folder)
            ForEachLeaf(c, fn);
        else
            fn(c);
    }
}

// A null or empty name gives null, and so does a name that matches a folder.
Layer* FindLayerNamed(const char* name) {
    if (!name || !name[0]) return nullptr;
    runtime::ObjectNode* n = runtime::FindByName(&runtime::g_objectTrees[runtime::kLayerTree], name, true);
    return n && !n->folder ? LayerOf(n) : nullptr;
}

// Only window 0's set is walked, the same set that DeviceFrame draws.
void ReleaseWindowSprites() {
    ForEachLeaf(g_layers.windowSets[0], [](runtime::ObjectNode* n) {
        if (Layer* l = LayerOf(n)) ReleaseSpriteTextures(l);
    });
}

// Recreates a lost device; false after falling back to the processor.
bool RecreateDevice() {
    // Sprite textures are released before the device they were made on.
    ReleaseWindowSprites();
    platform::g_gpu.release();
    // With started cleared, the ReleaseDevice inside FallBackToProcessor returns at once if the
    // new start fails, since InitialiseDevice already released the device.
    g_device.started = false;
    if (InitialiseDevice(g_device.window, g_device.width, g_device.height) != 0) {
        Show(kTextDeviceFallBack.sjis);
        FallBackToProcessor();
        return false;
    }
    // Textures are rebuilt only for device sprites that still have pixels, with each layer's own
    // tile limits.
    ForEachLeaf(g_layers.windowSets[0], [](runtime::ObjectNode* n) {
        Layer* l = LayerOf(n);
        if (l && l->deviceSprite && l->storedPixels) BuildSpriteTextures(l, l->tileLimits[0], l->tileLimits[1]);
    });
    g_deviceTrace(kTextDeviceResetEnd);
    return true;
}

// Draws one sprite, tile by tile in column-major order; the first failure
// goes to the trace hook and ends the sprite.
void DrawSprite(Layer* l) {
    // Textures are built on the sprite's first draw; if that fails the sprite is skipped and not
    // counted.
    if (!l->textures && !BuildSpriteTextures(l, l->tileLimits[0], l->tileLimits[1])) return;
    Layer* rule = FindLayerNamed(l->ruleName);
    Layer* partner = FindLayerNamed(l->spritePartner);
    // A rule transition takes precedence over a partner fade, and a rule edge of 0 turns the rule
    // off.
    const bool useRule = rule && rule->textures && l->ruleEdge >= 1;
    const bool usePartner = !useRule && partner && partner->textures;
    const int mode = BlendModeIndex(l);
    SpritePlacement place{l->fineX, l->fineY, l->scaleX, l->scaleY, l->pivotX, l->pivotY,
                          l->yaw,   l->pitch, l->roll,   l->deviceSprite == 2 && g_layers.emoteActive};
    const Tiling tiling = TilingOf(l);
    for (int c = 0; c < l->tileColumns; ++c) {
        for (int r = 0; r < l->tileRows; ++r) {
            platform::GpuTileDraw d{};
            TileVertices(place, TileAt(tiling, l->width, l->height, c, r), d.vertices);
            d.texture = TileTexture(l, c, r);
            d.blend = BlendFor(mode);
            d.textureFactor = TextureFactor(mode, l->alpha);
            d.alphaVal = float(l->alpha) / 256.0f;
            if (useRule) {
                d.pass = platform::GpuPass::RuleTransition;
                d.second = TileTexture(rule, c, r);
                // The edge 1..256 sets the steepness of the alpha ramp over
                // the rule's red (2: a ramp over all of it, 512: a hard
                // edge); progress 0 shows nothing and 256 everything.
                d.fadeVal2 = 2.0f * float(l->ruleEdge);
                // Edge 1 gives fadeVal2 2 and a factor of 0.5 + 0.5 = 1, so progress 128 gives
                // 0.5; edge 256 gives fadeVal2 512 and a factor of about 0.502.
                d.fadeVal = float(l->ruleProgress) / 256.0f * (0.5f + 1.0f / d.fadeVal2);
            } else if (usePartner) {
                d.pass = platform::GpuPass::PartnerFade;
                d.second = TileTexture(partner, c, r);
                d.fadeVal = float(l->spriteFade) / 256.0f;
            }
            // If the second layer lacks this tile, for example because its tiling has fewer
            // columns, the tile is drawn as a plain sprite.
            if (d.pass != platform::GpuPass::None && !d.second) d.pass = platform::GpuPass::None;
            if (const char* err = platform::g_gpu.drawTile(d)) {
                g_deviceTrace(err);
                return;
            }
        }
    }
    // Counted only when every tile was drawn without an error.
    ++g_device.spritesDrawn;
}

// Children are drawn in child order; an invisible folder skips its whole subtree, and a folder
// without a layer record is still descended.
void DrawSet(runtime::ObjectNode* set) {
    for (runtime::ObjectNode* c = set->firstChild; c; c = c->next) {
        if (c->folder) {
            Layer* s = LayerOf(c);
            if (!s || s->visible) DrawSet(c);
            continue;
        }
        Layer* l = LayerOf(c);
        // Folders are handled above, so only visible device sprites with pixels and a positive
        // alpha are drawn.
        if (!l || !l->deviceSprite || !l->visible || l->alpha <= 0 || !l->storedPixels) continue;
        DrawSprite(l);
    }
}

// The back buffer is read straight into the capture layer's pixels, with the width passed both as
// the width and as the row length.
void ReadBackInto(Layer* cap) {
    const char* err = platform::g_gpu.readBack(reinterpret_cast<uint32_t*>(cap->storedPixels), cap->width,
                                               cap->width, cap->height);
    if (err) {
        Show(err);
        return;
    }
    const int32_t sat = g_deviceSettings.screenSaturation;
    const uint32_t bal = g_deviceSettings.screenColourBalance;
    for (int32_t y = 0; y < cap->height; ++y) {
        uint8_t* row = reinterpret_cast<uint8_t*>(PixelRow(cap, y));
        // The screen adjustments are applied in place row by row, colour balance before
        // saturation, and each is skipped while it is at its neutral value.
        if (bal != 0x808080u) ColourBalanceRow(row, row, cap->width, bal);
        if (sat != 128) SaturationRow(row, row, cap->width, sat);
    }
}

}  // namespace

DeviceTraceFn g_deviceTrace = DiscardTrace;

// Before any device has started, the texture caps are set to 256 by 256, which bounds the tiling
// until real caps arrive.
void ResetDeviceState() {
    if (g_device.started) platform::g_gpu.release();
    g_deviceSettings = DeviceSettings{};
    g_device = DeviceState{};
    g_device.caps.maxTextureWidth = g_device.caps.maxTextureHeight = 256;
    g_deviceTrace = DiscardTrace;
}

// The window and size are stored before creation, so RecreateDevice can start again with the same
// values even after a failure.
int InitialiseDevice(void* window, int32_t width, int32_t height) {
    g_deviceTrace(kTextDeviceStarting.sjis);
    g_device.window = window;
    g_device.width = width;
    g_device.height = height;
    platform::GpuDeviceParams params{window, width, height, g_deviceSettings.skipHardware,
                                     g_deviceSettings.filterMode};
    platform::GpuCaps caps{};
    const platform::GpuStart r = platform::g_gpu.create(params, &caps);
    if (r != platform::GpuStart::Ok) {
        char text[256];
        // Each failure cause shows its own message, some with the error caption, and the partly
        // created device is then released before returning 1.
        switch (r) {
            case platform::GpuStart::NoObject: Show(kTextDeviceNoObject.sjis, kTextDeviceErrorCaption.sjis); break;
            case platform::GpuStart::NoDisplayMode:
                // The adapter name reported in caps is formatted into the display-mode message.
                std::snprintf(text, sizeof text, kTextDeviceNoDisplayMode.sjis, caps.adapter);
                Show(text, kTextDeviceErrorCaption.sjis);
                break;
            case platform::GpuStart::NoDevice: Show(kTextDeviceCreateFailed.sjis); break;
            case platform::GpuStart::NoBackBuffer: Show(kTextDeviceNoBackBuffer.sjis, kTextDeviceErrorCaption.sjis); break;
            case platform::GpuStart::NoReadBack: Show(kTextDeviceNoReadBack.sjis, kTextDeviceErrorCaption.sjis); break;
            case platform::GpuStart::NoRenderTexture: Show(kTextDeviceNoRenderTexture.sjis); break;
            case platform::GpuStart::NoScreenshotTexture: Show(kTextDeviceNoScreenshotTexture.sjis); break;
            case platform::GpuStart::NoWhiteTexture: Show(kTextWhiteTexture); break;
            case platform::GpuStart::NoBlackTexture: Show(kTextBlackTexture); break;
            case platform::GpuStart::NoShader: Show(kTextDeviceShaderError.sjis); break;
            case platform::GpuStart::Ok: break;
        }
        platform::g_gpu.release();
        return 1;
    }
    // A vertex-processing value of 0 is traced as the ideal start; the caps are kept only on
    // success.
    if (caps.vertexProcessing == 0) g_deviceTrace(kTextDeviceStartedIdeal.sjis);
    g_device.caps = caps;
    g_device.started = true;
    return 0;
}

void ReleaseDevice() {
    if (!g_device.started) return;
    platform::g_gpu.release();
    g_device.started = false;
}

// Returns 0 at once when the device is not in use; on failure InitialiseDevice has already shown
// its message, and this falls back before returning 1.
int StartDevice(void* window, int32_t width, int32_t height) {
    if (!g_layers.deviceInUse) return 0;
    if (InitialiseDevice(window, width, height) == 0) return 0;
    FallBackToProcessor();
    return 1;
}

namespace {
// Handle of the loaded add-on library; null while none is loaded.
platform::LibraryHandle g_addOn = nullptr;
}

// If loading fails, or ordinal 1 is missing or returns nonzero, the library is freed and neither
// flag is set.
bool LoadCharacterAnimationAddOn() {
    uint32_t error = 0;
    platform::LibraryHandle lib = platform::LoadDll("QVEmote.dll", &error);
    if (!lib) return false;
    using StartFn = int (*)();
    auto start = reinterpret_cast<StartFn>(platform::DllProcByOrdinal(lib, 1));
    if (!start || start() != 0) {
        platform::FreeDll(lib);
        return false;
    }
    g_addOn = lib;
    g_layers.deviceInUse = true;
    g_layers.emoteActive = true;
    return true;
}

// Only the add-on flag is cleared; device in use stays as it was.
void FreeCharacterAnimationAddOn() {
    if (g_addOn) platform::FreeDll(g_addOn);
    g_addOn = nullptr;
    g_layers.emoteActive = false;
}

// Sprites go first, while the device they were made on still exists.
void FallBackToProcessor() {
    ReleaseWindowSprites();
    ReleaseDevice();
    g_layers.deviceInUse = false;
    g_deviceSettings.presentSmoothing = true;
    g_deviceSettings.filterMode = 0;
}

// Old textures are always released first, so on any false return the layer has none.
bool BuildSpriteTextures(Layer* l, int32_t tileWidthLimit, int32_t tileHeightLimit) {
    ReleaseSpriteTextures(l);
    if (!g_device.started || !l->storedPixels) return false;
    // ComputeTiling is given the device caps, the configured limits and this call's limits
    // together.
    const TileLimits lim{g_device.caps.maxTextureWidth, g_device.caps.maxTextureHeight, g_deviceSettings.tileWidthLimit,
                         g_deviceSettings.tileHeightLimit, tileWidthLimit, tileHeightLimit};
    Tiling t;
    switch (ComputeTiling(l->width, l->height, lim, &t)) {
        case TilingResult::TooManyColumns: Show(kTextTooManyColumns); return false;
        case TilingResult::TooManyRows: {
            char text[128];
            std::snprintf(text, sizeof text, kTextTooManyRows, int(l->width), int(l->height), int(t.rowsRest));
            Show(text);
            return false;
        }
        case TilingResult::Ok: break;
    }
    // An empty tiling returns false without a message.
    if (t.columns == 0 || t.rows == 0) return false;
    // The zeroed array lets ReleaseSpriteTextures skip the slots not yet filled when a later tile
    // fails.
    auto** tex = static_cast<platform::GpuTexture**>(
        std::calloc(size_t(t.columns) * size_t(t.rows), sizeof(platform::GpuTexture*)));
    if (!tex) {
        Show(kTextDeviceOutOfMemory.sjis);
        return false;
    }
    // The tile counts are stored before filling so that a failure part way through frees exactly
    // the textures already made.
    l->textures = tex;
    l->tileColumns = uint8_t(t.columns);
    l->tileRows = uint8_t(t.rows);
    std::memcpy(l->tileWidths, t.widths, sizeof l->tileWidths);
    std::memcpy(l->tileHeights, t.heights, sizeof l->tileHeights);
    for (int c = 0; c < t.columns; ++c) {
        for (int r = 0; r < t.rows; ++r) {
            const TileRect rect = TileAt(t, l->width, l->height, c, r);
            platform::GpuTexture* x = platform::g_gpu.createTexture(rect.textureWidth, rect.textureHeight);
            if (!x) {
                Show(kTextDeviceNoTexture.sjis);
                ReleaseSpriteTextures(l);
                return false;
            }
            tex[c * t.rows + r] = x;
            // The source starts at the tile's top-left pixel, and the layer width is passed as the
            // row length.
            const uint32_t* src = PixelRow(l, rect.y) + rect.x;
            if (!platform::g_gpu.fillTexture(x, src, l->width, rect.width, rect.height)) {
                Show(kTextSurfaceTransferFailed.sjis);
                ReleaseSpriteTextures(l);
                return false;
            }
        }
    }
    return true;
}

void ReleaseSpriteTextures(Layer* l) {
    if (!l || !l->textures) return;
    platform::GpuTexture** tex = TexturesOf(l);
    for (int i = 0; i < l->tileColumns * l->tileRows; ++i)
        if (tex[i]) platform::g_gpu.releaseTexture(tex[i]);
    std::free(tex);
    l->textures = nullptr;
    // Zero counts keep TileTexture and the release loop from touching the freed array.
    l->tileColumns = l->tileRows = 0;
}

void DeviceFrame() {
    // Reset first, so every early return reports 0 sprites drawn.
    g_device.spritesDrawn = 0;
    if (!g_layers.deviceInUse || !g_device.started || !g_layers.windowSets[0]) return;
    const bool rtMode = g_deviceSettings.renderTargetMode;
    // Outside render-target mode, a frame without a capture layer has nothing to read back, so
    // nothing is drawn.
    if (!g_layers.captureNode && !rtMode) return;
    // A device that can be reset, or a reset asked for by a display-mode
    // change, is recreated; one that stays lost draws nothing this frame.
    platform::GpuLevel level = platform::g_gpu.cooperativeLevel();
    // A reference, so the display state's reset flag is cleared in place along with
    // resetRequested.
    uint8_t& displayReset = runtime::g_windows.display.rendererReset;
    if (level == platform::GpuLevel::CanReset || g_device.resetRequested || displayReset) {
        g_device.resetRequested = false;
        displayReset = 0;
        if (!RecreateDevice()) return;
        // Queried again, because only the recreated device's level decides whether to draw.
        level = platform::g_gpu.cooperativeLevel();
    }
    if (level != platform::GpuLevel::Ok) return;
    if (const char* err = platform::g_gpu.beginFrame(g_deviceSettings.filters)) {
        g_deviceTrace(err);
        return;
    }
    DrawSet(g_layers.windowSets[0]);
    if (const char* err = platform::g_gpu.endFrame()) g_deviceTrace(err);
    // Render-target mode draws every frame but never reads back.
    if (rtMode) return;
    Layer* cap = LayerOf(g_layers.captureNode);
    // The read-back happens only when the capture layer has pixels and exactly the back buffer's
    // size.
    if (cap && cap->storedPixels && cap->width == g_device.width && cap->height == g_device.height) ReadBackInto(cap);
}

}  // namespace graphics
