// utf8_sjis.cpp -- UTF-8 decoding and the code page 932 table.
#include "base/utf8_sjis.h"

#include <algorithm>
#include <iterator>
#include <vector>

namespace base {

namespace {

// One row of the code page 932 table: the Unicode value and the code written as b0 << 8 | b1.
// UnicodeToSjis searches the rows with lower_bound, so they must be in ascending unicode order.
struct CpPair {
    uint16_t unicode;
    uint16_t sjis;
};
constexpr CpPair kCp932[] = {
#include "base/cp932_table.inc"
};
static_assert(std::size(kCp932) > 7000, "cp932 table looks truncated");

}  // namespace

size_t DecodeUtf8(std::string_view s, size_t i, uint32_t& cp) {
    unsigned char b = static_cast<unsigned char>(s[i]);
    size_t n;
    // ASCII is its own code point and needs no continuation bytes.
    if (b < 0x80) { cp = b; return 1; }
    // Lead bytes 0xC0, 0xC1 and those above 0xF4 fall to the final else and give 0, since they can
    // only start overlong or out-of-range forms; the payload bits of the lead seed cp.
    if (b >= 0xC2 && b <= 0xDF) { n = 2; cp = b & 0x1F; }
    else if (b >= 0xE0 && b <= 0xEF) { n = 3; cp = b & 0x0F; }
    else if (b >= 0xF0 && b <= 0xF4) { n = 4; cp = b & 0x07; }
    else return 0;
    // A sequence cut short by the end of the string gives 0 rather than reading past it.
    if (i + n > s.size()) return 0;
    for (size_t k = 1; k < n; ++k) {
        unsigned char c = static_cast<unsigned char>(s[i + k]);
        if ((c & 0xC0) != 0x80) return 0;
        cp = cp << 6 | (c & 0x3F);
    }
    // Three- and four-byte overlong forms are caught only here, once cp is known: E0 80 80 decodes
    // to 0, below 0x800, so it gives 0.
    if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return n;
}

int UnicodeToSjis(uint32_t cp) {
    // ASCII is returned without a table lookup; callers tell a single-byte result by a value below
    // 0x100.
    if (cp < 0x80) return int(cp);
    // Table rows hold 16-bit values, so characters beyond U+FFFF have no form.
    if (cp > 0xFFFF) return -1;
    auto it = std::lower_bound(std::begin(kCp932), std::end(kCp932), cp,
                               [](const CpPair& p, uint32_t v) { return p.unicode < v; });
    if (it == std::end(kCp932) || it->unicode != cp) return -1;
    return it->sjis;
}

uint32_t SjisToUnicode(uint32_t code) {
    // The table sorted the other way round, made on first use.
    static const std::vector<CpPair> bySjis = [] {
        // The stable sort keeps rows with the same code in their unicode order, so the last match
        // found by upper_bound is the row that comes later in the table.
        std::vector<CpPair> v(std::begin(kCp932), std::end(kCp932));
        std::stable_sort(v.begin(), v.end(), [](const CpPair& a, const CpPair& b) { return a.sjis < b.sjis; });
        return v;
    }();
    // A few codes are also the form of an older look-alike character
    // (U+301C and U+FF5E both write 0x8160); reading takes the last, the one
    // Windows reads.
    auto it = std::upper_bound(bySjis.begin(), bySjis.end(), code,
                               [](uint32_t v, const CpPair& p) { return v < p.sjis; });
    // upper_bound returns the first row past code; the row before it is the last one whose code is
    // at most code, and it must equal code exactly.
    if (it == bySjis.begin() || (it - 1)->sjis != code) return 0;
    return (it - 1)->unicode;
}

bool Utf8ToSjis(std::string_view utf8, std::string& out) {
    bool ok = true;
    for (size_t i = 0; i < utf8.size();) {
        uint32_t cp;
        size_t n = DecodeUtf8(utf8, i, cp);
        // A malformed byte becomes one '?' and scanning resumes at the next byte, so one bad
        // sequence can give several '?'.
        if (!n) { out += '?'; ok = false; ++i; continue; }
        int s = UnicodeToSjis(cp);
        if (s < 0) { out += '?'; ok = false; }
        else if (s < 0x100) out += char(s);
        else { out += char(s >> 8); out += char(s & 0xFF); }
        i += n;
    }
    return ok;
}

namespace {

// Writes at most three bytes: the code points given here come from SjisToUnicode, whose table
// holds 16-bit values, or from the half-width katakana range.
void PutUtf8(uint32_t cp, std::string& out) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | cp >> 6);
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xE0 | cp >> 12);
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

}  // namespace

bool SjisToUtf8(std::string_view sjis, std::string& out) {
    bool ok = true;
    for (size_t i = 0; i < sjis.size(); ++i) {
        const unsigned char b = static_cast<unsigned char>(sjis[i]);
        if (b < 0x80) {
            out += char(b);
        } else if (b >= 0xA1 && b <= 0xDF) {
            // A half-width katakana byte maps by its offset: 0xB1 becomes U+FF71.
            PutUtf8(0xFF61 + (b - 0xA1), out);
        } else {
            // Uses the code page 932 lead ranges, narrower than IsLeadByte in sjis.h. When the
            // lead has no trail or the pair is not in the table, one '?' is written and only the
            // lead is consumed, so the next byte is read again as a character of its own.
            const bool lead = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
            const uint32_t cp = lead && i + 1 < sjis.size()
                                    ? SjisToUnicode(uint32_t(b) << 8 | static_cast<unsigned char>(sjis[i + 1]))
                                    : 0;
            if (cp) {
                PutUtf8(cp, out);
                ++i;
            } else {
                out += '?';
                ok = false;
            }
        }
    }
    return ok;
}

}  // namespace base
