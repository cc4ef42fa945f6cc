// engine_commands.h -- what the shell serves the interpreter: ENGINE_SET,
// the suspension-aware runner and the corner escape, installed as the
// interpreter's host table.
#pragma once
#include "vm/host.h"

namespace shell {

// ENGINE_SET: p[1] screen-saver block, p[2] background-run switch (only
// while the main window is active), p[3]/p[4] game screen width and height
// (applied when both are above 0), p[5]..p[8] run switches of clocks 0..3.
int CmdEngineSet(const vm::OptionalArg (&p)[9]);

// Installs the shell's entries in the interpreter's host table.
void InstallVmHost();

}  // namespace shell
