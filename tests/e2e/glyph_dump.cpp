// glyph_dump.cpp -- draws a fixed set of characters with the IPA Gothic
// faces through the text subsystem and writes each character's advance,
// height and the alpha of every pixel of its cell. Built for the host
// (FreeType) and for Windows (GDI); tests/e2e/glyph_compare.py compares the
// two dumps. Usage: glyph_dump OUT.txt
#include <cstdio>
#include <string>
#include <vector>

#include "shell/engine_reset.h"
#include "text/text.h"

namespace {

// A face under its own name or the name a Japanese system gives it.
struct Face {
    const char* key;
    const char* names[2];
};
constexpr Face kFaces[] = {
    {"gothic", {"IPAGothic", "IPA\x83S\x83V\x83""b\x83N"}},
    {"pgothic", {"IPAPGothic", "IPA P\x83S\x83V\x83""b\x83N"}},
};

// A, g, i, M, 1, blank, W, .; あ, 漢, 。, half-width ｱ.
const char* const kChars[] = {"A", "g", "i", "M", "1", " ", "W", ".", "\x82\xA0", "\x8A\xBF", "\x81""B", "\xB1"};

struct Style {
    int size;
    uint8_t smooth;
};
constexpr Style kStyles[] = {{24, 1}, {20, 0}, {40, 1}};

int FindFace(const Face& f, uint8_t* pitch) {
    const auto& fonts = text::Fonts();
    for (const char* name : f.names)
        for (size_t i = 0; i < fonts.size(); ++i)
            if (fonts[i].faceName == name && fonts[i].nonJapanese == 0) {
                *pitch = fonts[i].pitchClass;
                return int(i);
            }
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: glyph_dump OUT.txt\n");
        return 2;
    }
    shell::ResetEngine();
    text::BuildFontList();
    std::FILE* out = std::fopen(argv[1], "w");
    if (!out) return 2;
    for (const Face& face : kFaces) {
        uint8_t pitch = 0;
        const int entry = FindFace(face, &pitch);
        if (entry < 0) {
            std::fprintf(stderr, "glyph_dump: no face %s among:", face.key);
            for (const text::FontEntry& f : text::Fonts())
                if (f.faceName.find("IPA") != std::string::npos) std::fprintf(stderr, " [%s %d]", f.faceName.c_str(), f.nonJapanese);
            std::fprintf(stderr, "\n");
            std::fclose(out);
            return 3;
        }
        std::fprintf(out, "face %s pitch %d\n", face.key, pitch);
        text::g_text.slots[0].font = entry;
        for (const Style& st : kStyles) {
            for (const char* ch : kChars) {
                int w = 0, h = 0;
                if (!text::RasteriseGlyph(ch, st.size, st.size + 4, 0, st.smooth, &w, &h)) return 4;
                std::fprintf(out, "glyph %s %d %d", face.key, st.size, st.smooth);
                for (const char* p = ch; *p; ++p) std::fprintf(out, " %02X", unsigned(uint8_t(*p)));
                std::fprintf(out, " advance %d %d\n", w, h);
                // The cell's alpha as the glyph would be drawn, one row a line.
                std::vector<uint32_t> cell(size_t(w > 0 ? w : 1) * size_t(h > 0 ? h : 1), 0);
                text::PutGlyph({cell.data(), w, h, true}, 0, 0, w, h, 0);
                for (int y = 0; y < h; ++y) {
                    for (int x = 0; x < w; ++x) std::fprintf(out, "%02X", unsigned(cell[size_t(y) * size_t(w) + size_t(x)] >> 24));
                    std::fprintf(out, "\n");
                }
            }
        }
    }
    std::fclose(out);
    return 0;
}
