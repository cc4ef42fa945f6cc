// diagnostics.h -- compiler messages with file, line and column, printed with the source line and a caret.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace qvcc {

enum class Severity { Error, Warning };

struct Diagnostic {
    Severity severity = Severity::Error;
    std::string file;   // as given to the compiler (UTF-8 path)
    int line = 0;       // 1-based; 0 when the message concerns the whole file or project
    int column = 0;     // 1-based character column; 0 for none
    std::string message;
};

struct Diagnostics {
    std::vector<Diagnostic> items;
    int errors = 0;
    int warnings = 0;
    // Original source lines by file, for the caret display.
    std::vector<std::pair<std::string, const std::vector<std::string>*>> sources;
    int maxErrors = 200;  // later errors are counted but not kept

    void Error(std::string_view file, int line, int column, std::string message);
    void Warning(std::string_view file, int line, int column, std::string message);
};

// "file:line:column: error: message", then the source line and a caret.
std::string FormatDiagnostics(const Diagnostics& d);

// The candidate nearest to `word` by edit distance (ASCII case ignored), or
// "" when none is close enough to be a likely typo.
std::string NearestName(std::string_view word, const std::vector<std::string_view>& candidates);

}  // namespace qvcc
