// sjis_width.cpp -- the width and case tables of code page 932.
#include "base/sjis_width.h"

#include <array>
#include <cstdint>

#include "base/utf8_sjis.h"

namespace base {

namespace {

// In code page 932 itself, 0xA1..0xDF are single-byte katakana; only these
// bytes start a double-byte character.
bool IsCp932Lead(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

// Full-width forms of the half-width katakana U+FF61..U+FF9F.
constexpr uint16_t kKanaFull[63] = {
    0x3002, 0x300C, 0x300D, 0x3001, 0x30FB, 0x30F2, 0x30A1, 0x30A3, 0x30A5, 0x30A7, 0x30A9, 0x30E3, 0x30E5,
    0x30E7, 0x30C3, 0x30FC, 0x30A2, 0x30A4, 0x30A6, 0x30A8, 0x30AA, 0x30AB, 0x30AD, 0x30AF, 0x30B1, 0x30B3,
    0x30B5, 0x30B7, 0x30B9, 0x30BB, 0x30BD, 0x30BF, 0x30C1, 0x30C4, 0x30C6, 0x30C8, 0x30CA, 0x30CB, 0x30CC,
    0x30CD, 0x30CE, 0x30CF, 0x30D2, 0x30D5, 0x30D8, 0x30DB, 0x30DE, 0x30DF, 0x30E0, 0x30E1, 0x30E2, 0x30E4,
    0x30E6, 0x30E8, 0x30E9, 0x30EA, 0x30EB, 0x30EC, 0x30ED, 0x30EF, 0x30F3, 0x309B, 0x309C};
constexpr unsigned char kVoicedMark = 0xDE, kSemiVoicedMark = 0xDF;

// The Unicode full-width form of a single byte, 0 when it has none.
uint32_t FullFormOf(unsigned char c) {
    if (c == 0x20) return 0x3000;
    if (c >= 0x21 && c <= 0x7E) return 0xFF01 + (c - 0x21);
    if (c >= 0xA1 && c <= 0xDF) return kKanaFull[c - 0xA1];
    return 0;
}
// Kana that take the voiced mark (ka..to, ha..ho, u) and the semi-voiced one (ha..ho).
bool TakesVoiced(unsigned char c) { return (c >= 0xB6 && c <= 0xC4) || (c >= 0xCA && c <= 0xCE) || c == 0xB3; }
bool TakesSemiVoiced(unsigned char c) { return c >= 0xCA && c <= 0xCE; }

void AppendSjis(std::string& out, int code) {
    out += char(code >> 8);
    out += char(code & 0xFF);
}

// The double-byte code of a single byte (with an optional mark after it
// folded in); 0 when it has none. *used receives the bytes consumed.
int DoubleOf(std::string_view s, size_t i, size_t* used) {
    const auto c = static_cast<unsigned char>(s[i]);
    *used = 1;
    uint32_t cp = FullFormOf(c);
    if (!cp) return 0;
    if (i + 1 < s.size()) {
        const auto m = static_cast<unsigned char>(s[i + 1]);
        if (m == kVoicedMark && TakesVoiced(c)) {
            cp = c == 0xB3 ? 0x30F4 : cp + 1;
            *used = 2;
        } else if (m == kSemiVoicedMark && TakesSemiVoiced(c)) {
            cp += 2;
            *used = 2;
        }
    }
    const int code = UnicodeToSjis(cp);
    if (code < 0x100) {
        *used = 1;
        return 0;
    }
    return code;
}

// Double-byte code -> its single-byte form (1 or 2 bytes, packed as
// first | second << 8), built once from the forward table.
struct HalfTable {
    std::array<uint16_t, 0x10000> half{};
    HalfTable() {
        for (int c = 0x20; c <= 0xDF; ++c) {
            const std::string one(1, char(c));
            size_t used;
            if (const int code = DoubleOf(one, 0, &used)) half[size_t(code)] = uint16_t(c);
            for (const unsigned char mark : {kVoicedMark, kSemiVoicedMark}) {
                const std::string two{char(c), char(mark)};
                const int code2 = DoubleOf(two, 0, &used);
                if (code2 && used == 2) half[size_t(code2)] = uint16_t(c | mark << 8);
            }
        }
    }
};
const HalfTable& Half() {
    static const HalfTable t;
    return t;
}

template <typename Fn>
std::string MapDoubleBytes(std::string_view s, Fn fn, char (*single)(char)) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (IsCp932Lead(c) && i + 1 < s.size()) {
            AppendSjis(out, fn(c << 8 | static_cast<unsigned char>(s[i + 1])));
            i += 2;
        } else {
            out += single(s[i]);
            ++i;
        }
    }
    return out;
}

// Full-width Latin letters: A..Z at 0x8260.., a..z at 0x8281...
int UpperDouble(int code) { return code >= 0x8281 && code <= 0x829A ? code - 0x21 : code; }
int LowerDouble(int code) { return code >= 0x8260 && code <= 0x8279 ? code + 0x21 : code; }
char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; }
char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; }

}  // namespace

std::string ToFullWidth(std::string_view s) {
    std::string out;
    out.reserve(s.size() * 2);
    for (size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (IsCp932Lead(c) && i + 1 < s.size()) {
            out.append(s.substr(i, 2));
            i += 2;
            continue;
        }
        size_t used;
        if (const int code = DoubleOf(s, i, &used)) {
            AppendSjis(out, code);
            i += used;
        } else {
            out += s[i++];
        }
    }
    return out;
}

std::string ToHalfWidth(std::string_view s) {
    const HalfTable& t = Half();
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (IsCp932Lead(c) && i + 1 < s.size()) {
            const uint16_t h = t.half[size_t(c << 8 | static_cast<unsigned char>(s[i + 1]))];
            if (h) {
                out += char(h & 0xFF);
                if (h >> 8) out += char(h >> 8);
            } else {
                out.append(s.substr(i, 2));
            }
            i += 2;
        } else {
            out += s[i++];
        }
    }
    return out;
}

std::string UpperAllLetters(std::string_view s) { return MapDoubleBytes(s, UpperDouble, UpperAscii); }
std::string LowerAllLetters(std::string_view s) { return MapDoubleBytes(s, LowerDouble, LowerAscii); }

}  // namespace base
