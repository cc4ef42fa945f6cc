// sjis.cpp -- Shift-JIS aware scanning, case and separator rules.
#include "base/sjis.h"

#include <cstring>

namespace base {

// Calls fn on every byte that stands alone: not a lead byte with a byte
// after it, and not the byte after such a lead byte.
template <typename Fn>
static void ForEachSingleByte(std::string& s, Fn fn) {
    // Works on the string's own buffer, so fn receives a reference into s and can change the byte
    // in place.
    char* p = s.data();
    const size_t n = s.size();
    for (size_t i = 0; i < n; ++i) {
        // A lead byte with a byte after it is skipped together with that trail byte, so a trail
        // byte equal to 'A' or '\\' is never passed to fn; a lead byte that is the last byte of
        // the string has no trail and is passed to fn as a lone byte.
        if (IsLeadByte(static_cast<unsigned char>(p[i])) && i + 1 < n) {
            ++i;
            continue;
        }
        fn(p[i]);
    }
}

void AsciiLowerInPlace(std::string& s) {
    ForEachSingleByte(s, [](char& c) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    });
}

std::string AsciiLower(std::string_view s) {
    std::string out(s);
    AsciiLowerInPlace(out);
    return out;
}

void AsciiUpperInPlace(std::string& s) {
    ForEachSingleByte(s, [](char& c) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    });
}

void ReplaceSingleByte(std::string& s, char from, char to) {
    ForEachSingleByte(s, [from, to](char& c) {
        if (c == from) c = to;
    });
}

bool EndsWithSingleByte(std::string_view s, char c) {
    size_t last = std::string_view::npos;
    // Steps from the start over whole characters so that the last character start is known; for
    // "\x95\x5c" last is 0 with length 2, so the result is false even though the final byte is
    // '\\'.
    for (size_t i = 0; i < s.size(); i += CharLength(s, i)) last = i;
    return last != std::string_view::npos && CharLength(s, last) == 1 && s[last] == c;
}

static char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view b) {
    // Unlike the scanners in this file, this folds every byte, trail bytes included, so it
    // compares byte by byte rather than character by character.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
    return true;
}

size_t FindSingleByte(std::string_view s, char c, size_t from) {
    // Scans character starts from position 0 even when from is larger, so a from that lands on a
    // trail byte can never match that trail byte; from only bounds the position returned.
    for (size_t i = 0; i < s.size(); i += CharLength(s, i))
        if (i >= from && s[i] == c && CharLength(s, i) == 1) return i;
    return std::string_view::npos;
}

size_t FindLastSingleByte(std::string_view s, char c) {
    size_t found = std::string_view::npos;
    for (size_t i = 0; i < s.size(); i += CharLength(s, i))
        if (s[i] == c && CharLength(s, i) == 1) found = i;
    return found;
}

size_t CopyBounded(char* dst, size_t cap, std::string_view src) {
    if (cap == 0) return 0;
    size_t n = 0;
    while (n < src.size()) {
        size_t len = CharLength(src, n);
        // The last byte of cap is kept for the terminator. For cap 4 and src "ab\x82\xa0": n
        // reaches 2, the two-byte character would end at 4 > 3, so "ab" is copied and 2 is
        // returned.
        if (n + len > cap - 1) break;
        n += len;
    }
    std::memcpy(dst, src.data(), n);
    dst[n] = '\0';
    return n;
}

size_t CharBoundaryAtOrBefore(std::string_view s, size_t n) {
    // A position at or past the end comes back unchanged, even when it is larger than the string.
    if (n >= s.size()) return n;
    size_t i = 0;
    while (i < n) {
        const size_t len = CharLength(s, i);
        // For s "a\x82\xa0" and n 2: i moves to 1, the next character would end at 3 > 2, so the
        // cut is at 1.
        if (i + len > n) break;
        i += len;
    }
    return i;
}

}  // namespace base
