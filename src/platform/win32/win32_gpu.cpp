// win32_gpu.cpp -- the graphics device on Direct3D 9 (see platform/gpu.h).
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <d3d9.h>

#include <cstring>

#include "platform/gpu.h"
#include "platform/win32/gpu_shaders.h"

namespace platform {

// A managed texture with the size it was created with; FillTex refuses regions larger than this.
struct GpuTexture {
    IDirect3DTexture9* texture;
    int32_t width, height;
};

namespace {

// Device state for the whole process: one device at a time, rebuilt by each Create and dropped by
// ReleaseAll.
IDirect3D9* g_d3d = nullptr;
IDirect3DDevice9* g_device = nullptr;
IDirect3DSurface9* g_backBuffer = nullptr;
// System-memory copy of the back buffer that ReadBack locks.
IDirect3DSurface9* g_readBack = nullptr;
IDirect3DTexture9* g_renderTexture = nullptr;
IDirect3DTexture9* g_screenshotTexture = nullptr;
// Full-screen textures filled with opaque white and opaque black; SetStages mixes toward one of
// them.
IDirect3DTexture9* g_white = nullptr;
IDirect3DTexture9* g_black = nullptr;
// Index 0 is the partner-fade pass, index 1 the rule-transition pass, built from the token arrays
// in gpu_shaders.h.
IDirect3DPixelShader9* g_passes[2] = {};
// Set only when Create succeeds; ReadBack refuses regions larger than these.
int32_t g_width = 0, g_height = 0;

// Releases and nulls the pointer, so calling ReleaseAll twice releases nothing twice.
template <typename T>
void Drop(T*& p) {
    if (p) p->Release();
    p = nullptr;
}

// Picks the adapter that drives the monitor MonitorFromWindow chooses for the window, or the
// default adapter when there is no window or no adapter matches. g_d3d must already exist.
UINT AdapterHolding(HWND window) {
    if (!window) return D3DADAPTER_DEFAULT;
    HMONITOR m = MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY);
    for (UINT i = 0; i < g_d3d->GetAdapterCount(); ++i)
        if (g_d3d->GetAdapterMonitor(i) == m) return i;
    return D3DADAPTER_DEFAULT;
}

bool FillWhole(IDirect3DTexture9* t, int32_t width, int32_t height, uint32_t colour) {
    D3DLOCKED_RECT r;
    if (FAILED(t->LockRect(0, &r, nullptr, 0))) return false;
    for (int32_t y = 0; y < height; ++y) {
        // Rows are stepped by the locked Pitch, which can exceed width * 4 bytes.
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(r.pBits) + ptrdiff_t(y) * r.Pitch);
        for (int32_t x = 0; x < width; ++x) row[x] = colour;
    }
    return SUCCEEDED(t->UnlockRect(0));
}

IDirect3DTexture9* FilledTexture(int32_t width, int32_t height, uint32_t colour) {
    IDirect3DTexture9* t = nullptr;
    if (FAILED(g_device->CreateTexture(UINT(width), UINT(height), 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr)))
        return nullptr;
    // A texture that cannot be filled is released, and null is returned.
    if (!FillWhole(t, width, height, colour)) Drop(t);
    return t;
}

void SetRenderStates(int filterMode) {
    DWORD fvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;
    // Pre-transformed positions with a diffuse colour, plus 8 texture-coordinate sets for filter
    // mode 3, 4 for mode 2 and 1 otherwise.
    fvf |= filterMode == 3 ? D3DFVF_TEX8 : filterMode == 2 ? D3DFVF_TEX4 : D3DFVF_TEX1;
    g_device->SetFVF(fvf);
    g_device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    // The device is made with no depth buffer, so depth testing and writing are off.
    g_device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    g_device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    g_device->SetRenderState(D3DRS_ZFUNC, D3DCMP_NEVER);
    g_device->SetRenderState(D3DRS_LIGHTING, FALSE);
    // Blending stays on for every draw; DrawTile sets the factors and the operation each time.
    g_device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    g_device->SetRenderState(D3DRS_DITHERENABLE, FALSE);
    for (DWORD s = 0; s < 2; ++s) {
        // Clamping on both samplers keeps texels from the opposite edge out of a tile's border.
        g_device->SetSamplerState(s, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
        g_device->SetSamplerState(s, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    }
}

// Resources go before the device and the device before the Direct3D object.
void ReleaseAll() {
    Drop(g_passes[0]);
    Drop(g_passes[1]);
    Drop(g_white);
    Drop(g_black);
    Drop(g_renderTexture);
    Drop(g_screenshotTexture);
    Drop(g_readBack);
    Drop(g_backBuffer);
    Drop(g_device);
    Drop(g_d3d);
}

// Starts with ReleaseAll, so each call builds everything anew. A failure returns the step that
// failed and leaves the objects made so far alive until the next ReleaseAll or Create.
GpuStart Create(const GpuDeviceParams& params, GpuCaps* caps) {
    ReleaseAll();
    g_d3d = Direct3DCreate9(D3D_SDK_VERSION);
    if (!g_d3d) return GpuStart::NoObject;
    HWND window = static_cast<HWND>(params.window);
    const UINT adapter = AdapterHolding(window);
    caps->adapter = int(adapter);
    D3DDISPLAYMODE mode;
    if (FAILED(g_d3d->GetAdapterDisplayMode(adapter, &mode))) return GpuStart::NoDisplayMode;

    // Windowed, with the copy swap effect, presenting immediately without waiting for vertical
    // retrace, and a back buffer of the requested size in A8R8G8B8.
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = UINT(params.width);
    pp.BackBufferHeight = UINT(params.height);
    pp.BackBufferFormat = D3DFMT_A8R8G8B8;
    pp.BackBufferCount = 1;
    pp.MultiSampleType = D3DMULTISAMPLE_NONE;
    pp.SwapEffect = D3DSWAPEFFECT_COPY;
    pp.hDeviceWindow = window;
    pp.Windowed = TRUE;
    pp.EnableAutoDepthStencil = FALSE;
    pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    // The engine's own floating-point arithmetic keeps its full precision.
    const DWORD kinds[3] = {D3DCREATE_HARDWARE_VERTEXPROCESSING, D3DCREATE_MIXED_VERTEXPROCESSING,
                            D3DCREATE_SOFTWARE_VERTEXPROCESSING};
    // Tries hardware, then mixed, then software vertex processing; skipHardware starts at mixed.
    // caps->vertexProcessing records the index that worked, so skipHardware with a failing mixed
    // attempt gives 2.
    int kind = params.skipHardware ? 1 : 0;
    for (; kind < 3; ++kind) {
        if (SUCCEEDED(g_d3d->CreateDevice(adapter, D3DDEVTYPE_HAL, window, kinds[kind] | D3DCREATE_FPU_PRESERVE, &pp,
                                          &g_device)))
            break;
        // Clears the pointer after a failed attempt so that no stale value is kept.
        g_device = nullptr;
    }
    if (kind == 3) return GpuStart::NoDevice;
    caps->vertexProcessing = kind;
    // GetBackBuffer adds a reference, which Drop(g_backBuffer) releases.
    if (FAILED(g_device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &g_backBuffer))) return GpuStart::NoBackBuffer;
    // The same size and format as the back buffer, as GetRenderTargetData in ReadBack requires.
    if (FAILED(g_device->CreateOffscreenPlainSurface(UINT(params.width), UINT(params.height), D3DFMT_A8R8G8B8,
                                                     D3DPOOL_SYSTEMMEM, &g_readBack, nullptr)))
        return GpuStart::NoReadBack;
    D3DCAPS9 dc;
    if (SUCCEEDED(g_device->GetDeviceCaps(&dc))) {
        caps->maxTextureWidth = int32_t(dc.MaxTextureWidth);
        caps->maxTextureHeight = int32_t(dc.MaxTextureHeight);
    } else {
        // Without device caps a texture limit of 256 by 256 is assumed.
        caps->maxTextureWidth = caps->maxTextureHeight = 256;
    }
    SetRenderStates(params.filterMode);
    if (FAILED(g_device->CreateTexture(UINT(params.width), UINT(params.height), 1, D3DUSAGE_RENDERTARGET,
                                       D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &g_renderTexture, nullptr)))
        return GpuStart::NoRenderTexture;
    if (FAILED(g_device->CreateTexture(UINT(params.width), UINT(params.height), 1, D3DUSAGE_RENDERTARGET,
                                       D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &g_screenshotTexture, nullptr)))
        return GpuStart::NoScreenshotTexture;
    // Made at the back buffer's size so stage 1 can sample them under any full-screen tile.
    if (!(g_white = FilledTexture(params.width, params.height, 0xFFFFFFFFu))) return GpuStart::NoWhiteTexture;
    if (!(g_black = FilledTexture(params.width, params.height, 0xFF000000u))) return GpuStart::NoBlackTexture;
    // The token arrays are reinterpreted as DWORD streams; each ends with the end token
    // 0x0000FFFF.
    if (FAILED(g_device->CreatePixelShader(reinterpret_cast<const DWORD*>(win32::kPartnerFadeTokens), &g_passes[0])) ||
        FAILED(g_device->CreatePixelShader(reinterpret_cast<const DWORD*>(win32::kRuleTransitionTokens), &g_passes[1])))
        return GpuStart::NoShader;
    g_width = params.width;
    g_height = params.height;
    return GpuStart::Ok;
}

// A device that is not reset yet can be reset now (CanReset); any other failure, or no device at
// all, counts as Lost.
GpuLevel Level() {
    if (!g_device) return GpuLevel::Lost;
    const HRESULT hr = g_device->TestCooperativeLevel();
    if (hr == D3D_OK) return GpuLevel::Ok;
    if (hr == D3DERR_DEVICENOTRESET) return GpuLevel::CanReset;
    return GpuLevel::Lost;
}

// Made in the managed pool, whose contents the runtime restores after a device reset, and cleared
// to 0, which is transparent black. A size of zero or less gives null.
GpuTexture* CreateTex(int32_t width, int32_t height) {
    if (!g_device || width <= 0 || height <= 0) return nullptr;
    IDirect3DTexture9* t = nullptr;
    if (FAILED(g_device->CreateTexture(UINT(width), UINT(height), 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr)))
        return nullptr;
    if (!FillWhole(t, width, height, 0)) {
        t->Release();
        return nullptr;
    }
    return new GpuTexture{t, width, height};
}

// The stride counts pixels, not bytes, since pixels is a uint32_t pointer: with stride 640, row 2
// starts at pixels + 1280. A smaller region fills the top-left corner and leaves the rest as it
// was.
bool FillTex(GpuTexture* t, const uint32_t* pixels, int64_t stride, int32_t width, int32_t height) {
    if (!t || width > t->width || height > t->height) return false;
    D3DLOCKED_RECT r;
    if (FAILED(t->texture->LockRect(0, &r, nullptr, 0))) return false;
    for (int32_t y = 0; y < height; ++y)
        std::memcpy(static_cast<uint8_t*>(r.pBits) + ptrdiff_t(y) * r.Pitch, pixels + y * stride, size_t(width) * 4u);
    return SUCCEEDED(t->texture->UnlockRect(0));
}

void ReleaseTex(GpuTexture* t) {
    if (!t) return;
    t->texture->Release();
    delete t;
}

// 0 gives point, 2 anisotropic and 255 none; every other value, 1 for example, gives linear.
DWORD Filter(uint8_t v) {
    switch (v) {
        case 0: return D3DTEXF_POINT;
        case 2: return D3DTEXF_ANISOTROPIC;
        case 255: return D3DTEXF_NONE;
        default: return D3DTEXF_LINEAR;
    }
}

// Targets the back buffer, clears it to 0 and opens the scene. It returns null on success or the
// text of the failing step. DrawTile calls belong between this and EndFrame.
const char* BeginFrame(const GpuFilters& f) {
    if (!g_device) return "BeginScene Error.";
    if (FAILED(g_device->SetRenderTarget(0, g_backBuffer))) return "SetRenderTarget Error.";
    if (FAILED(g_device->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0))) return "Clear Error.";
    if (FAILED(g_device->BeginScene())) return "BeginScene Error.";
    for (DWORD s = 0; s < 2; ++s) {
        g_device->SetSamplerState(s, D3DSAMP_MAGFILTER, Filter(f.mag));
        g_device->SetSamplerState(s, D3DSAMP_MINFILTER, Filter(f.min));
        g_device->SetSamplerState(s, D3DSAMP_MIPFILTER, f.mip == 255 ? DWORD(D3DTEXF_NONE) : Filter(f.mip));
    }
    return nullptr;
}

// A value outside the enumeration falls back to ONE.
DWORD Factor(GpuBlendFactor f) {
    switch (f) {
        case GpuBlendFactor::Zero: return D3DBLEND_ZERO;
        case GpuBlendFactor::One: return D3DBLEND_ONE;
        case GpuBlendFactor::SrcColour: return D3DBLEND_SRCCOLOR;
        case GpuBlendFactor::InvSrcColour: return D3DBLEND_INVSRCCOLOR;
        case GpuBlendFactor::SrcAlpha: return D3DBLEND_SRCALPHA;
        case GpuBlendFactor::InvSrcAlpha: return D3DBLEND_INVSRCALPHA;
        case GpuBlendFactor::DestColour: return D3DBLEND_DESTCOLOR;
        case GpuBlendFactor::InvDestColour: return D3DBLEND_INVDESTCOLOR;
    }
    return D3DBLEND_ONE;
}

// A value outside the enumeration falls back to ADD.
DWORD Op(GpuBlendOp o) {
    switch (o) {
        case GpuBlendOp::Add: return D3DBLENDOP_ADD;
        case GpuBlendOp::RevSubtract: return D3DBLENDOP_REVSUBTRACT;
        case GpuBlendOp::Min: return D3DBLENDOP_MIN;
        case GpuBlendOp::Max: return D3DBLENDOP_MAX;
    }
    return D3DBLENDOP_ADD;
}

// Fixed-function stages: alpha = texture alpha x factor; the colour is the
// texture's, or mixed toward the white or black texture by 1 - alpha.
void SetStages(const GpuTileDraw& d) {
    g_device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    g_device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    g_device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    g_device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    g_device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_TFACTOR);
    // With the texture's own colour, stage 1 is disabled, which ends the stage chain after stage
    // 0.
    if (d.blend.colour == GpuColourSource::Texture) {
        g_device->SetTexture(1, nullptr);
        g_device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
        g_device->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
        return;
    }
    g_device->SetTexture(1, d.blend.colour == GpuColourSource::TowardWhite ? g_white : g_black);
    g_device->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 0);
    // BLENDCURRENTALPHA gives current * alpha + texture * (1 - alpha); at alpha 0.25 toward white,
    // a colour value c becomes 0.25c + 0.75.
    g_device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_BLENDCURRENTALPHA);
    g_device->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_CURRENT);
    g_device->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_TEXTURE);
    g_device->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    g_device->SetTextureStageState(1, D3DTSS_ALPHAARG1, D3DTA_CURRENT);
    // Stage 2 is disabled so that the chain stops after stage 1.
    g_device->SetTextureStageState(2, D3DTSS_COLOROP, D3DTOP_DISABLE);
    g_device->SetTextureStageState(2, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
}

const char* DrawTile(const GpuTileDraw& d) {
    if (!g_device) return "DrawPrimitiveUP E2.";
    if (!d.texture || FAILED(g_device->SetTexture(0, d.texture->texture))) return "SetTexture Error.";
    g_device->SetRenderState(D3DRS_SRCBLEND, Factor(d.blend.source));
    g_device->SetRenderState(D3DRS_DESTBLEND, Factor(d.blend.dest));
    g_device->SetRenderState(D3DRS_BLENDOP, Op(d.blend.op));
    // The texture factor feeds stage 0's alpha in the fixed-function path; the shader passes take
    // alpha from c0.x instead.
    g_device->SetRenderState(D3DRS_TEXTUREFACTOR, d.textureFactor);
    // A shader pass needs both a pass and a second texture; without either, the draw falls back to
    // the fixed-function stages.
    if (d.pass == GpuPass::None || !d.second) {
        g_device->SetPixelShader(nullptr);
        SetStages(d);
    } else {
        if (FAILED(g_device->SetTexture(1, d.second->texture))) return "SetTexture Error.";
        g_device->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 0);
        const float c0[4] = {d.alphaVal, d.fadeVal, d.fadeVal2, 0.0f};
        g_device->SetPixelShaderConstantF(0, c0, 1);
        // PartnerFade uses pass 0, and any other pass that is not None uses pass 1.
        const int pass = d.pass == GpuPass::PartnerFade ? 0 : 1;
        if (FAILED(g_device->SetPixelShader(g_passes[pass])))
            return pass == 0 ? "HLSL BeginPass0 Error." : "HLSL BeginPass1 Error.";
    }
    // Two triangles in a strip take four vertices from d.vertices.
    if (FAILED(g_device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, d.vertices, sizeof(GpuVertex))))
        return "DrawPrimitiveUP E2.";
    return nullptr;
}

const char* EndFrame() {
    if (!g_device) return "EndScene Error.";
    // Leaves no shader bound once the frame is over.
    g_device->SetPixelShader(nullptr);
    return FAILED(g_device->EndScene()) ? "EndScene Error." : nullptr;
}

// Copies the back buffer through the system-memory surface into dst, whose stride counts pixels.
// Each row is copied from the locked Pitch, and a region larger than the device size is refused.
const char* ReadBack(uint32_t* dst, int64_t stride, int32_t width, int32_t height) {
    if (!g_device || width > g_width || height > g_height) return "GetRenderTargetData Error.";
    if (FAILED(g_device->GetRenderTargetData(g_backBuffer, g_readBack))) return "GetRenderTargetData Error.";
    D3DLOCKED_RECT r;
    if (FAILED(g_readBack->LockRect(&r, nullptr, D3DLOCK_READONLY))) return "LockRect Error.";
    for (int32_t y = 0; y < height; ++y)
        std::memcpy(dst + y * stride, static_cast<const uint8_t*>(r.pBits) + ptrdiff_t(y) * r.Pitch, size_t(width) * 4u);
    return FAILED(g_readBack->UnlockRect()) ? "UnlockRect Error." : nullptr;
}

}  // namespace

// Positional initialisation: the functions must stay in the order GpuOps declares its members.
GpuOps g_gpu = {Create, ReleaseAll, Level, CreateTex, FillTex, ReleaseTex, BeginFrame, DrawTile, EndFrame, ReadBack};

}  // namespace platform
