// commands_core.h -- command handlers of the interpreter's own commands and
// of variables.
#pragma once
#include <span>

#include "base/command_ids.h"
#include "vm/host.h"

namespace vm {

int CmdEnd();
int CmdWait();
int CmdFrameRate();
int CmdEngineSet();
int CmdErrorCheckSlot();
// FRAMERATE's effect: 1 frame rate (at least 1; smaller values are taken as
// 1), 2 frame-skip switch.
int ApplyFrameRate(OptionalArg rate, OptionalArg frameSkip);
// ERROR_CHECK reads parameters 3..123; parameter k sets the switch of command
// k - 2. The table names ids up to 99 (THREAD_INFO); the engine reads on to
// 123, the switch of command 121.
inline constexpr int kErrorCheckFirstParam = base::param::kErrorCheckLayer;
static_assert(kErrorCheckFirstParam - 2 == base::kCmdLayer, "ERROR_CHECK parameter k switches command k - 2");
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
// Puts the answer back to false (process load).
void ResetDrawingThroughDevice();

}  // namespace vm
