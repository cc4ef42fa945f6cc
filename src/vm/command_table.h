// command_table.h -- the command definitions of "qvbin\qvc.qbn" and the
// CommandTable of 121 handler slots indexed by command number.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "base/qbn_format.h"

namespace vm {

// A command handler: 0 goes on with the next command in the same pass,
// nonzero ends the thread's turn (-1 after an error or to yield).
using CommandHandler = int (*)();

struct ParamDef {
    std::string name;
    uint8_t type;         // base::ValueType
    uint8_t rangeClass;   // 0..28
};
struct CommandDef {
    std::string name;
    std::vector<ParamDef> params;   // index = parameter id
};

struct CommandDefs {
    std::vector<CommandDef> commands;          // index = command number
    std::vector<std::string> fileErrorTexts;   // 37 texts of errno 0..36
    uint8_t keyTable[base::kKeyTableSize] = {};
};
extern CommandDefs g_commandDefs;

// Builds the definitions from a file image. Every definition, the 37 texts
// and the key table must lie inside the image; a range class above 28 or a
// value type above 2 is damage, and so is a command count above 121. Returns
// 0 or the ErrorCode of the damage (not reported).
int ParseCommandDefs(const std::vector<uint8_t>& image, CommandDefs* out);
// Reads "qvbin\qvc.qbn" into g_commandDefs; reports failures.
bool LoadCommandDefs();

// The definition of parameter `id` of command `command`, or null.
inline const ParamDef* FindParamDef(int command, int id) {
    if (command < 0 || size_t(command) >= g_commandDefs.commands.size()) return nullptr;
    const auto& p = g_commandDefs.commands[size_t(command)].params;
    return size_t(id) < p.size() ? &p[size_t(id)] : nullptr;
}
// The name of a command for messages ("" when it has no definition).
const char* CommandName(int command);

// ---- CommandTable ------------------------------------------------------------

extern CommandHandler g_commandTable[base::kCommandCount];

// Reports ErrorCode 900050 (no position, quit) and stops the thread.
int CmdUnassigned();
// Does nothing and continues.
int CmdNothing();

// Fills every slot: the default handler, then the rows of the slot table
// (command_slots.cpp). Called once before scripts load.
void BuildCommandTable();

// Back to the values at process load: no definitions, every slot empty.
void ResetCommandTable();

}  // namespace vm
