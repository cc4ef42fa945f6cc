// headless_gpu.cpp -- the graphics device in memory (see headless_gpu.h).
#include "platform/headless/headless_gpu.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace platform {

// Width and height are in pixels, and pixels holds the rows top to bottom with width entries each.
// CreateTexture zeroes it and FillTexture overwrites its top-left part. The object is the caller's
// until ReleaseTexture deletes it.
struct GpuTexture {
    int32_t width, height;
    std::vector<uint32_t> pixels;
};

namespace headless {
namespace {

// A control under which every start and draw succeeds: no failing step, textures up to 8192 a
// side, a usable level and no texture limit. The value-initialisation zeroes failCreateAttempts,
// so the first kind tried succeeds, and it also zeroes every counter.
GpuControl Working() {
    GpuControl c{};
    c.failStep = GpuStart::Ok;
    c.maxTextureWidth = c.maxTextureHeight = 8192;
    c.level = GpuLevel::Ok;
    c.failTexturesAfter = -1;
    return c;
}

// Process-wide device state shared by every GpuOps entry below; ResetGpu puts it back to Working.
GpuControl g_control = Working();
std::vector<uint32_t> g_backBuffer;
int32_t g_bbWidth = 0, g_bbHeight = 0;
bool g_created = false;
// Textures made since ResetGpu. ReleaseTexture never lowers it (unlike liveTextures), so
// failTexturesAfter counts creations, not textures alive.
int g_texturesMade = 0;

// Each attempt raises attemptsTried, and attempt kind succeeds once kind >= failCreateAttempts.
// Example: with failCreateAttempts 2, kinds 0 and 1 fail and kind 2 succeeds, giving attemptsTried
// 3 and vertexProcessing 2. With skipHardware the loop starts at kind 1, giving attemptsTried 2.
// With a value of 3, kind reaches 3 and the result is NoDevice.
GpuStart Create(const GpuDeviceParams& params, GpuCaps* caps) {
    GpuControl& c = g_control;
    ++c.createCalls;
    c.lastParams = params;
    c.attemptsTried = 0;
    // These two steps fail before any vertex processing kind is tried, so attemptsTried stays 0.
    if (c.failStep == GpuStart::NoObject || c.failStep == GpuStart::NoDisplayMode) return c.failStep;
    // Hardware, mixed, software vertex processing, in that order.
    int kind = params.skipHardware ? 1 : 0;
    for (; kind < 3; ++kind) {
        ++c.attemptsTried;
        if (kind >= c.failCreateAttempts) break;
    }
    if (kind == 3) return GpuStart::NoDevice;
    // Any other failing step is reported only after a kind was found, so attemptsTried still shows
    // the attempts made.
    if (c.failStep != GpuStart::Ok) return c.failStep;
    g_bbWidth = params.width;
    g_bbHeight = params.height;
    // A negative width or height gives an empty back buffer.
    g_backBuffer.assign(size_t(std::max(0, g_bbWidth)) * size_t(std::max(0, g_bbHeight)), 0);
    caps->maxTextureWidth = c.maxTextureWidth;
    caps->maxTextureHeight = c.maxTextureHeight;
    caps->vertexProcessing = kind;
    caps->adapter = 0;
    g_created = true;
    // A device made after a Lost level starts usable again.
    c.level = GpuLevel::Ok;  // a new device starts usable
    return GpuStart::Ok;
}

void Release() {
    // Only the release of a created device is counted, so a second Release in a row adds nothing.
    if (g_created) ++g_control.releaseCalls;
    g_created = false;
}

GpuLevel Level() { return g_created ? g_control.level : GpuLevel::Lost; }

GpuTexture* CreateTexture(int32_t width, int32_t height) {
    if (!g_created || width <= 0 || height <= 0 || width > g_control.maxTextureWidth ||
        height > g_control.maxTextureHeight)
        return nullptr;
    // With failTexturesAfter n, the first n creations succeed and every later one fails. Example:
    // with n = 2 the third call returns null, even if the first two were released.
    if (g_control.failTexturesAfter >= 0 && g_texturesMade >= g_control.failTexturesAfter) return nullptr;
    ++g_texturesMade;
    ++g_control.liveTextures;
    auto* t = new GpuTexture{width, height, {}};
    t->pixels.assign(size_t(width) * size_t(height), 0);
    return t;
}

// Stride is counted in pixels, because it offsets a uint32_t pointer. Only the top-left width x
// height part of the texture changes.
bool FillTexture(GpuTexture* t, const uint32_t* pixels, int64_t stride, int32_t width, int32_t height) {
    if (!t || width > t->width || height > t->height) return false;
    for (int32_t y = 0; y < height; ++y)
        std::copy_n(pixels + y * stride, width, t->pixels.begin() + std::ptrdiff_t(y) * t->width);
    return true;
}

void ReleaseTexture(GpuTexture* t) {
    if (!t) return;
    --g_control.liveTextures;
    delete t;
}

// The filters are ignored. The draw record is cleared so that draws holds only this frame, and the
// back buffer is cleared to 0.
const char* BeginFrame(const GpuFilters&) {
    if (!g_created) return "BeginScene Error.";
    ++g_control.frames;
    g_control.draws.clear();
    std::fill(g_backBuffer.begin(), g_backBuffer.end(), 0u);
    return nullptr;
}

// Accepts only an unrotated, unscaled tile: no pass, normal alpha blend with colour from the
// texture, vertices 0 and 1 on the top edge and 2 and 3 on the bottom, and a top-left corner at a
// whole pixel less a half (x = -0.5 gives pixel 0). The size must equal uv times the texture size,
// and uv must start at 0,0. Example: a 32-wide texture with u = 1 needs a width of 32.
bool IsPlainCopy(const GpuTileDraw& d, int32_t* x0, int32_t* y0, int32_t* w, int32_t* h) {
    const GpuVertex* v = d.vertices;
    if (d.pass != GpuPass::None || d.blend.source != GpuBlendFactor::SrcAlpha ||
        d.blend.dest != GpuBlendFactor::InvSrcAlpha || d.blend.op != GpuBlendOp::Add ||
        d.blend.colour != GpuColourSource::Texture)
        return false;
    if (v[0].y != v[1].y || v[2].y != v[3].y || v[0].x != v[2].x || v[1].x != v[3].x) return false;
    const float fx = v[0].x + 0.5f, fy = v[0].y + 0.5f;
    if (fx != std::floor(fx) || fy != std::floor(fy)) return false;
    const float fw = v[1].x - v[0].x, fh = v[2].y - v[0].y;
    if (fw != v[1].uv[0][0] * float(d.texture->width) || fh != v[2].uv[0][1] * float(d.texture->height)) return false;
    if (v[0].uv[0][0] != 0 || v[0].uv[0][1] != 0) return false;
    *x0 = int32_t(fx);
    *y0 = int32_t(fy);
    *w = int32_t(fw);
    *h = int32_t(fh);
    return true;
}

// a is the source alpha times the factor alpha, each over 255. All four channels, alpha included,
// become src*a + dst*(1-a), rounded. Example: source alpha 255 with factor 128 gives a ≈ 0.502, so
// channel 200 over 0 becomes 100.
uint32_t BlendNormal(uint32_t src, uint32_t dst, uint32_t factorAlpha) {
    const float a = float(src >> 24) / 255.0f * float(factorAlpha) / 255.0f;
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const float s = float((src >> shift) & 0xFF), dd = float((dst >> shift) & 0xFF);
        const float r = std::clamp(s * a + dd * (1.0f - a), 0.0f, 255.0f);
        out |= uint32_t(std::lround(r)) << shift;
    }
    return out;
}

const char* DrawTile(const GpuTileDraw& d) {
    if (!g_created) return "DrawPrimitiveUP E2.";
    if (!d.texture) return "SetTexture Error.";
    // Every draw is recorded with its texture size, whether or not it reaches the back buffer.
    g_control.draws.push_back(GpuDraw{d, d.texture->width, d.texture->height});
    int32_t x0, y0, w, h;
    if (!IsPlainCopy(d, &x0, &y0, &w, &h)) return nullptr;
    for (int32_t j = 0; j < h; ++j) {
        const int32_t y = y0 + j;
        // Pixels outside the back buffer are skipped one by one, so a tile partly off screen is
        // clipped.
        if (y < 0 || y >= g_bbHeight) continue;
        for (int32_t i = 0; i < w; ++i) {
            const int32_t x = x0 + i;
            if (x < 0 || x >= g_bbWidth) continue;
            uint32_t& dst = g_backBuffer[size_t(y) * size_t(g_bbWidth) + size_t(x)];
            dst = BlendNormal(d.texture->pixels[size_t(j) * size_t(d.texture->width) + size_t(i)], dst,
                              d.textureFactor >> 24);
        }
    }
    return nullptr;
}

const char* EndFrame() { return nullptr; }

// Copies the top-left width x height of the back buffer, with the destination stride in pixels. A
// request larger than the back buffer fails as a whole.
const char* ReadBack(uint32_t* dst, int64_t stride, int32_t width, int32_t height) {
    if (!g_created || width > g_bbWidth || height > g_bbHeight) return "GetRenderTargetData Error.";
    ++g_control.readBacks;
    for (int32_t y = 0; y < height; ++y)
        std::copy_n(g_backBuffer.begin() + std::ptrdiff_t(y) * g_bbWidth, width, dst + y * stride);
    return nullptr;
}

}  // namespace

// The live control: tests set failures here before Create and read the counters afterwards.
GpuControl& Gpu() { return g_control; }

void ResetGpu() {
    g_control = Working();
    g_created = false;
    g_texturesMade = 0;
    g_backBuffer.clear();
    g_bbWidth = g_bbHeight = 0;
}

const std::vector<uint32_t>& GpuBackBuffer() { return g_backBuffer; }

}  // namespace headless

// The entries are in the field order of GpuOps, which the platform calls through this table.
GpuOps g_gpu = {headless::Create,      headless::Release,   headless::Level,    headless::CreateTexture,
                headless::FillTexture, headless::ReleaseTexture, headless::BeginFrame, headless::DrawTile,
                headless::EndFrame,    headless::ReadBack};

}  // namespace platform
