// Tests of the text styles and glyphs: the default face order over the
// installed families, TEXT_STYLE's operators and ranges with slot 0's
// mirror, TEXT_INFO's selectors, the supersampling tables, advances of
// fixed-pitch and proportional faces, and text drawn into a layer by the
// text selectors of the image command.
#include <algorithm>
#include <fstream>
#include <string>

#include "base/command_ids.h"
#include "graphics/layer.h"
#include "platform/headless/headless.h"
#include "runtime/error_codes.h"
#include "sjis_util.h"
#include "text/text.h"
#include "text/text_texts.h"
#include "qvimg/qcg_writer.h"
#include "vm/image_process_text.h"
#include "vm/message_text.h"
#include "vm_test_util.h"

namespace {

using platform::headless::FontFace;

// Shift-JIS of the faces the tests name.
const std::string kMsGothic = testutil::Sjis("ＭＳ ゴシック");
const std::string kStdGothic = testutil::Sjis("標準ゴシック");
const std::string kMsMincho = testutil::Sjis("ＭＳ 明朝");
const std::string kMsPGothic = testutil::Sjis("ＭＳ Ｐゴシック");
constexpr const char* kGothicFile = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";
constexpr const char* kPGothicFile = "/usr/share/fonts/opentype/ipafont-gothic/ipagp.ttf";

class Text : public vmtest::InterpreterTest {
protected:
    void SetUp() override {
        InterpreterTest::SetUp();
        ASSERT_TRUE(graphics::InitLayerTree(64, 48));
    }
    void Run(const std::string& decls, const std::string& body) {
        ASSERT_TRUE(Start(decls + "@SYSTEM_START\n" + body + "WAIT frames=1000\n"));
        Pass();
    }
    void Fresh() {
        TearDown();
        SetUp();
    }
    static std::vector<FontFace>& Fonts() { return platform::headless::GetConfig().fonts; }
};

TEST(TextTexts, ShiftJisMatchesTheOriginals) {
    for (const text::TextText& t : text::kDefaultFaces) EXPECT_EQ(testutil::Sjis(t.utf8), t.sjis) << t.utf8;
    EXPECT_EQ(testutil::Sjis(text::kJapaneseScript.utf8), text::kJapaneseScript.sjis);
    // The headless machine's default families carry the same names.
    const auto faces = platform::headless::DefaultFontFaces();
    EXPECT_EQ(faces[0].faceName, kMsGothic);
    EXPECT_TRUE(std::any_of(faces.begin(), faces.end(), [](const FontFace& f) { return f.faceName == kMsPGothic; }));
}

TEST_F(Text, DefaultFaceFollowsTheFallbackOrder) {
    struct Case {
        std::vector<std::string> installed;
        int expected;  // entry every slot starts with
    } cases[] = {
        {{"Arial", kMsMincho, kMsGothic}, 2},
        {{"Arial", kMsMincho, kStdGothic}, 2},   // no MS Gothic: the standard Gothic before MS Mincho
        {{kMsMincho, "Arial", kMsMincho}, 0},    // the first matching entry
        {{"Arial", "Courier"}, 0},               // none: entry 0
        {{}, 0},
    };
    for (const Case& c : cases) {
        text::ResetTextState();
        Fonts().clear();
        for (const std::string& n : c.installed) Fonts().push_back({n, true, 0x31, kGothicFile});
        text::BuildFontList();
        for (const text::TextStyle& s : text::g_text.slots) EXPECT_EQ(s.font, c.expected) << c.installed.size();
        EXPECT_EQ(text::g_text.slots[5].size, 20);
        EXPECT_EQ(text::g_text.slots[5].colour2, 0xFFFFFF);
        EXPECT_EQ(text::g_text.slots[5].gradient, 1);
        EXPECT_EQ(text::g_text.slots[5].smooth, 1);
    }
}

TEST_F(Text, SupersamplingTables) {
    text::BuildFontList();
    const text::TextState& t = text::g_text;
    EXPECT_EQ(t.coverage[0xFF], 0);          // all background
    EXPECT_EQ(t.coverage[0x00], 4 * 256 + 4);
    EXPECT_EQ(t.coverage[0x0F], 4 * 256);    // high nibble all ink
    EXPECT_EQ(t.coverage[0x7E], 256 + 1);
    EXPECT_EQ(t.alpha[0], 0);
    EXPECT_EQ(t.alpha[14], 252);
    EXPECT_EQ(t.alpha[15], 255);
    EXPECT_EQ(t.alpha[16], 255);
    EXPECT_EQ(text::GlyphBoxSide(20), 128);
    EXPECT_EQ(text::GlyphBoxSide(256), 1088);
    EXPECT_EQ(text::GlyphBoxSide(7), 64);
    EXPECT_EQ(text::GlyphBoxSide(300), 1088);  // held at the table's end
    EXPECT_EQ(text::GlyphBoxSide(-4), 64);
}

TEST_F(Text, StyleOperatorsClampAndMirrorSlotZero) {
    struct Case {
        const char* line;
        int32_t vm::MessageText::*field;
        int32_t text::TextStyle::*slotField;
        int64_t expected;
    } cases[] = {
        {"TEXT_STYLE color1=16777210\nTEXT_STYLE color1+=10\n", &vm::MessageText::colour1, &text::TextStyle::colour1, 16777215},
        {"TEXT_STYLE color1=5\nTEXT_STYLE color1-=16777216\n", &vm::MessageText::colour1, &text::TextStyle::colour1, 0},
        {"TEXT_STYLE color2=100\nTEXT_STYLE color2/=0\n", &vm::MessageText::colour2, &text::TextStyle::colour2, 100},
        {"TEXT_STYLE size=100\nTEXT_STYLE size*=3\n", &vm::MessageText::size, &text::TextStyle::size, 256},
        {"TEXT_STYLE size+=300\n", &vm::MessageText::size, &text::TextStyle::size, 256},
        {"TEXT_STYLE box_height-=50\n", &vm::MessageText::boxHeight, &text::TextStyle::boxHeight, 0},
        {"TEXT_STYLE size=7\n", &vm::MessageText::size, &text::TextStyle::size, 7},
    };
    for (const Case& c : cases) {
        Fresh();
        Run("", c.line);
        EXPECT_TRUE(NothingReported()) << c.line << runtime::g_errorReport.message;
        EXPECT_EQ(vm::g_messageText.*c.field, c.expected) << c.line;
        EXPECT_EQ(text::g_text.slots[0].*c.slotField, c.expected) << c.line;
    }
    // The byte fields, and smooth stored unclamped.
    Fresh();
    Run("", "TEXT_STYLE gradient+=20 orientation=3 bold*=5 ink_only=1 smooth=7\n"
            "TEXT_STYLE orientation-=9 bold+=3\n");
    EXPECT_TRUE(NothingReported()) << runtime::g_errorReport.message;
    EXPECT_EQ(vm::g_messageText.gradient, 8);
    EXPECT_EQ(vm::g_messageText.orientation, 0);
    EXPECT_EQ(vm::g_messageText.bold, 1);
    EXPECT_EQ(vm::g_messageText.inkOnly, 1);
    EXPECT_EQ(vm::g_messageText.smooth, 7);
    EXPECT_EQ(text::g_text.slots[0].smooth, 7);
    // Another slot: changed on its own, the record untouched, and the
    // current slot back at 0 afterwards.
    Fresh();
    Run("", "TEXT_STYLE slot=3 size=30 color2=9\nTEXT_STYLE slot=3 size+=10\n");
    EXPECT_TRUE(NothingReported()) << runtime::g_errorReport.message;
    EXPECT_EQ(text::g_text.slots[3].size, 40);
    EXPECT_EQ(text::g_text.slots[3].colour2, 9);
    EXPECT_EQ(text::g_text.slots[0].size, 20);
    EXPECT_EQ(vm::g_messageText.size, 20);
    EXPECT_EQ(vm::g_messageText.colour2, -1);
    EXPECT_EQ(text::g_text.current, 0);
}

TEST_F(Text, StyleRefusals) {
    const int64_t kSlot = 8, kSize = 300, kColour = 16777216, kFont0 = 0, kFont25 = 25;
    struct Case {
        const char* line;
        bool (*reported)(const int64_t*);
        const int64_t* value;
    } cases[] = {
        // The slot's range class lets 8 through; there are eight slots.
        {"TEXT_STYLE slot=8 size=5\n", [](const int64_t* v) { return Reported(runtime::kErrParamOutOfRange, "TEXT_STYLE", "slot", *v, 0, 7); }, &kSlot},
        // A plain set keeps the parameter's range.
        {"TEXT_STYLE size=300\n", [](const int64_t* v) { return Reported(runtime::kErrParamOutOfRange, "TEXT_STYLE", "size", *v, 0, 256); }, &kSize},
        {"TEXT_STYLE color1=16777216\n", [](const int64_t* v) { return Reported(runtime::kErrColourOutOfRange, "TEXT_STYLE", "color1", *v); }, &kColour},
        {"TEXT_STYLE font=0\n", [](const int64_t* v) { return Reported(runtime::kErrParamTooSmall, "TEXT_STYLE", "font", *v, 1); }, &kFont0},
        // 24 families by default.
        {"TEXT_STYLE font=25\n", [](const int64_t* v) { return Reported(runtime::kErrFontNumberTooLarge, "TEXT_STYLE", "font", *v, int64_t(24)); }, &kFont25},
    };
    for (const Case& c : cases) {
        Fresh();
        Run("", std::string("TEXT_STYLE slot=2 size=9\n") + c.line);
        EXPECT_TRUE(c.reported(c.value)) << c.line << runtime::g_errorReport.message;
        EXPECT_EQ(text::g_text.current, 0) << c.line;
        EXPECT_EQ(text::g_text.slots[0].size, 20) << c.line;
    }
}

TEST_F(Text, InfoSelectorsAndFonts) {
    Run("global int $n\nglobal str $face\nglobal str $face0\nglobal int $nj\nglobal int $c2\nglobal int $c2b\n"
        "global int $size\nglobal int $zero\nglobal int $none\n",
        "TEXT_INFO color2 to=$c2\n"
        "TEXT_STYLE font=24 size=24 color2=5\n"
        "TEXT_INFO font_count to=$n\n"
        "TEXT_INFO face font=24 to=$face\n"
        "TEXT_INFO face to=$face0\n"
        "TEXT_INFO non_japanese font=24 to=$nj\n"
        "TEXT_INFO color2 size to=$c2b\n"          // the first given decides
        "TEXT_INFO size to=$size\n"
        "TEXT_INFO zero to=$zero\n"
        "$none = 9\nTEXT_INFO text=\"x\" to=$none\n");
    EXPECT_TRUE(NothingReported()) << runtime::g_errorReport.message;
    EXPECT_EQ(Int("c2"), -1);  // the record's own start value until slot 0 changes
    EXPECT_EQ(Int("n"), 24);
    EXPECT_EQ(Str("face"), testutil::Sjis("IPA P明朝"));   // font number equal to the count: the last entry
    EXPECT_EQ(Str("face0"), testutil::Sjis("IPA P明朝"));  // the current slot's font
    EXPECT_EQ(Int("nj"), 1);
    EXPECT_EQ(Int("c2b"), 5);
    EXPECT_EQ(Int("size"), 24);
    EXPECT_EQ(Int("zero"), 0);
    EXPECT_EQ(Int("none"), 0);
    Fresh();
    Run("global str $s\n", "TEXT_INFO face font=0 to=$s\n");
    EXPECT_TRUE(Reported(runtime::kErrParamTooSmall, "TEXT_INFO", "font", int64_t(0), 1));
}

// Advances: fixed-pitch faces by the character's byte count, proportional
// ones by the ink's extent, never past the size; a blank advances 4.
TEST_F(Text, AdvancesOfFixedAndProportionalFaces) {
    Fonts() = {{"fixed", true, 0x31, kGothicFile}, {"prop", true, 0x22, kPGothicFile}};
    text::BuildFontList();
    const std::string kanji = testutil::Sjis("漢");
    struct Case {
        int font;
        std::string ch;
        int size, box;
        uint8_t smooth;
        int width, height;  // -1: only bounded
    } cases[] = {
        {0, "A", 24, 30, 1, 12, 30},
        {0, kanji, 24, 30, 1, 24, 30},
        {0, "A", 25, 20, 0, 12, 20},
        {0, kanji, 25, 20, 0, 25, 20},
        {1, " ", 24, 30, 1, 4, 4},
        {1, " ", 24, 30, 0, 4, 4},
        {1, kanji, 24, 30, 1, -1, -1},
        {1, "i", 24, 30, 1, -1, -1},
    };
    for (const Case& c : cases) {
        text::g_text.slots[0].font = c.font;
        int w = -9, h = -9;
        ASSERT_TRUE(text::RasteriseGlyph(c.ch, c.size, c.box, 0, c.smooth, &w, &h)) << c.ch;
        if (c.width >= 0) {
            EXPECT_EQ(w, c.width) << c.font << " " << c.ch << " " << int(c.smooth);
            EXPECT_EQ(h, c.height) << c.font << " " << c.ch;
        } else {
            EXPECT_GT(w, 4) << c.ch;
            EXPECT_LE(w, c.size) << c.ch;
            EXPECT_LE(h, c.box) << c.ch;
        }
    }
    // A narrow letter advances less than a wide one in the proportional face.
    int wi, wm, h;
    ASSERT_TRUE(text::RasteriseGlyph("i", 24, 30, 0, 1, &wi, &h));
    ASSERT_TRUE(text::RasteriseGlyph("M", 24, 30, 0, 1, &wm, &h));
    EXPECT_LT(wi, wm);
    // The cache is kept while the parameters stay and rebuilt when they change.
    platform::GlyphCanvas* canvas = text::g_text.slots[0].cache.canvas;
    ASSERT_TRUE(text::RasteriseGlyph("i", 24, 30, 0, 1, &wi, &h));
    EXPECT_EQ(text::g_text.slots[0].cache.canvas, canvas);
    ASSERT_TRUE(text::RasteriseGlyph("i", 32, 30, 0, 1, &wi, &h));
    EXPECT_EQ(text::g_text.slots[0].cache.side, 192);
    // A size past the table is drawn at 256 in a box of 1088.
    ASSERT_TRUE(text::RasteriseGlyph(kanji, 400, 400, 0, 1, &wi, &h));
    EXPECT_EQ(text::g_text.slots[0].cache.side, 1088);
    EXPECT_LE(wi, 256);
    EXPECT_LE(h, 256);
}

TEST_F(Text, FontThatCannotBeMadeIsFatal) {
    Fonts() = {{"gone", true, 0x31, "/nonexistent/font.ttf"}};
    text::BuildFontList();
    int w = 1, h = 1;
    EXPECT_FALSE(text::RasteriseGlyph("A", 20, 20, 0, 1, &w, &h));
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    EXPECT_TRUE(Reported(runtime::kErrFontNotCreated)) << runtime::g_errorReport.message;
}

// Text drawn into a layer: the pen moves by each advance, ink takes the
// amount's colour, the smooth edges partial alpha, and nothing is written
// outside the layer.
TEST_F(Text, DrawnIntoALayerGlyphByGlyph) {
    Fonts() = {{"fixed", true, 0x31, kGothicFile}};
    text::BuildFontList();
    graphics::Layer* l = graphics::NewLayerRecord();
    ASSERT_TRUE(graphics::AllocatePixels(l, 40, 24));
    const std::string s = "AB" + testutil::Sjis("漢");
    vm::ImageProcessTextCall call{nullptr, l, false, true, 0x123456, s, 2, 1};
    ASSERT_EQ(vm::ImageProcessText(call), 0);
    EXPECT_TRUE(l->hasAlpha);
    // Size 20, fixed pitch: A at 2..11, B at 12..21, the kanji at 22..41 (cut at 40).
    auto columnInk = [&](int x0, int x1) {
        int ink = 0;
        for (int y = 0; y < 24; ++y)
            for (int x = x0; x < x1; ++x) ink += (graphics::PixelRow(l, y)[x] >> 24) != 0;
        return ink;
    };
    EXPECT_EQ(columnInk(0, 2), 0);
    EXPECT_GT(columnInk(2, 12), 10);
    EXPECT_GT(columnInk(12, 22), 10);
    EXPECT_GT(columnInk(22, 40), 20);
    int full = 0, partial = 0;
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 40; ++x) {
            const uint32_t p = graphics::PixelRow(l, y)[x];
            // Inside the cells every pixel takes the colour; outside them
            // the cleared pixels stay.
            const bool inCell = x >= 2 && y >= 1 && y < 21;
            EXPECT_EQ(p, inCell ? (p & 0xFF000000u) | 0x123456u : 0u) << x << "," << y;
            full += (p >> 24) == 255;
            partial += (p >> 24) > 0 && (p >> 24) < 255;
        }
    EXPECT_GT(full, 0);
    EXPECT_GT(partial, 0);
    // Past the right edge and above the top: clipped, nothing else changes.
    call.left = 35;
    call.top = -10;
    ASSERT_EQ(vm::ImageProcessText(call), 0);
    // Positions at the ends of the number range draw nothing.
    const std::vector<uint32_t> before(graphics::PixelRow(l, 0), graphics::PixelRow(l, 0) + 40 * 24);
    for (auto [left, top] : {std::pair{INT64_MIN, int64_t(0)}, {int64_t(0), INT64_MAX}, {INT64_MAX, INT64_MIN}}) {
        call.left = left;
        call.top = top;
        ASSERT_EQ(vm::ImageProcessText(call), 0);
    }
    EXPECT_EQ(std::vector<uint32_t>(graphics::PixelRow(l, 0), graphics::PixelRow(l, 0) + 40 * 24), before);
    // Ink only over a layer without alpha mixes the colour bytes and keeps alpha.
    ASSERT_TRUE(graphics::AllocatePixels(l, 30, 24));
    for (int y = 0; y < 24; ++y) std::fill_n(graphics::PixelRow(l, y), 30, 0x7F000000u);
    l->hasAlpha = 0;
    text::g_text.slots[0].inkOnly = 1;
    call = {nullptr, l, false, true, 0xFFFFFF, "W", 0, 0};
    ASSERT_EQ(vm::ImageProcessText(call), 0);
    EXPECT_FALSE(l->hasAlpha);
    int white = 0;
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 30; ++x) {
            const uint32_t p = graphics::PixelRow(l, y)[x];
            EXPECT_EQ(p >> 24, 0x7Fu);
            white += (p & 0xFFFFFF) == 0xFFFFFF;
        }
    EXPECT_GT(white, 0);
    graphics::DropLayerRecord(l);
}

TEST_F(Text, FaceChosenByTheAmount) {
    text::BuildFontList();
    vm::ImageProcessTextCall call{nullptr, nullptr, true, false, 5, "", 0, 0};
    EXPECT_EQ(vm::ImageProcessText(call), 0);
    EXPECT_EQ(text::g_text.current, 5);
    vm::ResetImageProcessTextFace();
    EXPECT_EQ(text::g_text.current, 0);
    call.amount = 8;
    EXPECT_EQ(vm::ImageProcessText(call), -1);
    EXPECT_TRUE(Reported(runtime::kErrParamOutOfRange, "IMAGE_PROCESS", "amount", int64_t(8), 0, 7));
}

}  // namespace

namespace {

// The message game (games/message): its story thread collects and publishes
// the message; what its window thread does with the image command is done
// here through the same calls, and the layer is written to
// quvine-text-message.png in the temporary folder for a look.
TEST_F(Text, MessageGameDrawsThePublishedMessage) {
    std::ifstream in(std::string(QV_SOURCE_DIR) + "/games/message/scripts/main.orv", std::ios::binary);
    std::string source, line;
    while (std::getline(in, line))
        if (line.find("IMAGE_PROCESS") == std::string::npos) source += line + "\n";
    ASSERT_TRUE(Start(source));
    Pass();
    ASSERT_TRUE(NothingReported()) << runtime::g_errorReport.message;
    const std::string message(vm::MessageTextValue(false));
    EXPECT_EQ(message, testutil::Sjis("吾輩は猫である。名前はまだ無い。40文字の行。"));
    runtime::ObjectNode* node =
        runtime::FindNode(runtime::g_objectTrees[runtime::kLayerTree].root, "W0/window", false);
    ASSERT_NE(node, nullptr);
    graphics::Layer* l = graphics::LayerOf(node);
    ASSERT_EQ(l->width, 600);
    ASSERT_EQ(l->height, 80);
    for (int y = 0; y < l->height; ++y) std::fill_n(graphics::PixelRow(l, y), l->width, 0x80102040u);
    l->hasAlpha = 1;
    text::g_text.slots[1].inkOnly = 1;  // laid over the window's colour
    ASSERT_EQ(vm::ImageProcessText({node, l, true, false, 1, {}, 0, 0}), 0);
    ASSERT_EQ(vm::ImageProcessText({node, l, false, true, 0xFFFFFF, message, 8, 8}), 0);
    vm::ResetImageProcessTextFace();

    // Ink lies inside the style's box from the pen's start, and the line
    // of 21 characters (19 of them full-width) ends before the layer does.
    int inkLeft = 600, inkRight = -1, inkTop = 80, inkBottom = -1;
    for (int y = 0; y < l->height; ++y)
        for (int x = 0; x < l->width; ++x)
            if (graphics::PixelRow(l, y)[x] != 0x80102040u) {
                inkLeft = std::min(inkLeft, x);
                inkRight = std::max(inkRight, x);
                inkTop = std::min(inkTop, y);
                inkBottom = std::max(inkBottom, y);
            }
    EXPECT_GE(inkLeft, 8);
    EXPECT_GE(inkTop, 8);
    EXPECT_LT(inkBottom, 8 + 28);
    EXPECT_GT(inkRight, 8 + 19 * 12);  // proportional, but full-width characters are wide
    EXPECT_LT(inkRight, 8 + 19 * 24 + 2 * 24);

    qvimg::Image image{l->width, l->height, {}};
    for (int y = 0; y < l->height; ++y) image.pixels.insert(image.pixels.end(), graphics::PixelRow(l, y), graphics::PixelRow(l, y) + l->width);
    std::vector<uint8_t> png;
    ASSERT_EQ(qvimg::EncodePng(image, &png), "");
    const std::string path = ::testing::TempDir() + "quvine-text-message.png";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
}

}  // namespace
