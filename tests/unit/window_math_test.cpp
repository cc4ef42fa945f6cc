// window_math_test.cpp -- the arithmetic of the engine's windows: the aspect
// rule while sizing, track sizes, the fix-up after sizing, the view of each
// scaling mode, the frame-buffer bound, the full-screen size choice and the
// mouse mapping.
#include <gtest/gtest.h>

#include <vector>

#include "runtime/window_math.h"

namespace {

using namespace runtime;

constexpr int kFw = 16, kFh = 39;  // a framed window's extra width and height

// A window rectangle at (100, 50) around a client of w × h.
Rect Around(int w, int h) { return {100, 50, 100 + w + kFw, 50 + h + kFh}; }
Size ClientOf(const Rect& r) { return {r.right - r.left - kFw, r.bottom - r.top - kFh}; }

TEST(WindowMath, SizingKeepsTheGameAspect) {
    struct Case {
        const char* what;
        int edge;
        Size proposed;   // the client the drag would give
        Size expected;
        Rect moved;      // 1 for the one side the rule moves
    };
    const Case cases[] = {
        {"right edge to 1000", kSizeRight, {1000, 600}, {1000, 750}, {0, 0, 0, 1}},
        {"left edge to 1000", kSizeLeft, {1000, 600}, {1000, 750}, {0, 0, 0, 1}},
        {"bottom edge to 900", kSizeBottom, {800, 900}, {1200, 900}, {0, 0, 1, 0}},
        {"bottom-right to 1000 x 700: dW < 0, the bottom grows", kSizeBottomRight, {1000, 700}, {1000, 750}, {0, 0, 0, 1}},
        {"bottom-right to 900 x 900: dW > 0, the right grows", kSizeBottomRight, {900, 900}, {1200, 900}, {0, 0, 1, 0}},
        {"top-left to 900 x 900: the left moves", kSizeTopLeft, {900, 900}, {1200, 900}, {1, 0, 0, 0}},
        {"top-left to 1000 x 700: the top moves", kSizeTopLeft, {1000, 700}, {1000, 750}, {0, 1, 0, 0}},
        {"top-right to 1000 x 700", kSizeTopRight, {1000, 700}, {1000, 750}, {0, 1, 0, 0}},
        {"bottom-left to 900 x 900", kSizeBottomLeft, {900, 900}, {1200, 900}, {1, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        Rect r = Around(c.proposed.w, c.proposed.h);
        const Rect before = r;
        ApplySizingAspect(c.edge, &r, kFw, kFh, 800, 600);
        const Size got = ClientOf(r);
        EXPECT_EQ(got.w, c.expected.w) << c.what;
        EXPECT_EQ(got.h, c.expected.h) << c.what;
        // Only the one side moves; the others stay where the drag put them.
        EXPECT_EQ(r.left != before.left, c.moved.left != 0) << c.what;
        EXPECT_EQ(r.top != before.top, c.moved.top != 0) << c.what;
        EXPECT_EQ(r.right != before.right, c.moved.right != 0) << c.what;
        EXPECT_EQ(r.bottom != before.bottom, c.moved.bottom != 0) << c.what;
    }
}

TEST(WindowMath, SizingWithoutAGameSizeIsSquareAndSafe) {
    Rect r = Around(500, 300);
    ApplySizingAspect(kSizeRight, &r, kFw, kFh, 0, 0);
    EXPECT_EQ(ClientOf(r).h, 500);
    r = Around(500, 300);
    ApplySizingAspect(kSizeRight, &r, kFw, kFh, 640, 0);  // a height of 0: aspect 1
    EXPECT_EQ(ClientOf(r).h, 500);
}

TEST(WindowMath, TrackSizes) {
    // A quarter of the smaller side at least; the largest size of the
    // game's shape inside the desktop at most.
    TrackSizes t = MinMaxTrackSizes(800, 600, 1920, 1080, kFw, kFh);
    EXPECT_EQ(t.minTrack.w, kFw + 200);
    EXPECT_EQ(t.minTrack.h, kFh + 150);
    EXPECT_EQ(t.maxTrack.w, kFw + 1440);
    EXPECT_EQ(t.maxTrack.h, kFh + 1080);
    // A desktop narrower than the game's shape bounds by its width.
    t = MinMaxTrackSizes(800, 600, 1024, 1280, kFw, kFh);
    EXPECT_EQ(t.maxTrack.w, kFw + 1024);
    EXPECT_EQ(t.maxTrack.h, kFh + 768);
    // A game taller than wide may still fill the desktop's height.
    t = MinMaxTrackSizes(600, 800, 1920, 1080, kFw, kFh);
    EXPECT_EQ(t.maxTrack.w, kFw + 810);
    EXPECT_EQ(t.maxTrack.h, kFh + 1080);
    // No game size: nothing to divide by.
    t = MinMaxTrackSizes(0, 0, 1920, 1080, kFw, kFh);
    EXPECT_EQ(t.minTrack.w, kFw);
    EXPECT_EQ(t.maxTrack.h, kFh + 1080);
}

TEST(WindowMath, SizeFixUp) {
    struct Case {
        Size game, asked, desktop, expected;
    };
    const Case cases[] = {
        {{800, 600}, {1000, 600}, {1920, 1080}, {800, 600}},    // too wide: the width follows
        {{800, 600}, {800, 900}, {1920, 1080}, {800, 600}},     // too tall: the height follows
        {{800, 600}, {3000, 2000}, {1920, 1080}, {1440, 1080}}, // held inside the desktop first
        {{800, 600}, {0, 0}, {1920, 1080}, {0, 0}},             // minimised: unchanged
        {{0, 0}, {640, 480}, {1920, 1080}, {480, 480}},         // no game size: square
    };
    for (const Case& c : cases) {
        const Size s = FitClientToAspect(c.game.w, c.game.h, c.asked.w, c.asked.h, c.desktop.w, c.desktop.h);
        EXPECT_EQ(s.w, c.expected.w) << c.asked.w << "x" << c.asked.h;
        EXPECT_EQ(s.h, c.expected.h) << c.asked.w << "x" << c.asked.h;
    }
}

TEST(WindowMath, ViewOfEachScalingMode) {
    struct Case {
        const char* what;
        int mode;
        bool fit;
        Size game, client, desktop;
        Size view;
        uint8_t layout;
    };
    const Case cases[] = {
        {"fit: bars left and right", kScaleFit, false, {800, 600}, {1920, 1080}, {1920, 1080}, {1440, 1080}, kLayoutFitHeight},
        {"fit: bars above and below", kScaleFit, false, {800, 600}, {1024, 1024}, {1920, 1080}, {1024, 768}, kLayoutFitWidth},
        {"fill: cropped, may exceed the desktop", kScaleFill, false, {800, 600}, {1920, 1080}, {1920, 1080}, {1920, 1440}, kLayoutFitWidth},
        {"fill: the other way", kScaleFill, false, {800, 600}, {1024, 1024}, {1920, 1080}, {1365, 1024}, kLayoutFitHeight},
        {"stretched", kScaleStretch, false, {800, 600}, {1920, 1080}, {1920, 1080}, {1920, 1080}, kLayoutStretched},
        {"unscaled", kScaleNone, false, {800, 600}, {1920, 1080}, {1920, 1080}, {800, 600}, kLayoutUnscaled},
        {"unscaled larger than the desktop: half the desktop", kScaleNone, false, {2560, 1440}, {1920, 1080}, {1920, 1080}, {960, 540}, kLayoutUnscaled},
        {"maximised windowed: fit whatever the mode", kScaleNone, true, {800, 600}, {1920, 1080}, {1920, 1080}, {1440, 1080}, kLayoutFitHeight},
        {"no game size: no division by zero", kScaleFit, false, {0, 0}, {1920, 1080}, {1920, 1080}, {1920, 0}, kLayoutFitWidth},
    };
    for (const Case& c : cases) {
        const View v = ComputeViewSize(c.mode, c.fit, c.game.w, c.game.h, c.client.w, c.client.h, c.desktop.w, c.desktop.h);
        EXPECT_EQ(v.size.w, c.view.w) << c.what;
        EXPECT_EQ(v.size.h, c.view.h) << c.what;
        EXPECT_EQ(v.layout, c.layout) << c.what;
    }
    const Size off = ViewOffset({1920, 1080}, {1440, 1080});
    EXPECT_EQ(off.w, 240);
    EXPECT_EQ(off.h, 0);
}

TEST(WindowMath, FrameBufferBound) {
    uint64_t bytes = 0;
    ASSERT_TRUE(FrameBufferBytes({800, 600}, &bytes));
    EXPECT_EQ(bytes, 800u * 4 * 601 + 4);
    ASSERT_TRUE(FrameBufferBytes({8192, 8192}, &bytes));
    EXPECT_EQ(bytes, 8192ull * 4 * 8193 + 4);  // past 32 bits, counted in 64
    EXPECT_FALSE(FrameBufferBytes({8193, 600}, &bytes));
    EXPECT_FALSE(FrameBufferBytes({800, 8193}, &bytes));
    EXPECT_FALSE(FrameBufferBytes({0, 0}, &bytes));
}

TEST(WindowMath, FullScreenSizeChoice) {
    const std::vector<DisplayMode> modes = {
        {640, 360, 32},    // the desktop's shape but smaller than the game
        {1920, 1080, 32},
        {1600, 900, 32},
        {1280, 720, 16},   // another depth
        {1024, 768, 32},   // another shape
        {1366, 768, 32},   // close to 16:9 but not the same by the thousandths
        {1280, 720, 32},
        {800, 0, 32},      // a broken entry
    };
    Size s = ChooseFullScreenSize(modes.data(), modes.size(), true, 1920, 1080, 800, 600, 32);
    EXPECT_EQ(s.w, 1280);
    EXPECT_EQ(s.h, 720);
    s = ChooseFullScreenSize(modes.data(), modes.size(), false, 1920, 1080, 800, 600, 32);
    EXPECT_EQ(s.w, 1920);  // the switch off: the desktop
    s = ChooseFullScreenSize(modes.data(), modes.size(), true, 1920, 1080, 2000, 1200, 32);
    EXPECT_EQ(s.w, 1920);  // nothing large enough: the desktop
    s = ChooseFullScreenSize(modes.data(), 0, true, 1920, 0, 800, 600, 32);
    EXPECT_EQ(s.w, 1920);  // no desktop height: nothing to compare against
}

TEST(WindowMath, MouseInGameCoordinates) {
    // 800 × 600 drawn at 1440 × 1080 with 240-pixel bars left and right.
    const Size off{240, 0}, view{1440, 1080}, game{800, 600};
    struct Case {
        Point client, game;
        bool far;
    };
    const Case cases[] = {
        {{240, 0}, {0, 0}, false},
        {{1679, 1079}, {799, 599}, false},
        {{960, 540}, {400, 300}, false},
        {{100, 500}, {-77, 277}, false},   // on the left bar: outside the game, not far
        {{1800, 500}, {866, 277}, false},  // on the right bar
        {{-10, 500}, {-138, 277}, true},   // left of the client area
        {{960, 1100}, {400, 611}, true},   // below it
    };
    for (const Case& c : cases) {
        const Point p = ClientToGame(c.client, off, view, game);
        EXPECT_EQ(p.x, c.game.x) << c.client.x << "," << c.client.y;
        EXPECT_EQ(p.y, c.game.y) << c.client.x << "," << c.client.y;
        EXPECT_EQ(FarOutside(p, game, off, view), c.far) << c.client.x << "," << c.client.y;
    }
    // A view of 0 × 0 leaves the position unscaled.
    const Point p = ClientToGame({50, 60}, {0, 0}, {0, 0}, game);
    EXPECT_EQ(p.x, 50);
    EXPECT_EQ(p.y, 60);
    EXPECT_TRUE(FarOutside({-1, 0}, game, {0, 0}, {0, 0}));
}

}  // namespace
