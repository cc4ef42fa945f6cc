// commands_core.h -- command handlers of the interpreter's own commands and
// of variables, with their slot numbers.
#pragma once
#include <span>

#include "vm/host.h"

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
// FRAMERATE's effect: 1 frame rate (at least 1; smaller values are taken as
// 1), 2 frame-skip switch.
int ApplyFrameRate(OptionalArg rate, OptionalArg frameSkip);
// ERROR_CHECK reads parameters 3..123; parameter k sets the switch of command k - 2.
inline constexpr int kErrorCheckFirstParam = 3;
inline constexpr int kErrorCheckLastParam = 123;
// ERROR_CHECK's effect: p[k] for parameter ids 0..123; every present
// parameter k from 3 to 123 sets the switch of command k - 2 to its low byte.
int CmdErrorCheck(std::span<const OptionalArg> p);
int CmdScriptList();
int CmdVarInt();
int CmdVarReal();
int CmdVarStr();
int CmdLet();

// Whether drawing goes through the graphics device (SCRIPT_LIST id 3);
// answers false until the renderer installs its own.
extern bool (*g_drawingThroughDevice)();

}  // namespace vm
