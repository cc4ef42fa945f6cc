// font.h -- the installed font families and one-bit glyph drawing: GDI on
// Windows; FreeType over fonts the install script puts on the machine on the
// headless platform (docs/fonts.md lists which face names map to which file).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui.h"

namespace platform {

// One family as font enumeration reports it; a family that supports
// several character sets is reported once per set.
struct FontFamily {
    std::string faceName;     // Shift-JIS
    bool japanese;            // the set's script name is the Japanese one
    uint8_t pitchAndFamily;   // low two bits: 0 default, 1 fixed, 2 variable
};

// Every family of the system's default character set, in enumeration order.
std::vector<FontFamily> EnumerateFontFamilies();

// A square one-bit bitmap of side N (a multiple of 8) with a font to draw
// into it: rows top first, N / 8 bytes a row, bit 7 the leftmost pixel,
// 0 = ink, 1 = background.
struct GlyphCanvas;

// The bitmap and a drawing context for it, made against `window`'s context
// (null: the screen's). Null when either cannot be made.
GlyphCanvas* CreateGlyphCanvas(WindowHandle window, int side);
// Selects a font by face name (Shift-JIS) at a cell height of `height`
// pixels and weight 400 or 700. False when the font cannot be created.
bool SetGlyphFont(GlyphCanvas* c, const char* faceName, int height, int weight);
// Fills the bitmap with background, then draws one character (one byte, or
// two for a Shift-JIS lead byte) in black with its cell's top-left at (0, 0).
void DrawGlyph(GlyphCanvas* c, const char* bytes, int length);
uint8_t* GlyphBits(GlyphCanvas* c);
// Frees the font, the context and the bitmap; null is fine.
void FreeGlyphCanvas(GlyphCanvas* c);

}  // namespace platform
