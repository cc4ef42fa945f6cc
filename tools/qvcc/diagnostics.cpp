// diagnostics.cpp -- collecting, formatting and suggesting for compiler messages.
#include "qvcc/diagnostics.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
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

// ASCII letters folded to lower case, by byte value.
static constexpr std::array<unsigned char, 256> kFolded = [] {
    std::array<unsigned char, 256> t{};
    for (int c = 0; c < 256; ++c) t[size_t(c)] = static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return t;
}();

// Edit distance of two words ignoring ASCII case when it is at most `limit`,
// otherwise a value above `limit`. A cell further than `limit` from the
// diagonal already costs more than `limit`, so only the band around the
// diagonal is computed; the rows live on the stack for words of usual length.
static int EditDistance(std::string_view a, std::string_view b, int limit) {
    const int la = int(a.size()), lb = int(b.size());
    const int over = limit + 1;   // stands for every value above the limit
    if (std::abs(la - lb) > limit) return over;
    constexpr int kStackRow = 64;
    int stackRows[2 * kStackRow];
    std::vector<int> heapRows;
    int* prev = stackRows;
    int* cur = stackRows + kStackRow;
    if (lb >= kStackRow) {
        heapRows.resize(2 * (size_t(lb) + 1));
        prev = heapRows.data();
        cur = prev + lb + 1;
    }
    for (int j = 0; j <= lb; ++j) prev[j] = j <= limit ? j : over;
    for (int i = 1; i <= la; ++i) {
        const int lo = std::max(1, i - limit), hi = std::min(lb, i + limit);
        const unsigned char ca = kFolded[static_cast<unsigned char>(a[size_t(i - 1)])];
        cur[lo - 1] = lo == 1 && i <= limit ? i : over;   // column 0, or the cell left of the band
        int rowMin = cur[lo - 1];
        for (int j = lo; j <= hi; ++j) {
            int v = prev[j] + 1;
            const int insert = cur[j - 1] + 1;
            const int replace = prev[j - 1] + (ca == kFolded[static_cast<unsigned char>(b[size_t(j - 1)])] ? 0 : 1);
            if (insert < v) v = insert;
            if (replace < v) v = replace;
            if (v > over) v = over;
            cur[j] = v;
            if (v < rowMin) rowMin = v;
        }
        if (hi < lb) cur[hi + 1] = over;   // right of the band: the next row reads it
        if (rowMin > limit) return over;
        std::swap(prev, cur);
    }
    return prev[lb];
}

// The characters of a word as a set of 64 groups (ASCII case ignored): a
// letter, digit, '_' or '.' has a group of its own, other bytes share the rest.
static uint64_t CharGroups(std::string_view w) {
    static constexpr std::array<unsigned char, 256> kGroup = [] {
        std::array<unsigned char, 256> t{};
        for (int c = 0; c < 256; ++c) {
            const int f = kFolded[size_t(c)];
            t[size_t(c)] = static_cast<unsigned char>(f >= 'a' && f <= 'z'   ? f - 'a'
                                                      : f >= '0' && f <= '9' ? 26 + f - '0'
                                                      : f == '_'             ? 36
                                                      : f == '.'             ? 37
                                                                             : 38 + f % 26);
        }
        return t;
    }();
    uint64_t groups = 0;
    for (char c : w) groups |= uint64_t(1) << kGroup[static_cast<unsigned char>(c)];
    return groups;
}

std::string NearestName(std::string_view word, const std::vector<std::string_view>& candidates) {
    // Allow about one typo per three characters, at least two.
    int limit = std::max<int>(2, int(word.size()) / 3);
    int best = limit + 1;
    std::string_view bestName;
    const uint64_t wordGroups = CharGroups(word);
    for (std::string_view c : candidates) {
        const int bound = std::min(limit, best);
        // Two cheap lower bounds of the distance rule most names out without
        // the full computation: the difference in length, and the groups of
        // characters only one of the words has (each needs an edit of its own).
        if (std::abs(int(word.size()) - int(c.size())) > bound) continue;
        const uint64_t groups = CharGroups(c);
        if (std::max(std::popcount(wordGroups & ~groups), std::popcount(groups & ~wordGroups)) > bound) continue;
        int dist = EditDistance(word, c, bound);
        if (dist < best) { best = dist; bestName = c; }
    }
    return std::string(bestName);
}

}  // namespace qvcc
