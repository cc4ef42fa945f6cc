// commands_core.h -- command handlers of the interpreter's own commands and
// of variables, with their slot numbers.
#pragma once

namespace vm {

// Slot numbers in the CommandTable.
enum CoreSlot : int {
    kSlotEnd = 13, kSlotErrorCheck = 14, kSlotVarReal = 25, kSlotFrameRate = 28, kSlotVarInt = 50,
    kSlotLet = 53, kSlotVarStr = 92, kSlotEngineSet = 93, kSlotScriptList = 94, kSlotWait = 104,
};

int CmdEnd();
int CmdWait();
int CmdFrameRate();
int CmdEngineSet();
int CmdErrorCheckSlot();
int CmdScriptList();
int CmdVarInt();
int CmdVarReal();
int CmdVarStr();
int CmdLet();

// Whether drawing goes through the graphics device (SCRIPT_LIST id 3);
// answers false until the renderer installs its own.
extern bool (*g_drawingThroughDevice)();

}  // namespace vm
