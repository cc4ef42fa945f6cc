// gpu.h -- the graphics device that draws device sprites: creating and
// releasing it, tile textures, drawing one textured quad with a blend state
// and an optional pixel-shader pass, and reading the back buffer. Direct3D 9
// on Windows (win32/win32_gpu.cpp); the headless twin keeps textures in
// memory, draws plain copies the way the device would and records every
// draw (headless/headless_gpu.h). All calls are made on the main thread.
#pragma once
#include <cstdint>

namespace platform {

// A pre-transformed vertex: position with rhw, diffuse colour and room for
// eight texture coordinate pairs (sprites fill the first). 84 bytes, the
// device's vertex layout.
struct GpuVertex {
    float x, y, z, rhw;
    uint32_t diffuse;
    float uv[8][2];
};
static_assert(sizeof(GpuVertex) == 84, "the device reads 84-byte vertices");

enum class GpuBlendFactor : uint8_t { Zero, One, SrcColour, InvSrcColour, SrcAlpha, InvSrcAlpha, DestColour, InvDestColour };
enum class GpuBlendOp : uint8_t { Add, RevSubtract, Min, Max };
// Where the colour drawn comes from before blending: the texture, or the
// texture mixed toward white (or black) by 1 - alpha.
enum class GpuColourSource : uint8_t { Texture, TowardWhite, TowardBlack };

struct GpuBlend {
    GpuBlendFactor source, dest;
    GpuBlendOp op;
    GpuColourSource colour;
};

// The two pixel-shader passes: 0 cross-fades into a partner tile, 1 is a
// rule transition with the second texture as the rule image.
enum class GpuPass : uint8_t { None, PartnerFade, RuleTransition };

struct GpuTexture;  // the implementation's

struct GpuTileDraw {
    GpuVertex vertices[4];  // triangle strip
    GpuTexture* texture;
    GpuTexture* second;     // the partner's or the rule layer's tile
    GpuBlend blend;
    uint32_t textureFactor;
    GpuPass pass;
    float alphaVal, fadeVal, fadeVal2;
};

struct GpuDeviceParams {
    void* window;           // the main window (WindowHandle)
    int32_t width, height;  // back buffer: the client size
    bool skipHardware;      // start from mixed vertex processing
    int filterMode;         // 3: eight coordinate pairs, 2: four, else one
};

// How start-up ended; every failure names the step that failed.
enum class GpuStart : uint8_t {
    Ok, NoObject, NoDisplayMode, NoDevice, NoBackBuffer, NoReadBack,
    NoRenderTexture, NoScreenshotTexture, NoWhiteTexture, NoBlackTexture, NoShader,
};

struct GpuCaps {
    int32_t maxTextureWidth, maxTextureHeight;
    int vertexProcessing;  // 0 hardware, 1 mixed, 2 software
    int adapter;           // the adapter the device was made on
};

enum class GpuLevel : uint8_t { Ok, Lost, CanReset };

// Sampler filters: 0 point, 1 linear, 2 anisotropic; mip 255 none.
struct GpuFilters {
    uint8_t mag, min, mip;
};

struct GpuOps {
    GpuStart (*create)(const GpuDeviceParams& params, GpuCaps* caps);
    void (*release)();
    GpuLevel (*cooperativeLevel)();
    // A texture (A8R8G8B8) of that size, cleared; null when it cannot be made.
    GpuTexture* (*createTexture)(int32_t width, int32_t height);
    // Copies width x height pixels (0xAARRGGBB, `stride` pixels apart) into
    // the texture's top left. False when the texture cannot be written.
    bool (*fillTexture)(GpuTexture* t, const uint32_t* pixels, int64_t stride, int32_t width, int32_t height);
    void (*releaseTexture)(GpuTexture* t);
    // Each returns null, or the failure's text for the trace hook.
    const char* (*beginFrame)(const GpuFilters& filters);
    const char* (*drawTile)(const GpuTileDraw& draw);
    const char* (*endFrame)();
    // Copies the back buffer's top left width x height into dst.
    const char* (*readBack)(uint32_t* dst, int64_t stride, int32_t width, int32_t height);
};

// The platform's device; tests may put another table in its place.
extern GpuOps g_gpu;

}  // namespace platform
