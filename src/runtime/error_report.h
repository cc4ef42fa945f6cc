// error_report.h -- numbered error reports: the error-text table, the safe
// formatting of a text with its arguments, ReportError/ReportErrorPlain, the
// report state kept for the error dialog with the per-command switches that
// ERROR_CHECK sets.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/ui.h"
#include "runtime/error_codes.h"

namespace runtime {

inline constexpr const char kErrorTextFileName[] = "qvbin\\qve.qbn";
// The error-text file holds at most this many entries; more are not read.
inline constexpr uint32_t kMaxErrorTexts = 256;
// Header and message are built in buffers of this size (terminator included).
inline constexpr size_t kErrorMessageCap = 1024;
// ERROR_CHECK's switches, one per command number; only LAYER (1) reads its own.
inline constexpr int kCommandSwitchCount = 128;

// ---- arguments ---------------------------------------------------------------

// One argument of an error text. Reports pass their arguments typed, so a
// text's conversions are checked against what was really passed instead of
// being trusted to match.
struct ErrorArg {
    enum Kind : uint8_t { kInt32, kInt64, kReal, kString };
    Kind kind;
    int64_t i;
    double r;
    std::string_view s;
};

inline ErrorArg ToErrorArg(const char* s) { return {ErrorArg::kString, 0, 0, s ? std::string_view(s) : std::string_view()}; }
inline ErrorArg ToErrorArg(std::string_view s) { return {ErrorArg::kString, 0, 0, s}; }
inline ErrorArg ToErrorArg(const std::string& s) { return {ErrorArg::kString, 0, 0, s}; }
inline ErrorArg ToErrorArg(double v) { return {ErrorArg::kReal, 0, v, {}}; }
template <typename T, std::enable_if_t<std::is_integral_v<T>, int> = 0>
inline ErrorArg ToErrorArg(T v) {
    // A 64-bit value travels whole (texts show it with "%I64d").
    if constexpr (sizeof(T) > 4) return {ErrorArg::kInt64, static_cast<int64_t>(v), 0, {}};
    else return {ErrorArg::kInt32, static_cast<int64_t>(v), 0, {}};
}

// Formats `format` with `args` by printf rules into out (capacity cap,
// always terminated when cap > 0), cutting at a character boundary when the
// result does not fit. Every conversion must take an argument of its class
// (integer d i u x X o c, real e E f F g G a A, string s); "%n", "*" widths
// and precisions, and other conversions are refused. Returns false, writing
// nothing, when the format is refused or asks for more arguments than given.
bool FormatErrorText(char* out, size_t cap, const char* format, std::span<const ErrorArg> args);

// ---- the error-text table ----------------------------------------------------

// Takes the image of an error-text file: 8 bytes tag and version, entry
// count, 4 reserved bytes, then entries of a 32-bit code and a terminated
// text. Entries past the 256th, and an entry whose code or text runs past the
// end of the image, are not read. Returns the number of entries kept, or -1
// when the image is shorter than its header (the table is then empty).
int LoadErrorTexts(std::vector<uint8_t> image);
// Forgets the loaded file.
void ClearErrorTexts();
// Number of entries of the loaded file.
uint32_t ErrorTextCount();

// The text of a code: a built-in text, else the file's first entry for the
// code, else null.
const char* FindErrorText(ErrorCode code);
// FindErrorText, or the default text when the code has none.
const char* LookUpErrorText(ErrorCode code);

// ---- reports -----------------------------------------------------------------

// Where the running script command stands, for the position header.
struct ScriptPosition {
    const char* sourceName;
    int32_t line;
};
// Answers the current script position; false when no thread is current or
// the script list is not loaded. Installed by the interpreter.
using ScriptPositionFn = bool (*)(ScriptPosition* out);
// Opens a script source at a line in the developer's editor.
using EditorJumpFn = void (*)(const char* sourceName, int32_t line);

struct ErrorReportState {
    // The last report's position, for the edit button; hasPosition false
    // when the last report had none.
    bool hasPosition = false;
    std::string sourceName;
    int32_t line = 0;
    bool dialogShown = false;             // set by the first report, never cleared
    std::string title = "ORVANE Debug Info.";
    std::string message;                  // the last report's message, LF line ends
    uint8_t commandSwitches[kCommandSwitchCount];
    // Set by the engine.
    platform::WindowHandle owner = nullptr;  // the main window once it exists
    bool developerMode = false;
    ScriptPositionFn position = nullptr;
    EditorJumpFn editorJump = nullptr;
};
extern ErrorReportState g_errorReport;

// Back to the start of a run: no report shown, switches all 1, default
// title, no owner or position source. The loaded texts stay.
void ResetErrorReporting();
void SetErrorDialogTitle(std::string_view title);

// Reports with or without the position header. quit true raises the
// engine's quit flag (a carry-on report never lowers it). Only the first
// report of a run reaches the screen.
void ReportErrorWith(ErrorCode code, bool quit, bool withPosition, std::span<const ErrorArg> args);

template <typename... A>
void ReportError(ErrorCode code, bool quit, const A&... a) {
    if constexpr (sizeof...(A) == 0) {
        ReportErrorWith(code, quit, true, {});
    } else {
        const ErrorArg args[] = {ToErrorArg(a)...};
        ReportErrorWith(code, quit, true, args);
    }
}
template <typename... A>
void ReportErrorPlain(ErrorCode code, bool quit, const A&... a) {
    if constexpr (sizeof...(A) == 0) {
        ReportErrorWith(code, quit, false, {});
    } else {
        const ErrorArg args[] = {ToErrorArg(a)...};
        ReportErrorWith(code, quit, false, args);
    }
}

// Builds the message of a report without showing it or touching any state.
std::string BuildErrorMessage(ErrorCode code, const ScriptPosition* position, std::span<const ErrorArg> args);

// Shows the library notices (ErrorCode 100000) under the title "License Information".
void ShowLicenseNotices();

// The switch of a command (1: its errors are reported).
inline bool CommandErrorSwitch(int command) {
    return command < 0 || command >= kCommandSwitchCount || g_errorReport.commandSwitches[command] != 0;
}

}  // namespace runtime
