// sjis.h -- Shift-JIS aware scanning and the engine's case and separator rules.
// Every string inside the engine is Shift-JIS bytes. A byte from 0x81 to 0xFE
// (0xA1..0xDF included) starts a two-byte character; scans step over both
// bytes together, so a trail byte that happens to equal '\\' or 'A' is never
// touched.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace base {

constexpr bool IsLeadByte(unsigned char c) { return c >= 0x81 && c <= 0xFE; }

// Length in bytes of the character starting at s[i] (1 or 2; 1 for a lead
// byte that ends the string).
inline size_t CharLength(std::string_view s, size_t i) {
    return (IsLeadByte(static_cast<unsigned char>(s[i])) && i + 1 < s.size()) ? 2 : 1;
}

// Lower-cases ASCII A..Z only, stepping over double-byte characters.
void AsciiLowerInPlace(std::string& s);
std::string AsciiLower(std::string_view s);
// Upper-cases ASCII a..z only, stepping over double-byte characters.
void AsciiUpperInPlace(std::string& s);

// Replaces every single-byte `from` by `to`, stepping over double-byte characters.
void ReplaceSingleByte(std::string& s, char from, char to);

// True when the last character of s is the single byte `c` (not the trail
// byte of a double-byte character).
bool EndsWithSingleByte(std::string_view s, char c);

// Compares two strings ignoring the case of ASCII letters only.
bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view b);

// Position of the first single-byte `c` at or after `from`, or npos.
size_t FindSingleByte(std::string_view s, char c, size_t from = 0);
// Position of the last single-byte `c`, or npos.
size_t FindLastSingleByte(std::string_view s, char c);

// Copies at most cap-1 bytes of src into dst and terminates it, never cutting
// a double-byte character in half. Returns the number of bytes copied.
size_t CopyBounded(char* dst, size_t cap, std::string_view src);

// The largest character boundary of s at or before byte n (n itself when n
// is at or past the end): where s can be cut to n bytes without splitting a
// double-byte character.
size_t CharBoundaryAtOrBefore(std::string_view s, size_t n);

}  // namespace base
