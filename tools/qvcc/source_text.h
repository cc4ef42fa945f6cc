// source_text.h -- source decoding: UTF-8 (with or without BOM) or Shift-JIS in, Shift-JIS lines out.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "qvcc/diagnostics.h"

namespace qvcc {

// One source file after decoding: every line in Shift-JIS bytes (no line
// end), and the original lines for diagnostics.
struct SourceText {
    std::string name;                    // as shown in messages and in the script list
    std::vector<std::string> lines;      // Shift-JIS
    std::vector<std::string> original;   // as read, for the caret display
    bool utf8 = true;
};

// Decodes a file. Characters without a Shift-JIS form are reported at their
// line and column and replaced by '?', so the rest of the file still compiles.
SourceText DecodeSource(std::string name, std::string_view bytes, Diagnostics& diag);

// Number of display columns up to byte `pos` of a Shift-JIS line (a double-byte
// character is one column).
int SjisColumn(std::string_view line, size_t pos);

}  // namespace qvcc
