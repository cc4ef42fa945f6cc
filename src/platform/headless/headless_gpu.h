// headless_gpu.h -- controls of the headless graphics device: which start
// steps fail, the largest texture, a lost device, and the record of what was
// drawn. The device keeps textures and a back buffer in memory; a tile drawn
// unrotated at 100 % in normal mode with a full texture factor and no shader
// is copied into the back buffer with the blend the device would use, so a
// read-back of such a frame shows the sprite. Everything else is recorded
// only.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/gpu.h"

namespace platform::headless {

struct GpuDraw {
    GpuTileDraw draw;
    int32_t textureWidth, textureHeight;
};

struct GpuControl {
    // Device creation fails for the first `failCreateAttempts` vertex
    // processing kinds tried (3 or more: no device at all).
    int failCreateAttempts;
    GpuStart failStep;          // another start step that fails (Ok: none)
    int32_t maxTextureWidth, maxTextureHeight;
    GpuLevel level;             // what the next cooperative-level test says
    int failTexturesAfter;      // -1: never; n: textures after the n-th fail
    // Counters and records since the last ResetGpu.
    int createCalls, releaseCalls, attemptsTried;
    int frames, readBacks, liveTextures;
    GpuDeviceParams lastParams;
    std::vector<GpuDraw> draws;  // of the last frame
};
GpuControl& Gpu();
// Back to a working device (8192 x 8192 textures) with nothing recorded.
void ResetGpu();
// The back buffer as the device holds it (width x height, 0xAARRGGBB).
const std::vector<uint32_t>& GpuBackBuffer();

}  // namespace platform::headless
