// text.cpp -- the font list, the text style slots, glyph drawing with a
// cache per slot, and laying a glyph onto pixels.
#include "text/text.h"

#include <algorithm>
#include <bit>

#include "base/sjis.h"
#include "runtime/error_codes.h"
#include "runtime/error_report.h"
#include "runtime/window_records.h"
#include "text/text_texts.h"

namespace text {

// The one text state that every function here reads and changes: the font list, the eight slots,
// the current slot and the lookup tables.
TextState g_text;

namespace {

// Only the low two bits count; for example 0x31 gives 0 (fixed) and 0x02 gives 1.
uint8_t PitchClass(uint8_t pitchAndFamily) {
    switch (pitchAndFamily & 3) {
        case 1: return 0;     // fixed
        case 3: return 255;
        default: return 1;    // default or variable
    }
}

// Clamps a size so it can index glyphBox, which has 257 entries; for example -5 becomes 0 and 300
// becomes 256.
int32_t HeldSize(int64_t v) { return int32_t(std::clamp<int64_t>(v, 0, kMaxTextSize)); }

// Resetting every field clears built, so the slot's next RasteriseGlyph makes a new canvas.
void DropCache(GlyphCache& c) {
    platform::FreeGlyphCanvas(c.canvas);
    c = GlyphCache{};
}

// In glyph bits a 0 is ink, so each nibble's ink count is 4 minus its set bits; for example byte
// 0x0F gives 256 * 4 + 0 = 1024. alpha reaches 255 from a count of 15, since 18 * 15 = 270.
// glyphBox gives size 20 a side of 32 * 2 + 64 = 128.
void BuildTables(TextState& t) {
    for (int b = 0; b < 256; ++b)
        t.coverage[b] = uint16_t(256 * (4 - std::popcount(unsigned(b >> 4))) + (4 - std::popcount(unsigned(b & 15))));
    for (int c = 0; c < 32; ++c) t.alpha[c] = uint8_t(std::min(18 * c, 255));
    for (int s = 0; s <= kMaxTextSize; ++s) t.glyphBox[s] = 32 * (s / 8) + 64;
}

}  // namespace

// Faces are compared byte for byte in Shift-JIS, in kDefaultFaces order. When none is installed,
// every slot gets entry 0, and later lookups fall back to an empty face name if the list is empty.
void BuildFontList() {
    TextState& t = g_text;
    if (t.fontsBuilt) return;
    t.fontsBuilt = true;
    t.fonts.clear();
    for (const platform::FontFamily& f : platform::EnumerateFontFamilies())
        t.fonts.push_back({f.faceName, uint8_t(f.japanese ? 0 : 1), PitchClass(f.pitchAndFamily)});
    int32_t chosen = 0;
    bool found = false;
    for (const TextText& face : kDefaultFaces) {
        for (size_t i = 0; i < t.fonts.size() && !found; ++i)
            if (t.fonts[i].faceName == face.sjis) {
                chosen = int32_t(i);
                found = true;
            }
        if (found) break;
    }
    for (TextStyle& s : t.slots) s.font = chosen;
    t.current = 0;
    InitTextStyles();
}

// The cache is dropped before the style is overwritten, because assigning TextStyle{} would
// otherwise lose the canvas pointer without freeing it.
void InitTextStyles() {
    TextState& t = g_text;
    BuildTables(t);
    for (TextStyle& s : t.slots) {
        DropCache(s.cache);
        const int32_t font = s.font;
        s = TextStyle{};
        s.font = font;
    }
}

void ReleaseTextObjects() {
    for (TextStyle& s : g_text.slots) DropCache(s.cache);
}

// Objects are released first, because the assignment replaces every slot's cache, including its
// canvas pointer.
void ResetTextState() {
    ReleaseTextObjects();
    g_text.fonts.clear();
    g_text = TextState{};
}

// glyphBox[0] is 64 once the tables are built, so a zero entry means they have not been built yet.
int GlyphBoxSide(int64_t size) {
    if (!g_text.glyphBox[0]) BuildTables(g_text);
    return g_text.glyphBox[HeldSize(size)];
}

// A smooth value of 1 draws at four times the font height into the same N x N canvas. The cache is
// rebuilt only when size, box, font height, bold or font differ from what it was made for.
bool RasteriseGlyph(std::string_view chars, int64_t sizeIn, int64_t boxIn, int64_t boldIn, uint8_t smooth, int* width,
                    int* height) {
    TextState& t = g_text;
    if (!t.fontsBuilt) BuildFontList();
    *width = *height = 0;
    TextStyle& s = t.slots[t.current];
    GlyphCache& c = s.cache;
    // Sizes are used inside the glyph box table's range whatever the style holds.
    const int32_t size = HeldSize(sizeIn), box = HeldSize(boxIn);
    const int32_t bold = boldIn != 0;
    const int32_t fontHeight = smooth == 1 ? 4 * size : size;
    if (size == 0) return true;  // nothing to draw and no advance
    if (!c.built || c.size != size || c.boxHeight != box || c.fontHeight != fontHeight || c.bold != bold ||
        c.font != s.font) {
        DropCache(c);
        const int side = t.glyphBox[size];
        c.canvas = platform::CreateGlyphCanvas(runtime::g_windows.records[0].handle, side);
        if (!c.canvas) {
            runtime::ReportError(runtime::kErrOutOfMemory, true);
            return false;
        }
        const char* face = s.font >= 0 && size_t(s.font) < t.fonts.size() ? t.fonts[size_t(s.font)].faceName.c_str() : "";
        if (!platform::SetGlyphFont(c.canvas, face, fontHeight, bold ? 700 : 400)) {
            DropCache(c);
            runtime::ReportError(runtime::kErrFontNotCreated, true);
            return false;
        }
        c.built = true;
        c.side = side;
        // Each pixel is one bit, so a side of 128 gives 2048 bytes.
        c.byteSize = side * side / 8;
        c.size = size;
        c.boxHeight = box;
        c.fontHeight = fontHeight;
        c.bold = bold;
        c.font = s.font;
    }
    int length = 0;
    // A lead byte without a follower counts as one byte, and an empty view draws nothing (length
    // 0).
    if (!chars.empty()) length = base::IsLeadByte(uint8_t(chars[0])) && chars.size() >= 2 ? 2 : 1;
    platform::DrawGlyph(c.canvas, chars.data(), length);
    c.lastLength = length;
    c.lastChar[0] = length > 0 ? chars[0] : 0;
    c.lastChar[1] = length > 1 ? chars[1] : 0;
    c.smooth = smooth == 1;

    // A fixed-pitch font takes its advance from the size alone: a full size for a two-byte
    // character and half for one byte, with the box as its height.
    const uint8_t pitch = s.font >= 0 && size_t(s.font) < t.fonts.size() ? t.fonts[size_t(s.font)].pitchClass : 1;
    int w, h;
    if (pitch == 0) {
        w = length == 2 ? size : size / 2;
        h = box;
    } else {
        // The ink's right-most column and the distance from its top row to
        // the bottom of the box; an empty glyph has neither.
        const int n = c.side, rowBytes = n / 8;
        const uint8_t* bits = platform::GlyphBits(c.canvas);
        int right = 0, firstRow = n;
        for (int y = 0; y < n; ++y) {
            const uint8_t* row = bits + size_t(y) * size_t(rowBytes);
            for (int xb = rowBytes - 1; xb >= 0; --xb) {
                const uint8_t ink = uint8_t(~row[xb]);
                if (!ink) continue;
                // ink holds the inverted byte, so its lowest set bit is the right-most inked
                // column. For example, xb 2 with ink 0x10 gives 16 + 7 - 4 = 19.
                const int col = xb * 8 + 7 - std::countr_zero(unsigned(ink));
                right = std::max(right, col);
                if (firstRow == n) firstRow = y;
                break;
            }
        }
        // A smooth glyph was drawn four times larger, so its extents are divided by 4. An empty
        // glyph gives min(size, 4) by min(box, 4); size 20 with right 11 gives a width of 15.
        const int extentX = c.smooth ? right / 4 : right;
        const int extentY = c.smooth ? (n - firstRow) / 4 : n - firstRow;
        w = std::min(size, extentX + 4);
        h = std::min(box, extentY + 4);
    }
    c.lastWidth = w;
    c.lastHeight = h;
    *width = w;
    *height = h;
    return true;
}

const uint8_t* GlyphBits() {
    const GlyphCache& c = g_text.slots[g_text.current].cache;
    return c.canvas ? platform::GlyphBits(c.canvas) : nullptr;
}

// With x = -3, a cell width of 10 and a target width of 100, ox runs from 3 to 9, so target
// columns 0 to 6 are written.
bool PutGlyph(const PixelTarget& target, int64_t x, int64_t y, int cellWidth, int cellHeight, uint32_t colour) {
    const TextState& t = g_text;
    const TextStyle& s = t.slots[t.current];
    const GlyphCache& c = s.cache;
    if (!c.canvas || !target.pixels || cellWidth <= 0 || cellHeight <= 0) return false;
    const uint8_t* bits = platform::GlyphBits(c.canvas);
    const int n = c.side, rowBytes = n / 8;
    const bool inkOnly = s.inkOnly != 0;
    const uint32_t rgb = colour & 0xFFFFFF;
    // The cell's part inside the target.
    const int64_t ox0 = std::max<int64_t>(0, -x), oy0 = std::max<int64_t>(0, -y);
    const int64_t ox1 = std::min<int64_t>(cellWidth, target.width - x);
    const int64_t oy1 = std::min<int64_t>(cellHeight, target.height - y);
    bool wroteAlpha = false;
    for (int64_t oy = oy0; oy < oy1; ++oy) {
        uint32_t* row = target.pixels + size_t(y + oy) * size_t(target.width);
        for (int64_t ox = ox0; ox < ox1; ++ox) {
            // The output pixel's alpha from its glyph pixels; glyph rows and
            // columns beyond the bitmap count as background.
            uint32_t a = 0;
            if (c.smooth) {
                const int64_t gx = 4 * ox;
                if (gx < n) {
                    int count = 0;
                    // One glyph byte covers two output pixels: an even ox reads the high nibble's
                    // count and an odd ox the low one's. Four rows sum to 0..16 inks.
                    for (int64_t gy = 4 * oy; gy < 4 * oy + 4 && gy < n; ++gy) {
                        const uint16_t v = t.coverage[bits[size_t(gy) * size_t(rowBytes) + size_t(gx >> 3)]];
                        count += (ox & 1) ? (v & 0xFF) : (v >> 8);
                    }
                    a = t.alpha[count];
                }
            } else if (ox < n && oy < n) {
                // A set bit is background, so it gives alpha 0.
                a = (bits[size_t(oy) * size_t(rowBytes) + size_t(ox >> 3)] & (0x80 >> (ox & 7))) ? 0 : 255;
            }
            uint32_t& p = row[x + ox];
            if (!inkOnly) {
                p = a << 24 | rgb;
                wroteAlpha = true;
                continue;
            }
            if (a == 0) continue;
            uint32_t out = 0;
            if (target.hasAlpha) {
                // Over a pixel with its own alpha: the alphas combine and the
                // colour moves towards the text's by the text's share.
                const int32_t da = int32_t(p >> 24), sa = int32_t(a);
                // outA is at least sa, which is nonzero here, so the division cannot fail. For
                // example, da 255 and sa 128 give outA 255 and r 128, which moves the colour
                // halfway to the text's.
                const int32_t outA = da + sa - da * sa / 255;
                const int32_t r = sa * 256 / outA;
                for (int sh = 0; sh < 24; sh += 8) {
                    const int32_t d = int32_t(p >> sh & 0xFF), f = int32_t(rgb >> sh & 0xFF);
                    out |= uint32_t(d + ((f - d) * r >> 8)) << sh;
                }
                out |= uint32_t(outA) << 24;
                wroteAlpha = true;
            } else {
                for (int sh = 0; sh < 24; sh += 8) {
                    const int32_t d = int32_t(p >> sh & 0xFF), f = int32_t(rgb >> sh & 0xFF);
                    // A weight of a + 1 lets alpha 255 give exactly the text colour (256 >> 8).
                    // The destination's alpha byte is kept, so wroteAlpha stays false.
                    out |= uint32_t(d + ((f - d) * int32_t(a + 1) >> 8)) << sh;
                }
                out |= p & 0xFF000000u;
            }
            p = out;
        }
    }
    return wroteAlpha;
}

}  // namespace text
