// diagnostics.cpp -- collecting, formatting and suggesting for compiler messages.
#include "qvcc/diagnostics.h"

#include <algorithm>
#include <cstdlib>

namespace qvcc {

static void Add(Diagnostics& d, Severity s, std::string_view file, int line, int column, std::string message) {
    if (s == Severity::Error) {
        if (++d.errors > d.maxErrors) return;
    } else {
        ++d.warnings;
    }
    d.items.push_back(Diagnostic{s, std::string(file), line, column, std::move(message)});
}

void Diagnostics::Error(std::string_view file, int line, int column, std::string message) {
    Add(*this, Severity::Error, file, line, column, std::move(message));
}
void Diagnostics::Warning(std::string_view file, int line, int column, std::string message) {
    Add(*this, Severity::Warning, file, line, column, std::move(message));
}

// Display width of the first `chars` characters of a UTF-8 (or Shift-JIS) line:
// wide characters take two terminal columns, tabs are kept as tabs.
static std::string CaretPad(const std::string& line, int chars) {
    std::string pad;
    size_t i = 0;
    for (int c = 0; c < chars && i < line.size(); ++c) {
        unsigned char b = static_cast<unsigned char>(line[i]);
        if (b == '\t') { pad += '\t'; ++i; continue; }
        if (b < 0x80) { pad += ' '; ++i; continue; }
        size_t n = 1;
        if (b >= 0xF0) n = 4; else if (b >= 0xE0) n = 3; else if (b >= 0xC0) n = 2; else n = 2;
        pad += "  ";
        i += n;
    }
    return pad;
}

std::string FormatDiagnostics(const Diagnostics& d) {
    // In source order: files in the order they were compiled, then line and column.
    auto fileRank = [&](const std::string& f) {
        for (size_t i = 0; i < d.sources.size(); ++i)
            if (d.sources[i].first == f) return int(i);
        return -1;
    };
    std::vector<Diagnostic> items = d.items;
    std::stable_sort(items.begin(), items.end(), [&](const Diagnostic& a, const Diagnostic& b) {
        int fa = fileRank(a.file), fb = fileRank(b.file);
        if (fa != fb) return fa < fb;
        if (a.line != b.line) return a.line < b.line;
        return a.column < b.column;
    });
    std::string out;
    for (const Diagnostic& m : items) {
        out += m.file;
        if (m.line > 0) {
            out += ':' + std::to_string(m.line);
            if (m.column > 0) out += ':' + std::to_string(m.column);
        }
        out += m.severity == Severity::Error ? ": error: " : ": warning: ";
        out += m.message;
        out += '\n';
        if (m.line <= 0) continue;
        for (const auto& [name, lines] : d.sources) {
            if (name != m.file || !lines || m.line > int(lines->size())) continue;
            const std::string& src = (*lines)[size_t(m.line - 1)];
            out += "    " + src + '\n';
            if (m.column > 0) out += "    " + CaretPad(src, m.column - 1) + "^\n";
            break;
        }
    }
    if (d.errors > d.maxErrors)
        out += std::to_string(d.errors - d.maxErrors) + " more errors not shown\n";
    if (d.errors || d.warnings)
        out += std::to_string(d.errors) + " error(s), " + std::to_string(d.warnings) + " warning(s)\n";
    return out;
}

static char Lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

// Edit distance of two words ignoring ASCII case, or limit + 1 as soon as it
// is certain to exceed `limit`.
static int EditDistance(std::string_view a, std::string_view b, int limit) {
    int la = int(a.size()), lb = int(b.size());
    if (std::abs(la - lb) > limit) return limit + 1;
    std::vector<int> prev(size_t(lb) + 1), cur(size_t(lb) + 1);
    for (int j = 0; j <= lb; ++j) prev[size_t(j)] = j;
    for (int i = 1; i <= la; ++i) {
        cur[0] = i;
        int rowMin = i;
        for (int j = 1; j <= lb; ++j) {
            int cost = Lower(a[size_t(i - 1)]) == Lower(b[size_t(j - 1)]) ? 0 : 1;
            int v = std::min({prev[size_t(j)] + 1, cur[size_t(j - 1)] + 1, prev[size_t(j - 1)] + cost});
            cur[size_t(j)] = v;
            rowMin = std::min(rowMin, v);
        }
        if (rowMin > limit) return limit + 1;
        std::swap(prev, cur);
    }
    return prev[size_t(lb)];
}

std::string NearestName(std::string_view word, const std::vector<std::string_view>& candidates) {
    // Allow about one typo per three characters, at least two.
    int limit = std::max<int>(2, int(word.size()) / 3);
    int best = limit + 1;
    std::string_view bestName;
    for (std::string_view c : candidates) {
        int dist = EditDistance(word, c, std::min(limit, best));
        if (dist < best) { best = dist; bestName = c; }
    }
    return std::string(bestName);
}

}  // namespace qvcc
