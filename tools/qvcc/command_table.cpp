// command_table.cpp -- parsing the command data file and checking constant arguments against range classes.
#include "qvcc/command_table.h"

#include <charconv>
#include <sstream>

namespace qvcc {

namespace {

// Inclusive bounds of one range class; when fixed is false there are no compile-time bounds and
// any value passes.
struct RangeRow {
    int64_t lo, hi;
    bool fixed;
};
// ORDER RANGE: row n is range class n.
constexpr RangeRow kRanges[] = {
    /* 0  */ {0, 0, false},
    /* 1  */ {0, INT64_MAX, true},
    /* 2  */ {1, INT64_MAX, true},
    /* 3  */ {0, 1, true},
    /* 4  */ {0, 2, true},
    /* 5  */ {0, 3, true},
    /* 6  */ {1, 3, true},
    /* 7  */ {0, 4, true},
    /* 8  */ {0, 8, true},
    /* 9  */ {1, 8, true},
    /* 10 */ {0, 15, true},
    /* 11 */ {0, 18, true},
    /* 12 */ {0, 256, true},
    /* 13 */ {1, 256, true},
    /* 14 */ {0, 512, true},
    /* 15 */ {0, 1024, true},
    /* 16 */ {1, 1024, true},
    /* 17 */ {128, 1024, true},
    /* 18 */ {0, 2048, true},
    /* 19 */ {1, 2048, true},
    /* 20 */ {0, 8192, true},
    /* 21 */ {1, 8192, true},
    /* 22 */ {16, 8192, true},
    /* 23 */ {128, 8192, true},
    /* 24 */ {-1, 0xFFFFFF, true},
    /* 25 */ {0, 0xFFFFFF, true},
    /* 26 */ {0, 0, false},   // main-window width - 1: known only at run time
    /* 27 */ {0, 0, false},   // main-window height - 1
    /* 28 */ {0, 3, true},
};
// Lookups index kRanges directly by class number, so a missing or extra row would shift every
// class after it.
static_assert(std::size(kRanges) == base::kRangeClassCount, "kRanges out of step with the range classes");

// Carriage returns are trimmed as well, so files with CRLF line ends parse the same way.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// Runs of spaces and tabs separate fields, so no field is ever empty.
std::vector<std::string_view> Fields(std::string_view s) {
    std::vector<std::string_view> f;
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
        size_t st = i;
        while (i < s.size() && s[i] != ' ' && s[i] != '\t') ++i;
        if (i > st) f.push_back(s.substr(st, i - st));
    }
    return f;
}

// The end-pointer test rejects trailing text such as "12x"; from_chars also rejects a leading '+'
// or space and reports overflow as an error.
bool ToInt(std::string_view s, int& v) {
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

}  // namespace

// Unassigned slots are not callable, so their UNUSED_n names never match.
int CommandTable::Find(std::string_view name) const {
    for (size_t i = 0; i < commands.size(); ++i)
        if (commands[i].callable && commands[i].name == name) return int(i);
    return -1;
}

// Unnamed entries are gaps left by the resize in ParseCommandTable and never match.
int CommandTable::FindParam(const CommandDef& c, std::string_view name) {
    for (size_t i = 0; i < c.params.size(); ++i)
        if (!c.params[i].name.empty() && c.params[i].name == name) return int(i);
    return -1;
}

bool ParseCommandTable(std::string_view text, CommandTable& out, std::string& error) {
    // Reset first; on failure the table keeps whatever was parsed before the bad line.
    out = CommandTable{};
    std::array<bool, base::kCommandCount> seen{};
    int current = -1;
    int lineNo = 0;
    auto fail = [&](std::string msg) {
        error = "line " + std::to_string(lineNo) + ": " + msg;
        return false;
    };
    size_t pos = 0;
    // The <= lets a last line without a newline be read; text ending in '\n' yields one more empty
    // line, which is skipped.
    while (pos <= text.size()) {
        size_t nl = text.find('\n', pos);
        if (nl == std::string_view::npos) nl = text.size();
        std::string_view line = text.substr(pos, nl - pos);
        pos = nl + 1;
        ++lineNo;
        size_t hash = line.find('#');
        if (hash != std::string_view::npos) line = line.substr(0, hash);
        line = Trim(line);
        if (line.empty()) continue;
        auto f = Fields(line);
        // The trimmed line is not empty, so there is at least one field.
        if (f[0] == "cmd") {
            int slot;
            if (f.size() != 3 || !ToInt(f[1], slot) || slot < 0 || slot >= base::kCommandCount)
                return fail("expected: cmd SLOT NAME");
            if (seen[size_t(slot)]) return fail("slot listed twice");
            seen[size_t(slot)] = true;
            current = slot;
            CommandDef& c = out.commands[size_t(slot)];
            // "-" marks an unassigned slot: it gets a placeholder name and is not callable.
            if (f[2] == "-") {
                c.name = "UNUSED_" + std::to_string(slot);
                c.callable = false;
            } else {
                c.name = std::string(f[2]);
                c.callable = true;
                // Every slot is compared, placeholders included, so a name such as UNUSED_3
                // clashes once slot 3 is "-"; a later duplicate is caught when its own line is
                // read.
                for (size_t s = 0; s < out.commands.size(); ++s)
                    if (int(s) != slot && out.commands[s].name == c.name) return fail("command name used twice");
            }
            continue;
        }
        // Parameter lines belong to the most recent cmd line.
        if (current < 0) return fail("parameter before the first cmd line");
        int id, cls = 0;
        if (f.size() < 3 || f.size() > 4 || !ToInt(f[0], id)) return fail("expected: ID NAME TYPE [CLASS]");
        if (id < 0 || id > base::kMaxParamId) return fail("parameter id must be 0..99");
        // An omitted class stays 0, which has no fixed bounds, so the argument is not
        // range-checked.
        if (f.size() == 4 && (!ToInt(f[3], cls) || cls < 0 || cls >= base::kRangeClassCount))
            return fail("range class must be 0..28");
        ParamDef p;
        p.name = std::string(f[1]);
        if (f[2] == "int") p.type = base::kTypeInt;
        else if (f[2] == "str") p.type = base::kTypeString;
        else if (f[2] == "raw") p.type = base::kTypeUnevaluated;
        else return fail("type must be int, str or raw");
        p.rangeClass = uint8_t(cls);
        CommandDef& c = out.commands[size_t(current)];
        if (!c.callable) return fail("an unassigned slot has no parameters");
        if (CommandTable::FindParam(c, p.name) >= 0) return fail("parameter name used twice in " + c.name);
        // Ids may come in any order; params grows to the highest id + 1, so ids 0 and 3 give four
        // entries with 1 and 2 unnamed.
        if (size_t(id) < c.params.size() && !c.params[size_t(id)].name.empty()) return fail("parameter id used twice");
        if (size_t(id) >= c.params.size()) c.params.resize(size_t(id) + 1);
        c.params[size_t(id)] = std::move(p);
    }
    for (size_t s = 0; s < seen.size(); ++s)
        if (!seen[s]) {
            lineNo = 0;
            return fail("slot " + std::to_string(s) + " is missing");
        }
    return true;
}

const CommandTable& BuiltinCommands() {
    // Built once, on the first call.
    static const CommandTable table = [] {
        CommandTable t;
        std::string err;
        if (!ParseCommandTable(BuiltinCommandsText(), t, err)) {
            // The table is checked by the unit tests; a broken build still runs with empty slots.
            for (size_t i = 0; i < t.commands.size(); ++i)
                if (t.commands[i].name.empty()) t.commands[i].name = "UNUSED_" + std::to_string(i);
        }
        return t;
    }();
    return table;
}

bool RangeClassBounds(int cls, int64_t& lo, int64_t& hi) {
    // Class 0, the run-time classes 26 and 27, and numbers outside the table report no bounds.
    if (cls <= 0 || cls >= base::kRangeClassCount || !kRanges[cls].fixed) return false;
    lo = kRanges[cls].lo;
    hi = kRanges[cls].hi;
    return true;
}

bool RangeClassAccepts(int cls, int64_t v) {
    int64_t lo, hi;
    if (!RangeClassBounds(cls, lo, hi)) return true;
    // These classes compare the full 64-bit value.
    if (cls == 1 || cls == 2 || cls == 28) return v >= lo && v <= hi;
    // For v = 0xFFFFFFFF the low half is -1, accepted by class 24 but not 25; for v = 0x100000005
    // it is 5.
    if (cls == 24 || cls == 25) {
        // The low 32 bits only, as a signed value for class 24 (-1 allowed).
        int32_t low = int32_t(uint32_t(uint64_t(v)));
        return low >= lo && low <= hi;
    }
    // The unsigned distance from lo wraps for values below lo, so one test checks both ends: in
    // class 17 (128..1024), 500 gives 372 ≤ 896 and passes, while 100 wraps past 4 billion and
    // fails.
    uint32_t dist = uint32_t(uint64_t(v)) - uint32_t(lo);
    return dist <= uint32_t(hi - lo);
}

}  // namespace qvcc
