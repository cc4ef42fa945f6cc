// vm_hooks.cpp -- the virtual machine's entry points for start-up and the frame.
#include "vm/vm_hooks.h"

#include "runtime/object_tree.h"
#include "vm/interpreter.h"

namespace vm {

int StartScriptsStep() { return StartVirtualMachine() ? 0 : 1; }

int InterpreterPassStep() {
    runtime::ObjectNode* root = runtime::g_objectTrees[runtime::kThreadTree].root;
    return root ? RunPass(root) : 0;
}

void FreeScriptsStep() { StopVirtualMachine(); }

}  // namespace vm
