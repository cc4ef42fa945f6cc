// Tests of the composition walk, the worker pool's row split and handshake,
// and the processor present on the headless platform: the frontmost opaque
// cut, clearing, nested and flattened sets, the rule layer's size check,
// adjusted copies, the end-of-frame marks, unscaled and scaled presents and
// the black of a hidden window.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "base/engine_state.h"
#include "graphics/blend.h"
#include "graphics/compose.h"
#include "graphics/layer.h"
#include "graphics/graphics_texts.h"
#include "graphics/present.h"
#include "graphics/sprite_tiles.h"
#include "graphics/workers.h"
#include "platform/headless/headless.h"
#include "platform/ui.h"
#include "runtime/error_report.h"
#include "runtime/object_tree.h"
#include "runtime/window_records.h"
#include "shell/engine_reset.h"
#include "vm_test_util.h"

namespace {

using graphics::DirtyRect;
using graphics::Layer;
using graphics::LayerOf;
using runtime::ObjectNode;

constexpr uint32_t kSentinel = 0x5A3C1E0Fu;

class Compose : public vmtest::VmTest {
protected:
    void SetUp() override {
        VmTest::SetUp();
        graphics::InitBlend(false);
        ASSERT_TRUE(graphics::InitLayerTree(8, 8));
    }
    void TearDown() override {
        graphics::StopWorkers();
        shell::ResetEngine();
    }
    static ObjectNode* Root() { return runtime::g_objectTrees[runtime::kLayerTree].root; }
    static ObjectNode* W0() { return runtime::FindNode(Root(), "W0", true); }
    static Layer* Set() { return LayerOf(W0()); }
    // A leaf or set under W0 filled with one colour.
    static Layer* Add(const char* path, bool folder, int64_t order, int64_t x, int64_t y, int w, int h, uint32_t colour) {
        ObjectNode* n = runtime::CreateNode(Root(), path, folder, order);
        EXPECT_NE(n, nullptr);
        Layer* l = graphics::NewLayerRecord();
        n->record = l;
        EXPECT_TRUE(graphics::AllocatePixels(l, w, h));
        Fill(l, colour);
        l->x = x;
        l->y = y;
        return l;
    }
    static void Fill(Layer* l, uint32_t colour) {
        for (int64_t i = 0; i < int64_t(l->width) * l->height; ++i) std::memcpy(l->storedPixels + i * 4, &colour, 4);
    }
    static uint32_t Pixel(const Layer* l, int x, int y) {
        uint32_t p;
        std::memcpy(&p, l->storedPixels + (size_t(y) * l->width + x) * 4, 4);
        return p;
    }
    static void Dirty(Layer* set, DirtyRect r) {
        set->dirtyRect = r;
        set->dirty = 1;
    }
    // Every set under the root dirty over its whole area.
    static void ResetSetDirtyAreaAll() {
        for (const char* p : {"W0", "W0/group"})
            if (ObjectNode* n = runtime::FindNode(Root(), p, true)) graphics::ResetSetDirtyArea(n);
    }
    static int ComposeFrame() {
        ++graphics::g_compose.frame;
        return graphics::ComposeWindow(0);
    }
};

// A child in front that is opaque and covers the dirty rectangle starts the
// drawing: what lies behind is not drawn (its adjusted copy is never built)
// and the canvas is not cleared outside what the child covers.
TEST_F(Compose, FrontmostOpaqueChildCutsDrawingBehindIt) {
    struct Case {
        const char* name;
        void (*change)(Layer* front);
        bool behindDrawn;
    };
    const Case cases[] = {
        {"opaque, covering", [](Layer*) {}, false},
        {"alpha 255", [](Layer* f) { f->alpha = 255; }, true},
        {"per-pixel alpha", [](Layer* f) { f->hasAlpha = 1; }, true},
        {"add mode", [](Layer* f) { f->blendMode = 1; }, true},
        {"a pixel short of the rectangle", [](Layer* f) { f->x = 3; }, true},
        {"rule image in progress", [](Layer* f) { std::strcpy(f->ruleName, "r"); f->ruleProgress = 128; }, true},
        {"rule image done", [](Layer* f) { std::strcpy(f->ruleName, "r"); f->ruleProgress = 256; }, false},
        {"invisible", [](Layer* f) { f->visible = 0; }, true},
    };
    for (const Case& c : cases) {
        SetUp();
        Layer* behind = Add("W0/back", false, 1, 0, 0, 8, 8, 0xFF0000FFu);
        behind->colourBalance = 0x908080;  // drawing it builds a copy
        Layer* front = Add("W0/front", false, 2, 2, 2, 4, 4, 0xFF00FF00u);
        Layer* rule = Add("W0/r", false, 0, 0, 0, 4, 4, 0xFFFFFFFFu);
        rule->visible = 0;
        c.change(front);
        Fill(Set(), kSentinel);
        Dirty(Set(), {2, 2, 5, 5});
        ASSERT_EQ(ComposeFrame(), 0) << c.name;
        EXPECT_EQ(behind->adjustedCopy != nullptr, c.behindDrawn) << c.name;
        EXPECT_EQ(Pixel(Set(), 1, 1), kSentinel) << c.name << ": outside the dirty rectangle";
        EXPECT_EQ(Pixel(Set(), 6, 6), kSentinel) << c.name;
        if (!c.behindDrawn) {
            EXPECT_EQ(Pixel(Set(), 3, 3), 0xFF00FF00u) << c.name;
        }
    }
}

// A set without children turns transparent black inside its dirty
// rectangle, and only there.
TEST_F(Compose, EmptySetClearsItsDirtyRectangle) {
    Fill(Set(), kSentinel);
    Dirty(Set(), {1, 2, 3, 4});
    ASSERT_EQ(ComposeFrame(), 0);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const bool inside = x >= 1 && x <= 3 && y >= 2 && y <= 4;
            EXPECT_EQ(Pixel(Set(), x, y), inside ? 0u : kSentinel) << x << "," << y;
        }
    // A clean set is not touched.
    Fill(Set(), kSentinel);
    Set()->dirty = 0;
    ASSERT_EQ(ComposeFrame(), 0);
    EXPECT_EQ(Pixel(Set(), 2, 3), kSentinel);
}

// A leaf hanging over the set's edges lands at its position, cut to the
// set; its source origin follows the cut.
TEST_F(Compose, LeafOverTheEdgesIsPlacedAndCut) {
    Layer* l = Add("W0/a", false, 1, -2, -1, 4, 4, 0);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            const uint32_t v = 0xFF000000u | uint32_t(y * 16 + x);
            std::memcpy(l->storedPixels + (y * 4 + x) * 4, &v, 4);
        }
    Dirty(Set(), {0, 0, 7, 7});
    ASSERT_EQ(ComposeFrame(), 0);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const bool inside = x < 2 && y < 3;
            EXPECT_EQ(Pixel(Set(), x, y), inside ? 0xFF000000u | uint32_t((y + 1) * 16 + x + 2) : 0u) << x << "," << y;
        }
}

// A nested set is composed into its own buffer and drawn opaque: its
// cleared area covers what lies behind it. Flattened, it is only a group:
// its children land straight in the window's set and the back shows
// through.
TEST_F(Compose, NestedSetIsOpaqueUnlessFlattened) {
    for (bool flattened : {false, true}) {
        SetUp();
        graphics::g_layers.composeWholeSets = flattened;
        Add("W0/back", false, 1, 0, 0, 8, 8, 0xFF0000FFu);
        Add("W0/group", true, 2, 2, 2, 4, 4, 0);
        Add("W0/group/dot", false, 1, 1, 1, 1, 1, 0xFF00FF00u);
        ResetSetDirtyAreaAll();
        ASSERT_EQ(ComposeFrame(), 0);
        EXPECT_EQ(Pixel(Set(), 0, 0), 0xFF0000FFu);
        EXPECT_EQ(Pixel(Set(), 3, 3), 0xFF00FF00u) << "flattened " << flattened;
        EXPECT_EQ(Pixel(Set(), 2, 2), flattened ? 0xFF0000FFu : 0u) << "flattened " << flattened;
        EXPECT_EQ(LayerOf(runtime::FindNode(Root(), "W0/group", true))->hasAlpha, flattened ? 1 : 0);
        EXPECT_EQ(Set()->hasAlpha, 1);
    }
}

// A rule image must have its layer's size while the transition runs: one
// pixel short fails the frame with 100310; at the size it draws.
TEST_F(Compose, RuleLayerOfAnotherSizeFailsTheFrame) {
    for (int ruleWidth : {3, 4}) {
        SetUp();
        Layer* a = Add("W0/a", false, 1, 0, 0, 4, 4, 0xFF102030u);
        std::strcpy(a->ruleName, "r");  // beside it, in the current folder W0
        a->ruleProgress = 128;
        Add("W0/r", false, 0, 0, 0, ruleWidth, 4, 0)->visible = 0;
        Dirty(Set(), {0, 0, 7, 7});
        const int result = ComposeFrame();
        if (ruleWidth == 3) {
            EXPECT_EQ(result, -1);
            EXPECT_TRUE(Reported(runtime::kErrRuleLayerSize, std::string("a"), 4, 4, std::string("r"), 3, 4))
                << runtime::g_errorReport.message;
            EXPECT_TRUE(base::QuitRequested());
        } else {
            EXPECT_EQ(result, 0);
        }
    }
}

// Neutral colour balance and saturation leave the stored pixels in use and
// build no copy; otherwise the copy is built once per frame.
TEST_F(Compose, AdjustedCopyOnlyWhenNotNeutralAndOncePerFrame) {
    Layer* a = Add("W0/a", false, 1, 0, 0, 8, 8, 0xFF406080u);
    Dirty(Set(), {0, 0, 7, 7});
    ASSERT_EQ(ComposeFrame(), 0);
    EXPECT_EQ(a->adjustedCopy, nullptr);
    EXPECT_EQ(a->displayPixels, a->storedPixels);
    EXPECT_EQ(Pixel(Set(), 4, 4), 0xFF406080u);

    a->saturation = 0;  // grey
    Dirty(Set(), {0, 0, 7, 7});
    ASSERT_EQ(ComposeFrame(), 0);
    ASSERT_NE(a->adjustedCopy, nullptr);
    EXPECT_EQ(a->displayPixels, a->adjustedCopy);
    const uint32_t grey = Pixel(Set(), 4, 4);
    EXPECT_EQ(grey & 0xFF, (grey >> 8) & 0xFF);
    EXPECT_EQ(grey, 0xFF606060u);
    // Within the same frame the copy stands even when the stored pixels change.
    Fill(a, 0xFF000000u);
    Dirty(Set(), {0, 0, 7, 7});
    ASSERT_EQ(graphics::ComposeWindow(0), 0);
    EXPECT_EQ(Pixel(Set(), 4, 4), grey);
    // The next frame rebuilds it; back to neutral uses the stored pixels.
    Dirty(Set(), {0, 0, 7, 7});
    ASSERT_EQ(ComposeFrame(), 0);
    EXPECT_EQ(Pixel(Set(), 4, 4), 0xFF000000u);
    a->saturation = 128;
    Fill(a, 0xFF112233u);
    Dirty(Set(), {0, 0, 7, 7});
    ASSERT_EQ(ComposeFrame(), 0);
    EXPECT_EQ(a->displayPixels, a->storedPixels);
    EXPECT_EQ(Pixel(Set(), 4, 4), 0xFF112233u);
}

// What presenting ends: every set's dirty and present marks.
TEST_F(Compose, FrameEndClearsDirtyAndPresentMarks) {
    Add("W0/group", true, 1, 0, 0, 4, 4, 0);
    ResetSetDirtyAreaAll();
    ASSERT_EQ(ComposeFrame(), 0);
    EXPECT_TRUE(Set()->presentPending);
    graphics::ClearFrameMarks();
    for (const char* p : {"W0", "W0/group"}) {
        const Layer* l = LayerOf(runtime::FindNode(Root(), p, true));
        EXPECT_FALSE(l->dirty) << p;
        EXPECT_FALSE(l->presentPending) << p;
    }
}

// Hidden windows, invisible sets and windows without a set are skipped.
TEST_F(Compose, SkippedWindows) {
    Fill(Set(), kSentinel);
    Dirty(Set(), {0, 0, 7, 7});
    Set()->visible = 0;
    EXPECT_EQ(ComposeFrame(), 0);
    EXPECT_EQ(Pixel(Set(), 0, 0), kSentinel);
    Set()->visible = 1;
    runtime::g_windows.records[0].visible = 0;
    EXPECT_EQ(ComposeFrame(), 0);
    EXPECT_EQ(Pixel(Set(), 0, 0), kSentinel);
    EXPECT_EQ(graphics::ComposeWindow(1), 0);
}

// Drawing a set in bands of rows (every layer into one band before the
// next, bands shared among the workers) gives the bytes of drawing it layer
// by layer: with the frontmost opaque cut and without, nested and
// flattened, with rule images (one of them a nested set drawn later in the
// walk, read as it was before), adjusted copies and several modes, on
// layers hanging over the edges.
TEST_F(Compose, BandsDrawWhatLayerByLayerDraws) {
    struct Scene {
        bool flattened, cut;
    };
    auto build = [this](const Scene& sc) {
        SetUp();
        ASSERT_TRUE(graphics::InitLayerTree(40, 37));
        graphics::g_layers.composeWholeSets = sc.flattened;
        uint32_t seed = 99;
        auto noise = [&seed](Layer* l, bool opaque) {
            for (int64_t i = 0; i < int64_t(l->width) * l->height * 4; ++i) {
                seed = seed * 1103515245u + 12345u;
                l->storedPixels[i] = uint8_t(seed >> 23);
                if (opaque && i % 4 == 3) l->storedPixels[i] = 255;
            }
        };
        struct Leaf {
            const char* path;
            bool folder;
            int64_t order, x, y;
            int w, h;
            int mode;
            int32_t alpha;
            bool hasAlpha;
        };
        const Leaf leaves[] = {
            {"W0/under", false, 1, 0, 0, 40, 37, 5, 256, false},
            {"W0/cover", false, 2, 0, 0, 40, 37, 0, 256, false},
            {"W0/a", false, 3, -3, 5, 20, 20, 0, 200, true},
            {"W0/b", false, 4, 10, -4, 25, 30, 3, 256, false},
            {"W0/c", false, 5, 7, 9, 30, 25, 10, 128, true},
            {"W0/f", false, 6, 1, 20, 18, 16, 14, 256, false},
            {"W0/group", true, 7, 15, 12, 18, 16, 0, 256, false},
            {"W0/group/g1", false, 1, -2, 3, 12, 9, 1, 256, true},
            {"W0/group/g2", false, 2, 4, -1, 10, 12, 8, 90, false},
            {"W0/group/rr", false, 3, 0, 0, 10, 12, 0, 256, false},
            {"W0/d", false, 8, 22, 2, 16, 30, 17, 77, false},
            {"W0/e", false, 9, -5, -5, 50, 12, 0, 256, true},
            {"W0/r", false, 10, 0, 0, 16, 30, 0, 256, false},
        };
        for (const Leaf& lf : leaves) {
            Layer* l = Add(lf.path, lf.folder, lf.order, lf.x, lf.y, lf.w, lf.h, 0);
            noise(l, !lf.hasAlpha);
            l->blendMode = lf.mode;
            l->alpha = lf.alpha;
            l->hasAlpha = lf.hasAlpha;
        }
        auto at = [](const char* path) { return LayerOf(runtime::FindNode(Root(), path, false)); };
        if (!sc.cut) at("W0/cover")->visible = 0;
        at("W0/r")->visible = 0;
        at("W0/group/rr")->visible = 0;
        at("W0/e")->saturation = 40;
        LayerOf(runtime::FindNode(Root(), "W0/group", true))->colourBalance = 0x7090A0;
        Layer* d = at("W0/d");
        Layer* f = at("W0/f");  // its rule image is the nested set, composed after it
        Layer* g2 = at("W0/group/g2");
        ASSERT_TRUE(d && f && g2);
        std::strcpy(d->ruleName, "r");
        d->ruleProgress = 128;
        d->ruleEdge = 64;
        std::strcpy(f->ruleName, "group/");
        f->ruleProgress = 100;
        f->ruleEdge = 200;
        std::strcpy(g2->ruleName, "group/rr");
        g2->ruleProgress = 60;
        g2->ruleEdge = 0;
    };
    auto compose = [](int workers, bool layerByLayer, int32_t bandRows) {
        graphics::StartWorkers(workers);
        graphics::g_compose.layerByLayer = layerByLayer;
        graphics::g_compose.bandRows = bandRows;
        Layer* group = LayerOf(runtime::FindNode(Root(), "W0/group", true));
        Fill(Set(), kSentinel);
        Fill(group, 0x80402010u);
        Dirty(Set(), {2, 3, 37, 33});
        ResetSetDirtyAreaAll();
        Dirty(Set(), {2, 3, 37, 33});
        EXPECT_EQ(ComposeFrame(), 0);
        graphics::StopWorkers();
        std::vector<uint8_t> out(Set()->storedPixels, Set()->storedPixels + 40 * 37 * 4);
        out.insert(out.end(), group->storedPixels, group->storedPixels + 18 * 16 * 4);
        return out;
    };
    for (const Scene sc : {Scene{false, false}, Scene{false, true}, Scene{true, false}, Scene{true, true}}) {
        build(sc);
        const std::vector<uint8_t> expected = compose(0, true, 0);
        EXPECT_NE(std::count(expected.begin(), expected.end(), 0), int64_t(expected.size())) << "something is drawn";
        struct Run {
            int workers;
            int32_t bandRows;
        };
        for (const Run run : {Run{0, 0}, Run{0, 1}, Run{0, 3}, Run{2, 1}, Run{2, 5}, Run{2, 0}, Run{1, 64}}) {
            build(sc);
            EXPECT_EQ(compose(run.workers, false, run.bandRows), expected)
                << "flattened " << sc.flattened << ", cut " << sc.cut << ", " << run.workers << " workers, "
                << run.bandRows << " rows a band";
        }
    }
}

// ---- the worker pool ---------------------------------------------------------------

TEST(Workers, RowSplit) {
    struct Case {
        int n;
        int32_t rows;
        std::vector<std::pair<int32_t, int32_t>> ranges;  // first, last
    };
    const Case cases[] = {
        {4, 10, {{0, 1}, {2, 4}, {5, 6}, {7, 9}}},
        {1, 10, {{0, 9}}},
        {2, 3, {{0, 0}, {1, 2}}},
        {4, 2, {{0, -1}, {0, 0}, {1, 0}, {1, 1}}},  // empty ranges for some workers
    };
    for (const Case& c : cases)
        for (int i = 0; i < c.n; ++i) {
            const graphics::RowRange r = graphics::WorkerRows(i, c.n, c.rows);
            EXPECT_EQ(r.first, c.ranges[i].first) << c.n << " workers, " << c.rows << " rows, worker " << i;
            EXPECT_EQ(r.end - 1, c.ranges[i].second) << c.n << " workers, " << c.rows << " rows, worker " << i;
        }
    EXPECT_EQ(graphics::WorkerCountFor(2, 1, 4), 2);
    EXPECT_EQ(graphics::WorkerCountFor(8, 1, 4), 4);
    EXPECT_EQ(graphics::WorkerCountFor(0, 1, 4), 1);
    EXPECT_EQ(graphics::WorkerCountFor(8, 1, 1), 1);
}

// Every row is done once, each worker's range by one thread: the ranges of
// a dispatch through the pool, with one worker and with four, many times
// over (the handshake must neither lose nor repeat a job).
namespace rows {
std::mutex m;
std::vector<std::thread::id> byRow;
const uint8_t* base = nullptr;
int calls = 0;
void Record(uint8_t* dst, const uint8_t*, const uint8_t*, const int32_t*, int32_t, int32_t) {
    std::lock_guard g(m);
    const size_t row = size_t(dst - base) / 4;
    byRow[row] = std::this_thread::get_id();
    ++calls;
}
}  // namespace rows

TEST(Workers, DispatchRunsEachRangeOnOneWorker) {
    shell::ResetEngine();
    for (int n : {0, 1, 4}) {
        graphics::StartWorkers(n);
        ASSERT_EQ(graphics::WorkerCount(), n);
        for (int round = 0; round < 200; ++round) {
            std::vector<uint8_t> dst(10 * 4), src(10 * 4);
            rows::base = dst.data();
            rows::byRow.assign(10, std::thread::id());
            rows::calls = 0;
            struct {
                graphics::BlendRowFn fn;
                uint8_t* dst;
                size_t dstStride;
                const uint8_t* src;
                size_t srcStride;
                const uint8_t* mask;
                size_t maskStride;
                const int32_t* weights;
                int32_t alpha, bytes;
            } job{rows::Record, dst.data(), 4, src.data(), 4, nullptr, 0, nullptr, 256, 4};
            ASSERT_EQ(graphics::Dispatch(graphics::kJobBlendPlain, 10, &job), 0);
            ASSERT_EQ(rows::calls, 10) << n << " workers";
            const std::vector<std::vector<int>> groups =
                n == 4 ? std::vector<std::vector<int>>{{0, 1}, {2, 3, 4}, {5, 6}, {7, 8, 9}}
                       : std::vector<std::vector<int>>{{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}};
            std::vector<std::thread::id> seen;
            for (const auto& g : groups) {
                for (int row : g) ASSERT_EQ(rows::byRow[row], rows::byRow[g[0]]) << n << " workers, row " << row;
                seen.push_back(rows::byRow[g[0]]);
            }
            for (size_t i = 0; i < seen.size(); ++i) {
                EXPECT_EQ(seen[i] == std::this_thread::get_id(), n == 0) << n << " workers";
                for (size_t j = i + 1; j < seen.size(); ++j) EXPECT_NE(seen[i], seen[j]);
            }
        }
        graphics::StopWorkers();
        EXPECT_EQ(graphics::WorkerCount(), 0);
    }
    EXPECT_EQ(graphics::Dispatch(12345, 4, nullptr), -1) << "a code without a job fails";
}

// Two workers run their parts at the same time: each waits inside its row
// for the other to arrive, which it never would if one part ran after the
// other (the wait gives up after 20 s rather than hang).
namespace meet {
std::atomic<int> arrived{0};
std::atomic<int> met{0};
void Row(uint8_t*, const uint8_t*, const uint8_t*, const int32_t*, int32_t, int32_t) {
    arrived.fetch_add(1);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (arrived.load() < 2 && std::chrono::steady_clock::now() < until) std::this_thread::yield();
    if (arrived.load() >= 2) met.fetch_add(1);
}
}  // namespace meet

TEST(Workers, TwoWorkersRunAtOnce) {
    shell::ResetEngine();
    graphics::StartWorkers(2);
    std::vector<uint8_t> dst(2 * 4), src(2 * 4);
    struct {
        graphics::BlendRowFn fn;
        uint8_t* dst;
        size_t dstStride;
        const uint8_t* src;
        size_t srcStride;
        const uint8_t* mask;
        size_t maskStride;
        const int32_t* weights;
        int32_t alpha, bytes;
    } job{meet::Row, dst.data(), 4, src.data(), 4, nullptr, 0, nullptr, 256, 4};
    for (int round = 0; round < 20; ++round) {
        meet::arrived = 0;
        meet::met = 0;
        ASSERT_EQ(graphics::Dispatch(graphics::kJobBlendPlain, 2, &job), 0);
        ASSERT_EQ(meet::met.load(), 2) << "round " << round;
    }
    graphics::StopWorkers();
}

// ---- presenting --------------------------------------------------------------------

class Present : public Compose {
protected:
    platform::WindowHandle window = nullptr;
    void SetUp() override {
        Compose::SetUp();
        platform::WindowClassDesc cls{};
        cls.name = "QvPresentTest";
        cls.proc = [](platform::WindowHandle w, uint32_t m, uintptr_t wp, intptr_t lp) {
            return platform::DefaultWindowProc(w, m, wp, lp);
        };
        ASSERT_TRUE(platform::RegisterWindowClass(cls));
        platform::WindowDesc d{};
        d.className = "QvPresentTest";
        d.width = 16;
        d.height = 16;
        window = platform::MakeWindow(d);
        ASSERT_NE(window, nullptr);
        int cw = 0, ch = 0;
        platform::GetClientSize(window, &cw, &ch);
        runtime::g_windows.records[0].handle = window;
        runtime::g_windows.display.client = {cw, ch};
        runtime::g_windows.display.view = {8, 8};
        runtime::g_windows.display.viewOffset = {0, 0};
    }
    uint32_t Shown(int x, int y) const {
        const auto img = platform::headless::WindowImage(window);
        return img.pixels.at(size_t(y) * size_t(img.width) + size_t(x));
    }
};

// Unscaled, the whole set goes up when the window asks for it, and after
// that only the area composed in the frame.
TEST_F(Present, UnscaledCopiesOnlyThePresentRectangle) {
    Add("W0/a", false, 1, 0, 0, 8, 8, 0xFF102030u);
    ResetSetDirtyAreaAll();
    ASSERT_EQ(ComposeFrame(), 0);
    graphics::PresentWindows();
    EXPECT_EQ(Shown(0, 0), 0x102030u);
    EXPECT_EQ(Shown(7, 7), 0x102030u);
    EXPECT_EQ(Shown(8, 8), 0u) << "outside the view";
    EXPECT_FALSE(Set()->dirty);

    Fill(LayerOf(runtime::FindNode(Root(), "W0/a", false)), 0xFF405060u);
    Dirty(Set(), {2, 3, 4, 5});
    ASSERT_EQ(ComposeFrame(), 0);
    Fill(Set(), 0xFF405060u);  // outside the rectangle the window keeps the old image
    graphics::PresentWindows();
    EXPECT_EQ(Shown(2, 3), 0x405060u);
    EXPECT_EQ(Shown(4, 5), 0x405060u);
    EXPECT_EQ(Shown(1, 3), 0x102030u);
    EXPECT_EQ(Shown(5, 5), 0x102030u);
    // Nothing composed: nothing presented.
    const uint64_t before = platform::headless::WindowImage(window).presents;
    graphics::PresentWindows();
    EXPECT_EQ(platform::headless::WindowImage(window).presents, before);
}

// Scaled, the image is stretched through the work buffer into the view,
// with black bars around a view smaller than the client area.
TEST_F(Present, ScaledNearestWithBars) {
    graphics::g_present.smoothing = false;
    runtime::g_windows.display.view = {12, 12};
    runtime::g_windows.display.viewOffset = {2, 2};
    Layer* a = Add("W0/a", false, 1, 0, 0, 8, 8, 0);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const uint32_t v = 0xFF000000u | uint32_t(y * 16 + x);
            std::memcpy(a->storedPixels + (y * 8 + x) * 4, &v, 4);
        }
    ResetSetDirtyAreaAll();
    ASSERT_EQ(ComposeFrame(), 0);
    graphics::PresentWindows();
    EXPECT_EQ(Shown(0, 0), 0u);
    EXPECT_EQ(Shown(15, 15), 0u);
    EXPECT_EQ(Shown(1, 8), 0u);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x)
            EXPECT_EQ(Shown(2 + x, 2 + y), uint32_t((y * 8 / 12) * 16 + x * 8 / 12)) << x << "," << y;
}

// Bilinear sampling with centred grids: 0 and 255 stretched to four pixels.
TEST(PresentScale, BilinearWeights) {
    shell::ResetEngine();
    const uint8_t src[8] = {0, 0, 0, 0, 255, 255, 255, 255};
    uint8_t dst[16] = {};
    graphics::ScaleImage(src, 2, 1, 8, dst, 4, 1, 16, true);
    const uint8_t expected[4] = {0, 64, 191, 255};
    for (int x = 0; x < 4; ++x)
        for (int b = 0; b < 4; ++b) EXPECT_EQ(dst[x * 4 + b], expected[x]) << x;
}

// Each channel of each pixel weighs its own channel of the four nearest
// source pixels, in both directions, with the pool splitting the rows.
TEST(PresentScale, BilinearKeepsChannelsApart) {
    shell::ResetEngine();
    graphics::StartWorkers(2);
    const int sw = 5, sh = 4, dw = 7, dh = 9;
    std::vector<uint8_t> src(sw * sh * 4), dst(dw * dh * 4);
    uint32_t seed = 7;
    for (uint8_t& v : src) v = uint8_t((seed = seed * 1103515245u + 12345u) >> 24);
    graphics::ScaleImage(src.data(), sw, sh, sw * 4, dst.data(), dw, dh, dw * 4, true);
    graphics::StopWorkers();
    auto pos = [](int i, int s, int d) { return std::clamp(((2 * i + 1) * s * 256) / (2 * d) - 128, 0, (s - 1) * 256); };
    for (int y = 0; y < dh; ++y)
        for (int x = 0; x < dw; ++x)
            for (int b = 0; b < 4; ++b) {
                const int py = pos(y, sh, dh), px = pos(x, sw, dw);
                const int y0 = py >> 8, y1 = std::min(y0 + 1, sh - 1), x0 = px >> 8, x1 = std::min(x0 + 1, sw - 1);
                const int wy = py & 255, wx = px & 255;
                auto at = [&](int xx, int yy) { return int(src[(yy * sw + xx) * 4 + b]); };
                const int top = at(x0, y0) * (256 - wx) + at(x1, y0) * wx;
                const int bottom = at(x0, y1) * (256 - wx) + at(x1, y1) * wx;
                EXPECT_EQ(dst[(y * dw + x) * 4 + b], (top * (256 - wy) + bottom * wy + 32768) >> 16)
                    << x << "," << y << " byte " << b;
            }
}

// A hidden window (or an invisible set) is painted black once; showing it
// again presents the whole set.
TEST_F(Present, HiddenWindowPaintedBlackOnce) {
    Add("W0/a", false, 1, 0, 0, 8, 8, 0xFF102030u);
    ResetSetDirtyAreaAll();
    ASSERT_EQ(ComposeFrame(), 0);
    graphics::PresentWindows();
    runtime::g_windows.records[0].visible = 0;
    const uint64_t before = platform::headless::WindowImage(window).presents;
    graphics::PresentWindows();
    graphics::PresentWindows();
    EXPECT_EQ(platform::headless::WindowImage(window).presents, before + 1);
    EXPECT_EQ(Shown(3, 3), 0u);
    runtime::g_windows.records[0].visible = 1;
    graphics::PresentWindows();
    EXPECT_EQ(Shown(3, 3), 0x102030u);
}

}  // namespace
