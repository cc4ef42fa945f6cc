// command_table.h -- the 121 command slots with their parameters, read from the data file commands.txt.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/qbn_format.h"

namespace qvcc {

struct ParamDef {
    std::string name;        // empty for an id the command does not use (written as "-" to qvc.qbn)
    uint8_t type = base::kTypeInt;
    uint8_t rangeClass = 0;
};

struct CommandDef {
    std::string name;        // catalogue name; NOP_n / UNUSED_n for slots without a command
    bool callable = false;   // false for unassigned slots (their handler reports 900050)
    std::vector<ParamDef> params;  // index = parameter id
};

struct CommandTable {
    std::array<CommandDef, base::kCommandCount> commands;
    // Slot of a command name, or -1.
    int Find(std::string_view name) const;
    // Parameter id of a name within a command, or -1.
    static int FindParam(const CommandDef& c, std::string_view name);
};

// Parses the text of commands.txt. On failure returns false and sets `error`
// to "line N: message".
bool ParseCommandTable(std::string_view text, CommandTable& out, std::string& error);

// The table built into the compiler (commands.txt embedded at build time).
const CommandTable& BuiltinCommands();
std::string_view BuiltinCommandsText();

// Range class bounds; false for classes without fixed bounds (0, 26, 27).
bool RangeClassBounds(int cls, int64_t& lo, int64_t& hi);
// True when a constant value passes its range class, as the engine checks it.
bool RangeClassAccepts(int cls, int64_t v);

}  // namespace qvcc
