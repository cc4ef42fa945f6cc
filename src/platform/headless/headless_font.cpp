// headless_font.cpp -- font families and one-bit glyphs on the headless
// platform: the configured families (by default the Japanese system faces
// mapped to Debian's IPA fonts) drawn by FreeType into the same bitmap a GDI
// memory context would hold, so a frame with text is the same on every
// machine that has the same packages.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "base/utf8_sjis.h"
#include "platform/font.h"
#include "platform/headless/headless.h"

namespace platform {

namespace headless {

namespace {

constexpr const char* kIpaGothic = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";
constexpr const char* kIpaPGothic = "/usr/share/fonts/opentype/ipafont-gothic/ipagp.ttf";
constexpr const char* kIpaMincho = "/usr/share/fonts/opentype/ipafont-mincho/ipam.ttf";
constexpr const char* kIpaPMincho = "/usr/share/fonts/opentype/ipafont-mincho/ipamp.ttf";

// Pitch-and-family bytes as GDI reports them: FF_MODERN | FIXED_PITCH,
// FF_SWISS | VARIABLE_PITCH, FF_ROMAN | VARIABLE_PITCH.
constexpr uint8_t kFixedModern = 0x31;
constexpr uint8_t kVariableSwiss = 0x22;
constexpr uint8_t kVariableRoman = 0x12;

}  // namespace

std::vector<FontFace> DefaultFontFaces() {
    struct Family {
        const char* name;
        uint8_t pitch;
        const char* file;
    };
    static constexpr Family kFamilies[] = {
        {"\x82l\x82r \x83S\x83V\x83""b\x83N", kFixedModern, kIpaGothic},           // ＭＳ ゴシック
        {"\x82l\x82r \x82o\x83S\x83V\x83""b\x83N", kVariableSwiss, kIpaPGothic},   // ＭＳ Ｐゴシック
        {"\x82l\x82r \x96\xBE\x92\xA9", kFixedModern, kIpaMincho},                 // ＭＳ 明朝
        {"\x82l\x82r \x82o\x96\xBE\x92\xA9", kVariableRoman, kIpaPMincho},         // ＭＳ Ｐ明朝
        {"IPAGothic", kFixedModern, kIpaGothic},
        {"IPAPGothic", kVariableSwiss, kIpaPGothic},
        {"IPAMincho", kFixedModern, kIpaMincho},
        {"IPAPMincho", kVariableRoman, kIpaPMincho},
        // The names a Japanese system gives the IPA faces.
        {"IPA\x83S\x83V\x83""b\x83N", kFixedModern, kIpaGothic},                 // IPAゴシック
        {"IPA P\x83S\x83V\x83""b\x83N", kVariableSwiss, kIpaPGothic},            // IPA Pゴシック
        {"IPA\x96\xBE\x92\xA9", kFixedModern, kIpaMincho},                       // IPA明朝
        {"IPA P\x96\xBE\x92\xA9", kVariableRoman, kIpaPMincho},                  // IPA P明朝
    };
    // Each family once for the Japanese character set and once for the
    // Western one, as enumeration with the default set reports them.
    std::vector<FontFace> out;
    for (const Family& f : kFamilies) {
        out.push_back({f.name, true, f.pitch, f.file});
        out.push_back({f.name, false, f.pitch, f.file});
    }
    return out;
}

}  // namespace headless

namespace {

struct FontFiles {
    std::mutex m;
    FT_Library library = nullptr;
    bool libraryFailed = false;
    // File bytes, read once per file for the whole process: faces are made
    // from memory each time a canvas changes font.
    std::map<std::string, std::unique_ptr<std::vector<uint8_t>>> bytes;
};
FontFiles& Files() {
    static FontFiles f;
    return f;
}

const std::vector<uint8_t>* FileBytes(const std::string& path) {
    FontFiles& f = Files();
    auto it = f.bytes.find(path);
    if (it != f.bytes.end()) return it->second.get();
    std::FILE* fp = std::fopen(path.c_str(), "rb");
    if (!fp) return nullptr;
    auto data = std::make_unique<std::vector<uint8_t>>();
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, fp)) > 0) data->insert(data->end(), buf, buf + n);
    std::fclose(fp);
    if (data->empty()) return nullptr;
    return f.bytes.emplace(path, std::move(data)).first->second.get();
}

// The Unicode character of one Shift-JIS character, 0 when it has none.
uint32_t CharacterOf(const char* bytes, int length) {
    const uint8_t b0 = uint8_t(bytes[0]);
    if (length == 1) {
        if (b0 < 0x80) return b0;
        if (b0 >= 0xA1 && b0 <= 0xDF) return 0xFF61 + (b0 - 0xA1);  // half-width katakana
        return 0;
    }
    return base::SjisToUnicode(uint32_t(b0) << 8 | uint8_t(bytes[1]));
}

}  // namespace

struct GlyphCanvas {
    int side = 0;
    std::vector<uint8_t> bits;
    FT_Face face = nullptr;
    int baseline = 0;   // rows from the cell's top to the baseline
    bool bold = false;
};

std::vector<FontFamily> EnumerateFontFamilies() {
    std::vector<FontFamily> out;
    for (const headless::FontFace& f : headless::GetConfig().fonts)
        out.push_back({f.faceName, f.japanese, f.pitchAndFamily});
    return out;
}

GlyphCanvas* CreateGlyphCanvas(WindowHandle, int side) {
    if (side <= 0 || side % 8 != 0) return nullptr;
    auto* c = new GlyphCanvas;
    c->side = side;
    c->bits.assign(size_t(side) * size_t(side) / 8, 0xFF);
    return c;
}

bool SetGlyphFont(GlyphCanvas* c, const char* faceName, int height, int weight) {
    if (!c) return false;
    FontFiles& f = Files();
    std::lock_guard g(f.m);
    if (c->face) {
        FT_Done_Face(c->face);
        c->face = nullptr;
    }
    if (!f.library && !f.libraryFailed && FT_Init_FreeType(&f.library) != 0) f.libraryFailed = true;
    if (!f.library) return false;
    const headless::FontFace* match = nullptr;
    for (const headless::FontFace& ff : headless::GetConfig().fonts)
        if (ff.faceName == faceName) { match = &ff; break; }
    if (!match || height <= 0) return false;
    const std::vector<uint8_t>* data = FileBytes(match->file);
    if (!data) return false;
    FT_Face face;
    if (FT_New_Memory_Face(f.library, data->data(), FT_Long(data->size()), 0, &face) != 0) return false;
    // A positive cell height covers the font's Windows ascent and descent,
    // as GDI sizes a font asked for by cell height.
    int ascent = face->ascender, descent = -face->descender;
    if (const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
        os2 && os2->usWinAscent + os2->usWinDescent > 0) {
        ascent = os2->usWinAscent;
        descent = os2->usWinDescent;
    }
    if (ascent + descent <= 0) {
        FT_Done_Face(face);
        return false;
    }
    // The em in whole pixels, rounded, and the ascent scaled from it, rounded.
    const int64_t units = face->units_per_EM, cell = ascent + descent;
    const int64_t ppem = std::max<int64_t>(1, (2 * int64_t(height) * units + cell) / (2 * cell));
    if (FT_Set_Pixel_Sizes(face, 0, FT_UInt(ppem)) != 0) {
        FT_Done_Face(face);
        return false;
    }
    c->face = face;
    c->baseline = int((2 * int64_t(ascent) * ppem + units) / (2 * units));
    c->bold = weight >= 600;
    return true;
}

void DrawGlyph(GlyphCanvas* c, const char* bytes, int length) {
    if (!c) return;
    std::fill(c->bits.begin(), c->bits.end(), uint8_t(0xFF));
    if (!c->face || length < 1) return;
    const uint32_t ch = CharacterOf(bytes, length);
    if (!ch) return;
    const FT_UInt index = FT_Get_Char_Index(c->face, ch);
    if (!index) return;
    if (FT_Load_Glyph(c->face, index, FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_MONO) != 0) return;
    FT_GlyphSlot slot = c->face->glyph;
    if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return;
    // The synthetic bold of a face without a bold design: the outline grows
    // by a 24th of the em, as GDI widens strokes.
    if (c->bold) FT_Outline_Embolden(&slot->outline, c->face->size->metrics.y_ppem * 64 / 24);
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_MONO) != 0) return;
    const FT_Bitmap& bm = slot->bitmap;
    const int x0 = slot->bitmap_left, y0 = c->baseline - slot->bitmap_top;
    const int rowBytes = c->side / 8;
    // Source byte k covers columns x0 + 8k .. x0 + 8k + 7: its bits go into
    // two canvas bytes at the same shift for every k (FreeType pads the last
    // byte of a row with background).
    const int shift = ((x0 % 8) + 8) % 8;
    const int firstByte = (x0 - shift) / 8;
    const int sourceBytes = int((bm.width + 7) / 8);
    for (unsigned row = 0; row < bm.rows; ++row) {
        const int y = y0 + int(row);
        if (y < 0 || y >= c->side) continue;
        const uint8_t* src = bm.buffer + ptrdiff_t(row) * bm.pitch;
        uint8_t* dst = c->bits.data() + size_t(y) * size_t(rowBytes);
        for (int k = 0; k < sourceBytes; ++k) {
            const uint8_t ink = src[k];
            if (!ink) continue;
            const int at = firstByte + k;
            if (at >= 0 && at < rowBytes) dst[at] &= uint8_t(~(ink >> shift));
            if (shift && at + 1 >= 0 && at + 1 < rowBytes) dst[at + 1] &= uint8_t(~(ink << (8 - shift)));
        }
    }
}

uint8_t* GlyphBits(GlyphCanvas* c) { return c ? c->bits.data() : nullptr; }

void FreeGlyphCanvas(GlyphCanvas* c) {
    if (!c) return;
    if (c->face) {
        std::lock_guard g(Files().m);
        FT_Done_Face(c->face);
    }
    delete c;
}

}  // namespace platform
