// window_math.cpp -- aspect rules, track sizes, views, display-mode choice
// and the mouse mapping of the engine's windows.
#include "runtime/window_math.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace runtime {

namespace {

// A real truncated toward zero into int32, held inside its range.
int32_t Trunc(double v) {
    // NaN is the only value that is unequal to itself, so NaN maps to 0, and values beyond the
    // int32 range saturate at its ends.
    if (!(v == v)) return 0;
    if (v >= double(INT32_MAX)) return INT32_MAX;
    if (v <= double(INT32_MIN)) return INT32_MIN;
    return int32_t(v);
}

// a × b / c in 64 bits; a zero divisor leaves the product undivided.
int64_t MulDiv(int64_t a, int64_t b, int64_t c) { return c == 0 ? a * b : a * b / c; }

// Saturates a 64-bit result into int32 instead of wrapping it.
int32_t Clamp32(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

}  // namespace

// A non-positive game side falls back to a square aspect, so later divisions by the aspect never
// divide by zero.
double GameAspect(int32_t gameW, int32_t gameH) {
    if (gameW <= 0 || gameH <= 0) return 1.0;
    return double(gameW) / double(gameH);
}

// The client size is the rectangle minus the frame. dW is the width change that would match the
// current height, and dH is the height change that would match the current width. For example, a
// game of 800x600 with a 400x400 client gives dW=133 and dH=-100.
void ApplySizingAspect(int edge, Rect* r, int32_t frameW, int32_t frameH, int32_t gameW, int32_t gameH) {
    const double a = GameAspect(gameW, gameH);
    const int64_t cw = int64_t(r->right) - r->left - frameW, ch = int64_t(r->bottom) - r->top - frameH;
    const int64_t dW = int64_t(Trunc(double(ch) * a + 0.5)) - cw;
    const int64_t dH = int64_t(Trunc(double(cw) / a + 0.5)) - ch;
    auto grow = [](int32_t* side, int64_t by) { *side = Clamp32(int64_t(*side) + by); };
    switch (edge) {
        case kSizeLeft:
        // A side edge fixes the height by moving the bottom. In the example the client becomes
        // 400x300.
        case kSizeRight: grow(&r->bottom, dH); break;
        case kSizeTop:
        case kSizeBottom: grow(&r->right, dW); break;
        // At a corner, a too-narrow client widens on the dragged horizontal side; otherwise the
        // height changes on the dragged vertical side. In the example, top-left moves left by 133,
        // giving 533x400.
        case kSizeTopLeft: dW > 0 ? grow(&r->left, -dW) : grow(&r->top, -dH); break;
        case kSizeTopRight: dW > 0 ? grow(&r->right, dW) : grow(&r->top, -dH); break;
        case kSizeBottomLeft: dW > 0 ? grow(&r->left, -dW) : grow(&r->bottom, dH); break;
        case kSizeBottomRight: dW > 0 ? grow(&r->right, dW) : grow(&r->bottom, dH); break;
        default: break;
    }
}

TrackSizes MinMaxTrackSizes(int32_t gameW, int32_t gameH, int32_t desktopW, int32_t desktopH, int32_t frameW,
                            int32_t frameH) {
    const double a = GameAspect(gameW, gameH);
    // The largest client of the game's aspect inside the desktop. Its height
    // bounds the track size: for a game wider than tall it is also the
    // smaller side, and for a taller game it is the one that still fits.
    int32_t fitH;
    // With a 1920x1080 desktop and a 4:3 game, 1920/1.333 is 1440, which is more than 1080, so
    // fitH is 1080 and the maximum client is 1440x1080.
    if (double(desktopW) / a <= double(desktopH)) fitH = Trunc(double(desktopW) / a);
    else fitH = desktopH;
    // The minimum client is a quarter of the smaller game side high: 800x600 gives q=150 and a
    // minimum of 200x150.
    const int32_t q = std::min(gameW, gameH) / 4;
    TrackSizes t;
    t.minTrack = {Clamp32(int64_t(frameW) + Trunc(a * q)), Clamp32(int64_t(frameH) + q)};
    t.maxTrack = {Clamp32(int64_t(frameW) + Trunc(a * fitH)), Clamp32(int64_t(frameH) + fitH)};
    return t;
}

Size FitClientToAspect(int32_t gameW, int32_t gameH, int32_t clientW, int32_t clientH, int32_t desktopW,
                       int32_t desktopH) {
    int32_t cw = clientW, ch = clientH;
    if (desktopW > 0) cw = std::min(cw, desktopW);
    if (desktopH > 0) ch = std::min(ch, desktopH);
    // A non-positive size after the desktop cap returns the caller's client unchanged.
    if (cw <= 0 || ch <= 0) return {clientW, clientH};
    const double a = GameAspect(gameW, gameH);
    // A client wider than the game keeps its height and takes its width from the aspect: 4:3 in
    // 1000x600 gives 800x600.
    if (a < double(cw) / double(ch)) return {Trunc(a * ch + 0.5), ch};
    return {cw, Trunc(cw / a + 0.5)};
}

View ComputeViewSize(int mode, bool fit, int32_t gameW, int32_t gameH, int32_t clientW, int32_t clientH,
                     int32_t desktopW, int32_t desktopH) {
    const int64_t gw = gameW, gh = gameH, cw = clientW, ch = clientH;
    // r is the view height at the full client width. A taller client (ch>r) fits by width under
    // kScaleFit, while kScaleFill makes the opposite choice so the view covers the client.
    const double r = double(gh) * double(cw) / double(gw == 0 ? 1 : gw);
    auto byWidth = [&] { return View{{clientW, Clamp32(MulDiv(gh, cw, gw))}, kLayoutFitWidth}; };
    auto byHeight = [&] { return View{{Clamp32(MulDiv(gw, ch, gh)), clientH}, kLayoutFitHeight}; };
    View v;
    if (mode == kScaleFit || fit) v = double(ch) > r ? byWidth() : byHeight();
    else if (mode == kScaleFill) v = double(ch) > r ? byHeight() : byWidth();
    else if (mode == kScaleStretch) v = {{clientW, clientH}, kLayoutStretched};
    else v = {{gameW, gameH}, kLayoutUnscaled};
    // A view larger than the desktop becomes half the desktop, except under kScaleFill, where the
    // view may exceed it.
    if (mode != kScaleFill && (v.size.w > desktopW || v.size.h > desktopH)) v.size = {desktopW / 2, desktopH / 2};
    return v;
}

bool FrameBufferBytes(Size view, uint64_t* bytes) {
    if (view.w <= 0 || view.h <= 0 || view.w > kMaxViewSide || view.h > kMaxViewSide) return false;
    *bytes = uint64_t(view.w) * 4 * (uint64_t(view.h) + 1) + 4;
    return true;
}

Size ChooseFullScreenSize(const DisplayMode* modes, size_t count, bool changeResolution, int32_t desktopW,
                          int32_t desktopH, int32_t gameW, int32_t gameH, int32_t depth) {
    const Size desktop{desktopW, desktopH};
    if (!changeResolution || desktopH <= 0) return desktop;
    // The shape is the aspect times 1000, truncated: 1920x1080 gives 1777. Only modes with the
    // same truncated shape and depth that hold the game are candidates.
    const int64_t shape = int64_t(desktopW) * 1000 / desktopH;
    Size best{INT32_MAX, INT32_MAX};
    bool found = false;
    for (size_t i = 0; i < count; ++i) {
        const DisplayMode& m = modes[i];
        if (m.height <= 0 || m.bits != depth) continue;
        if (int64_t(m.width) * 1000 / m.height != shape) continue;
        if (m.width < gameW || m.height < gameH) continue;
        // A candidate replaces the best only when both of its sides are smaller. With no
        // candidate, the desktop size is kept.
        if (m.width < best.w && m.height < best.h) {
            best = {m.width, m.height};
            found = true;
        }
    }
    return found ? best : desktop;
}

Point ClientToGame(Point client, Size viewOffset, Size view, Size game) {
    int64_t x = int64_t(client.x) - viewOffset.w, y = int64_t(client.y) - viewOffset.h;
    // The view offset is removed and view units are scaled to game units: offset 100, view 1600
    // and game 800 turn x=900 into 400.
    if (view.w != 0) x = x * game.w / view.w;
    if (view.h != 0) y = y * game.h / view.h;
    return {Clamp32(x), Clamp32(y)};
}

bool FarOutside(Point p, Size record, Size viewOffset, Size view) {
    if (p.x >= 0 && p.y >= 0 && p.x < record.w && p.y < record.h) return false;
    // The margin is the view offset expressed in record units. A point is far outside only beyond
    // the record widened by that margin on every side.
    const int64_t mx = view.w != 0 ? int64_t(viewOffset.w) * record.w / view.w : int64_t(viewOffset.w) * record.w;
    const int64_t my = view.h != 0 ? int64_t(viewOffset.h) * record.h / view.h : int64_t(viewOffset.h) * record.h;
    const bool inX = -mx <= p.x && p.x < record.w + mx;
    const bool inY = -my <= p.y && p.y < record.h + my;
    return !(inX && inY);
}

int32_t DisplayDeviceNumber(std::string_view device, const std::vector<std::string>& devices) {
    for (size_t i = 0; i < devices.size(); ++i)
        if (devices[i] == device) return int32_t(i);
    // An unknown name yields 0, the same as the first device.
    return 0;
}

}  // namespace runtime
