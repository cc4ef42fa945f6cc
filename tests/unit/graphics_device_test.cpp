// Tests of the device-sprite path: tiling, tile corners, blend states, and
// the device frame on the headless device (start-up fallback chain, sprite
// textures, read-back into the capture layer, device loss and the one-way
// fall-back to processor drawing).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <unistd.h>

#include "graphics/blend.h"
#include "graphics/compose.h"
#include "graphics/device.h"
#include "graphics/device_texts.h"
#include "graphics/layer.h"
#include "graphics/sprite_tiles.h"
#include "platform/headless/headless.h"
#include "platform/headless/headless_gpu.h"
#include "runtime/object_tree.h"
#include "runtime/window_records.h"
#include "shell/engine_reset.h"
#include "sjis_util.h"
#include "vm_test_util.h"

namespace {

using graphics::ComputeTiling;
using graphics::TileLimits;
using graphics::Tiling;
using graphics::TilingResult;
using platform::GpuBlendFactor;
using platform::GpuBlendOp;
using platform::GpuColourSource;

// Six limits per case below. The first pair acts as the device's largest texture and the third as
// a configured column cap; both bound the column width, as the 256 and 128 cases show. With all
// six zero, an 8192 x 5000 sprite fits one texture.
constexpr TileLimits kLayerLimits{8192, 8192, 512, 256, 512, 256};

// One table row. The expected column widths and row heights are texture sizes, not image sizes;
// failing rows leave both vectors empty.
struct TilingCase {
    const char* what;
    int32_t width, height;
    TileLimits limits;
    TilingResult result;
    std::vector<int32_t> widths, heights;
};

// Worked example from the first row: 513 is capped to a 512 column. The 1 pixel left over gets the
// smallest size, 16, and a height of 1 also becomes 16.
TEST(SpriteTiling, ColumnsAndRows) {
    const TilingCase cases[] = {
        {"513 wide: 1024 cut to 512, then the smallest size", 513, 1, kLayerLimits, TilingResult::Ok, {512, 16}, {16}},
        {"narrower than 512: one 512 column", 100, 100, kLayerLimits, TilingResult::Ok, {512}, {128}},
        {"exact limits", 512, 256, kLayerLimits, TilingResult::Ok, {512}, {256}},
        {"remainders", 1000, 300, kLayerLimits, TilingResult::Ok, {512, 512}, {256, 64}},
        {"device's largest texture wins", 300, 40, {256, 256, 512, 256, 512, 256}, TilingResult::Ok, {256, 64}, {64}},
        {"configured limit wins", 600, 40, {8192, 8192, 128, 256, 512, 256}, TilingResult::Ok, {128, 128, 128, 128, 128}, {64}},
        {"no limits: one texture", 8192, 5000, {0, 0, 0, 0, 0, 0}, TilingResult::Ok, {8192}, {8192}},
        {"32 columns fit", 512, 16, {16, 16, 0, 0, 0, 0}, TilingResult::Ok, std::vector<int32_t>(32, 16), {16}},
        {"33 columns fail", 513, 16, {16, 16, 0, 0, 0, 0}, TilingResult::TooManyColumns, {}, {}},
        {"33 rows fail", 16, 513, {16, 16, 0, 0, 0, 0}, TilingResult::TooManyRows, {}, {}},
    };
    // ASSERT_EQ inside the loop ends the whole test at the first wrong result, so a later row is
    // only checked once every earlier row passes.
    for (const TilingCase& c : cases) {
        Tiling t;
        ASSERT_EQ(ComputeTiling(c.width, c.height, c.limits, &t), c.result) << c.what;
        // Failing rows say nothing about widths or heights, so only the result code is compared
        // for them.
        if (c.result != TilingResult::Ok) continue;
        // Only the first `columns` entries of the widths array are meaningful, so the vector is
        // cut to that count before comparing.
        EXPECT_EQ(std::vector<int32_t>(t.widths, t.widths + t.columns), c.widths) << c.what;
        EXPECT_EQ(std::vector<int32_t>(t.heights, t.heights + t.rows), c.heights) << c.what;
    }
    Tiling t;
    // With 16-pixel textures at most 32 rows fit, covering 512 pixels; 515 needs a 33rd, so this
    // fails.
    ASSERT_EQ(ComputeTiling(16, 515, {16, 16, 0, 0, 0, 0}, &t), TilingResult::TooManyRows);
    // 515 - 32 * 16 = 3 pixels are left for the row that does not fit.
    EXPECT_EQ(t.rowsRest, 3);  // what the message reports as mRest
}

// The tile at column 1, row 1 of a 513 x 300 sprite starts after the 512 column and the 256 row.
// It holds 513 - 512 = 1 by 300 - 256 = 44 image pixels in a texture whose size comes from
// ComputeTiling: 16 across and 64 down (44 rounded up).
TEST(SpriteTiling, TilesHoldTheirPartOfTheSprite) {
    Tiling t;
    ASSERT_EQ(ComputeTiling(513, 300, kLayerLimits, &t), TilingResult::Ok);
    const graphics::TileRect last = graphics::TileAt(t, 513, 300, 1, 1);
    EXPECT_EQ(last.x, 512);
    EXPECT_EQ(last.y, 256);
    EXPECT_EQ(last.width, 1);
    EXPECT_EQ(last.height, 44);
    EXPECT_EQ(last.textureWidth, 16);
    EXPECT_EQ(last.textureHeight, 64);
}

// The yaw-pitch-roll rotation equals roll about z, then pitch about x, then
// yaw about y, each applied to row vectors.
TEST(SpriteVertices, YawPitchRollIsTheProductOfTheThreeTurns) {
    // Plain 3 x 3 product a * b, used to build the expected composite from single-axis turns.
    auto mul = [](const graphics::Rotation& a, const graphics::Rotation& b) {
        graphics::Rotation r{};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                for (int k = 0; k < 3; ++k) r.m[i][j] += a.m[i][k] * b.m[k][j];
        return r;
    };
    // Each row is yaw, pitch, roll as passed in the calls below. The single-axis rows check each
    // turn alone, and the two mixed rows catch a wrong multiplication order.
    const float angles[][3] = {{0.3f, 0, 0}, {0, 0.7f, 0}, {0, 0, 1.1f}, {0.3f, -0.7f, 2.5f}, {3.0f, 1.0f, -1.2f}};
    for (const auto& a : angles) {
        const graphics::Rotation z = graphics::YawPitchRoll(0, 0, a[2]);
        const graphics::Rotation x = graphics::YawPitchRoll(0, a[1], 0);
        const graphics::Rotation y = graphics::YawPitchRoll(a[0], 0, 0);
        // Matrix products do not commute, so the mixed rows fail if YawPitchRoll combines the same
        // three turns in any other order.
        const graphics::Rotation want = mul(mul(z, x), y);
        const graphics::Rotation got = graphics::YawPitchRoll(a[0], a[1], a[2]);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) EXPECT_NEAR(got.m[i][j], want.m[i][j], 1e-6) << a[0] << " " << a[1] << " " << a[2];
    }
    // The single turns themselves: roll turns x toward y.
    const graphics::Rotation r = graphics::YawPitchRoll(0, 0, 0.5f);
    // Row 0 is where the x axis goes: (cos, sin, 0) for a positive roll.
    EXPECT_NEAR(r.m[0][0], std::cos(0.5f), 1e-6);
    EXPECT_NEAR(r.m[0][1], std::sin(0.5f), 1e-6);
    // Pitch turns y toward z, so row 1 has sin in its z column.
    const graphics::Rotation p = graphics::YawPitchRoll(0, 0.5f, 0);
    EXPECT_NEAR(p.m[1][2], std::sin(0.5f), 1e-6);
    // Yaw turns z toward x, so row 2 has sin in its x column.
    const graphics::Rotation yw = graphics::YawPitchRoll(0.5f, 0, 0);
    EXPECT_NEAR(yw.m[2][0], std::sin(0.5f), 1e-6);
}

TEST(SpriteVertices, CornersFromPlacement) {
    // The tile is 1 pixel wide and 20 high at x 512, inside a 16 x 32 texture, so the expected
    // corners sit around x 512.
    const graphics::TileRect tile{512, 0, 1, 20, 16, 32};  // the second column of a 513-wide sprite
    struct Case {
        const char* what;
        graphics::SpritePlacement p;
        // Corners are in the order top-left, top-right, bottom-left, bottom-right, as the plain
        // row shows.
        float x[4], y[4];
    } cases[] = {
        {"plain: half-pixel shift", {1000, 2000, 10000, 10000, 0, 0, 0, 0, 0, false},
         {521.5f, 522.5f, 521.5f, 522.5f}, {19.5f, 19.5f, 39.5f, 39.5f}},
        {"200 % about the pivot", {0, 0, 20000, 20000, 51200, 1000, 0, 0, 0, false},
         {511.5f, 513.5f, 511.5f, 513.5f}, {-10.5f, -10.5f, 29.5f, 29.5f}},
        {"roll 90 degrees about the pivot", {0, 0, 10000, 10000, 51200, 0, 0, 0, 9000, false},
         {511.5f, 511.5f, 491.5f, 491.5f}, {-0.5f, 0.5f, -0.5f, 0.5f}},
        {"add-on sprites ignore scale and turns", {0, 0, 20000, 5000, 0, 0, 4500, 0, 9000, true},
         {511.5f, 512.5f, 511.5f, 512.5f}, {-0.5f, -0.5f, 19.5f, 19.5f}},
    };
    // Plain row: position 1000, 2000 in hundredths is (10, 20), so x = 512 + 10 - 0.5 = 521.5 and
    // y = 20 - 0.5 = 19.5. At 200 % about the pivot (512, 10), the bottom edge 20 moves to 10 +
    // (20 - 10) * 2 = 30, giving 29.5. A 9000 roll (90 degrees) sends the tile's (1, 0) offset to
    // (0, 1) about the pivot.
    for (const Case& c : cases) {
        platform::GpuVertex v[4];
        graphics::TileVertices(c.p, tile, v);
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(v[i].x, c.x[i], 1e-3) << c.what << " corner " << i;
            EXPECT_NEAR(v[i].y, c.y[i], 1e-3) << c.what << " corner " << i;
            // Vertices come out in screen pixels with rhw 1 and z 0, so no further transform
            // applies to them.
            EXPECT_EQ(v[i].rhw, 1.0f);
            EXPECT_EQ(v[i].z, 0.0f);
        }
        // The image part of the texture: 1 of 16 texels across, 20 of 32 down.
        EXPECT_EQ(v[0].uv[0][0], 0.0f);
        // u and v cover only the image part of the texture: 1 / 16 across and 20 / 32 down. The
        // remaining texels are never sampled.
        EXPECT_EQ(v[3].uv[0][0], 1.0f / 16.0f);
        EXPECT_EQ(v[3].uv[0][1], 20.0f / 32.0f);
    }
}

TEST(SpriteBlend, FactorAndStateByMode) {
    // The table shows that alpha is clamped to 0..255 and repeated into all four bytes, e.g. 128
    // gives 0x80808080. Modes 4, 8 and 18 give 0xFF000000 and plain alpha blending whatever the
    // alpha.
    struct Case {
        int mode;
        int32_t alpha;
        uint32_t factor;
        platform::GpuBlend blend;
    } cases[] = {
        {0, 256, 0xFFFFFFFFu, {GpuBlendFactor::SrcAlpha, GpuBlendFactor::InvSrcAlpha, GpuBlendOp::Add, GpuColourSource::Texture}},
        {0, 128, 0x80808080u, {GpuBlendFactor::SrcAlpha, GpuBlendFactor::InvSrcAlpha, GpuBlendOp::Add, GpuColourSource::Texture}},
        {1, 300, 0xFFFFFFFFu, {GpuBlendFactor::SrcAlpha, GpuBlendFactor::One, GpuBlendOp::Add, GpuColourSource::Texture}},
        {2, -5, 0x00000000u, {GpuBlendFactor::SrcAlpha, GpuBlendFactor::One, GpuBlendOp::RevSubtract, GpuColourSource::Texture}},
        {3, 64, 0x40404040u, {GpuBlendFactor::Zero, GpuBlendFactor::SrcColour, GpuBlendOp::Add, GpuColourSource::TowardWhite}},
        {4, 64, 0xFF000000u, {GpuBlendFactor::SrcAlpha, GpuBlendFactor::InvSrcAlpha, GpuBlendOp::Add, GpuColourSource::Texture}},
        {5, 1, 0x01010101u, {GpuBlendFactor::InvDestColour, GpuBlendFactor::One, GpuBlendOp::Add, GpuColourSource::TowardBlack}},
        {6, 255, 0xFFFFFFFFu, {GpuBlendFactor::One, GpuBlendFactor::One, GpuBlendOp::Max, GpuColourSource::TowardBlack}},
        {7, 10, 0x0A0A0A0Au, {GpuBlendFactor::One, GpuBlendFactor::One, GpuBlendOp::Min, GpuColourSource::TowardWhite}},
        {8, 10, 0xFF000000u, {GpuBlendFactor::SrcAlpha, GpuBlendFactor::InvSrcAlpha, GpuBlendOp::Add, GpuColourSource::Texture}},
        {9, 10, 0x0A0A0A0Au, {GpuBlendFactor::InvDestColour, GpuBlendFactor::InvSrcColour, GpuBlendOp::Add, GpuColourSource::TowardBlack}},
        {18, 10, 0xFF000000u, {GpuBlendFactor::SrcAlpha, GpuBlendFactor::InvSrcAlpha, GpuBlendOp::Add, GpuColourSource::Texture}},
    };
    // The factor and the blend state are checked field by field, so a failure names the mode and
    // the field that differs.
    for (const Case& c : cases) {
        EXPECT_EQ(graphics::TextureFactor(c.mode, c.alpha), c.factor) << "mode " << c.mode;
        const platform::GpuBlend b = graphics::BlendFor(c.mode);
        EXPECT_EQ(b.source, c.blend.source) << "mode " << c.mode;
        EXPECT_EQ(b.dest, c.blend.dest) << "mode " << c.mode;
        EXPECT_EQ(b.op, c.blend.op) << "mode " << c.mode;
        EXPECT_EQ(b.colour, c.blend.colour) << "mode " << c.mode;
    }
}

TEST(DeviceTexts, ShiftJisMatchesTheOriginals) {
    // Each entry carries UTF-8 and Shift JIS forms of one text; converting the UTF-8 form must
    // reproduce the stored bytes exactly.
    for (const graphics::GraphicsText& t : graphics::kDeviceTexts) EXPECT_EQ(testutil::Sjis(t.utf8), t.sjis) << t.utf8;
}

// ---- the device frame on the headless device ------------------------------------------

using graphics::Layer;
using graphics::LayerOf;
namespace hl = platform::headless;

// Each test starts from a reset engine, headless platform and fake GPU, with fresh object trees
// and a 64 x 48 layer tree. TearDown checks that resetting the engine released every texture the
// fake GPU handed out.
class DeviceFrame : public ::testing::Test {
protected:
    static constexpr int kW = 64, kH = 48;
    void SetUp() override {
        shell::ResetEngine();
        hl::Reset();
        hl::ResetGpu();
        ASSERT_TRUE(runtime::InitObjectTrees());
        ASSERT_TRUE(graphics::InitLayerTree(kW, kH));
        // Set before any start, so tests can see a failed start clear it again.
        graphics::g_layers.deviceInUse = true;
    }
    void TearDown() override {
        shell::ResetEngine();
        // liveTextures counts textures created on the fake GPU and not yet released.
        EXPECT_EQ(hl::Gpu().liveTextures, 0) << "sprite textures left behind";
    }
    static runtime::ObjectNode* W0() { return graphics::g_layers.windowSets[0]; }
    // A leaf under W0 with a w x h buffer whose pixel (x, y) is f(x, y).
    static Layer* Leaf(const char* path, int w, int h, uint32_t (*f)(int, int), int64_t order = 1) {
        // The node is created under the layer tree root at the given path. The order argument sets
        // its place among siblings, and Capture passes 0 for it.
        runtime::ObjectNode* n = runtime::CreateNode(runtime::g_objectTrees[runtime::kLayerTree].root, path, false, order);
        Layer* l = graphics::NewLayerRecord();
        graphics::ShareLayerRecord(n, l);
        // The local hold is dropped after sharing, so the returned pointer relies on the node's
        // share of the record.
        graphics::DropLayerRecord(l);
        // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions
        // that return void.
        EXPECT_TRUE(graphics::AllocatePixels(l, w, h));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) graphics::PixelRow(l, y)[x] = f(x, y);
        return l;
    }
    // Sprite positions are stored in hundredths of a pixel, so (5, 7) becomes fineX 500 and fineY
    // 700. Textures are built at once with 512 x 256 limits.
    static Layer* Sprite(const char* path, int w, int h, uint32_t (*f)(int, int), int64_t x = 0, int64_t y = 0) {
        Layer* l = Leaf(path, w, h, f);
        l->deviceSprite = 1;
        l->tileLimits[0] = 512;
        l->tileLimits[1] = 256;
        l->fineX = x * 100;
        l->fineY = y * 100;
        EXPECT_TRUE(graphics::BuildSpriteTextures(l, 512, 256));
        return l;
    }
    // The capture layer is filled with a marker value, so a test can tell pixels the read-back
    // wrote from pixels it left alone.
    static Layer* Capture(int w = kW, int h = kH) {
        Layer* l = Leaf("W0/capture", w, h, [](int, int) { return 0x12345678u; }, 0);
        graphics::g_layers.captureNode = runtime::FindNode(runtime::g_objectTrees[runtime::kLayerTree].root, "W0/capture", false);
        return l;
    }
    // Opaque, with red, green and blue each depending on x or y, so a pixel read from the wrong
    // place gives a different value.
    static uint32_t Pattern(int x, int y) { return 0xFF000000u | uint32_t(x * 3) << 16 | uint32_t(y * 5) << 8 | uint32_t(x ^ y); }
};

TEST_F(DeviceFrame, StartTriesEachVertexProcessingInTurn) {
    struct Case {
        const char* what;
        // failing is how many creation attempts the fake GPU refuses; tried is how many
        // StartDevice made; kind is the vertex processing chosen, or -1 if none.
        int failing;
        bool skipHardware;
        int result, tried, kind;
    } cases[] = {
        {"hardware", 0, false, 0, 1, 0},
        {"mixed after hardware", 1, false, 0, 2, 1},
        {"software last", 2, false, 0, 3, 2},
        {"configuration skips hardware", 0, true, 0, 1, 1},
        {"none works", 3, false, 1, 3, -1},
    };
    for (const Case& c : cases) {
        // The fixture is reset by hand for each row, so one row's failed attempts and dialogs do
        // not carry into the next.
        SetUp();
        hl::Gpu().failCreateAttempts = c.failing;
        graphics::g_deviceSettings.skipHardware = c.skipHardware;
        // StartDevice returns 0 when a device was created and 1 when every attempt failed.
        EXPECT_EQ(graphics::StartDevice(nullptr, kW, kH), c.result) << c.what;
        EXPECT_EQ(hl::Gpu().attemptsTried, c.tried) << c.what;
        if (c.kind >= 0) {
            EXPECT_EQ(graphics::g_device.caps.vertexProcessing, c.kind) << c.what;
            EXPECT_TRUE(hl::Dialogs().empty()) << c.what;
            EXPECT_TRUE(graphics::g_layers.deviceInUse) << c.what;
        } else {
            ASSERT_EQ(hl::Dialogs().size(), 1u) << c.what;
            EXPECT_EQ(hl::Dialogs()[0].text, graphics::kTextDeviceCreateFailed.sjis);
            EXPECT_FALSE(graphics::g_layers.deviceInUse) << "start-up falls back";
        }
        TearDown();
    }
}

TEST_F(DeviceFrame, OtherStartFailuresShowTheirText) {
    struct Case {
        platform::GpuStart step;
        std::string text, caption;
    } cases[] = {
        {platform::GpuStart::NoObject, graphics::kTextDeviceNoObject.sjis, graphics::kTextDeviceErrorCaption.sjis},
        {platform::GpuStart::NoDisplayMode, "(DispNo.0)", graphics::kTextDeviceErrorCaption.sjis},
        {platform::GpuStart::NoReadBack, graphics::kTextDeviceNoReadBack.sjis, graphics::kTextDeviceErrorCaption.sjis},
        {platform::GpuStart::NoWhiteTexture, "WHITETEXBUF ERROR.", ""},
        {platform::GpuStart::NoShader, graphics::kTextDeviceShaderError.sjis, ""},
    };
    for (const Case& c : cases) {
        SetUp();
        hl::Gpu().failStep = c.step;
        // Any failing step makes InitialiseDevice return 1, show exactly one dialog, and leave the
        // device not started.
        EXPECT_EQ(graphics::InitialiseDevice(nullptr, kW, kH), 1);
        ASSERT_EQ(hl::Dialogs().size(), 1u);
        // Only containment is checked, since the message may carry more text around the expected
        // part.
        EXPECT_NE(hl::Dialogs()[0].text.find(c.text), std::string::npos) << c.text;
        EXPECT_EQ(hl::Dialogs()[0].caption, c.caption);
        EXPECT_FALSE(graphics::g_device.started);
        TearDown();
    }
}

TEST_F(DeviceFrame, SpriteAtFullAlphaIsReadBackExactly) {
    // The sprite is 40 x 30, so it gets a 512 column (as with any width under 512) and 30 rounds
    // up to a 32-pixel row.
    ASSERT_EQ(graphics::StartDevice(nullptr, kW, kH), 0);
    Capture();
    // 40 x 30 at (5, 7): one 512 x 32 texture holds it.
    Layer* s = Sprite("W0/s", 40, 30, Pattern, 5, 7);
    EXPECT_EQ(s->tileColumns, 1);
    EXPECT_EQ(s->tileRows, 1);
    graphics::DeviceFrame();
    ASSERT_EQ(hl::Gpu().draws.size(), 1u);
    EXPECT_EQ(hl::Gpu().draws[0].textureWidth, 512);
    EXPECT_EQ(hl::Gpu().draws[0].textureHeight, 32);
    EXPECT_EQ(hl::Gpu().readBacks, 1);
    Layer* cap = LayerOf(graphics::g_layers.captureNode);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const bool inside = x >= 5 && x < 45 && y >= 7 && y < 37;
            // Outside the sprite the capture holds 0, not the marker, so the read-back replaces
            // the whole capture layer with the cleared frame.
            ASSERT_EQ(graphics::PixelRow(cap, y)[x], inside ? Pattern(x - 5, y - 7) : 0u) << x << "," << y;
        }
}

// Window 0's composition draws the device frame first when something changed,
// so the capture layer it shows holds the sprite; in render-target mode the
// processor composition of window 0 is skipped.
TEST_F(DeviceFrame, WindowZeroComposesAfterTheDeviceFrame) {
    graphics::InitBlend(false);
    // Window 0 must be visible for ComposeWindow to compose it.
    runtime::g_windows.records[0].visible = true;
    ASSERT_EQ(graphics::StartDevice(nullptr, kW, kH), 0);
    Capture();
    Sprite("W0/s", 40, 30, Pattern, 5, 7);
    Layer* w0 = LayerOf(W0());
    graphics::g_layers.redraw = true;
    ASSERT_EQ(graphics::ComposeWindow(0), 0);
    // Composing clears the redraw flag, which is what keeps the next call from drawing another
    // device frame.
    EXPECT_FALSE(graphics::g_layers.redraw);
    EXPECT_EQ(hl::Gpu().readBacks, 1);
    EXPECT_EQ(graphics::PixelRow(w0, 7)[5], Pattern(0, 0));
    // (44, 36) is the sprite's last pixel: 5 + 39 and 7 + 29.
    EXPECT_EQ(graphics::PixelRow(w0, 36)[44], Pattern(39, 29));
    EXPECT_EQ(graphics::PixelRow(w0, 0)[0], 0u);
    // Nothing changed: no device frame.
    ASSERT_EQ(graphics::ComposeWindow(0), 0);
    // The read-back count is unchanged, so no device frame ran.
    EXPECT_EQ(hl::Gpu().readBacks, 1);

    graphics::g_deviceSettings.renderTargetMode = true;
    graphics::g_layers.redraw = true;
    // A marker written into window 0, which composition would overwrite if it ran.
    graphics::PixelRow(w0, 0)[0] = 0xABCDEFu;
    ASSERT_EQ(graphics::ComposeWindow(0), 0);
    EXPECT_EQ(graphics::PixelRow(w0, 0)[0], 0xABCDEFu);
}

TEST_F(DeviceFrame, WhatIsDrawnAndWhatIsSkipped) {
    ASSERT_EQ(graphics::StartDevice(nullptr, kW, kH), 0);
    Capture();
    // 600 wide splits into a 512 column and 88 pixels rounded up to 128.
    Layer* a = Sprite("W0/a", 600, 20, Pattern);  // two columns
    Layer* hidden = Sprite("W0/hidden", 8, 8, Pattern);
    hidden->visible = 0;
    Layer* clear = Sprite("W0/clear", 8, 8, Pattern);
    clear->alpha = 0;
    Leaf("W0/processor", 8, 8, Pattern);  // not a device sprite
    runtime::CreateNode(runtime::g_objectTrees[runtime::kLayerTree].root, "W0/set", true, 5);
    Sprite("W0/set/inner", 8, 8, Pattern);
    graphics::DeviceFrame();
    // Counted sprites are a and the nested one. The hidden one, the one at alpha 0 and the
    // processor-drawn leaf are all skipped.
    EXPECT_EQ(graphics::g_device.spritesDrawn, 2);
    ASSERT_EQ(hl::Gpu().draws.size(), 3u);  // a's two columns, then the nested sprite
    EXPECT_EQ(hl::Gpu().draws[0].textureWidth, 512);
    EXPECT_EQ(hl::Gpu().draws[1].textureWidth, 128);
    // The second column starts 512 pixels in, so its left edge is 512 - 0.5 at position 0.
    EXPECT_EQ(hl::Gpu().draws[1].draw.vertices[0].x, 511.5f);
    (void)a;
}

TEST_F(DeviceFrame, CaptureLayerDecidesTheReadBack) {
    ASSERT_EQ(graphics::StartDevice(nullptr, kW, kH), 0);
    Sprite("W0/s", 8, 8, Pattern);
    graphics::DeviceFrame();  // no capture layer: nothing drawn
    // Without a capture layer no frame is drawn at all.
    EXPECT_EQ(hl::Gpu().frames, 0);
    graphics::g_deviceSettings.renderTargetMode = true;  // drawn, never read back
    graphics::DeviceFrame();
    EXPECT_EQ(hl::Gpu().frames, 1);
    EXPECT_EQ(hl::Gpu().readBacks, 0);
    graphics::g_deviceSettings.renderTargetMode = false;
    // A capture one row short of the 64 x 48 window still causes a frame but no read-back, so its
    // marker stays.
    Layer* cap = Capture(kW, kH - 1);  // not the window's size: drawn, receives nothing
    graphics::DeviceFrame();
    EXPECT_EQ(hl::Gpu().frames, 2);
    EXPECT_EQ(hl::Gpu().readBacks, 0);
    EXPECT_EQ(graphics::PixelRow(cap, 0)[0], 0x12345678u);
}

TEST_F(DeviceFrame, ScreenSaturationAppliesToTheReadBack) {
    ASSERT_EQ(graphics::StartDevice(nullptr, kW, kH), 0);
    Layer* cap = Capture();
    Sprite("W0/s", 8, 8, [](int, int) { return 0xFF2080C0u; });
    graphics::InitBlend(false);
    // Saturation 0 on the screen must change this coloured pixel, as the check after the frame
    // confirms.
    graphics::g_deviceSettings.screenSaturation = 0;
    graphics::DeviceFrame();
    uint32_t want = 0xFF2080C0u;
    // The expected value is produced by running the same row function over one pixel in place.
    graphics::SaturationRow(reinterpret_cast<uint8_t*>(&want), reinterpret_cast<uint8_t*>(&want), 1, 0);
    EXPECT_EQ(graphics::PixelRow(cap, 0)[0], want);
    // Guards against a vacuous pass, where the saturation step leaves this colour unchanged.
    EXPECT_NE(want, 0xFF2080C0u);
}

TEST_F(DeviceFrame, PartnerAndRuleChooseTheShaderPass) {
    ASSERT_EQ(graphics::StartDevice(nullptr, kW, kH), 0);
    Capture();
    Layer* s = Sprite("W0/s", 8, 8, Pattern);
    // The partner and the rule source are hidden, so only s is drawn, yet both can still be found
    // as textures.
    Sprite("W0/p", 8, 8, Pattern)->visible = 0;
    Sprite("W0/r", 8, 8, Pattern)->visible = 0;
    s->alpha = 128;
    s->spriteFade = 64;
    std::strcpy(s->spritePartner, ":W0/p");
    graphics::DeviceFrame();
    ASSERT_EQ(hl::Gpu().draws.size(), 1u);
    EXPECT_EQ(hl::Gpu().draws[0].draw.pass, platform::GpuPass::PartnerFade);
    // Fade and alpha reach the shader divided by 256: 64 gives 0.25 and 128 gives 0.5.
    EXPECT_EQ(hl::Gpu().draws[0].draw.fadeVal, 0.25f);
    EXPECT_EQ(hl::Gpu().draws[0].draw.alphaVal, 0.5f);
    // The partner's texture is bound as the second texture.
    EXPECT_NE(hl::Gpu().draws[0].draw.second, nullptr);
    std::strcpy(s->ruleName, ":W0/r");
    s->ruleEdge = 0;  // no edge: the partner still decides
    // draws[0] is read after each frame and expected to show that frame's pass, so the list must
    // hold only the latest frame.
    graphics::DeviceFrame();
    EXPECT_EQ(hl::Gpu().draws[0].draw.pass, platform::GpuPass::PartnerFade);
    s->ruleEdge = 256;
    s->ruleProgress = 256;
    graphics::DeviceFrame();
    EXPECT_EQ(hl::Gpu().draws[0].draw.pass, platform::GpuPass::RuleTransition);
    // At full progress the ramp shows the brightest rule pixel: (f - 0.5) * e >= 1.
    const platform::GpuTileDraw& d = hl::Gpu().draws[0].draw;
    // 1e-5 allows for float rounding in the two derived values.
    EXPECT_GE((d.fadeVal - 0.5f) * d.fadeVal2, 1.0f - 1e-5f);
    std::strcpy(s->ruleName, ":W0/missing");
    std::strcpy(s->spritePartner, "");
    graphics::DeviceFrame();
    // A rule that cannot be found and an empty partner leave no special pass.
    EXPECT_EQ(hl::Gpu().draws[0].draw.pass, platform::GpuPass::None);
}

TEST_F(DeviceFrame, TilingFailuresShowTheirMessages) {
    // With 16-pixel textures, 513 wide needs 33 columns (32 * 16 = 512, plus 1), one over the
    // limit.
    hl::Gpu().maxTextureWidth = hl::Gpu().maxTextureHeight = 16;
    ASSERT_EQ(graphics::StartDevice(nullptr, kW, kH), 0);
    Layer* wide = Leaf("W0/wide", 513, 4, Pattern);
    EXPECT_FALSE(graphics::BuildSpriteTextures(wide, 512, 256));
    Layer* tall = Leaf("W0/tall", 4, 515, Pattern);
    EXPECT_FALSE(graphics::BuildSpriteTextures(tall, 512, 256));
    ASSERT_EQ(hl::Dialogs().size(), 2u);
    EXPECT_EQ(hl::Dialogs()[0].text, "TXNUM Overflow Error.");
    EXPECT_EQ(hl::Dialogs()[1].text, "TYNUM Overflow Error. SX = 4, SY = 515, mRest = 3");
    EXPECT_EQ(wide->textures, nullptr);
    // 20 wide splits into 16 plus 4, the 4 rounded up to 16. The second texture fails, so the
    // first one made must be released again, which the live count of 0 confirms.
    hl::Gpu().failTexturesAfter = 1;  // the second texture cannot be made
    Layer* two = Leaf("W0/two", 20, 4, Pattern);
    EXPECT_FALSE(graphics::BuildSpriteTextures(two, 512, 256));
    ASSERT_EQ(hl::Dialogs().size(), 3u);
    EXPECT_EQ(hl::Dialogs()[2].text, graphics::kTextDeviceNoTexture.sjis);
    EXPECT_EQ(two->textures, nullptr);
    EXPECT_EQ(hl::Gpu().liveTextures, 0);
}

TEST_F(DeviceFrame, LostDeviceIsRecreatedWithItsSprites) {
    ASSERT_EQ(graphics::StartDevice(nullptr, kW, kH), 0);
    Capture();
    Sprite("W0/s", 8, 8, Pattern, 2, 3);
    // The frame sees a lost device that can be reset. It creates the device again (start plus one
    // re-creation gives 2 calls), rebuilds the sprite's textures and still draws and reads back.
    hl::Gpu().level = platform::GpuLevel::CanReset;
    graphics::DeviceFrame();
    EXPECT_EQ(hl::Gpu().createCalls, 2);
    EXPECT_EQ(hl::Gpu().draws.size(), 1u);
    EXPECT_EQ(graphics::PixelRow(LayerOf(graphics::g_layers.captureNode), 3)[2], Pattern(0, 0));
    EXPECT_TRUE(hl::Dialogs().empty());
    // A reset asked for by a display-mode change does the same once.
    hl::Gpu().level = platform::GpuLevel::Ok;
    graphics::g_device.resetRequested = true;
    graphics::DeviceFrame();
    // Two frames, one creation: the request is consumed by the first re-creation.
    graphics::DeviceFrame();
    EXPECT_EQ(hl::Gpu().createCalls, 3);
    runtime::g_windows.display.rendererReset = 1;  // raised by the display-mode code
    graphics::DeviceFrame();
    graphics::DeviceFrame();
    EXPECT_EQ(hl::Gpu().createCalls, 4);
    // The display flag is cleared when the frame acts on it, so the second frame does not create
    // again.
    EXPECT_EQ(runtime::g_windows.display.rendererReset, 0);
}

TEST_F(DeviceFrame, FailedRecreationFallsBackForGood) {
    ASSERT_EQ(graphics::StartDevice(nullptr, kW, kH), 0);
    Capture();
    Layer* s = Sprite("W0/s", 8, 8, Pattern);
    hl::Gpu().level = platform::GpuLevel::CanReset;
    // Three refused attempts exhaust every vertex processing kind, so the re-creation fails.
    hl::Gpu().failCreateAttempts = 3;
    graphics::DeviceFrame();
    ASSERT_EQ(hl::Dialogs().size(), 2u);
    EXPECT_EQ(hl::Dialogs()[0].text, graphics::kTextDeviceCreateFailed.sjis);
    EXPECT_EQ(hl::Dialogs()[1].text, graphics::kTextDeviceFallBack.sjis);
    EXPECT_FALSE(graphics::g_layers.deviceInUse);
    // After the fall-back these settings are forced to the values processor drawing uses here.
    EXPECT_TRUE(graphics::g_deviceSettings.presentSmoothing);
    EXPECT_EQ(graphics::g_deviceSettings.filterMode, 0);
    EXPECT_EQ(s->textures, nullptr);
    EXPECT_EQ(hl::Gpu().liveTextures, 0);
    hl::Gpu().failCreateAttempts = 0;
    graphics::DeviceFrame();  // never tried again
    // createCalls counts calls, not attempts: the start plus the one failed re-creation.
    EXPECT_EQ(hl::Gpu().createCalls, 2);
    EXPECT_EQ(hl::Dialogs().size(), 2u);
}

}  // namespace

namespace {

// Registered below as the add-on's ordinal 1; returning 0 counts as started and 1 as refused.
int StartsFine() { return 0; }
int StartFails() { return 1; }

TEST_F(DeviceFrame, AddOnDriverStartDecidesDeviceInUse) {
    struct Case {
        const char* what;
        void* start;
        bool loaded;
    } cases[] = {
        {"no driver start", nullptr, false},
        {"the driver refuses", reinterpret_cast<void*>(&StartFails), false},
        {"the driver starts", reinterpret_cast<void*>(&StartsFine), true},
    };
    for (const Case& c : cases) {
        // Loading sets the flag, so it is cleared before each row to show that this row set it.
        graphics::g_layers.deviceInUse = false;
        hl::BuiltinDll dll{"QVEmote.dll", {}, {}};
        // The first row registers no ordinals at all, so no start function can be found.
        if (c.start) dll.ordinals.push_back({1, c.start});
        hl::RegisterBuiltinDll(dll);
        EXPECT_EQ(graphics::LoadCharacterAnimationAddOn(), c.loaded) << c.what;
        EXPECT_EQ(graphics::g_layers.deviceInUse, c.loaded) << c.what;
        EXPECT_EQ(graphics::g_layers.emoteActive, c.loaded) << c.what;
        // Freed after each row so the next registration starts unloaded.
        graphics::FreeCharacterAnimationAddOn();
    }
    // Other tests run without the add-on.
    hl::RegisterBuiltinDll(hl::BuiltinDll{"QVEmote.dll", {}, {}});
}

}  // namespace

namespace {

namespace fs = std::filesystem;

// LAYER and LAYER_INFO driving the device path from a script.
class DeviceScript : public vmtest::InterpreterTest {
protected:
    // dir is a per-process temporary folder; oldCwd restores the working directory afterwards.
    fs::path dir, oldCwd;
    void SetUp() override {
        InterpreterTest::SetUp();
        hl::ResetGpu();
        ASSERT_TRUE(graphics::InitLayerTree(32, 24));
        graphics::g_layers.deviceInUse = true;
        ASSERT_EQ(graphics::StartDevice(nullptr, 32, 24), 0);
        dir = fs::temp_directory_path() / ("quvine-device-" + std::to_string(getpid()));
        // Removed first so leftovers from an earlier run with the same process id cannot affect
        // this one.
        fs::remove_all(dir);
        fs::create_directories(dir);
        oldCwd = fs::current_path();
        // Relative image names in the script are resolved from here.
        fs::current_path(dir);
        // Ends with a separator so file names can be appended directly.
        base::g_engine.paths.gameFolder = dir.string() + "/";
    }
    void TearDown() override {
        // The interpreter is torn down first, so its layers release their textures before the
        // count is checked. The directory is left before it is removed.
        InterpreterTest::TearDown();
        EXPECT_EQ(hl::Gpu().liveTextures, 0) << "sprite textures left behind";
        fs::current_path(oldCwd);
        fs::remove_all(dir);
    }
    // A 24-bit BMP of w x h whose pixel (x, y) is 0xRRGGBB = f(x, y).
    void WriteBmp24(const std::string& name, int w, int h, uint32_t (*f)(int, int)) {
        // BMP rows are padded to 4 bytes: 32 * 3 = 96 needs none, while a width of 5 would give
        // 15, padded to 16.
        const int stride = (w * 3 + 3) & ~3;
        // 54 bytes of header: a 14-byte file header plus a 40-byte info header.
        std::string b(54 + size_t(stride) * h, '\0');
        // BMP header fields are little-endian, so the low byte is written first.
        auto put32 = [&](size_t at, uint32_t v) { for (int k = 0; k < 4; ++k) b[at + k] = char(v >> (8 * k)); };
        b[0] = 'B'; b[1] = 'M';
        // Offsets 2, 10, 14, 18 and 22 hold the file size, pixel data offset, info header size,
        // width and height. A positive height means rows are stored bottom-up.
        put32(2, uint32_t(b.size())); put32(10, 54); put32(14, 40); put32(18, uint32_t(w)); put32(22, uint32_t(h));
        // One plane at offset 26 and 24 bits per pixel at offset 28.
        b[26] = 1; b[28] = 24;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const uint32_t c = f(x, y);
                // Bottom-up storage puts image row y at file row h - 1 - y.
                const size_t at = 54 + size_t(h - 1 - y) * stride + size_t(x) * 3;
                // Pixels are stored blue, green, red.
                b[at] = char(c); b[at + 1] = char(c >> 8); b[at + 2] = char(c >> 16);
            }
        // The temporary stream is closed at the end of the statement, so the file is complete
        // before the script reads it.
        std::ofstream(dir / name, std::ios::binary) << b;
    }
};

TEST_F(DeviceScript, RenderNowReadsTheSpriteBackAndDeleteReleasesIt) {
    WriteBmp24("cap.bmp", 32, 24, [](int, int) { return 0x102030u; });
    WriteBmp24("spr.bmp", 600, 4, [](int x, int y) { return uint32_t(x & 0xFF) << 16 | uint32_t(8 * y) << 8 | 0x40u; });
    WriteBmp24("spr2.bmp", 600, 4, [](int, int) { return 0x0000FFu; });
    // fine_x -50000 and fine_y 1000 are hundredths, putting the sprite at (-500, 10). Screen (13,
    // 12) then shows sprite pixel (513, 2), and screen row 14 falls below its four rows 10 to 13.
    ASSERT_TRUE(Start("global int $device\nglobal int $inside\nglobal int $outside\nglobal int $reloaded\n"
                      "@SYSTEM_START\n"
                      "LAYER name=\"cap\" image=\"cap.bmp\" order=1 capture=1\n"
                      "LAYER name=\"spr\" image=\"spr.bmp\" order=2 fine_x=-50000 fine_y=1000 device_sprite=1\n"
                      "LAYER name=\"spr\" render_now=1\n"
                      "LAYER_INFO name=\"spr\" device_sprite to=$device\n"
                      "LAYER_INFO name=\"cap\" pixel_color px=13 py=12 to=$inside\n"
                      "LAYER_INFO name=\"cap\" pixel_color px=13 py=14 to=$outside\n"
                      "LAYER name=\"spr\" image=\"spr2.bmp\"\n"
                      "LAYER name=\"spr\" render_now=1\n"
                      "LAYER_INFO name=\"cap\" pixel_color px=13 py=12 to=$reloaded\n"
                      "LAYER_DELETE name=\"spr\"\n"
                      "WAIT frames=1000\n"));
    Pass();
    EXPECT_TRUE(NothingReported()) << runtime::g_errorReport.message;
    EXPECT_EQ(Int("device"), 1);
    // The sprite's (513, 2), in its second column (512 + 128 wide).
    EXPECT_EQ(Int("inside"), int64_t(uint32_t(513 & 0xFF) << 16 | 16u << 8 | 0x40u));
    // Below the sprite, so it holds the cleared frame's 0.
    EXPECT_EQ(Int("outside"), 0);
    EXPECT_EQ(Int("reloaded"), 0xFF) << "a new image is cut into new textures";
    // The sprite's textures are already released by LAYER_DELETE, before TearDown runs.
    EXPECT_EQ(hl::Gpu().liveTextures, 0);
}

}  // namespace
