// Tests of the layer tree and its commands: layer names, creation and order,
// operators with ranges, shared records, freeing displayed sets, crop and
// pad, queries, dirty rectangles through the ancestors, deferred changes
// and rule-image weights.
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "base/command_ids.h"
#include "graphics/graphics_texts.h"
#include "graphics/layer.h"
#include "runtime/error_codes.h"
#include "sjis_util.h"
#include "vm_test_util.h"

namespace {

namespace fs = std::filesystem;
using graphics::Layer;
using graphics::LayerOf;
using runtime::ObjectNode;

// Each test gets a 64 x 48 layer tree and its own empty temporary folder, which becomes both the
// working directory and the game folder, so a file written by WriteBmp24 can be named in a script
// by its bare name; TearDown returns to the old directory and deletes the folder.
class Layers : public vmtest::InterpreterTest {
protected:
    // dir is this test's scratch folder; oldCwd is the directory SetUp found, to which TearDown
    // goes back before deleting dir.
    fs::path dir, oldCwd;
    void SetUp() override {
        InterpreterTest::SetUp();
        ASSERT_TRUE(graphics::InitLayerTree(64, 48));
        // The process id and the test's name are joined into the folder name, so two test
        // processes or two tests never write into the same folder.
        dir = fs::temp_directory_path() /
              ("quvine-layers-" + std::to_string(getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Anything left from an earlier run under the same name is removed first, so every test
        // starts with an empty folder.
        fs::remove_all(dir);
        fs::create_directories(dir);
        oldCwd = fs::current_path();
        fs::current_path(dir);
        // The game folder is set with a trailing separator, pointing at the same scratch folder as
        // the working directory.
        base::g_engine.paths.gameFolder = dir.string() + "/";
    }
    void TearDown() override {
        InterpreterTest::TearDown();
        fs::current_path(oldCwd);
        fs::remove_all(dir);
    }
    // A fresh engine and folder, for the next case of a table.
    void Fresh() {
        // TearDown must run before SetUp: otherwise SetUp would record the scratch folder itself
        // as oldCwd, and the final TearDown could not return to the real starting directory.
        TearDown();
        SetUp();
    }
    // Runs the script lines once (one pass) after declarations.
    void Run(const std::string& decls, const std::string& body) {
        // The declarations come before the start label and the body after it; the trailing WAIT of
        // 1000 frames gives the script a place to stop, so one Pass runs the body lines and
        // nothing past them.
        ASSERT_TRUE(Start(decls + "@SYSTEM_START\n" + body + "WAIT frames=1000\n"));
        Pass();
    }
    // Looks a path up in the layer tree; folder selects a set node, whose path is written without
    // its trailing slash (for example "W0/ui" for "ui/").
    static ObjectNode* Node(const char* path, bool folder = false) {
        return runtime::FindNode(runtime::g_objectTrees[runtime::kLayerTree].root, path, folder);
    }
    // Clears the dirty flag of the three nodes that the dirty-rectangle test builds, so each later
    // step sees only the marks it made; a path that yields no record is skipped.
    static void ClearDirty() {
        for (const char* p : {"W0", "W0/a", "W0/a/b"})
            if (Layer* l = LayerOf(Node(p, true))) l->dirty = 0;
    }
    // A 24-bit BMP of w x h whose pixel (x, y) is 0xRRGGBB = f(x, y).
    void WriteBmp24(const std::string& name, int w, int h, uint32_t (*f)(int, int)) {
        // Each BMP row is padded to a multiple of 4 bytes: w = 3 gives 9 bytes of colour, padded
        // to 12.
        const int stride = (w * 3 + 3) & ~3;
        // 54 bytes of headers (14 for the file header, 40 for the info header), then h padded
        // rows, all zero at first.
        std::string b(54 + size_t(stride) * h, '\0');
        // Writes v as four little-endian bytes starting at the given offset.
        auto put32 = [&](size_t at, uint32_t v) { for (int k = 0; k < 4; ++k) b[at + k] = char(v >> (8 * k)); };
        b[0] = 'B'; b[1] = 'M';
        // File size at offset 2, pixel data offset 54 at 10, info header size 40 at 14, then width
        // and height; a positive height means the rows are stored bottom-up.
        put32(2, uint32_t(b.size())); put32(10, 54); put32(14, 40); put32(18, uint32_t(w)); put32(22, uint32_t(h));
        // One plane and 24 bits per pixel; the compression field stays 0, so the pixels are stored
        // uncompressed.
        b[26] = 1; b[28] = 24;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const uint32_t c = f(x, y);
                // Because the rows are bottom-up, image row y goes to stored row h - 1 - y: with h
                // = 2, row 0 is written second.
                const size_t at = 54 + size_t(h - 1 - y) * stride + size_t(x) * 3;
                // Each pixel is stored as blue, green, red, the low byte of c first.
                b[at] = char(c); b[at + 1] = char(c >> 8); b[at + 2] = char(c >> 16);
            }
        std::ofstream(dir / name, std::ios::binary) << b;
    }
};

// A suffix turns the name into "name.N" and makes the node a leaf, even when the name ends in "/";
// the second line first creates the set "set/" so that "set/.2" has a parent.
TEST_F(Layers, NamesWithSuffixAreLeaves) {
    Run("", "LAYER name=\"bg\" suffix=3 image=\"\"\n"
            "LAYER name=\"set/\" width=8 height=8 order=1\n"
            "LAYER name=\"set/\" suffix=2 image=\"\"\n");
    EXPECT_TRUE(NothingReported()) << runtime::g_errorReport.message;
    ObjectNode* bg = Node("W0/bg.3");
    ASSERT_NE(bg, nullptr);
    EXPECT_EQ(bg->order, 3);  // the suffix is the order of a new layer
    EXPECT_FALSE(bg->folder);
    // With the suffix, "set/" plus suffix 2 names a leaf ".2" inside the set rather than the set
    // itself.
    ObjectNode* inSet = Node("W0/set/.2");
    ASSERT_NE(inSet, nullptr);
    EXPECT_FALSE(inSet->folder);
    Layer* l = LayerOf(bg);
    // An empty image name still creates a record, of 1 x 1 pixels and without alpha.
    EXPECT_EQ(l->width, 1);
    EXPECT_EQ(l->height, 1);
    EXPECT_EQ(l->hasAlpha, 0);
}

// Changing a leaf that does not exist is silent and creates nothing; with must_exist the same line
// reports kErrLayerMissing with the full path, and still creates nothing.
TEST_F(Layers, MissingLeafIsIgnoredUnlessItMustExist) {
    Run("", "LAYER name=\"ghost\" x=5\n");
    EXPECT_TRUE(NothingReported());
    EXPECT_EQ(Node("W0/ghost"), nullptr);
    // Fresh gives the second case an empty tree and a clean error report.
    Fresh();
    Run("", "LAYER name=\"ghost\" x=5 must_exist\n");
    EXPECT_TRUE(Reported(runtime::kErrLayerMissing, "LAYER", "W0/ghost"));
    EXPECT_EQ(Node("W0/ghost"), nullptr);
}

// Three ways creation fails: no order for a new layer, a share source that does not exist, and an
// image given to a set.
TEST_F(Layers, NewLayerNeedsAnOrderAndAnExistingSource) {
    Run("", "LAYER name=\"a\" image=\"\"\n");
    EXPECT_TRUE(Reported(runtime::kErrNewObjectNoOrder, "LAYER"));
    Fresh();
    Run("", "LAYER name=\"copy\" share=\"nobody\" order=1\n");
    EXPECT_TRUE(Reported(runtime::kErrObjectMissing, "LAYER", "W0/nobody"));
    EXPECT_EQ(Node("W0/copy"), nullptr);  // no node without a record is left behind
    Fresh();
    // "s/" names a set, and a set takes no image, so kErrLayerSetImage is reported even though an
    // order is given.
    Run("", "LAYER name=\"s/\" image=\"\" order=1\n");
    EXPECT_TRUE(Reported(runtime::kErrLayerSetImage, "LAYER"));
}

// W0's children, walked from firstChild along next, are in drawing order: with equal orders a node
// goes after those already there, and changing "low" from 2 to 5 places it after both existing
// order-5 layers.
TEST_F(Layers, EqualOrdersDrawInCreationOrder) {
    Run("", "LAYER name=\"first\" image=\"\" order=5\nLAYER name=\"low\" image=\"\" order=2\n"
            "LAYER name=\"second\" image=\"\" order=5\nLAYER name=\"low\" order=5\n");
    std::vector<std::string> names;
    for (ObjectNode* c = Node("W0", true)->firstChild; c; c = c->next) names.push_back(c->name);
    // "low" moved to 5 after the others: drawn last, in front.
    EXPECT_EQ(names, (std::vector<std::string>{"first", "second", "low"}));
}

// Every case starts from order 3 and alpha 200. The operators +=, -= and *= keep alpha in 0..256,
// plain = stores 300 as given, and /=0 leaves 200. Order stays at least 1: 3 - 5 and 3 * -1 both
// give 1, while 3 + 4 gives 7.
TEST_F(Layers, OperatorsHeldInsideTheRange) {
    struct Case {
        const char* line;
        int32_t alpha;
        int64_t order;
    } cases[] = {
        {"LAYER name=\"l\" alpha+=300\n", 256, 3},
        {"LAYER name=\"l\" alpha-=300\n", 0, 3},
        {"LAYER name=\"l\" alpha=300\n", 300, 3},
        {"LAYER name=\"l\" alpha*=2\n", 256, 3},
        {"LAYER name=\"l\" alpha/=0\n", 200, 3},
        {"LAYER name=\"l\" order-=5\n", 200, 1},
        {"LAYER name=\"l\" order*=-1\n", 200, 1},
        {"LAYER name=\"l\" order+=4\n", 200, 7},
    };
    // Each case gets a fresh tree, so its line acts on the layer as first created.
    for (const Case& c : cases) {
        Fresh();
        Run("", std::string("LAYER name=\"l\" image=\"\" order=3 alpha=200\n") + c.line);
        EXPECT_TRUE(NothingReported()) << c.line << runtime::g_errorReport.message;
        ObjectNode* n = Node("W0/l");
        ASSERT_NE(n, nullptr) << c.line;
        EXPECT_EQ(LayerOf(n)->alpha, c.alpha) << c.line;
        EXPECT_EQ(n->order, c.order) << c.line;
    }
}

// The checks below show the rules: saturation+=500 stops at 256, rule_progress-=1000 stops at 0,
// reuse_buffer+=7 gives 1, and rule with rule_suffix gives the name "mask.2".
TEST_F(Layers, OtherRangedAndPlainFields) {
    Run("", "LAYER name=\"l\" image=\"\" order=1 saturation+=500 balance=0x123456 rule_progress-=1000 sprite_fade=999 "
            "reuse_buffer+=7 x=3 fine_y=1234 blend=7 rule=\"mask\" rule_suffix=2 user_a=5 user_b-=2 scale_x*=2 yaw=9000\n");
    EXPECT_TRUE(NothingReported()) << runtime::g_errorReport.message;
    const Layer* l = LayerOf(Node("W0/l"));
    EXPECT_EQ(l->saturation, 256);
    EXPECT_EQ(l->colourBalance, 0x123456u);
    EXPECT_EQ(l->ruleProgress, 0);
    EXPECT_EQ(l->spriteFade, 999);
    EXPECT_EQ(l->reuseBuffer, 1);
    EXPECT_EQ(l->x, 3);
    // A whole-pixel x also sets the fine value at 100 per pixel: x = 3 gives fineX 300.
    EXPECT_EQ(l->fineX, 300);
    // The reverse holds for fine_y: 1234 fine units give y = 1234 / 100 = 12, the remainder
    // dropped.
    EXPECT_EQ(l->y, 12);
    EXPECT_EQ(l->fineY, 1234);
    EXPECT_EQ(l->blendMode, 7);
    EXPECT_EQ(graphics::BlendModeIndex(l), 7);
    // A second Run on the same layer; l still points at its record because no layer was created or
    // deleted in between.
    Run("", "LAYER name=\"l\" blend=300\n");
    EXPECT_EQ(l->blendMode, 300);  // stored as set, used as mode 0
    EXPECT_EQ(graphics::BlendModeIndex(l), 0);
    EXPECT_STREQ(l->ruleName, "mask.2");
    EXPECT_EQ(l->userA, 5);
    EXPECT_EQ(l->userB, -2);
    EXPECT_EQ(l->scaleX, 20000);
    EXPECT_EQ(l->yaw, 9000.0f);
}

// share makes b point at a's record; references counts the nodes that hold it, and the record,
// with its user value, outlives the deletion of a. Deleting the last node removes b, and deleting
// a name that does not exist reports nothing.
TEST_F(Layers, SharedRecordLivesUntilTheLastNodeGoes) {
    Run("", "LAYER name=\"a\" image=\"\" order=1 user_a=42\nLAYER name=\"b\" share=\"a\" order=2\n");
    Layer* shared = LayerOf(Node("W0/a"));
    ASSERT_EQ(shared, LayerOf(Node("W0/b")));
    EXPECT_EQ(shared->references, 2);
    Run("", "LAYER_DELETE name=\"a\"\n");
    EXPECT_EQ(Node("W0/a"), nullptr);
    ASSERT_EQ(LayerOf(Node("W0/b")), shared);
    EXPECT_EQ(shared->references, 1);
    EXPECT_EQ(shared->userA, 42);
    Run("", "LAYER_DELETE name=\"b\"\nLAYER_DELETE name=\"nothing\"\n");
    EXPECT_TRUE(NothingReported());
    EXPECT_EQ(Node("W0/b"), nullptr);
}

// Deleting a set that window 1 shows clears that window's slot, and captureNode is cleared because
// it points into the deleted subtree; window 0 keeps showing W0.
TEST_F(Layers, FreeingADisplayedSetLeavesTheWindowWithout) {
    Run("", "LAYER name=\"ui/\" width=16 height=16 order=1\nLAYER name=\"ui/btn\" image=\"\" order=1\n");
    ObjectNode* ui = Node("W0/ui", true);
    ASSERT_NE(ui, nullptr);
    // Showing the set in one window sets its displayed count to 1.
    ASSERT_TRUE(graphics::SetWindowDisplaySet(1, ui));
    EXPECT_EQ(LayerOf(ui)->displayed, 1);
    // captureNode is pointed by hand at a child of the set, to check that deleting the set clears
    // references into its subtree.
    graphics::g_layers.captureNode = Node("W0/ui/btn");
    Run("", "LAYER_DELETE name=\"ui/\"\n");
    EXPECT_EQ(Node("W0/ui", true), nullptr);
    EXPECT_EQ(graphics::g_layers.windowSets[1], nullptr);
    EXPECT_EQ(graphics::g_layers.captureNode, nullptr);
    EXPECT_NE(graphics::g_layers.windowSets[0], nullptr);  // W0 stays shown
}

// SetWindowDisplaySet refuses a 0 x 0 set, a leaf and window index 4, and leaves the slot empty.
// displayed counts the windows that show a set: windows 2 and 3 make it 2, clearing window 2 makes
// it 1, and switching window 3 to W0 makes it 0.
TEST_F(Layers, DisplaySetsOfWindows) {
    Run("", "LAYER name=\"a/\" width=8 height=8 order=1\nLAYER name=\"empty/\" width=0 height=0 order=2\n"
            "LAYER name=\"leaf\" image=\"\" order=3\n");
    ObjectNode* a = Node("W0/a", true);
    EXPECT_FALSE(graphics::SetWindowDisplaySet(2, Node("W0/empty", true)));  // 0 x 0
    EXPECT_FALSE(graphics::SetWindowDisplaySet(2, Node("W0/leaf")));        // not a set
    // Window index 4 is refused, while indices 2 and 3 are accepted below.
    EXPECT_FALSE(graphics::SetWindowDisplaySet(4, a));
    EXPECT_EQ(graphics::g_layers.windowSets[2], nullptr);
    ASSERT_TRUE(graphics::SetWindowDisplaySet(2, a));
    ASSERT_TRUE(graphics::SetWindowDisplaySet(3, a));
    ASSERT_TRUE(graphics::SetWindowDisplaySet(2, nullptr));
    EXPECT_EQ(LayerOf(a)->displayed, 1);  // window 3 still shows it
    ASSERT_TRUE(graphics::SetWindowDisplaySet(3, Node("W0", true)));
    EXPECT_EQ(LayerOf(a)->displayed, 0);
}

// The 3 x 2 file is cropped to its top row and padded on the right to width 4. With f = 0x10 * (x
// + 1) + 0x100000 * (y + 1), pixel (0, 0) is 0x100010 and pixel (2, 0) is 0x100030; every pixel
// gets alpha 0xFF, and the padding column is 0xFF000000.
TEST_F(Layers, LoadedImageIsCroppedOrPaddedWithOpaqueBlack) {
    WriteBmp24("p.bmp", 3, 2, [](int x, int y) { return uint32_t(0x10 * (x + 1) + 0x100000 * (y + 1)); });
    Run("", "LAYER name=\"c\" image=\"p.bmp\" order=1 width=4 height=1\n");
    EXPECT_TRUE(NothingReported()) << runtime::g_errorReport.message;
    const Layer* l = LayerOf(Node("W0/c"));
    ASSERT_EQ(l->width, 4);
    ASSERT_EQ(l->height, 1);
    const uint32_t* row = graphics::PixelRow(l, 0);
    EXPECT_EQ(row[0], 0xFF100010u);
    EXPECT_EQ(row[2], 0xFF100030u);
    EXPECT_EQ(row[3], 0xFF000000u);
    // Width without height reports kErrParameterMissing; the layer then has the file's own width
    // 3, with no crop.
    Run("", "LAYER name=\"c\" image=\"p.bmp\" width=4\n");
    EXPECT_TRUE(Reported(runtime::kErrParameterMissing, "LAYER"));
    EXPECT_EQ(LayerOf(Node("W0/c"))->width, 3);  // stays as loaded
}

// The blue byte of each mask pixel becomes the alpha of the pixel at the same place: 0x40 and 0xC0
// here, and hasAlpha becomes 1.
TEST_F(Layers, MaskBlueBecomesAlpha) {
    WriteBmp24("p.bmp", 2, 1, [](int, int) { return 0x808080u; });
    WriteBmp24("m.bmp", 2, 1, [](int x, int) { return x ? 0x0000C0u : 0x000040u; });
    // A 1 x 1 image, used below as a mask for the 2 x 1 layer p.
    WriteBmp24("small.bmp", 1, 1, [](int, int) { return 0u; });
    Run("", "LAYER name=\"m\" image=\"m.bmp\" order=1\nLAYER name=\"p\" image=\"p.bmp\" order=2 mask=\"m\"\n");
    const Layer* l = LayerOf(Node("W0/p"));
    EXPECT_EQ(graphics::PixelRow(l, 0)[0] >> 24, 0x40u);
    EXPECT_EQ(graphics::PixelRow(l, 0)[1] >> 24, 0xC0u);
    EXPECT_EQ(l->hasAlpha, 1);
    Run("", "LAYER name=\"s\" image=\"small.bmp\" order=3\nLAYER name=\"p\" mask=\"s\"\n");
    // A mask of another size asks the engine to quit and shows the kTextMaskSizeDiffers dialog.
    EXPECT_TRUE(base::QuitRequested());
    EXPECT_EQ(platform::headless::Dialogs().back().text, std::string(graphics::kTextMaskSizeDiffers.sjis));
}

TEST_F(Layers, QueriesAndMissingLayers) {
    Run("global int $n\nglobal str $s\nglobal int $pos\nglobal str $child\nglobal int $w\nglobal int $box\n",
        "$n = 7\n$s = \"x\"\n"
        "LAYER_INFO name=\"none\" width to=$n\nLAYER_INFO name=\"none\" rule to=$s\n"
        "LAYER name=\"set/\" width=8 height=6 order=1\n"
        "LAYER name=\"set/a\" image=\"\" order=1 user_a=9\nLAYER name=\"set/b\" image=\"\" order=2 user_a=9 user_b=1\n"
        "LAYER name=\"set/c\" image=\"\" order=3\n"
        "LAYER_INFO name=\"set/\" find_user user_a=9 to=$pos\n"
        "LAYER_INFO name=\"set/\" child_name position=3 to=$child\n"
        "LAYER_INFO name=\"set/\" width to=$w\n"
        "LAYER_INFO name=\"set/b\" bounds px=1 to=$box\n");
    EXPECT_TRUE(NothingReported()) << runtime::g_errorReport.message;
    // A query on a missing layer still writes its target: 0 for an integer and "" for a string,
    // overwriting the 7 and "x" set before.
    EXPECT_EQ(Int("n"), 0);
    EXPECT_EQ(Str("s"), "");
    EXPECT_EQ(Int("pos"), 2);  // b, second from the end
    // Positions count from the last child: of a, b, c, position 3 is a, by the same count that
    // gives b position 2.
    EXPECT_EQ(Str("child"), "a");
    EXPECT_EQ(Int("w"), 8);
    EXPECT_EQ(Int("box"), -1);  // the one pixel is transparent
    Fresh();
    // pixel_color needs both px and py; py is missing here, and the report names it.
    Run("global int $v\n", "LAYER name=\"z\" image=\"\" order=1\nLAYER_INFO name=\"z\" pixel_color px=0 to=$v\n");
    EXPECT_TRUE(Reported(runtime::kErrQueryParamMissing, "LAYER_INFO", "py"));
}

// The window queries take a window number from which one is subtracted: 2 asks the view hook for
// window 1, 1 asks for window 0, 3 for window 2. The mouse position, less the set's offset (4, 8)
// and the layer's offset (6, 12), gives the pixel read; px and py take the place of the mouse
// coordinates.
TEST_F(Layers, WindowPixelQueries) {
    WriteBmp24("p.bmp", 2, 2, [](int x, int y) { return uint32_t(0x112233 * (1 + x + 2 * y)); });
    // The hook answers only for window index 1; every other window has no view, and the query then
    // yields -1.
    graphics::g_layers.windowView = [](int window, graphics::WindowView* v) {
        if (window != 1) return false;
        *v = {true, 100, 80, 11, 21};  // the mouse at (11, 21) of window 1
        return true;
    };
    Run("global int $c\nglobal int $a\nglobal int $p\nglobal int $out\nglobal int $w0\nglobal int $w9\n",
        "LAYER name=\"s/\" width=50 height=50 order=1 x=4 y=8\n"
        "LAYER name=\"s/p\" image=\"p.bmp\" order=1 x=6 y=12\n"
        "LAYER_INFO name=\"s/p\" window_color=2 to=$c\n"        // (11-4-6, 21-8-12) = (1, 1)
        "LAYER_INFO name=\"s/p\" window_alpha=2 px=10 to=$a\n"  // (0, 1)
        "LAYER_INFO name=\"s/p\" window_pixel=2 px=10 py=20 to=$p\n"
        "LAYER_INFO name=\"s/p\" window_pixel=2 px=12 to=$out\n"  // right of the layer
        "LAYER_INFO name=\"s/p\" window_pixel=1 to=$w0\n"          // window 0 has no view
        "$w9 = 3\nLAYER_INFO name=\"s/p\" window_pixel=$w9 py=500 to=$w9\n");
    EXPECT_TRUE(NothingReported()) << runtime::g_errorReport.message;
    // Pixel (1, 1) holds 0x112233 * (1 + 1 + 2 * 1) = 0x112233 * 4; window_color gives the colour
    // without the alpha byte.
    EXPECT_EQ(Int("c"), 0x112233 * 4);
    // px = 10 gives x = 10 - 4 - 6 = 0 and the mouse gives y = 1; the BMP pixel is opaque, so the
    // alpha is 255.
    EXPECT_EQ(Int("a"), 255);
    // px = 10 and py = 20 give pixel (0, 0), 0x112233 * 1; window_pixel returns alpha and colour
    // together.
    EXPECT_EQ(Int("p"), int64_t(0xFF000000u | 0x112233u));
    // px = 12 gives x = 2, one past the layer's width of 2, so the result is -1.
    EXPECT_EQ(Int("out"), -1);
    EXPECT_EQ(Int("w0"), -1);
    EXPECT_EQ(Int("w9"), -1);
}

// ---- dirty rectangles ------------------------------------------------------------------

TEST_F(Layers, ChangeMarksOnlyItsAreaInEveryAncestor) {
    // l sits at (5, 6) inside b, b at (1, 2) inside a, and a at (10, 20) inside W0. The 1 x 1
    // change marks {5, 6, 5, 6} in b, where left equals right for a single pixel. Each ancestor
    // adds its child's offset: {6, 8, 6, 8} in a and {16, 28, 16, 28} in W0.
    Run("", "LAYER name=\"a/\" width=100 height=100 order=1 x=10 y=20\n"
            "LAYER name=\"a/b/\" width=50 height=50 order=1 x=1 y=2\n"
            "LAYER name=\"a/b/l\" image=\"\" order=1 x=5 y=6\n");
    // Creating the layers marked areas too; clearing them leaves only the alpha change.
    ClearDirty();
    Run("", "LAYER name=\"a/b/l\" alpha=100\n");
    auto rect = [](const char* p) {
        const Layer* l = LayerOf(Node(p, true));
        // A node whose dirty flag is clear yields an empty vector, whatever its dirtyRect holds.
        return l->dirty ? std::vector<int64_t>{l->dirtyRect.left, l->dirtyRect.top, l->dirtyRect.right, l->dirtyRect.bottom}
                        : std::vector<int64_t>{};
    };
    EXPECT_EQ(rect("W0/a/b"), (std::vector<int64_t>{5, 6, 5, 6}));
    EXPECT_EQ(rect("W0/a"), (std::vector<int64_t>{6, 8, 6, 8}));
    EXPECT_EQ(rect("W0"), (std::vector<int64_t>{16, 28, 16, 28}));
    // A move marks where it was and where it goes.
    ClearDirty();
    Run("", "LAYER name=\"a/b/l\" x=9\n");
    // The old x 5 and the new x 9 are joined into one rectangle, {5, 6, 9, 6}.
    EXPECT_EQ(rect("W0/a/b"), (std::vector<int64_t>{5, 6, 9, 6}));
    // User values mark nothing.
    ClearDirty();
    Run("", "LAYER name=\"a/b/l\" user_a=1\n");
    EXPECT_EQ(rect("W0/a/b"), std::vector<int64_t>{});
    EXPECT_EQ(rect("W0"), std::vector<int64_t>{});
}

// Pending alpha and visibility wait in the record until ApplyDeferredLayerChanges. A pending value
// equal to the current one sets no redraw and marks nothing, while a real change is applied,
// clears its pending flag, sets redraw and marks W0 at the layer's position x = 4.
TEST_F(Layers, DeferredVisibilityAndAlphaApplyAtFrameStart) {
    Run("", "LAYER name=\"l\" image=\"\" order=1 x=4 y=4\n");
    ClearDirty();
    // redraw is cleared by hand, so that a true value later can only come from
    // ApplyDeferredLayerChanges.
    graphics::g_layers.redraw = false;
    Layer* l = LayerOf(Node("W0/l"));
    l->pendingAlpha = 256;  // no change
    l->pendingAlphaSet = 1;
    graphics::ApplyDeferredLayerChanges();
    EXPECT_FALSE(graphics::g_layers.redraw);
    EXPECT_EQ(LayerOf(Node("W0", true))->dirty, 0);
    l->pendingVisible = 0;
    l->pendingVisibleSet = 1;
    graphics::ApplyDeferredLayerChanges();
    EXPECT_EQ(l->visible, 0);
    // The pending flag is cleared, so a later call does not apply the change again.
    EXPECT_EQ(l->pendingVisibleSet, 0);
    EXPECT_TRUE(graphics::g_layers.redraw);
    EXPECT_EQ(LayerOf(Node("W0", true))->dirtyRect.left, 4);
}

TEST(LayerBuffers, SizeRuleAndLimits) {
    // The buffer size is w * 4 * (h + 1) + 4 bytes, one row more than the height plus 4 bytes:
    // 8192 * 4 * 8193 + 4 at the largest size.
    EXPECT_EQ(graphics::PixelBufferBytes(8192, 8192), uint64_t(8192) * 4 * 8193 + 4);
    struct Case {
        int64_t w, h;
        bool ok;
    } cases[] = {{0, 0, true}, {8192, 1, true}, {1, 8192, true}, {8193, 1, false}, {1, 8193, false}, {-1, 1, false}, {1, 1 << 30, false}};
    for (const Case& c : cases) {
        // There is no fixture here, so the engine and the headless platform are reset before each
        // case.
        shell::ResetEngine();
        platform::headless::Reset();
        Layer* l = graphics::NewLayerRecord();
        // A refused size must leave storedPixels null and put a message in the error report.
        EXPECT_EQ(graphics::AllocatePixels(l, c.w, c.h), c.ok) << c.w << "x" << c.h;
        EXPECT_EQ(l->storedPixels != nullptr, c.ok);
        if (!c.ok) {
            EXPECT_FALSE(runtime::g_errorReport.message.empty());
        }
        // Each record is dropped after its case, so the cases share nothing.
        graphics::DropLayerRecord(l);
    }
    shell::ResetEngine();
}

TEST(GraphicsTexts, ShiftJisMatchesTheOriginals) {
    // Every entry's sjis bytes must equal testutil::Sjis applied to its UTF-8 text.
    for (const graphics::GraphicsText& t : graphics::kGraphicsTexts) EXPECT_EQ(testutil::Sjis(t.utf8), t.sjis) << t.utf8;
}

TEST(LayerRules, WeightsByEdgeAndProgress) {
    // One weight per mask value 0..255; the checks below expect values from 0 to 256.
    int32_t w[256];
    graphics::RuleWeights(256, 0, 256, w);  // hard edge, not started: nothing shows
    EXPECT_EQ(w[0], 0);
    EXPECT_EQ(w[255], 0);
    graphics::RuleWeights(256, 128, 256, w);  // half way: the upper half of the mask
    EXPECT_EQ(w[127], 0);
    EXPECT_EQ(w[128], 256);
    graphics::RuleWeights(128, 100, 0, w);  // even cross-fade: (100 + 1) * 128 >> 8
    EXPECT_EQ(w[0], 50);
    EXPECT_EQ(w[255], 50);
    graphics::RuleWeights(256, 256, 128, w);  // v = 256*64 + 256 + 64m - 16384 >= 256
    EXPECT_EQ(w[0], 256);
}

}  // namespace
