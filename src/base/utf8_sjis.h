// utf8_sjis.h -- UTF-8 to Shift-JIS (code page 932), for the tools that take
// UTF-8 sources and file names and write the engine's Shift-JIS bytes, and
// back, for the programs that print the engine's texts on a UTF-8 terminal.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace base {

// Decodes one UTF-8 character at s[i]; returns its length, or 0 when the
// bytes are not well-formed UTF-8 (overlong forms and surrogates included).
size_t DecodeUtf8(std::string_view s, size_t i, uint32_t& cp);

// Code page 932 form of one Unicode character: the two bytes as b0 << 8 | b1,
// the byte itself for ASCII, or -1 when there is none.
int UnicodeToSjis(uint32_t cp);

// The Unicode character of a two-byte code page 932 code (b0 << 8 | b1),
// 0 when the table has none. Where one code is the form of two characters,
// the one Windows reads. Codes that only duplicate another code's character
// are not in the table.
uint32_t SjisToUnicode(uint32_t code);

// UTF-8 text to Shift-JIS, appended to out; characters without a form
// become '?'. Returns false if any was replaced.
bool Utf8ToSjis(std::string_view utf8, std::string& out);

// Shift-JIS text to UTF-8, appended to out; bytes that form no character
// become '?'. Returns false if any was replaced.
bool SjisToUtf8(std::string_view sjis, std::string& out);

}  // namespace base
