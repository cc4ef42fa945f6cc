// text.h -- the installed fonts, the eight text style slots, one-bit glyphs
// drawn through the platform's glyph canvas with a cache per slot, and the
// 4 x 4 supersampling tables that turn glyph bits into coverage and alpha.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/font.h"

namespace text {

inline constexpr int kStyleSlots = 8;
inline constexpr int kMaxTextSize = 256;

// One family of the font list, once per character set it supports.
struct FontEntry {
    std::string faceName;  // Shift-JIS
    uint8_t nonJapanese;   // 0 for the Japanese character set
    uint8_t pitchClass;    // 0 fixed pitch, 1 variable or default, 255 the reserved pitch value
};

// A slot's drawing objects and what they were made for.
struct GlyphCache {
    platform::GlyphCanvas* canvas = nullptr;
    bool built = false;        // false: every cached value counts as unset
    int side = 0;              // N: the bitmap is N x N pixels
    int byteSize = 0;          // N * N / 8
    int32_t size = 0, boxHeight = 0, fontHeight = 0, bold = 0, font = 0;
    char lastChar[2] = {};
    int lastLength = 0;
    bool smooth = false;       // the last glyph was drawn at four times the size
    int lastWidth = 0, lastHeight = 0;
};

struct TextStyle {
    int32_t font = 0;           // entry of the font list
    int32_t size = 20;          // 0..256
    int32_t boxHeight = 20;     // 0..256
    int32_t colour1 = 0xFFFFFF;
    int32_t colour2 = 0xFFFFFF;
    uint8_t gradient = 1;       // 0..8
    uint8_t orientation = 0;    // 0..8
    uint8_t inkOnly = 0;
    uint8_t bold = 0;
    uint8_t smooth = 1;         // any byte; 1 = drawn at four times the size
    GlyphCache cache;
};

struct TextState {
    bool fontsBuilt = false;
    std::vector<FontEntry> fonts;
    TextStyle slots[kStyleSlots];
    int current = 0;            // the slot drawing and the commands use
    // Coverage of one glyph byte: 256 x (ink bits of the high nibble) + ink
    // bits of the low nibble, so four rows summed give the ink counts of two
    // output pixels at once.
    uint16_t coverage[256] = {};
    uint8_t alpha[32] = {};     // min(18 x ink count, 255)
    int32_t glyphBox[kMaxTextSize + 1] = {};  // N for each size
};
extern TextState g_text;

// Enumerates the fonts, gives every slot the first default face found, and
// initialises the styles. Runs once; later calls do nothing.
void BuildFontList();
// The tables and every slot's defaults (font kept), caches dropped.
void InitTextStyles();
// The font list, built on first use.
inline const std::vector<FontEntry>& Fonts() {
    if (!g_text.fontsBuilt) BuildFontList();
    return g_text.fonts;
}
// Frees every slot's drawing objects.
void ReleaseTextObjects();
// Back to the values at process load: objects freed, no font list.
void ResetTextState();

// The glyph box side N for a size (held in 0..256).
int GlyphBoxSide(int64_t size);

// Draws the first character of `chars` (one byte, or two for a Shift-JIS
// lead byte with its follower) with the current slot's font into the slot's
// bitmap and gives its advance and height. Size and box height are held in
// 0..256. False after a fatal report when the drawing objects cannot be
// made (out of memory, font not created); *width and *height are then 0.
bool RasteriseGlyph(std::string_view chars, int64_t size, int64_t boxHeight, int64_t bold, uint8_t smooth,
                    int* width, int* height);
// The current slot's bitmap after RasteriseGlyph (null before).
const uint8_t* GlyphBits();

// Where a glyph goes: a 32-bit pixel buffer (0xAARRGGBB), rows of `width`
// pixels, and whether its alpha bytes count.
struct PixelTarget {
    uint32_t* pixels;
    int64_t width, height;
    bool hasAlpha;
};
// Puts the current slot's last glyph, a cell of cellWidth x cellHeight
// pixels, at (x, y) of the target in `colour` (0xRRGGBB), clipped to the
// target. In smooth mode each output pixel covers 4 x 4 glyph pixels and
// takes the alpha of their ink count; otherwise each glyph pixel is one
// output pixel, fully inked or not. With ink only the inked pixels are laid
// over the target (alpha combined on targets with alpha, colours mixed on
// others); without it every pixel of the cell takes the colour with the
// glyph's alpha. Returns true when the target's alpha bytes were written.
bool PutGlyph(const PixelTarget& target, int64_t x, int64_t y, int cellWidth, int cellHeight, uint32_t colour);

}  // namespace text
