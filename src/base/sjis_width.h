// sjis_width.h -- width and letter-case conversion of Shift-JIS text by the
// code page 932 tables, the same on every platform: ASCII and the blank
// against their full-width forms, half-width katakana (with their voiced
// and semi-voiced combinations) against full-width katakana, and the case
// of ASCII and full-width Latin letters.
#pragma once
#include <string>
#include <string_view>

namespace base {

// Every single-byte character that has a double-byte form takes it; a
// half-width katakana followed by its voiced or semi-voiced mark becomes one
// character. Double-byte characters stay.
std::string ToFullWidth(std::string_view s);
// Every double-byte character that has a single-byte form (one or two
// bytes: a voiced katakana becomes the kana and its mark) takes it.
std::string ToHalfWidth(std::string_view s);
// All letters to upper or lower case: ASCII and full-width Latin.
std::string UpperAllLetters(std::string_view s);
std::string LowerAllLetters(std::string_view s);

}  // namespace base
