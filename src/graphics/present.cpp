// present.cpp -- the processor present and its scaling jobs.
#include "graphics/present.h"

#include <algorithm>
#include <cstring>

#include "graphics/compose.h"
#include "graphics/workers.h"
#include "platform/ui.h"
#include "runtime/window_records.h"

namespace graphics {

// The one present state shared by PresentWindow, PresentWindows and ResetPresentState.
PresentState g_present;

// Replacing the whole state frees every work buffer, turns smoothing back on and clears the black
// marks, so the next present of a hidden set paints black again.
void ResetPresentState() { g_present = PresentState{}; }

namespace {

// The parameters shared by all row jobs of one ScaleImage call; it is a local of ScaleImage, so it
// is valid only until ScaleImage returns.
struct ScaleRows {
    const uint8_t* src;
    int srcW, srcH;
    size_t srcStride;
    uint8_t* dst;
    int dstW, dstH;
    size_t dstStride;
    // Per destination column: the byte offset of the (left) source pixel,
    // and for bilinear the right one's and the right one's weight 0..255.
    const uint32_t* left;
    const uint32_t* right;
    const uint8_t* weight;
};

// Sample position of destination index i in 1/256 source pixels, centred,
// held inside the source.
int64_t SamplePos(int64_t i, int64_t srcSize, int64_t dstSize) {
    // Centre of destination pixel i mapped onto the source, minus half a source pixel. Example:
    // srcSize 2, dstSize 4: i 1 gives 1536 / 8 - 128 = 64 (pixel 0, weight 64); i 3 gives 448 -
    // 128 = 320, clamped to 256 (pixel 1, weight 0).
    const int64_t pos = ((2 * i + 1) * srcSize * 256) / (2 * dstSize) - 128;
    // The clamp keeps edge pixels from reading before the first or after the last source pixel.
    return std::clamp<int64_t>(pos, 0, (srcSize - 1) * 256);
}

// A single source pixel that PaintBlack stretches over the whole rectangle.
constexpr uint8_t kBlack[4] = {0, 0, 0, 0};

void PaintBlack(platform::WindowHandle w, int x, int y, int width, int height) {
    // Empty bars are skipped, including the negative sizes PresentWindow can pass when the view
    // reaches or passes the client edge.
    if (width <= 0 || height <= 0) return;
    platform::PresentPixels(w, {kBlack, 1, 1, 4}, 0, 0, 1, 1, x, y, width, height);
}

void ClientSize(int window, platform::WindowHandle handle, int* w, int* h) {
    // Window 0 takes the size kept in the display record; only when that is not positive is the
    // platform asked.
    if (window == 0) {
        *w = runtime::g_windows.display.client.w;
        *h = runtime::g_windows.display.client.h;
        if (*w > 0 && *h > 0) return;
    }
    // A failed query gives 0 x 0, so every later PaintBlack for this window does nothing.
    if (!platform::GetClientSize(handle, w, h)) *w = *h = 0;
}

}  // namespace

int32_t ScaleNearestJob(const JobBlock& job) {
    const ScaleRows& p = *static_cast<const ScaleRows*>(job.params);
    // Each job covers the half-open row range [first, end) of the destination.
    for (int64_t y = job.words[kJobWordFirstRow]; y < job.words[kJobWordEndRow]; ++y) {
        // Nearest source row is y * srcH / dstH, not centred; for example, srcH 3 and dstH 2 give
        // rows 0 and 1.
        const uint8_t* srow = p.src + size_t(y * p.srcH / p.dstH) * p.srcStride;
        uint8_t* drow = p.dst + size_t(y) * p.dstStride;
        // left[x] is already a byte offset; memcpy avoids an unaligned 32-bit access.
        for (int64_t x = 0; x < p.dstW; ++x) std::memcpy(drow + x * 4, srow + p.left[x], 4);
    }
    return 0;
}

// Two channels of a pixel in the two 32-bit halves of a word: blue and red,
// or green and alpha. The weighted sums below stay inside each half.
inline uint64_t BlueRed(uint32_t p) { return (p & 0xFFu) | (uint64_t(p & 0xFF0000u) << 16); }
inline uint64_t GreenAlpha(uint32_t p) { return ((p >> 8) & 0xFFu) | (uint64_t(p >> 24) << 32); }

int32_t ScaleBilinearJob(const JobBlock& job) {
    const ScaleRows& p = *static_cast<const ScaleRows*>(job.params);
    // 0x8000 is half of the 65536 that the shift by 16 divides by, so each channel rounds to
    // nearest. Each half's sum is at most 255 * 65536 + 0x8000, which is under 2^32, so the low
    // half never carries into the high one.
    constexpr uint64_t kHalf = 0x0000800000008000u;
    for (int64_t y = job.words[kJobWordFirstRow]; y < job.words[kJobWordEndRow]; ++y) {
        const int64_t py = SamplePos(y, p.srcH, p.dstH);
        // On the last source row y1 repeats y0, and wy is 0 there anyway because of the clamp in
        // SamplePos.
        const int64_t y0 = py >> 8, y1 = std::min<int64_t>(y0 + 1, p.srcH - 1);
        const uint64_t wy = uint64_t(py & 255);
        const uint8_t* r0 = p.src + size_t(y0) * p.srcStride;
        const uint8_t* r1 = p.src + size_t(y1) * p.srcStride;
        uint8_t* drow = p.dst + size_t(y) * p.dstStride;
        for (int64_t x = 0; x < p.dstW; ++x) {
            uint32_t a, b, c, d;
            std::memcpy(&a, r0 + p.left[x], 4);
            std::memcpy(&b, r0 + p.right[x], 4);
            std::memcpy(&c, r1 + p.left[x], 4);
            std::memcpy(&d, r1 + p.right[x], 4);
            const uint64_t wx = p.weight[x];
            const uint64_t br = ((BlueRed(a) * (256 - wx) + BlueRed(b) * wx) * (256 - wy) +
                                 (BlueRed(c) * (256 - wx) + BlueRed(d) * wx) * wy + kHalf) >> 16;
            const uint64_t ga = ((GreenAlpha(a) * (256 - wx) + GreenAlpha(b) * wx) * (256 - wy) +
                                 (GreenAlpha(c) * (256 - wx) + GreenAlpha(d) * wx) * wy + kHalf) >> 16;
            // The channels are taken back out of the two halves into the B, G, R, A byte order.
            const uint32_t out = uint32_t(br & 0xFF) | uint32_t(ga & 0xFF) << 8 | uint32_t((br >> 32) & 0xFF) << 16 |
                                 uint32_t((ga >> 32) & 0xFF) << 24;
            std::memcpy(drow + x * 4, &out, 4);
        }
    }
    return 0;
}

void ScaleImage(const uint8_t* src, int srcW, int srcH, size_t srcStride, uint8_t* dst, int dstW, int dstH,
                size_t dstStride, bool bilinear) {
    if (srcW <= 0 || srcH <= 0 || dstW <= 0 || dstH <= 0) return;
    // The column tables are kept between calls so their memory is reused; each call overwrites
    // them.
    static std::vector<uint32_t> left, right;
    static std::vector<uint8_t> weight;
    left.resize(size_t(dstW));
    right.resize(size_t(dstW));
    weight.resize(size_t(dstW));
    for (int64_t x = 0; x < dstW; ++x) {
        if (bilinear) {
            const int64_t px = SamplePos(x, srcW, dstW);
            left[x] = uint32_t(px >> 8) * 4u;
            // The right neighbour is clamped to the last column, where the clamped weight is 0.
            right[x] = uint32_t(std::min<int64_t>((px >> 8) + 1, srcW - 1)) * 4u;
            weight[x] = uint8_t(px & 255);
        } else {
            // Nearest mode fills only left; right and weight keep stale values that the nearest
            // job never reads. Example: srcW 640 and dstW 1280 give x 3 -> column 1 -> offset 4.
            left[x] = uint32_t(x * srcW / dstW) * 4u;
        }
    }
    ScaleRows p{src, srcW, srcH, srcStride, dst, dstW, dstH, dstStride, left.data(), right.data(), weight.data()};
    // Dispatch splits the dstH destination rows into jobs.
    Dispatch(bilinear ? kJobScaleBilinear : kJobScaleNearest, dstH, &p);
}

void PresentWindow(int window) {
    runtime::WindowRecord& rec = runtime::g_windows.records[window];
    platform::WindowHandle handle = rec.handle;
    // A window without a handle does not exist; nothing is drawn.
    if (!handle) return;
    const Layer* set = LayerOf(g_layers.windowSets[window]);
    int clientW = 0, clientH = 0;
    ClientSize(window, handle, &clientW, &clientH);
    if (!rec.visible || !set || !set->visible || !set->storedPixels || set->width <= 0 || set->height <= 0) {
        // Black is painted only on the first present after the set becomes hidden.
        if (!g_present.blackPainted[window]) PaintBlack(handle, 0, 0, clientW, clientH);
        g_present.blackPainted[window] = true;
        return;
    }
    // A full present follows a black period or any redraw request; otherwise only presentRect is
    // sent.
    const bool whole = g_present.blackPainted[window] || g_layers.windowRedraw[window] || rec.redrawPending;
    g_present.blackPainted[window] = false;
    rec.redrawPending = 0;
    g_layers.windowRedraw[window] = false;
    if (!whole && !set->presentPending) return;

    // Where the image goes in the client area.
    int viewX = 0, viewY = 0, viewW = set->width, viewH = set->height;
    if (window == 0) {
        const runtime::DisplayState& d = runtime::g_windows.display;
        const runtime::Size view = d.view, offset = d.viewOffset;
        // An unset or oversized view leaves the image at its own size at the client origin.
        if (view.w > 0 && view.h > 0 && view.w <= runtime::kMaxViewSide && view.h <= runtime::kMaxViewSide) {
            viewW = view.w;
            viewH = view.h;
            viewX = offset.w;
            viewY = offset.h;
        }
    }
    if (whole) {
        // The bars around a view smaller than the client area.
        PaintBlack(handle, 0, 0, clientW, viewY);
        PaintBlack(handle, 0, viewY + viewH, clientW, clientH - viewY - viewH);
        PaintBlack(handle, 0, viewY, viewX, viewH);
        PaintBlack(handle, viewX + viewW, viewY, clientW - viewX - viewW, viewH);
    }
    const platform::ImageView canvas{set->storedPixels, set->width, set->height, size_t(set->width) * 4u};
    if (viewW == set->width && viewH == set->height) {
        // Rectangles are inclusive; the dirty rectangle is clipped to the canvas before copying.
        DirtyRect r = whole ? DirtyRect{0, 0, set->width - 1, set->height - 1} : set->presentRect;
        r.left = std::max<int64_t>(r.left, 0);
        r.top = std::max<int64_t>(r.top, 0);
        r.right = std::min<int64_t>(r.right, set->width - 1);
        r.bottom = std::min<int64_t>(r.bottom, set->height - 1);
        if (r.left > r.right || r.top > r.bottom) return;
        const int w = int(r.right - r.left + 1), h = int(r.bottom - r.top + 1);
        platform::PresentPixels(handle, canvas, int(r.left), int(r.top), w, h, viewX + int(r.left), viewY + int(r.top), w, h);
        return;
    }
    // Scaled: through the window's own work buffer. (Window 0's frame buffer
    // in the window records is resized by the window procedure, which in
    // threaded mode runs beside the thread presenting here.)
    const size_t stride = size_t(viewW) * 4u, bytes = stride * size_t(viewH);
    std::vector<uint8_t>& work = g_present.workBuffers[window];
    // The buffer only grows, so sizes from earlier frames stay allocated.
    if (work.size() < bytes) work.resize(bytes);
    ScaleImage(canvas.pixels, set->width, set->height, canvas.stride, work.data(), viewW, viewH, stride, g_present.smoothing);
    platform::PresentPixels(handle, {work.data(), viewW, viewH, stride}, 0, 0, viewW, viewH, viewX, viewY, viewW, viewH);
}

int PresentWindows() {
    for (int w = 0; w < kWindowCount; ++w) PresentWindow(w);
    // The marks are cleared only after every window has been presented, so each window sees this
    // frame's dirty areas.
    ClearFrameMarks();
    return 0;
}

}  // namespace graphics
