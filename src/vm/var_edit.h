// var_edit.h -- VAR_EDIT (substrings, width, case and number/text
// conversion, array resizing, insertion and deletion, re-creating globals)
// and VAR_INFO (type, dimensions, lengths, character codes, searches).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace vm {

int CmdVarEdit();
int CmdVarInfo();

// Shift-JIS substring by characters: start from 1 (1 or less is the
// beginning), `count` characters (none when not positive). 0 with the
// result, 1 when the start lies beyond the text, 2 when the end does.
int SjisSubstring(std::string_view text, int64_t start, int64_t count, std::string* out);
// The text without those characters; same answers.
int SjisDelete(std::string_view text, int64_t start, int64_t count, std::string* out);
// Characters in a Shift-JIS text.
int64_t SjisLength(std::string_view text);

}  // namespace vm
