// layering_test.cpp -- every include between folders follows the layer table
// of docs/architecture.md: a file may include headers of its own folder and
// of the folders its row lists, and every folder of src/ and tools/ has a row.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// QV_SOURCE_DIR is supplied by the build as the source tree's root, and every path the test reads,
// the architecture document as well as the src/ and tools/ folders, is taken relative to it.
const fs::path kRoot = QV_SOURCE_DIR;

std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    // Streaming the whole buffer in binary mode keeps the text as written; a file that failed to
    // open gives an empty string, which the callers see as no rows or no includes.
    s << in.rdbuf();
    return s.str();
}

// The rows of the table under "## Layers": `src/vm` -> {runtime, base, ...}.
std::map<std::string, std::set<std::string>> ReadLayerTable() {
    std::map<std::string, std::set<std::string>> table;
    std::istringstream doc(ReadAll(kRoot / "docs/architecture.md"));
    std::string line;
    bool inSection = false;
    const std::regex row(R"(^\|\s*`((?:src|tools)/[a-z0-9_]+)`\s*\|([^|]*)\|)");
    const std::regex name("`([a-z0-9_]+)`");
    while (std::getline(doc, line)) {
        // Each "## " heading sets or clears the flag, so rows are taken only from lines under
        // exactly "## Layers", up to the next heading.
        if (line.rfind("## ", 0) == 0) inSection = line == "## Layers";
        std::smatch m;
        if (!inSection || !std::regex_search(line, m, row)) continue;
        // operator[] creates the row even when its cell names nothing, so such a folder has a row
        // but may include only its own headers.
        std::set<std::string>& allowed = table[m[1]];
        const std::string cell = m[2];
        // Each backticked lowercase name in the second cell becomes an allowed folder; a cell
        // "`runtime`, `base`" adds runtime and base.
        for (std::sregex_iterator it(cell.begin(), cell.end(), name), end; it != end; ++it) allowed.insert((*it)[1]);
    }
    return table;
}

TEST(Layering, EveryIncludeFollowsTheLayerTable) {
    const auto table = ReadLayerTable();
    ASSERT_FALSE(table.empty()) << "no layer table in docs/architecture.md";
    // Only quoted includes that begin with a lowercase folder and a slash are checked;
    // angle-bracket includes and plain names such as "x.h" never match.
    const std::regex include(R"(^\s*#\s*include\s+"([a-z0-9_]+)/)");
    std::vector<std::string> faults;
    for (const char* top : {"src", "tools"}) {
        for (const auto& folder : fs::directory_iterator(kRoot / top)) {
            if (!folder.is_directory()) continue;
            // The key has the same "src/name" form as the table's first column, so find can match
            // it.
            const std::string key = std::string(top) + "/" + folder.path().filename().string();
            const auto row = table.find(key);
            if (row == table.end()) {
                faults.push_back(key + " has no row in the layer table");
                continue;
            }
            const std::string own = folder.path().filename().string();
            for (const auto& entry : fs::recursive_directory_iterator(folder.path())) {
                const std::string ext = entry.path().extension().string();
                if (ext != ".h" && ext != ".cpp" && ext != ".inc") continue;
                std::istringstream text(ReadAll(entry.path()));
                std::string line;
                for (int n = 1; std::getline(text, line); ++n) {
                    std::smatch m;
                    if (!std::regex_search(line, m, include)) continue;
                    const std::string to = m[1];
                    // Allowed targets are bare folder names, so a listed name such as base is
                    // accepted whether the header comes from src/ or tools/.
                    if (to != own && !row->second.count(to))
                        faults.push_back(fs::relative(entry.path(), kRoot).string() + ":" + std::to_string(n) +
                                         " includes " + to + "/");
                }
            }
        }
    }
    // Faults are collected first and then each is reported as its own failure, so one run lists
    // every missing row and every stray include.
    for (const std::string& f : faults) ADD_FAILURE() << f;
}

}  // namespace
