// command_slots.cpp -- which handler each command number runs. Slots not
// listed keep the reporting default of BuildCommandTable (among them the
// control-flow, thread and text commands still to be built).
#include <iterator>

#include "vm/command_table.h"
#include "vm/commands_core.h"

namespace vm {

namespace {

struct SlotRow {
    uint8_t slot;
    CommandHandler handler;
};
// One row per command built so far, by slot number.
constexpr SlotRow kSlotRows[] = {
    {kSlotEnd, CmdEnd},                    // END: quit, optionally restart
    {kSlotErrorCheck, CmdErrorCheckSlot},  // ERROR_CHECK: per-command error switches
    {kSlotVarReal, CmdVarReal},            // VAR_REAL: declare a real variable
    {kSlotFrameRate, CmdFrameRate},        // FRAMERATE: frame rate and frame skip
    {kSlotVarInt, CmdVarInt},              // VAR_INT: declare an integer variable
    {kSlotLet, CmdLet},                    // LET: assignment with compound operators
    {kSlotVarStr, CmdVarStr},              // VAR_STR: declare a string variable
    {kSlotEngineSet, CmdEngineSet},        // ENGINE_SET: engine switches and clocks
    {kSlotScriptList, CmdScriptList},      // SCRIPT_LIST: the script list
    {kSlotWait, CmdWait},                  // WAIT: frames or milliseconds
};

}  // namespace

void InstallCommandHandlers(CommandHandler* table) {
    for (const SlotRow& r : kSlotRows) table[r.slot] = r.handler;
}

}  // namespace vm
