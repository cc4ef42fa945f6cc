// win32_font.cpp -- font families by GDI enumeration and one-bit glyphs drawn
// by GDI's TextOut into a DIB section, under the process's ANSI code page
// (932 for the games this engine runs).
#include <windows.h>

#include <cstring>

#include "platform/font.h"

namespace platform {

// Canvas for one glyph cell: a square top-down 1-bit DIB section of side pixels, a memory DC, and
// the current font.
struct GlyphCanvas {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    // Points into the DIB section's pixels, which the bitmap owns; it stays valid until
    // FreeGlyphCanvas deletes the bitmap.
    void* bits = nullptr;
    HFONT font = nullptr;
    int side = 0;
};

namespace {

// "日本語", the script name of the Japanese character set.
constexpr char kJapaneseScript[] = "\x93\xFA\x96{\x8C\xEA";

// EnumFontFamiliesExA passes each face as an ENUMLOGFONTEXA, which carries the script name. With
// DEFAULT_CHARSET a face is reported once for each character set it supports, so one family can be
// pushed several times with different script flags. Returning 1 continues the enumeration.
int CALLBACK CollectFamily(const LOGFONTA* lf, const TEXTMETRICA*, DWORD, LPARAM param) {
    const auto* e = reinterpret_cast<const ENUMLOGFONTEXA*>(lf);
    auto* out = reinterpret_cast<std::vector<FontFamily>*>(param);
    out->push_back({reinterpret_cast<const char*>(e->elfLogFont.lfFaceName),
                    std::strcmp(reinterpret_cast<const char*>(e->elfScript), kJapaneseScript) == 0,
                    e->elfLogFont.lfPitchAndFamily});
    return 1;
}

// A 1-bit DIB header with the colour table black, then white.
struct GlyphBitmapInfo {
    BITMAPINFOHEADER header;
    RGBQUAD colours[2];
};

}  // namespace

std::vector<FontFamily> EnumerateFontFamilies() {
    std::vector<FontFamily> out;
    HDC screen = GetDC(nullptr);
    if (!screen) return out;
    LOGFONTA lf{};
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfPitchAndFamily = 0;
    // An empty face name together with DEFAULT_CHARSET asks for every family in every character
    // set.
    EnumFontFamiliesExA(screen, &lf, CollectFamily, reinterpret_cast<LPARAM>(&out), 0);
    ReleaseDC(nullptr, screen);
    return out;
}

GlyphCanvas* CreateGlyphCanvas(WindowHandle window, int side) {
    // The side must be a positive multiple of 8 so that each row is a whole number of bytes.
    if (side <= 0 || side % 8 != 0) return nullptr;
    HWND w = static_cast<HWND>(window);
    HDC wdc = GetDC(w);
    if (!wdc) return nullptr;
    GlyphBitmapInfo info{};
    info.header.biSize = sizeof(BITMAPINFOHEADER);
    info.header.biWidth = side;
    // A negative height makes the DIB top-down: row 0 of the bits is the top of the glyph.
    info.header.biHeight = -side;
    info.header.biPlanes = 1;
    info.header.biBitCount = 1;
    info.header.biCompression = BI_RGB;
    // Index 0 stays zero-initialised, which is black; index 1 is white, the background.
    info.colours[1] = RGBQUAD{255, 255, 255, 0};
    auto* c = new GlyphCanvas;
    c->side = side;
    c->bitmap = CreateDIBSection(wdc, reinterpret_cast<BITMAPINFO*>(&info), DIB_PAL_COLORS, &c->bits, nullptr, 0);
    c->dc = CreateCompatibleDC(wdc);
    ReleaseDC(w, wdc);
    // Any failed piece releases whatever was made; FreeGlyphCanvas skips the null members.
    if (!c->bitmap || !c->dc || !c->bits) {
        FreeGlyphCanvas(c);
        return nullptr;
    }
    return c;
}

bool SetGlyphFont(GlyphCanvas* c, const char* faceName, int height, int weight) {
    if (!c) return false;
    // The previous font is deleted before a new one is made, so a failed creation leaves the
    // canvas without a font.
    if (c->font) {
        DeleteObject(c->font);
        c->font = nullptr;
    }
    LOGFONTA lf{};
    lf.lfHeight = height;
    lf.lfWidth = 0;
    lf.lfWeight = weight;
    lf.lfCharSet = DEFAULT_CHARSET;
    // lf is zero-initialised and at most LF_FACESIZE - 1 bytes are copied, so the name stays
    // terminated even when too long.
    std::strncpy(lf.lfFaceName, faceName, LF_FACESIZE - 1);
    c->font = CreateFontIndirectA(&lf);
    if (!c->font) return false;
    // Transparent background with black text: only the glyph's pixels turn to index 0.
    SetBkMode(c->dc, TRANSPARENT);
    SetTextColor(c->dc, RGB(0, 0, 0));
    return true;
}

void DrawGlyph(GlyphCanvas* c, const char* bytes, int length) {
    if (!c) return;
    // Filling with 0xFF sets every bit to index 1, white; a length below 1 leaves this blank cell
    // as the result.
    std::memset(c->bits, 0xFF, size_t(c->side) * size_t(c->side) / 8);
    if (length < 1) return;
    // The font and bitmap are selected only for the draw and the old objects are put back, so the
    // bitmap is never held by the DC when FreeGlyphCanvas deletes it.
    HGDIOBJ oldFont = SelectObject(c->dc, c->font);
    HGDIOBJ oldBitmap = SelectObject(c->dc, c->bitmap);
    TextOutA(c->dc, 0, 0, bytes, length);
    SelectObject(c->dc, oldBitmap);
    SelectObject(c->dc, oldFont);
    // GdiFlush pushes batched GDI drawing into the bits before a caller reads them through
    // GlyphBits.
    GdiFlush();
}

uint8_t* GlyphBits(GlyphCanvas* c) { return c ? static_cast<uint8_t*>(c->bits) : nullptr; }

void FreeGlyphCanvas(GlyphCanvas* c) {
    if (!c) return;
    if (c->font) DeleteObject(c->font);
    if (c->dc) DeleteDC(c->dc);
    if (c->bitmap) DeleteObject(c->bitmap);
    delete c;
}

}  // namespace platform
