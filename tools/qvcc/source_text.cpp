// source_text.cpp -- detecting the source encoding and converting UTF-8 to code page 932.
#include "qvcc/source_text.h"

#include "base/sjis.h"
#include "base/utf8_sjis.h"

#include <algorithm>

namespace qvcc {

namespace {

// Walks the text one code point at a time and fails at the first position where DecodeUtf8 returns
// 0; empty text and plain ASCII both count as valid.
bool IsValidUtf8(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        uint32_t cp;
        size_t n = base::DecodeUtf8(s, i, cp);
        if (!n) return false;
        i += n;
    }
    return true;
}

// Splits on '\n' and drops one '\r' before it; a final newline adds no empty line, so "a\r\n\nb\n"
// gives "a", "", "b", and empty input gives no lines.
std::vector<std::string> SplitLines(std::string_view s) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t i = 0; i <= s.size(); ++i) {
        if (i == s.size() || s[i] == '\n') {
            size_t end = i;
            if (end > start && s[end - 1] == '\r') --end;
            if (i < s.size() || end > start) lines.emplace_back(s.substr(start, end - start));
            start = i + 1;
        }
    }
    return lines;
}

// Byte ranges used only on the non-UTF-8 path below, where a pair is copied only when both its
// lead and its trail byte fall in them.
bool IsSjisTrail(unsigned char c) { return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFC); }
bool IsSjisLead(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

}  // namespace

// Counts characters from 0, not bytes: for a line holding one double-byte character and then "a",
// pos 3 gives 2; a lead byte in the last position counts as one column.
int SjisColumn(std::string_view line, size_t pos) {
    int col = 0;
    for (size_t i = 0; i < pos && i < line.size(); ++col) {
        unsigned char c = static_cast<unsigned char>(line[i]);
        i += (base::IsLeadByte(c) && i + 1 < line.size()) ? 2 : 1;
    }
    return col;
}

SourceText DecodeSource(std::string name, std::string_view bytes, Diagnostics& diag) {
    SourceText src;
    src.name = std::move(name);
    bool bom = bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF";
    if (bom) bytes.remove_prefix(3);
    // Without a byte order mark the text is taken as UTF-8 only when it decodes completely; one
    // bad sequence sends the whole file down the Shift-JIS path.
    src.utf8 = bom || IsValidUtf8(bytes);
    src.original = SplitLines(bytes);
    src.lines.reserve(src.original.size());
    for (size_t ln = 0; ln < src.original.size(); ++ln) {
        const std::string& in = src.original[ln];
        std::string out;
        out.reserve(in.size());
        int col = 1;
        // col is the 1-based character column used in messages, advanced once per character
        // whatever its byte length.
        for (size_t i = 0; i < in.size(); ++col) {
            unsigned char b = static_cast<unsigned char>(in[i]);
            if (b < 0x80) { out += char(b); ++i; continue; }
            if (src.utf8) {
                uint32_t cp = 0;
                size_t n = base::DecodeUtf8(in, i, cp);
                // A failed decode (n is 0) is handled like a character without a Shift-JIS form.
                int s = n ? base::UnicodeToSjis(cp) : -1;
                if (s < 0) {
                    if (cp >= 0xFF61 && cp <= 0xFF9F)
                        diag.Error(src.name, int(ln + 1), col,
                                   "half-width katakana cannot be used: the engine reads those bytes as the "
                                   "first byte of a two-byte character; use full-width katakana");
                    else
                        diag.Error(src.name, int(ln + 1), col, "character has no Shift-JIS (code page 932) form");
                    out += '?';
                    // An undecodable byte is skipped on its own, so decoding resumes at the very
                    // next byte.
                    i += n ? n : 1;
                    continue;
                }
                // Writes the two bytes of the code, high byte first.
                out += char(s >> 8);
                out += char(s & 0xFF);
                i += n;
            } else {
                if (IsSjisLead(b) && i + 1 < in.size() && IsSjisTrail(static_cast<unsigned char>(in[i + 1]))) {
                    out += in.substr(i, 2);
                    i += 2;
                } else {
                    // Each bad byte becomes one '?', so a broken pair costs one column and
                    // decoding resumes at the following byte.
                    diag.Error(src.name, int(ln + 1), col,
                               b >= 0xA1 && b <= 0xDF
                                   ? "half-width katakana cannot be used: the engine reads those bytes as the "
                                     "first byte of a two-byte character; use full-width katakana"
                                   : "invalid Shift-JIS byte sequence");
                    out += '?';
                    ++i;
                }
            }
        }
        src.lines.push_back(std::move(out));
    }
    return src;
}

}  // namespace qvcc
