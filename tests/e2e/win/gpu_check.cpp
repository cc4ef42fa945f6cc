// gpu_check.cpp -- the Direct3D 9 device path on a real device (wined3d on
// the virtual display): the embedded pixel-shader tokens against the
// system assembler's output for the same assembly, and device frames read
// back into a capture layer, compared pixel for pixel with the sprites.
// Prints one "ok"/"bad" line per check; exit code 1 when any is bad.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>
#include <d3dx9shader.h>

#include <cstdio>
#include <cstring>

#include "graphics/device.h"
#include "graphics/layer.h"
#include "platform/win32/gpu_shaders.h"
#include "runtime/object_tree.h"
#include "shell/engine_reset.h"

namespace {

// Counts the "bad" checks; main's exit code and the closing PASSED or FAILED line both come from
// it.
int g_failures = 0;

void Check(bool ok, const char* what) {
    // Each check gives one "ok" or "bad" line, flushed at once so that the lines already printed
    // are out before any later device step that might end the process.
    std::printf("%s %s\n", ok ? "ok" : "bad", what);
    std::fflush(stdout);
    if (!ok) ++g_failures;
}

// Assembles the shader text with D3DX and compares the token words with the embedded array. When
// they differ it lists every index with both values, printing 0 for a side that has run out: for
// 20 assembled against 18 embedded tokens, indices 18 and 19 show embedded 00000000.
void CheckShader(const char* name, const char* text, const uint32_t* tokens, size_t count) {
    ID3DXBuffer* code = nullptr;
    ID3DXBuffer* errors = nullptr;
    const HRESULT hr = D3DXAssembleShader(text, UINT(std::strlen(text)), nullptr, nullptr, 0, &code, &errors);
    if (FAILED(hr) || !code) {
        std::printf("assembler: %s\n", errors ? static_cast<const char*>(errors->GetBufferPointer()) : "(no text)");
        Check(false, name);
        return;
    }
    const auto* got = static_cast<const uint32_t*>(code->GetBufferPointer());
    // The buffer size is in bytes, so dividing by 4 gives the number of 32-bit tokens.
    const size_t n = code->GetBufferSize() / 4;
    // memcmp only runs once the counts agree, so it never reads past either array.
    const bool same = n == count && std::memcmp(got, tokens, count * 4) == 0;
    if (!same) {
        for (size_t i = 0; i < n || i < count; ++i)
            std::printf("  %2zu assembled %08lx embedded %08lx\n", i, i < n ? (unsigned long)got[i] : 0ul,
                        i < count ? (unsigned long)tokens[i] : 0ul);
    }
    Check(same, name);
    code->Release();
    if (errors) errors->Release();
}

// The window, the device's frame size, the layer tree and the capture layer all have this size,
// and CaptureShows walks exactly this area.
constexpr int kW = 64, kH = 48;

// Gives neighbouring pixels different opaque colours, so a shifted or swapped pixel shows: (1, 2)
// gives 0xFF000000 | 3 << 16 | 10 << 8 | 3 = 0xFF030A03.
uint32_t Pattern(int x, int y) { return 0xFF000000u | uint32_t(x * 3 & 0xFF) << 16 | uint32_t(y * 5) << 8 | uint32_t(x ^ y); }
// A second opaque pattern, different from Pattern, used for the partner and the rule; the alpha
// byte stays 0xFF while x * 7 + y * 11 stays below 2^24.
uint32_t Other(int x, int y) { return 0xFF804020u ^ uint32_t(x * 7 + y * 11); }

// Creates the node at path under the layer tree's root, attaches a new layer record to it, gives
// it w x h pixels and fills every pixel with f(x, y).
graphics::Layer* Leaf(const char* path, int w, int h, uint32_t (*f)(int, int), int64_t order) {
    runtime::ObjectNode* n = runtime::CreateNode(runtime::g_objectTrees[runtime::kLayerTree].root, path, false, order);
    graphics::Layer* l = graphics::NewLayerRecord();
    graphics::ShareLayerRecord(n, l);
    graphics::DropLayerRecord(l);
    graphics::AllocatePixels(l, w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) graphics::PixelRow(l, y)[x] = f(x, y);
    return l;
}

// A device sprite at order 1, above the capture layer at order 0, with 512 x 256 tile limits. The
// checks below show the fine position in hundredths of a pixel: fineX 500, fineY 700 land at pixel
// (5, 7). When building the textures fails, a "bad" line names the path, but the layer is still
// returned.
graphics::Layer* Sprite(const char* path, int w, int h, uint32_t (*f)(int, int), int64_t fineX, int64_t fineY) {
    graphics::Layer* l = Leaf(path, w, h, f, 1);
    l->deviceSprite = 1;
    l->tileLimits[0] = 512;
    l->tileLimits[1] = 256;
    l->fineX = fineX;
    l->fineY = fineY;
    if (!graphics::BuildSpriteTextures(l, 512, 256)) Check(false, path);
    return l;
}

// The capture layer after a frame against the sprite's pixels (f shifted by
// the offset inside the rectangle, transparent black outside).
bool CaptureShows(const graphics::Layer* cap, int left, int top, int w, int h, uint32_t (*f)(int, int), int fx, int fy) {
    // Counts every pixel that differs but prints only the first five, so a wholly wrong frame
    // stays readable.
    int bad = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const bool in = x >= left && x < left + w && y >= top && y < top + h;
            // Outside the rectangle the expected value is 0, so the 0x12345678 fill the capture
            // layer starts with must have been overwritten by the frame.
            const uint32_t want = in ? f(x + fx, y + fy) : 0u;
            const uint32_t got = graphics::PixelRow(cap, y)[x];
            if (got != want && bad++ < 5) std::printf("  (%d,%d) got %08x want %08x\n", x, y, got, want);
        }
    return bad == 0;
}

HWND MakeWindow() {
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "qv_gpu_check";
    RegisterClassA(&wc);
    return CreateWindowA("qv_gpu_check", "gpu_check", WS_POPUP, 0, 0, kW, kH, nullptr, nullptr, wc.hInstance, nullptr);
}

}  // namespace

int main() {
    using namespace platform::win32;
    CheckShader("shader pass 0 tokens", kPartnerFadeAsm, kPartnerFadeTokens, std::size(kPartnerFadeTokens));
    CheckShader("shader pass 1 tokens", kRuleTransitionAsm, kRuleTransitionTokens, std::size(kRuleTransitionTokens));

    shell::ResetEngine();
    Check(runtime::InitObjectTrees() && graphics::InitLayerTree(kW, kH), "layer tree");
    graphics::g_layers.deviceInUse = true;
    HWND window = MakeWindow();
    Check(graphics::StartDevice(window, kW, kH) == 0, "device started");
    if (!graphics::g_device.started) return 1;
    std::printf("vertex processing %d, largest texture %d x %d\n", graphics::g_device.caps.vertexProcessing,
                graphics::g_device.caps.maxTextureWidth, graphics::g_device.caps.maxTextureHeight);

    // The capture layer sits at order 0 and starts filled with a value that no frame should leave
    // behind.
    graphics::Layer* cap = Leaf("W0/capture", kW, kH, [](int, int) { return 0x12345678u; }, 0);
    // DeviceFrame reads each frame back into this node's layer, and the checks then compare that
    // layer.
    graphics::g_layers.captureNode = runtime::FindNode(runtime::g_objectTrees[runtime::kLayerTree].root, "W0/capture", false);

    // One tile at alpha 256: the copy is exact.
    graphics::Layer* s = Sprite("W0/s", 40, 30, Pattern, 500, 700);
    // The 40 x 30 sprite at (5, 7) covers capture pixels 5..44 by 7..36; the shift of -5, -7 makes
    // capture (5, 7) show Pattern(0, 0).
    graphics::DeviceFrame();
    Check(CaptureShows(cap, 5, 7, 40, 30, Pattern, -5, -7), "sprite at alpha 256 read back exactly");

    // Partner cross-fade at its ends, and a finished hard-edged rule.
    graphics::Layer* p = Sprite("W0/p", 40, 30, Other, 0, 0);
    // Hidden: drawn on its own at (0, 0), the partner would cover pixels that must stay 0 or show
    // Pattern.
    p->visible = 0;
    std::strcpy(s->spritePartner, ":W0/p");
    s->spriteFade = 0;
    graphics::DeviceFrame();
    Check(CaptureShows(cap, 5, 7, 40, 30, Pattern, -5, -7), "pass 0 at fade 0 shows the sprite");
    s->spriteFade = 256;
    graphics::DeviceFrame();
    Check(CaptureShows(cap, 5, 7, 40, 30, Other, -5, -7), "pass 0 at fade 256 shows the partner");
    // Clearing the partner's first byte turns pass 0 off before the rule is set up for pass 1.
    s->spritePartner[0] = 0;
    graphics::Layer* r = Sprite("W0/r", 40, 30, Other, 0, 0);
    r->visible = 0;
    std::strcpy(s->ruleName, ":W0/r");
    s->ruleEdge = 256;
    s->ruleProgress = 256;
    graphics::DeviceFrame();
    Check(CaptureShows(cap, 5, 7, 40, 30, Pattern, -5, -7), "pass 1 at full progress shows the sprite");
    s->ruleProgress = 0;
    graphics::DeviceFrame();
    // A 0 x 0 rectangle makes every expected pixel 0, so at progress 0 the whole capture must be
    // transparent black.
    Check(CaptureShows(cap, 0, 0, 0, 0, Pattern, 0, 0), "pass 1 at progress 0 shows nothing");
    // Hidden so the next frame shows only the wide sprite.
    s->visible = 0;

    // Two columns (512 + 128) with their seam inside the window.
    Sprite("W0/wide", 600, 20, Pattern, -50000, 1000);
    graphics::DeviceFrame();
    // fineX -50000 puts the sprite at x = -500, so capture column x shows Pattern(x + 500); at x =
    // 12 the source column is 512, the first column of the second tile, so the seam falls inside
    // the 64-pixel capture.
    Check(CaptureShows(cap, 0, 10, kW, 20, Pattern, 500, -10), "two tiles meet without a seam");

    // The engine, and with it the device, is reset while its window still exists.
    shell::ResetEngine();
    DestroyWindow(window);
    std::printf("%s\n", g_failures ? "FAILED" : "PASSED");
    return g_failures ? 1 : 0;
}
