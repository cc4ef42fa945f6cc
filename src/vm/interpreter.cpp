// interpreter.cpp -- script threads, binding them to scripts, and the
// pause-aware runner.
#include "vm/interpreter.h"

#include "shell/main_loop.h"

namespace vm {

ScriptThread* g_currentThread = nullptr;
uint32_t g_currentCommand = 0;

bool BindThreadToScript(ScriptThread* t, uint32_t n) {
    ScriptFile* s = LoadScript(n);
    if (!s) return false;
    t->runners[0] = s->runners[0].data();
    t->runners[1] = s->runners[1].data();
    t->packed = s->packed.data();
    t->argCounts = s->argCounts.data();
    t->args = s->args.data();
    t->expr = s->expr;
    t->lines = s->lines;
    t->commandCount = s->commandCount;
    t->script = uint16_t(n);
    return true;
}

int RunPauseAware() {
    return shell::RunSuspensionAware(g_currentThread->runners[1][g_currentCommand]);
}

}  // namespace vm
