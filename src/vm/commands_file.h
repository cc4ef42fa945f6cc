// commands_file.h -- FILE, FILE_FIND, CSV_READ, CSV_COUNT and TEXTFILE_READ,
// with the readers' scanners on their own for tests and fuzzing.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vm {

int CmdFile();
int CmdFileFind();
int CmdCsvRead();
int CmdCsvCount();
int CmdTextFileRead();

// The longest path the folder and file operations take, in bytes; longer
// ones are refused.
inline constexpr size_t kMaxFilePath = 523;
// The longest text a string variable takes from a reader, in bytes: longer
// fields and lines are cut at a character boundary.
inline constexpr size_t kMaxReadText = 4095;
// TEXTFILE_READ keeps at most this many bytes of a line before its carriage return.
inline constexpr size_t kMaxTextLine = 4094;

// Receives field or line k; false stops the scan.
using TextSink = bool (*)(void* context, int64_t k, std::string_view text);

// Splits a file's bytes into comma-separated fields (the file's text is
// followed by a line end). Returns the number of fields given to the sink.
int64_t ScanCsvFields(std::string_view data, TextSink sink, void* context);
// The number of fields of a file's text.
int64_t CountCsvFields(std::string_view data);
// Splits a file's bytes into lines for an array of `size` elements: each
// line with one carriage return, then the unfinished line and an empty text.
void ScanTextLines(std::string_view data, int64_t size, TextSink sink, void* context);

}  // namespace vm
