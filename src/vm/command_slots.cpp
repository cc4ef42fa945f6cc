// command_slots.cpp -- which handler each command number runs. Slots not
// listed keep the reporting default of BuildCommandTable.
#include <iterator>

#include "vm/command_table.h"

namespace vm {

namespace {

struct SlotRow {
    uint8_t slot;
    CommandHandler handler;
};
// One row per command built so far, by slot number.
constexpr SlotRow kSlotRows[] = {
    {0, CmdNothing},   // reserved: does nothing
};

}  // namespace

void InstallCommandHandlers(CommandHandler* table) {
    for (const SlotRow& r : kSlotRows) table[r.slot] = r.handler;
}

}  // namespace vm
