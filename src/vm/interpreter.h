// interpreter.h -- script threads, the argument slots every handler reads,
// argument evaluation with range classes, and the scheduling pass.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "vm/command_table.h"
#include "vm/error_report.h"
#include "vm/script_file.h"

namespace graphics {
struct ObjectNode;
}

namespace vm {

inline constexpr int kThreadParams = 16;

// One execution context of the interpreter.
struct ScriptThread {
    uint64_t passStamp = 0;
    uint8_t systemThread = 0;
    uint8_t blocked = 0;
    uint32_t textWords[2] = {};
    uint8_t switchA = 1, switchB = 1;        // runs only when A AND B is nonzero
    int32_t waitFrames = 0;
    uint32_t waitDeadline = 0;               // millisecond clock value, 0 when none
    uint32_t pc = 0;                         // next command record
    // Cached from the current script.
    const CommandHandler* runners[2] = {};
    const uint16_t* packed = nullptr;
    const uint8_t* argCounts = nullptr;
    uint8_t* const* args = nullptr;
    const uint8_t* expr = nullptr;
    const uint8_t* lines = nullptr;
    uint32_t commandCount = 0;
    uint16_t script = 0;
    int8_t ifDepth = 0, callDepth = 0, loopDepth = 0;
    int64_t paramInts[kThreadParams] = {};
    double paramReals[kThreadParams] = {};
    std::string paramStrings[kThreadParams];
    graphics::ObjectNode* node = nullptr;
};

// The thread whose command runs, and that command's index.
extern ScriptThread* g_currentThread;
extern uint32_t g_currentCommand;

// Loads script n and copies its pointers into the thread. False when it
// does not load (reported).
bool BindThreadToScript(ScriptThread* t, uint32_t n);

// A new thread record for a node of the thread tree (switches 1, no script).
ScriptThread* AttachThread(graphics::ObjectNode* node);

// Re-run request: another pass in the same frame, skipping threads whose
// order is above the threshold until the first one at or below it.
struct RerunState {
    bool thresholdSet = false;
    int64_t threshold = 0;
};
extern RerunState g_rerun;
void RequestRerun(bool withThreshold, int64_t threshold);

// One scheduling pass over a folder of the thread tree; nonzero to end.
int RunPass(graphics::ObjectNode* folder);

// Start-up of the virtual machine: command table, compiled tables, globals,
// the labels, and the thread "SYSTEM" at "SYSTEM_START". False after a report.
bool StartVirtualMachine();
// Shutdown: ends every thread and frees the scripts and variables.
void StopVirtualMachine();

// The script position of the current command, for error reports.
bool CurrentScriptPosition(ScriptPosition* out);

}  // namespace vm
