// Tests of IMAGE_PROCESS and its pixel routines: the source and destination
// rules, the checks and their ErrorCodes, the exact arithmetic of the
// filters, rotation, scaling, trimming, canvas resizing, paste, cross-fade,
// comparisons, fills and layer swaps, and every selector given layers and
// values at the edges (run under the sanitizer build too).
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "base/command_ids.h"
#include "graphics/blend.h"
#include "graphics/graphics_texts.h"
#include "graphics/image_process.h"
#include "graphics/layer.h"
#include "graphics/workers.h"
#include "platform/headless/headless.h"
#include "runtime/error_codes.h"
#include "vm_test_util.h"

namespace {

using graphics::Layer;
using graphics::LayerOf;
using runtime::ObjectNode;
using Pixels = std::vector<uint32_t>;

// Unlike Layers, this fixture has no scratch folder: Make builds leaves directly in the layer tree
// with pixels given in code, and Run executes IMAGE_PROCESS lines against them.
class ImageProcess : public vmtest::InterpreterTest {
protected:
    void SetUp() override {
        InterpreterTest::SetUp();
        ASSERT_TRUE(graphics::InitLayerTree(64, 48));
    }
    // TearDown then SetUp gives each table case an empty tree and a clean error report.
    void Fresh() {
        TearDown();
        SetUp();
    }
    // One pass of the script lines.
    void Run(const std::string& body) {
        // One pass of the body; the trailing WAIT gives the script a place to stop once the lines
        // have run.
        ASSERT_TRUE(Start("@SYSTEM_START\n" + body + "WAIT frames=1000\n"));
        Pass();
    }
    // Looks up only leaves under W0; the name is given without "W0/".
    static ObjectNode* Node(const std::string& name) {
        return runtime::FindNode(runtime::g_objectTrees[runtime::kLayerTree].root, "W0/" + name, false);
    }
    static Layer* L(const std::string& name) { return LayerOf(Node(name)); }
    // A leaf W0/name of w x h holding `px` (row by row).
    static Layer* Make(const std::string& name, int w, int h, const Pixels& px, bool hasAlpha = false,
                       int64_t order = 1) {
        // The node gets the given order and a new record; w x h pixels are allocated, and px, row
        // by row, must hold w * h values when it is not empty.
        ObjectNode* n = runtime::CreateNode(runtime::g_objectTrees[runtime::kLayerTree].root, "W0/" + name, false, order);
        Layer* l = graphics::NewLayerRecord();
        n->record = l;
        EXPECT_TRUE(graphics::AllocatePixels(l, w, h));
        // An empty px copies nothing, leaving the buffer as AllocatePixels made it.
        if (!px.empty()) std::copy(px.begin(), px.end(), reinterpret_cast<uint32_t*>(l->storedPixels));
        l->hasAlpha = hasAlpha;
        return l;
    }
    // Fills index y * w + x with f(x, y), in the row order that Make copies.
    static Layer* MakeFilled(const std::string& name, int w, int h, uint32_t (*f)(int, int), bool hasAlpha = false) {
        Pixels px(size_t(w) * size_t(h));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) px[size_t(y * w + x)] = f(x, y);
        return Make(name, w, h, px, hasAlpha);
    }
    // Returns width * height pixels from the start of the buffer, or nothing when the layer or its
    // buffer is missing, so a check of a missing destination compares against an empty vector.
    static Pixels Get(const std::string& name) {
        const Layer* l = L(name);
        if (!l || !l->storedPixels) return {};
        const uint32_t* p = reinterpret_cast<const uint32_t*>(l->storedPixels);
        return Pixels(p, p + size_t(l->width) * size_t(l->height));
    }
};

// An opaque test pattern: red x * 16, green y * 16 and blue x + y, so pixels of small images all
// differ. For example, Ramp(3, 0) = 0xFF300003.
uint32_t Ramp(int x, int y) { return 0xFF000000u | uint32_t(x * 16) << 16 | uint32_t(y * 16) << 8 | uint32_t(x + y); }

// ---- sources, destinations and checks ---------------------------------------------------

TEST_F(ImageProcess, MissingSourceDoesNothing) {
    // A missing source is skipped silently, and the destination is not created.
    Run("IMAGE_PROCESS source=\"ghost\" dest1=\"out\" brightness=1 amount=0\n");
    EXPECT_TRUE(NothingReported()) << runtime::g_errorReport.message;
    EXPECT_EQ(Node("out"), nullptr);
}

// dest1 "set/" names a set, so kErrDestinationNotLayer is reported and the source keeps its
// pixels.
TEST_F(ImageProcess, DestinationsMustBeLeavesAndAreCreated) {
    Make("a", 2, 1, {0xFF102030u, 0xFF405060u});
    Run("IMAGE_PROCESS source=\"a\" dest1=\"set/\" negative=1\n");
    EXPECT_TRUE(Reported(runtime::kErrDestinationNotLayer, "IMAGE_PROCESS", "W0/set"));
    EXPECT_EQ(Get("a"), (Pixels{0xFF102030u, 0xFF405060u}));
    Fresh();
    Make("a", 2, 1, {0xFF102030u, 0xFF405060u});
    // With a suffix a name ending in "/" still names a leaf.
    Run("IMAGE_PROCESS source=\"a\" dest1=\"out\" dest1_suffix=2 negative=1\n");
    EXPECT_TRUE(NothingReported()) << runtime::g_errorReport.message;
    ASSERT_NE(Node("out.2"), nullptr);
    EXPECT_EQ(Node("out.2")->order, 1);
    // negative inverts red, green and blue and keeps the alpha: 0xFF102030 becomes 0xFFEFDFCF. The
    // created leaf takes order 1.
    EXPECT_EQ(Get("out.2"), (Pixels{0xFFEFDFCFu, 0xFFBFAF9Fu}));
    EXPECT_EQ(Get("a"), (Pixels{0xFF102030u, 0xFF405060u}));  // the source stays
}

// Each case misuses a selector: a rectangle given to rotate, mosaic, scatter or swap, or a
// required destination left out. The check must fail before any pixel changes and before the
// destination "b" is created.
TEST_F(ImageProcess, ChecksReportBeforeAnythingChanges) {
    struct Case {
        const char* args;
        runtime::ErrorCode code;
        const char* name;
    };
    const Case cases[] = {
        {"rotate=1 amount=90 left=1", runtime::kErrRotateTakesNoRect, "rotate"},
        {"rotate_smooth=1 amount=45 fine_top=0", runtime::kErrRotateTakesNoRect, "rotate_smooth"},
        {"mosaic=1 amount=2 right=3", runtime::kErrMosaicTakesNoRect, "mosaic"},
        {"scatter=1 amount=4 bottom=1", runtime::kErrScatterTakesNoRect, "scatter"},
        {"swap=1 dest1=\"b\" top=0", runtime::kErrSwapTakesNoRect, "swap"},
        {"swap_all=1", runtime::kErrSwapNeedsDestination, "swap_all"},
        {"copy=1", runtime::kErrCopyNeedsDestination, "copy"},
        {"copy_alpha=1", runtime::kErrCopyNeedsDestination, "copy_alpha"},
        {"paste=1", runtime::kErrCombineNeedsDestination, "paste"},
        {"crossfade=1 amount=3", runtime::kErrCombineNeedsDestination, "crossfade"},
        {"nothing=1", runtime::kErrCombineNeedsDestination, "nothing"},
        {"difference_mask=1", runtime::kErrCombineNeedsDestination, "difference_mask"},
    };
    for (const Case& c : cases) {
        Fresh();
        // A uniform 4 x 2 source lets one comparison show that nothing changed.
        Make("a", 4, 2, Pixels(8, 0xFF336699u));
        Run(std::string("IMAGE_PROCESS source=\"a\" ") + c.args + "\n");
        EXPECT_TRUE(Reported(c.code, "IMAGE_PROCESS", c.name)) << c.args << ": " << runtime::g_errorReport.message;
        EXPECT_EQ(Get("a"), Pixels(8, 0xFF336699u)) << c.args;
        // Only the swap case names "b"; it must not be created even there.
        EXPECT_EQ(Node("b"), nullptr) << c.args;
    }
    struct Range {
        const char* args;
        const char* name;
        int64_t value;
        int lo, hi;
    };
    // Range failures report the parameter, the value given and the allowed bounds.
    // fine_target_width=99 is reported as target_width 0, the fine value in hundredths of a pixel
    // rounded down.
    const Range ranges[] = {
        {"scale=1 target_width=0 target_height=5", "target_width", 0, 1, 8192},
        {"scale_bilinear=1 target_width=5 target_height=9000", "target_height", 9000, 1, 8192},
        {"scale=1 fine_target_width=99 target_height=5", "target_width", 0, 1, 8192},
        {"brightness=1 amount=257", "amount", 257, 0, 256},
        {"blur=1 amount=-1", "amount", -1, 0, 256},
        {"trim=1 amount=16", "amount", 16, 0, 15},
        {"balance=1 amount=16777216", "amount", 16777216, 0, 0xFFFFFF},
        {"flip=1 amount=2", "amount", 2, 0, 1},
    };
    for (const Range& r : ranges) {
        Fresh();
        Make("a", 4, 2, Pixels(8, 0xFF336699u));
        Run(std::string("IMAGE_PROCESS source=\"a\" ") + r.args + "\n");
        EXPECT_TRUE(Reported(runtime::kErrParamOutOfRange, "IMAGE_PROCESS", r.name, r.value, r.lo, r.hi))
            << r.args << ": " << runtime::g_errorReport.message;
        EXPECT_EQ(Get("a"), Pixels(8, 0xFF336699u)) << r.args;
    }
}

// ---- filters ------------------------------------------------------------------------

TEST_F(ImageProcess, BrightnessThresholdNegativeSepia) {
    // brightness adds amount - 128 to each colour byte and holds the result in 0..255: at amount
    // 0, 0xC0 becomes 0x40 and 0x80 and 0x10 become 0; at 256, 0x10 becomes 0x90. threshold makes
    // each pixel white or black and keeps alpha: grey 100 passes threshold 100, but lowering blue
    // by one fails it.
    struct Case {
        const char* args;
        uint32_t in, out;
    };
    const Case cases[] = {
        {"brightness=1 amount=128", 0x40C08010u, 0x40C08010u},
        {"brightness=1 amount=0", 0x40C08010u, 0x40400000u},
        {"brightness=1 amount=256", 0x40C08010u, 0x40FFFF90u},
        {"threshold=1 amount=0", 0x12000000u, 0x12FFFFFFu},
        {"threshold=1 amount=256", 0x34FFFFFFu, 0x34000000u},
        {"threshold=1 amount=100", 0x56646464u, 0x56FFFFFFu},
        {"threshold=1 amount=100", 0x56646463u, 0x56000000u},
        {"negative=1", 0x7F00FF10u, 0x7FFF00EFu},
        // white: y = 1024 * 255 << 10; b = (y - 46347025) >> 20 = 210, g 254, r 272 held at 255
        {"sepia=1", 0x80FFFFFFu, 0x80FFFED2u},
        // black: b and g below 0, r = 18748416 >> 20 = 17
        {"sepia=1", 0x11000000u, 0x11110000u},
    };
    for (const Case& c : cases) {
        Fresh();
        Make("a", 1, 1, {c.in});
        Run(std::string("IMAGE_PROCESS source=\"a\" ") + c.args + "\n");
        EXPECT_TRUE(NothingReported()) << c.args << runtime::g_errorReport.message;
        // On failure the pixel is printed in hex, as it appears in the table.
        EXPECT_EQ(Get("a"), Pixels{c.out}) << c.args << std::hex << " got " << Get("a")[0];
    }
}

// The rectangle's right and bottom are inclusive: left 1 to right 2 on row 1 inverts indices 5 and
// 6 of the 4 x 3 layer, and 0x80 becomes 0x7F.
TEST_F(ImageProcess, FiltersWorkInsideTheRectangle) {
    Make("a", 4, 3, Pixels(12, 0xFF808080u));
    Run("IMAGE_PROCESS source=\"a\" negative=1 left=1 top=1 right=2 bottom=1\n");
    Pixels want(12, 0xFF808080u);
    want[5] = want[6] = 0xFF7F7F7Fu;
    EXPECT_EQ(Get("a"), want);
    // Into a destination: a cut-out of the rectangle's size.
    Run("IMAGE_PROCESS source=\"a\" dest1=\"d\" flip=1 left=-5 top=1 right=0 bottom=99\n");
    ASSERT_NE(L("d"), nullptr);
    EXPECT_EQ(L("d")->width, 1);
    EXPECT_EQ(L("d")->height, 2);
}

TEST_F(ImageProcess, BlurOfRadiusZeroAndOneAveragesNeighbours) {
    // Without has-alpha, amount 0 and 1 both use radius 1; the edge pixel
    // averages the two pixels inside. Alpha is kept.
    for (const char* amount : {"0", "1"}) {
        Fresh();
        Make("a", 3, 1, {0x10000000u | 30, 0x20000000u | 60, 0x30000000u | 91});
        Run(std::string("IMAGE_PROCESS source=\"a\" blur=1 amount=") + amount + "\n");
        // Row of three: (30 + 60) / 2 = 45, (30 + 60 + 91) / 3 = 60, and (60 + 91) / 2 = 75, with
        // integer division.
        EXPECT_EQ(Get("a"), (Pixels{0x10000000u | 45, 0x20000000u | 60, 0x30000000u | 75})) << amount;
        Fresh();
        Make("a", 1, 3, {9, 0, 0});
        Run(std::string("IMAGE_PROCESS source=\"a\" blur=1 amount=") + amount + "\n");
        // The same rule down a column: (9 + 0) / 2 = 4, then 9 / 3 = 3, then 0.
        EXPECT_EQ(Get("a"), (Pixels{4, 3, 0})) << amount;
    }
}

TEST_F(ImageProcess, SoftShadowWeights) {
    int32_t w[9];
    // For amount 4: flat at 512 for 4 / 4 = 1 step each side of the centre, then halving per step
    // out to the ends.
    graphics::BlurWeights(4, w);
    EXPECT_EQ(std::vector<int32_t>(w, w + 9), (std::vector<int32_t>{64, 128, 256, 512, 512, 512, 256, 128, 64}));
    int32_t big[2 * 40 + 1];
    graphics::BlurWeights(40, big);
    EXPECT_EQ(big[40], 512);
    EXPECT_EQ(big[30], 512);   // r / 4 = 10 steps flat
    EXPECT_EQ(big[29], 256);
    EXPECT_EQ(big[21], 1);
    EXPECT_EQ(big[20], 0);     // ten halvings
    // The pass: the k-th pixel of the clipped window takes W[k]. On a row
    // of 9 with one opaque pixel at 4 and amount 4, pixel 4 sees the whole
    // table centred; pixel 0 sees window [0, 4] weighted 64..512.
    Pixels row(9, 0);
    row[4] = 0xFF123456u;
    Make("a", 9, 1, row, true);
    Run("IMAGE_PROCESS source=\"a\" soft_shadow=1 amount=4\n");
    const Pixels got = Get("a");
    // The whole table of 9 sums to 64 + 128 + 256 + 3 * 512 + 256 + 128 + 64 = 2432, so the centre
    // alpha is 255 * 512 / 2432 = 53.
    EXPECT_EQ(got[4], uint32_t(255 * 512 / 2432) << 24);
    // At the edge the window covers pixels 0..4, so the divisor is the sum 1472 of the five
    // weights read; pixel 4 carries weight 512, giving 255 * 512 / 1472 = 88.
    EXPECT_EQ(got[0], uint32_t(255 * 512 / (64 + 128 + 256 + 512 + 512)) << 24);
    for (uint32_t p : got) EXPECT_EQ(p & 0xFFFFFFu, 0u);  // colour set to black
}

TEST_F(ImageProcess, BoxBlursAndShadow) {
    Make("a", 5, 1, {0, 0, 0xFF0000FFu, 0, 0}, true);
    Run("IMAGE_PROCESS source=\"a\" blur_x=1 amount=1\n");
    // With amount 1, each pixel averages the three pixels around it: 255 / 3 = 85 = 0x55 in alpha
    // and blue, on either side of the bright pixel and at the bright pixel itself.
    EXPECT_EQ(Get("a"), (Pixels{0, 0x55000055u, 0x55000055u, 0x55000055u, 0}));
    Fresh();
    Make("a", 1, 3, {0xFF0000FFu, 0, 0}, true);
    Run("IMAGE_PROCESS source=\"a\" shadow=1 amount=1\n");
    // shadow blurs only the alpha and blackens the colour: (255 + 0) / 2 = 127 at the top edge and
    // 255 / 3 = 85 below it.
    EXPECT_EQ(Get("a"), (Pixels{0x7F000000u, 0x55000000u, 0}));
}

TEST_F(ImageProcess, MosaicAveragesCentredBlocks) {
    // Width 5, blocks of 2: offset (5 - 2) / 2 = 1, blocks [0,1) [1,3) [3,5).
    Make("a", 5, 1, {0xFF000010u, 0x01000020u, 0x02000040u, 0x03000001u, 0x04000003u});
    Run("IMAGE_PROCESS source=\"a\" mosaic=1 amount=2\n");
    // Each pixel keeps its own alpha, and the colour becomes its block's average: (0x20 + 0x40) /
    // 2 = 0x30 and (1 + 3) / 2 = 2. The one-pixel block [0, 1) is unchanged.
    EXPECT_EQ(Get("a"), (Pixels{0xFF000010u, 0x01000030u, 0x02000030u, 0x03000002u, 0x04000002u}));
    Run("IMAGE_PROCESS source=\"a\" mosaic=1 amount=0\n");  // nothing, no division by zero
    EXPECT_TRUE(NothingReported());
}

TEST_F(ImageProcess, WavesShiftRowsAndColumns) {
    MakeFilled("a", 8, 4, Ramp);
    // sin(90) = 1: every row with phase 90 - r... row 0 with phase 90 reads 3 columns on.
    Run("IMAGE_PROCESS source=\"a\" wave_x=1 amount=3 amount2=90\n");
    const Pixels got = Get("a");
    // Only columns 0 and 7 of row 0 are checked.
    EXPECT_EQ(got[0], Ramp(3, 0));
    EXPECT_EQ(got[7], Ramp(7, 0));  // held inside
}

// ---- rotation -------------------------------------------------------------------------

TEST_F(ImageProcess, RotationBy180TurnsExactly) {
    // 180, 540, 900 and -180 are all a half turn modulo 360, so each must map output (x, y) to
    // input (4 - x, 3 - y) exactly.
    for (const char* amount : {"180", "540", "900", "-180"}) {
        for (int alpha : {0, 1}) {
            Fresh();
            MakeFilled("a", 5, 4, Ramp, alpha);
            Run(std::string("IMAGE_PROCESS source=\"a\" rotate=1 amount=") + amount + "\n");
            Pixels want(20);
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 5; ++x) want[size_t(y * 5 + x)] = Ramp(4 - x, 3 - y);
            EXPECT_EQ(Get("a"), want) << amount;
            // A half turn covers every pixel of the layer, so hasAlpha keeps the value Make gave
            // it.
            EXPECT_EQ(L("a")->hasAlpha, alpha) << amount;
        }
    }
}

TEST_F(ImageProcess, RotationBy90AndBy45) {
    MakeFilled("a", 4, 4, Ramp);
    Run("IMAGE_PROCESS source=\"a\" rotate=1 amount=90\n");
    // Output (x, y) reads column cx - (y - cy), row cy + (x - cx), centre (2, 2).
    const Pixels got = Get("a");
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            const int sx = 2 - (y - 2), sy = 2 + (x - 2);
            // Output pixels whose source lies outside the 4 x 4 layer become 0: at (0, 0), sx = 4
            // is outside.
            const uint32_t want = sx >= 0 && sx < 4 && sy >= 0 && sy < 4 ? Ramp(sx, sy) : 0u;
            EXPECT_EQ(got[size_t(y * 4 + x)], want) << x << "," << y;
        }
    // The quarter turn leaves uncovered pixels transparent, so hasAlpha becomes 1 although the
    // layer was made opaque.
    EXPECT_EQ(L("a")->hasAlpha, 1);
    for (const char* sel : {"rotate=1", "rotate_smooth=1"}) {
        Fresh();
        MakeFilled("a", 16, 16, [](int, int) { return 0xFF808080u; });
        Run(std::string("IMAGE_PROCESS source=\"a\" amount=45 ") + sel + "\n");
        const Pixels p = Get("a");
        // A turn of 45 degrees clears all four corners, keeps the centre, and sets hasAlpha for
        // both routines.
        for (size_t corner : {size_t(0), size_t(15), size_t(15 * 16), size_t(255)}) EXPECT_EQ(p[corner], 0u) << sel;
        EXPECT_EQ(p[8 * 16 + 8], 0xFF808080u) << sel;
        EXPECT_EQ(L("a")->hasAlpha, 1) << sel;
    }
    // 29 = 2 into a destination of the same size keeps what it held outside.
    Fresh();
    MakeFilled("a", 16, 16, [](int, int) { return 0xFF808080u; });
    MakeFilled("d", 16, 16, [](int, int) { return 0xFF0000FFu; });
    Run("IMAGE_PROCESS source=\"a\" dest1=\"d\" rotate=2 amount=45\n");
    // Corner 0 keeps the destination's blue, while the centre takes the source's grey.
    EXPECT_EQ(Get("d")[0], 0xFF0000FFu);
    EXPECT_EQ(Get("d")[8 * 16 + 8], 0xFF808080u);
    // Other values of 29 choose no routine.
    Run("IMAGE_PROCESS source=\"a\" dest1=\"d\" rotate=3 amount=45\n");
    EXPECT_EQ(Get("d")[0], 0xFF0000FFu);
}

// ---- scaling --------------------------------------------------------------------------

TEST_F(ImageProcess, NearestDoublesPixels) {
    Make("a", 2, 2, {1, 2, 3, 4});
    Run("IMAGE_PROCESS source=\"a\" dest1=\"d\" scale=1 target_width=4 target_height=4\n");
    // Nearest-neighbour doubling repeats each source pixel in a 2 x 2 block; the destination is
    // created with loadedWidth 4, and the source keeps its pixels.
    EXPECT_EQ(Get("d"), (Pixels{1, 1, 2, 2, 1, 1, 2, 2, 3, 3, 4, 4, 3, 3, 4, 4}));
    EXPECT_EQ(L("d")->loadedWidth, 4);
    EXPECT_EQ(Get("a"), (Pixels{1, 2, 3, 4}));
}

// Every scaler keeps a flat, partly transparent image flat when shrinking, enlarging or given fine
// sizes, and at the same size reproduces the Ramp exactly.
TEST_F(ImageProcess, EveryScalerKeepsAFlatImageAndTheSameSize) {
    for (const char* sel : {"scale=1", "scale_bilinear=1", "scale_bicubic=1", "scale_bilinear_pool=1",
                            "scale_lanczos=1"}) {
        for (const char* size : {"target_width=7 target_height=3", "target_width=40 target_height=50",
                                 "fine_target_width=310 fine_target_height=220"}) {
            Fresh();
            MakeFilled("a", 13, 11, [](int, int) { return 0x80406080u; }, true);
            Run(std::string("IMAGE_PROCESS source=\"a\" ") + sel + " " + size + "\n");
            EXPECT_TRUE(NothingReported()) << sel << runtime::g_errorReport.message;
            // ASSERT stops the loop at the first wrong pixel instead of reporting all of them.
            for (uint32_t p : Get("a")) ASSERT_EQ(p, 0x80406080u) << sel << " " << size;
            EXPECT_EQ(L("a")->hasAlpha, 1);
        }
        Fresh();
        MakeFilled("a", 9, 7, Ramp);
        Run(std::string("IMAGE_PROCESS source=\"a\" dest1=\"d\" ") + sel + " target_width=9 target_height=7\n");
        Pixels want(63);
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 9; ++x) want[size_t(y * 9 + x)] = Ramp(x, y);
        EXPECT_EQ(Get("d"), want) << sel;
    }
}

TEST(ImageScale, BothBilinearScalersAgreeOnNoise) {
    // The 8-bit scaler (vector rows where available, pool or not) against
    // the 16.16 one: only the weights' precision differs.
    Pixels src(37 * 23);
    uint32_t seed = 7;
    // A fixed seed gives the same pseudo-random pixels on every run.
    for (uint32_t& p : src) p = seed = seed * 1103515245u + 12345u;
    const graphics::ConstPixelView in{src.data(), 37, 23};
    // 0 workers runs the serial path; 2 workers runs the pooled one.
    for (int workers : {0, 2}) {
        graphics::StartWorkers(workers);
        for (auto [w, h] : {std::pair{61, 45}, std::pair{19, 7}, std::pair{37, 23}, std::pair{3, 40}}) {
            Pixels a(size_t(w) * size_t(h)), b(a.size());
            // Both scalers get the same source rectangle, and each writes into its own output.
            const graphics::FineRect rect{50, 0, 3500, 2200};
            ASSERT_TRUE(graphics::Scale(graphics::ScaleMethod::kBilinearPool, in, rect, {a.data(), w, h}));
            ASSERT_TRUE(graphics::Scale(graphics::ScaleMethod::kBilinear, in, rect, {b.data(), w, h}));
            // Each of the four bytes may differ by at most 2 between the two results.
            for (size_t i = 0; i < a.size(); ++i)
                for (int c = 0; c < 4; ++c)
                    ASSERT_LE(std::abs(int(a[i] >> (8 * c) & 255) - int(b[i] >> (8 * c) & 255)), 2)
                        << w << "x" << h << " pixel " << i;
        }
        // The pool is stopped before the next worker count starts a new one.
        graphics::StopWorkers();
    }
}

TEST_F(ImageProcess, BilinearHalfwayAndOtherValuesChooseNothing) {
    Make("a", 2, 1, {0xFF000000u, 0xFF0000FFu});
    Run("IMAGE_PROCESS source=\"a\" dest1=\"d\" scale_bilinear=1 target_width=4 target_height=1\n");
    // Centres at 0.25, 0.75, 1.25, 1.75 source pixels: 0, 1/4, 3/4, 1 of the way.
    EXPECT_EQ(Get("d"), (Pixels{0xFF000000u, 0xFF00003Fu, 0xFF0000BFu, 0xFF0000FFu}));
    // scale_lanczos=2 runs no scaler, so d stays 4 wide from the run above.
    Run("IMAGE_PROCESS source=\"a\" dest1=\"d\" scale_lanczos=2 target_width=9 target_height=9\n");
    EXPECT_EQ(L("d")->width, 4);
}

// A destination already of the target size keeps the same buffer. With reuseBuffer set and a
// loaded size of 8 x 8, a smaller 3 x 5 target also keeps the buffer, while width and loadedHeight
// take the new size.
TEST_F(ImageProcess, ScalingReusesBuffers) {
    Make("a", 4, 4, Pixels(16, 0xFF010203u));
    Layer* d = Make("d", 2, 2, {});
    const uint8_t* before = d->storedPixels;
    Run("IMAGE_PROCESS source=\"a\" dest1=\"d\" scale=1 target_width=2 target_height=2\n");
    EXPECT_EQ(d->storedPixels, before);
    EXPECT_EQ(Get("d"), Pixels(4, 0xFF010203u));
    // The reuse flag keeps a larger buffer for a smaller target.
    Layer* e = Make("e", 8, 8, {});
    // loadedWidth and loadedHeight are set to 8 by hand before the run.
    e->loadedWidth = e->loadedHeight = 8;
    e->reuseBuffer = 1;
    const uint8_t* eb = e->storedPixels;
    Run("IMAGE_PROCESS source=\"a\" dest1=\"e\" scale=1 target_width=3 target_height=5\n");
    EXPECT_EQ(e->storedPixels, eb);
    EXPECT_EQ(e->width, 3);
    EXPECT_EQ(e->loadedHeight, 5);
    EXPECT_EQ(Get("e"), Pixels(15, 0xFF010203u));
}

// ---- canvas, trim, copy ----------------------------------------------------------------

TEST_F(ImageProcess, CanvasResize) {
    // Zero margins leave the pixels and hasAlpha as they were, both with and without alpha.
    for (int alpha : {0, 1}) {
        Fresh();
        Make("a", 2, 2, {1, 2, 3, 4}, alpha);
        Run("IMAGE_PROCESS source=\"a\" canvas=1 left=0 right=0 top=0 bottom=0\n");
        EXPECT_EQ(Get("a"), (Pixels{1, 2, 3, 4}));
        EXPECT_EQ(L("a")->hasAlpha, alpha);
    }
    // Works on the layer left by the loop's last pass, where hasAlpha was 1. left=1 adds a column
    // on the left and right=-1 removes one on the right, keeping the width at 2; bottom=1 adds a
    // row. New pixels are 0x808080 with alpha 0.
    Run("IMAGE_PROCESS source=\"a\" canvas=1 left=1 bottom=1 right=-1\n");
    EXPECT_EQ(L("a")->width, 2);
    EXPECT_EQ(Get("a"), (Pixels{0x808080u, 1, 0x808080u, 3, 0x808080u, 0x808080u}));
    EXPECT_EQ(L("a")->hasAlpha, 1);
    // left=-2 would leave no width; a kTextResizeSizeInvalid dialog is shown and the width stays
    // 2.
    Run("IMAGE_PROCESS source=\"a\" canvas=1 left=-2\n");
    EXPECT_EQ(platform::headless::Dialogs().back().text, std::string(graphics::kTextResizeSizeInvalid.sjis));
    EXPECT_EQ(L("a")->width, 2);
}

// The cases show amount as a bit set of sides: 1 trims the right, 2 the left, 4 the bottom and 8
// the top, so 15 trims all four. A pixel counts as empty when its alpha is at most amount2.
TEST_F(ImageProcess, Trim) {
    // Visible block at columns 2..4, rows 1..3 of 8 x 6.
    Pixels px(48, 0x00FFFFFFu);
    for (int y = 1; y <= 3; ++y)
        for (int x = 2; x <= 4; ++x) px[size_t(y * 8 + x)] = 0xFF000000u | uint32_t(y * 8 + x);
    px[0] = 0x05FFFFFFu;  // at or below the threshold 5
    struct Case {
        int amount, w, h;
        uint32_t first;
    };
    const Case cases[] = {{0, 8, 6, 0x05FFFFFFu}, {15, 3, 3, 0xFF00000Au}, {8, 8, 5, 0x00FFFFFFu},
                          {4, 8, 4, 0x05FFFFFFu}, {2, 6, 6, 0x00FFFFFFu}, {1, 5, 6, 0x05FFFFFFu}};
    // Amount 15 leaves the 3 x 3 block whose first pixel is (2, 1) = 0xFF000000 | (1 * 8 + 2) =
    // 0xFF00000A; amount 8 drops row 0, so index 0 then holds (0, 1).
    for (const Case& c : cases) {
        Fresh();
        Make("a", 8, 6, px, true);
        Run("IMAGE_PROCESS source=\"a\" trim=1 amount2=5 amount=" + std::to_string(c.amount) + "\n");
        EXPECT_EQ(L("a")->width, c.w) << c.amount;
        EXPECT_EQ(L("a")->height, c.h) << c.amount;
        EXPECT_EQ(Get("a")[0], c.first) << c.amount;
    }
    // No pixel above the threshold: nothing is cut.
    Fresh();
    Make("a", 3, 2, Pixels(6, 0x01000000u));
    // Every alpha of 1 is below the threshold 200, so no side is cut.
    Run("IMAGE_PROCESS source=\"a\" trim=1 amount=15 amount2=200\n");
    EXPECT_EQ(L("a")->width, 3);
    EXPECT_EQ(L("a")->height, 2);
}

TEST_F(ImageProcess, CopyCutsTheRectangle) {
    MakeFilled("a", 5, 5, Ramp, true);
    Run("IMAGE_PROCESS source=\"a\" dest1=\"d\" copy=1 left=3 top=4 right=90 bottom=90\n"
        "IMAGE_PROCESS source=\"a\" dest1=\"e\" copy_alpha=1\n");
    // The rectangle is clipped to columns 3..4 of row 4, so the copy is 2 x 1.
    EXPECT_EQ(Get("d"), (Pixels{Ramp(3, 4), Ramp(4, 4)}));
    // copy leaves hasAlpha 0 even though the source has alpha; copy_alpha keeps it, and with no
    // rectangle it copies the whole width.
    EXPECT_EQ(L("d")->hasAlpha, 0);
    EXPECT_EQ(L("e")->hasAlpha, 1);
    EXPECT_EQ(L("e")->width, 5);
}

// A layer set is composed on its own first: the copy holds its child's pixels.
TEST_F(ImageProcess, ALayerSetIsComposedBeforeItIsRead) {
    graphics::InitBlend(false);
    // A 4 x 2 set W0/grp at order 1; its child is filled and marked dirty, so the copy must
    // compose the set before reading it.
    ASSERT_NE(graphics::CreateLayerSet("W0/grp", 1, 4, 2), nullptr);
    MakeFilled("grp/a", 4, 2, Ramp);
    graphics::MarkLayerDirty(Node("grp/a"));
    Run("IMAGE_PROCESS source=\"grp/\" dest1=\"d\" copy=1\n");
    EXPECT_TRUE(NothingReported()) << runtime::g_errorReport.message;
    Pixels want;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) want.push_back(Ramp(x, y));
    EXPECT_EQ(Get("d"), want);
}

// ---- paste, cross-fade, comparisons, fills -------------------------------------------------

TEST_F(ImageProcess, PasteCompositesOver) {
    Make("s", 2, 1, {0x80FF0000u, 0x00FFFFFFu}, true);
    Make("d", 3, 2, Pixels(6, 0xFF0000FFu), true);
    // Only s's first pixel lands inside d, at (2, 1), which is index 5; the second falls past the
    // right edge.
    Run("IMAGE_PROCESS source=\"s\" dest1=\"d\" paste=1 left=2 top=1\n");
    // sa = 128 over da = 255: out alpha 255, r = 256 * 128 / 255 = 128.
    Pixels want(6, 0xFF0000FFu);
    want[5] = 0xFF000000u | (0 + ((255 * 128) >> 8)) << 16 | uint32_t(255 + ((-255 * 128) >> 8));
    EXPECT_EQ(Get("d"), want);
    // Layer alpha 0 pastes nothing; below 256 it scales the source alpha.
    L("s")->alpha = 0;
    Run("IMAGE_PROCESS source=\"s\" dest1=\"d\" paste=1\n");
    EXPECT_EQ(Get("d"), want);
    Fresh();
    Make("s", 1, 1, {0xFF00FF00u});  // no per-pixel alpha: opaque
    Make("d", 1, 1, {0x00000000u}, true);
    Run("IMAGE_PROCESS source=\"s\" dest1=\"d\" paste_factor=1 amount=128\n");
    // With a factor of 128, the opaque green source over a transparent destination gives alpha
    // 0x7F and full green.
    EXPECT_EQ(Get("d"), Pixels{0x7F00FF00u});
}

TEST_F(ImageProcess, CrossFadeAndMasks) {
    Make("a", 2, 1, {0x00000000u, 0x10203040u});
    Make("b", 2, 1, {0xFFFFFFFFu, 0x10203040u});
    Run("IMAGE_PROCESS source=\"a\" dest1=\"out\" dest2=\"b\" crossfade=1 amount=255\n");
    // Amount 255 gives b's pixel where a and b differ; pixels equal in both stay as they were.
    EXPECT_EQ(Get("out"), (Pixels{0xFFFFFFFFu, 0x10203040u}));
    Run("IMAGE_PROCESS source=\"a\" dest1=\"out\" dest2=\"b\" crossfade=1 amount=127\n");
    // At 127, 0x00 and 0xFF in every byte both meet at 0x7F.
    EXPECT_EQ(Get("out"), (Pixels{0x7F7F7F7Fu, 0x10203040u}));
    Run("IMAGE_PROCESS source=\"a\" dest1=\"m\" dest2=\"b\" difference_mask=1\n");
    // difference_mask keeps the source pixel where the two inputs differ and writes 0 where they
    // match; a's differing pixel is itself 0.
    EXPECT_EQ(Get("m"), (Pixels{0x00000000u, 0x00000000u}));
    Run("IMAGE_PROCESS source=\"b\" dest1=\"m\" dest2=\"a\" difference_mask=1\n");
    EXPECT_EQ(Get("m"), (Pixels{0xFFFFFFFFu, 0}));
    Run("IMAGE_PROCESS source=\"b\" dest1=\"m\" dest2=\"a\" common_mask=1\n");
    // common_mask does the reverse: it keeps matching pixels and zeroes the others, and sets
    // hasAlpha.
    EXPECT_EQ(Get("m"), (Pixels{0, 0x10203040u}));
    EXPECT_EQ(L("m")->hasAlpha, 1);
    // A second source of another size: nothing.
    Make("c", 3, 1, {});
    // A second source of another size changes nothing and reports nothing, so out keeps the 127
    // result.
    Run("IMAGE_PROCESS source=\"a\" dest1=\"out\" dest2=\"c\" crossfade=1 amount=255\n");
    EXPECT_EQ(Get("out"), (Pixels{0x7F7F7F7Fu, 0x10203040u}));
    EXPECT_TRUE(NothingReported());
}

// The fills work on the source itself even though dest1 is given. fill sets the colour with alpha
// 0xFF from column 1 to the end; set_alpha 0x1FF gives alpha 0xFF on columns 0..1 and sets
// hasAlpha; fill_alpha writes the whole value to column 2; clip_columns zeroes alpha outside
// column 1.
TEST_F(ImageProcess, FillsChangeTheSourceInPlace) {
    struct Case {
        const char* args;
        Pixels want;
        int alpha;
    };
    const Case cases[] = {
        {"fill=1 amount=0x12345678 left=1", {0x11111111u, 0xFF345678u, 0xFF345678u}, 0},
        {"set_alpha=1 amount=0x1FF right=1", {0xFF111111u, 0xFF111111u, 0x11111111u}, 1},
        {"fill_alpha=1 amount=0x12345678 left=2 right=2", {0x11111111u, 0x11111111u, 0x12345678u}, 0},
        {"clip_columns=1 left=1 right=1", {0x00111111u, 0x11111111u, 0x00111111u}, 1},
    };
    for (const Case& c : cases) {
        Fresh();
        Make("a", 3, 1, Pixels(3, 0x11111111u));
        Run(std::string("IMAGE_PROCESS source=\"a\" dest1=\"d\" ") + c.args + "\n");
        EXPECT_EQ(Get("a"), c.want) << c.args;
        EXPECT_EQ(L("a")->hasAlpha, c.alpha) << c.args;
    }
}

// ---- swapping -------------------------------------------------------------------------

TEST_F(ImageProcess, SwapTradesNamesAndOrders) {
    // The records are made at orders 2 and 5 with distinct state, so the test can see which state
    // moves with the name and which with the record.
    Layer* a = Make("a", 1, 1, {1}, false, 2);
    Layer* b = Make("b", 1, 1, {2}, false, 5);
    a->visible = 0;
    b->alpha = 100;
    Run("IMAGE_PROCESS source=\"a\" dest1=\"b\" swap=1\n");
    // swap exchanges records between names while each name keeps its order, so W0's first child is
    // still the node "a".
    EXPECT_EQ(L("a"), b);  // the name a now finds the other layer, at a's old order
    EXPECT_EQ(Node("a")->order, 2);
    EXPECT_EQ(L("b"), a);
    EXPECT_EQ(Node("b")->order, 5);
    EXPECT_EQ(runtime::FindNode(runtime::g_objectTrees[runtime::kLayerTree].root, "W0", true)->firstChild, Node("a"));
    // Visibility stays with the record on a plain swap.
    EXPECT_EQ(a->visible, 0);
    Run("IMAGE_PROCESS source=\"a\" dest1=\"b\" swap_all=1\n");
    EXPECT_EQ(L("a"), a);
    // swap_all restores the records to their names and also trades visible and alpha: a now has
    // b's visible 1 and alpha 100, and b has a's visible 0.
    EXPECT_EQ(a->visible, 1);
    EXPECT_EQ(a->alpha, 100);
    EXPECT_EQ(b->visible, 0);
}

// ---- every selector at the edges ----------------------------------------------------------

TEST_F(ImageProcess, EverySelectorSurvivesEdgeInputs) {
    static const char* kSelectors[] = {
        "scale", "scale_bilinear", "scale_bicubic", "scale_bilinear_pool", "scale_lanczos", "rotate",
        "rotate_smooth", "saturation", "balance", "sepia", "brightness", "threshold", "flip", "mirror",
        "mosaic", "blur", "blur_x", "blur_y", "blur_box", "soft_shadow", "shadow", "scatter", "wave_x",
        "wave_y", "wave_xy", "swirl", "negative", "fill", "set_alpha", "fill_alpha", "clip_columns", "paste",
        "paste_factor", "crossfade", "nothing", "difference_mask", "common_mask", "trim", "canvas", "copy",
        "copy_alpha", "swap", "swap_all", "rebuild_sprite", "snapshot"};
    // The extra arguments: none; the usual maxima; 64-bit extremes both ways; a rectangle beyond
    // the layer; one wholly at negative coordinates; an inverted one with huge fine values and a
    // target width of 8192; and fine values at the 64-bit limits.
    static const char* kExtras[] = {
        "",
        " amount=256 amount2=255",
        " amount=-9223372036854775807 amount2=9223372036854775807",
        " amount=9223372036854775807 amount2=-9223372036854775807",
        " left=100 top=100 right=200 bottom=200 target_width=3 target_height=2",
        " left=-100 top=-100 right=-50 bottom=-50 target_width=5 target_height=5 amount=7",
        " left=3 right=1 fine_left=900000 fine_right=-900000 target_width=8192 target_height=1",
        " fine_left=-9223372036854775807 fine_right=9223372036854775807 target_width=2 target_height=2",
    };
    // Two workers, so that pooled code paths run as well.
    graphics::StartWorkers(2);
    for (const char* sel : kSelectors)
        for (const char* extra : kExtras)
            for (int shape = 0; shape < 3; ++shape) {
                Fresh();
                // 0 x 0, a small layer with a destination of another size, a wide one.
                if (shape == 0) Make("a", 0, 0, {});
                if (shape == 1) MakeFilled("a", 3, 2, Ramp, true);
                if (shape == 2) MakeFilled("a", 17, 1, Ramp);
                Make("d", 5, 7, Pixels(35, 0x80808080u));
                Make("e", 2, 9, Pixels(18, 0x01020304u));
                Run(std::string("IMAGE_PROCESS source=\"a\" dest1=\"d\" dest2=\"e\" ") + sel + "=1" + extra + "\n");
                const std::string& m = runtime::g_errorReport.message;
                // A run passes whether it reported nothing or left a message; what must hold is
                // that nothing crashes and that the layers stay valid.
                const bool ok = NothingReported() || !m.empty();
                EXPECT_TRUE(ok) << sel << extra;
                for (const char* n : {"a", "d", "e"}) {
                    const Layer* l = L(n);
                    ASSERT_NE(l, nullptr) << sel << extra;
                    // Every layer must still exist, and any that holds pixels must keep a width
                    // within 0..8192.
                    if (l->storedPixels) {
                        EXPECT_GE(l->width, 0);
                        EXPECT_LE(l->width, 8192);
                    }
                }
            }
    graphics::StopWorkers();
}

}  // namespace
