// command_slots.cpp -- which handler each command number runs. Slots not
// listed keep the reporting default of BuildCommandTable.
#include <iterator>

#include "base/command_ids.h"
#include "vm/command_table.h"
#include "vm/commands_file.h"
#include "vm/commands_util.h"
#include "vm/commands_core.h"
#include "vm/commands_input.h"
#include "vm/control_flow.h"
#include "vm/image_process_commands.h"
#include "vm/layer_commands.h"
#include "vm/message_text.h"
#include "vm/save_commands.h"
#include "vm/sound_commands.h"
#include "vm/text_commands.h"
#include "vm/threads.h"
#include "vm/var_edit.h"
#include "vm/window_commands.h"

namespace vm {

namespace {

struct SlotRow {
    uint8_t slot;
    CommandHandler handler;
};
// One row per command built so far, by command number; a named slot without
// a row reports that its command is not built yet (command_catalogue.h), an
// unassigned one 900050.
constexpr SlotRow kSlotRows[] = {
    {base::kCmdNop0, CmdNothing},          // NOP_0: does nothing
    {base::kCmdLayer, CmdLayer},           // LAYER: set up a layer or layer set
    {base::kCmdImageProcess, CmdImageProcess},  // IMAGE_PROCESS: one image operation on a layer
    {base::kCmdLayerDelete, CmdLayerDelete},  // LAYER_DELETE: free a layer
    {base::kCmdLayerInfo, CmdLayerInfo},   // LAYER_INFO: a layer's state
    {base::kCmdMenu, CmdMenu},             // MENU: create or change a menu node
    {base::kCmdMenuset, CmdMenuSet},       // MENUSET: a pop-up menu from a menu node
    {base::kCmdMenuDelete, CmdMenuDelete}, // MENU_DELETE: free menu nodes
    {base::kCmdMenuInfo, CmdMenuInfo},     // MENU_INFO: a menu node's state
    {base::kCmdCursor, CmdCursor},         // CURSOR: cursor shape, position and visibility
    {base::kCmdTrayicon, CmdTrayIcon},     // TRAYICON: the notification-area icon
    {base::kCmdWindow, CmdWindow},         // WINDOW: open or change a window
    {base::kCmdWindowHide, CmdWindowHide}, // WINDOW_HIDE: hide a window
    {base::kCmdWindowInfo, CmdWindowInfo}, // WINDOW_INFO: a window's state
    {base::kCmdNop9, CmdNothing},          // NOP_9: does nothing
    {base::kCmdElseIf, CmdElseIf},         // ELSE_IF: next condition of an IF block
    {base::kCmdEnd, CmdEnd},               // END: quit, optionally restart
    {base::kCmdErrorCheck, CmdErrorCheckSlot},  // ERROR_CHECK: per-command error switches
    {base::kCmdVarReal, CmdVarReal},       // VAR_REAL: declare a real variable
    {base::kCmdTextStyle, CmdTextStyle},   // TEXT_STYLE: set a text style slot
    {base::kCmdTextInfo, CmdTextInfo},     // TEXT_INFO: a text style value or font fact
    {base::kCmdFramerate, CmdFrameRate},   // FRAMERATE: frame rate and frame skip
    {base::kCmdGoto, CmdGoto},             // GOTO: jump to a label
    {base::kCmdGosub, CmdGosub},           // GOSUB: call a subroutine with parameters
    {base::kCmdIf, CmdIf},                 // IF: open a block and test its condition
    {base::kCmdElse, CmdElse},             // ELSE: leave the taken branch
    {base::kCmdBlockExit, CmdBlockExit},   // BLOCK_EXIT: leave IF blocks
    {base::kCmdBlockRepeat, CmdBlockRepeat},  // BLOCK_REPEAT: test an IF again
    {base::kCmdEndIf, CmdEndIf},           // END_IF: close a block
    {base::kCmdInputMode, CmdInputMode},   // INPUT_MODE: keyboard, joystick and mouse switches
    {base::kCmdVarInt, CmdVarInt},         // VAR_INT: declare an integer variable
    {base::kCmdLabelExists, CmdLabelExists},  // LABEL_EXISTS: whether a label exists
    {base::kCmdLet, CmdLet},               // LET: assignment with compound operators
    {base::kCmdLoad, CmdLoad},             // LOAD: restore a saved block
    {base::kCmdLoop, CmdLoop},             // LOOP: counted or endless loop
    {base::kCmdBreak, CmdBreak},           // BREAK: leave loops
    {base::kCmdContinue, CmdContinue},     // CONTINUE: next pass
    {base::kCmdLoopEnd, CmdLoopEnd},       // LOOP_END: end of a pass
    {base::kCmdNop77, CmdNothing},         // NOP_77: does nothing
    {base::kCmdReturn, CmdReturn},         // RETURN: back from a subroutine with results
    {base::kCmdNop80, CmdNothing},         // NOP_80: does nothing
    {base::kCmdTextEnd, CmdTextEnd},       // TEXT_END: publish the message and yield
    {base::kCmdNop82, CmdNothing},         // NOP_82: does nothing
    {base::kCmdNop83, CmdNothing},         // NOP_83: does nothing
    {base::kCmdNop84, CmdNothing},         // NOP_84: does nothing
    {base::kCmdSave, CmdSave},             // SAVE: stage a block, write a save file or memory save
    {base::kCmdMemsaveClear, CmdMemsaveClear},  // MEMSAVE_CLEAR: drop the pending blocks
    {base::kCmdVarStr, CmdVarStr},         // VAR_STR: declare a string variable
    {base::kCmdEngineSet, CmdEngineSet},   // ENGINE_SET: engine switches and clocks
    {base::kCmdScriptList, CmdScriptList}, // SCRIPT_LIST: the script list
    {base::kCmdThread, CmdThread},         // THREAD: create or change a thread
    {base::kCmdThreadEnd, CmdThreadEnd},   // THREAD_END: end a thread
    {base::kCmdThreadInfo, CmdThreadInfo}, // THREAD_INFO: a thread's state
    {base::kCmdSound, CmdSound},             // SOUND
    {base::kCmdSoundDelete, CmdSoundDelete}, // SOUND_DELETE
    {base::kCmdSoundInfo, CmdSoundInfo},     // SOUND_INFO
    {base::kCmdWait, CmdWait},             // WAIT: frames or milliseconds
    {base::kCmdText, CmdText},             // TEXT: append message text
    {base::kCmdTextValue, CmdTextValue},   // TEXT_VALUE: append a value's text
    {base::kCmdClipSet, CmdClipSet},    // CLIP_SET: text to the clipboard
    {base::kCmdClipGet, CmdClipGet},    // CLIP_GET: the clipboard text
    {base::kCmdCsvRead, CmdCsvRead},    // CSV_READ: fields of a file
    {base::kCmdCsvCount, CmdCsvCount},  // CSV_COUNT: number of fields of a file
    {base::kCmdMessageBox, CmdMessageBox}, // MESSAGE_BOX: message box or text input
    {base::kCmdReserved15, CmdReserved15}, // RESERVED_15: arguments only
    {base::kCmdFile, CmdFile},          // FILE: folders, copies, deletion, shell, preload
    {base::kCmdFileFind, CmdFileFind},  // FILE_FIND: existence, size, program
    {base::kCmdNop51, CmdNothing},      // NOP_51: does nothing, arguments unevaluated
    {base::kCmdMath, CmdMath},          // MATH: functions, random, CRC-32, formula
    {base::kCmdPerspective, CmdPerspective}, // PERSPECTIVE: position and scale by depth
    {base::kCmdReserved66, CmdReserved66}, // RESERVED_66: arguments only
    {base::kCmdReserved67, CmdReserved67}, // RESERVED_67: arguments only
    {base::kCmdReserved68, CmdReserved68}, // RESERVED_68: arguments only
    {base::kCmdReserved76, CmdReserved76}, // RESERVED_76: arguments only
    {base::kCmdRegRead, CmdRegRead},    // REG_READ: a registry value
    {base::kCmdReserved88, CmdReserved88}, // RESERVED_88: arguments only
    {base::kCmdTextfileRead, CmdTextFileRead}, // TEXTFILE_READ: lines of a file
    {base::kCmdReserved99, CmdReserved99}, // RESERVED_99: arguments only
    {base::kCmdReserved101, CmdReserved101}, // RESERVED_101: arguments only
    {base::kCmdVarEdit, CmdVarEdit},    // VAR_EDIT: edit variables
    {base::kCmdVarInfo, CmdVarInfo},    // VAR_INFO: facts about a variable
};

}  // namespace

void InstallCommandHandlers(CommandHandler* table) {
    for (const SlotRow& r : kSlotRows) table[r.slot] = r.handler;
}

}  // namespace vm
