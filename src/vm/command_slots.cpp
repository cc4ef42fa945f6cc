// command_slots.cpp -- which handler each command number runs. Slots not
// listed keep the reporting default of BuildCommandTable.
#include <iterator>

#include "vm/command_table.h"
#include "vm/commands_core.h"
#include "vm/control_flow.h"
#include "vm/message_text.h"
#include "vm/threads.h"

namespace vm {

namespace {

struct SlotRow {
    uint8_t slot;
    CommandHandler handler;
};
// One row per command built so far, by slot number.
constexpr SlotRow kSlotRows[] = {
    {base::kCmdElseIf, CmdElseIf},         // ELSE_IF: next condition of an IF block
    {kSlotEnd, CmdEnd},                    // END: quit, optionally restart
    {kSlotErrorCheck, CmdErrorCheckSlot},  // ERROR_CHECK: per-command error switches
    {kSlotVarReal, CmdVarReal},            // VAR_REAL: declare a real variable
    {kSlotFrameRate, CmdFrameRate},        // FRAMERATE: frame rate and frame skip
    {base::kCmdGoto, CmdGoto},             // GOTO: jump to a label
    {base::kCmdGosub, CmdGosub},           // GOSUB: call a subroutine with parameters
    {base::kCmdIf, CmdIf},                 // IF: open a block and test its condition
    {base::kCmdElse, CmdElse},             // ELSE: leave the taken branch
    {base::kCmdBlockExit, CmdBlockExit},   // BLOCK_EXIT: leave IF blocks
    {base::kCmdBlockRepeat, CmdBlockRepeat},  // BLOCK_REPEAT: test an IF again
    {base::kCmdEndIf, CmdEndIf},           // END_IF: close a block
    {kSlotVarInt, CmdVarInt},              // VAR_INT: declare an integer variable
    {base::kCmdLabelExists, CmdLabelExists},  // LABEL_EXISTS: whether a label exists
    {kSlotLet, CmdLet},                    // LET: assignment with compound operators
    {base::kCmdLoop, CmdLoop},             // LOOP: counted or endless loop
    {base::kCmdBreak, CmdBreak},           // BREAK: leave loops
    {base::kCmdContinue, CmdContinue},     // CONTINUE: next pass
    {base::kCmdLoopEnd, CmdLoopEnd},       // LOOP_END: end of a pass
    {base::kCmdReturn, CmdReturn},         // RETURN: back from a subroutine with results
    {base::kCmdTextEnd, CmdTextEnd},       // TEXT_END: publish the message and yield
    {kSlotVarStr, CmdVarStr},              // VAR_STR: declare a string variable
    {kSlotEngineSet, CmdEngineSet},        // ENGINE_SET: engine switches and clocks
    {kSlotScriptList, CmdScriptList},      // SCRIPT_LIST: the script list
    {base::kCmdThread, CmdThread},         // THREAD: create or change a thread
    {base::kCmdThreadEnd, CmdThreadEnd},   // THREAD_END: end a thread
    {base::kCmdThreadInfo, CmdThreadInfo}, // THREAD_INFO: a thread's state
    {kSlotWait, CmdWait},                  // WAIT: frames or milliseconds
    {base::kCmdText, CmdText},             // TEXT: append message text
    {base::kCmdTextValue, CmdTextValue},   // TEXT_VALUE: append a value's text
};

}  // namespace

void InstallCommandHandlers(CommandHandler* table) {
    for (const SlotRow& r : kSlotRows) table[r.slot] = r.handler;
}

}  // namespace vm
