// engine_commands.h -- what the shell serves the interpreter: ENGINE_SET,
// the suspension-aware runner and the corner escape, installed as the
// interpreter's host table.
#pragma once
#include "vm/host.h"

namespace shell {

// ENGINE_SET, its parameters indexed by id: saver_block, run_inactive (only
// while the main window is active), width and height (applied when both are
// above 0), clock0..clock3 the run switches of clocks 0..3.
int CmdEngineSet(const vm::OptionalArg (&p)[vm::kEngineSetParams]);

// Installs the shell's entries in the interpreter's host table.
void InstallVmHost();

}  // namespace shell
