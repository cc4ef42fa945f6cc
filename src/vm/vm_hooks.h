// vm_hooks.h -- the virtual machine's side of start-up step 39 and of the
// frame: what hooks::StartScripts and hooks::RunInterpreterPass call.
#pragma once

namespace vm {

// Start-up step 39: starts the virtual machine; 0, or 1 after a report.
int StartScriptsStep();
// One scheduling pass over the whole thread tree; nonzero to end.
int InterpreterPassStep();
// Shutdown: threads, scripts and variables go.
void FreeScriptsStep();

}  // namespace vm
