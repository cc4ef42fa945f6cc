// commands_util.h -- the small commands of the interpreter: the clipboard,
// message boxes and the text-input dialog, MATH with its formula reader,
// PERSPECTIVE, REG_READ and the reserved slots.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace vm {

int CmdClipSet();
int CmdClipGet();
int CmdMessageBox();
int CmdMath();
int CmdPerspective();
int CmdRegRead();
// Reserved slots: evaluate their arguments (range checks included), nothing else.
int CmdReserved15();
int CmdReserved66();
int CmdReserved67();
int CmdReserved68();
int CmdReserved76();
int CmdReserved88();
int CmdReserved99();
int CmdReserved101();

// The value of an integer formula: numbers, + - * / % and parentheses, in
// signed 64-bit arithmetic that wraps. Blanks and tabs between tokens are
// skipped; the text ends at its end or at a line feed. A leading sign applies
// to the first term only; an operator with nothing after it ends the
// formula; a token that fits nowhere ends it too, and the rest is ignored
// ("5 x 3" is 5). Division or remainder by 0 leaves the left value.
// Parentheses nest at most kFormulaMaxNesting deep; a deeper "(" fits nowhere.
inline constexpr int kFormulaMaxNesting = 256;
int64_t FormulaValue(std::string_view text);

// MATH random: x + (r mod (y - x + 1)) with x and y in order, the width
// taken unsigned, so every range works (the whole 64-bit range included).
int64_t RandomInRange(int64_t x, int64_t y, uint32_t r);

// CLIP_GET's filter: drops every single-byte character of code 31 or less,
// keeps double-byte characters whole.
std::string WithoutControlCharacters(std::string_view text);

}  // namespace vm
