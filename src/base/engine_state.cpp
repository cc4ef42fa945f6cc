// engine_state.cpp -- the process-wide engine state and EngineLock.
#include "base/engine_state.h"

namespace base {

EngineState g_engine;

// A function-local static is constructed on the first call, and C++ guarantees that initialisation
// runs once even across threads, so every caller gets the same mutex.
std::recursive_mutex& EngineLock() {
    static std::recursive_mutex lock;
    return lock;
}

void ResetEngineState() {
    g_engine.paths = EnginePaths{};
    g_engine.args = ArgumentTable{};
    g_engine.machine = MachineFacts{};
    g_engine.appendedPackMode = g_engine.packedMode = false;
    g_engine.screenSaverMode = g_engine.gameFolderReadOnly = false;
    g_engine.appendedBlockOffset = 0;
    g_engine.appendedPackOffset = 0;
    g_engine.running = 1;
    g_engine.quit = 0;
    // SetQuitFlag raises the quit flag and its attention bit together, so lowering both here keeps
    // the interpreter's one-word test in step with quit.
    ClearAttention(kAttentionQuit);
    g_engine.restart = 0;
    g_engine.soundThreadState = kThreadNeverStarted;
    g_engine.scriptThreadState = kThreadNeverStarted;
    g_engine.random = Mt19937{};
}

}  // namespace base
