// interpreter.h -- script threads, the argument slots every handler reads,
// argument evaluation with range classes, and the scheduling pass.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "runtime/error_report.h"
#include "vm/command_table.h"
#include "vm/script_file.h"

namespace runtime {
struct ObjectNode;
}

namespace vm {

inline constexpr int kThreadParams = 16;
// IF, call and LOOP depths run 0..63; a record exists per depth reached.
inline constexpr int kStackDepth = 64;
inline constexpr int kCallValues = 16;   // per kind and call level

// An open IF block.
struct BlockRecord {
    int8_t loopDepthAtEntry = 0;
    uint32_t start = 0;   // index of its IF
    uint32_t end = 0;     // index of its END_IF; 0 once closed
};

// Values handed to a call level (parameters) or back from its callee
// (results): 16 of each kind with a given flag, and a count per kind.
struct CallValues {
    int64_t ints[kCallValues] = {};
    double reals[kCallValues] = {};
    std::string strs[kCallValues];   // grow to fit and keep their storage
    uint8_t intGiven[kCallValues] = {}, realGiven[kCallValues] = {}, strGiven[kCallValues] = {};
    uint8_t intCount = 0, realCount = 0, strCount = 0;
};

// Call level k: what it saved when it called, and what it received.
struct CallFrame {
    int8_t ifDepthAtCall = 0;
    int8_t loopDepthAtCall = 0;
    uint32_t returnTarget = 0;
    uint16_t returnScript = 0;
    uint32_t callLine = 0;
    CallValues params;
    CallValues results;
};

struct LoopRecord {
    int8_t ifDepthAtEntry = 0;
    uint32_t body = 0;     // first command after LOOP
    uint32_t end = 0;      // its LOOP_END
    int64_t counter = 0;   // pass from 1
    int64_t limit = 0;     // passes; -1 without end
};

// One execution context of the interpreter.
struct ScriptThread {
    uint64_t passStamp = 0;                  // the pass that last gave it a turn
    uint8_t systemThread = 0;
    uint8_t ended = 0;                       // removed from the tree; freed after the pass
    uint8_t blocked = 0;
    uint32_t textWords[2] = {};
    uint8_t switchA = 1, switchB = 1;        // runs only when A AND B is nonzero
    int32_t waitFrames = 0;
    uint32_t waitDeadline = 0;               // millisecond clock value, 0 when none
    uint32_t pc = 0;                         // next command record
    uint32_t lastCommand = 0;                // the command it ran last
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
    std::unique_ptr<BlockRecord> ifStack[kStackDepth];
    std::unique_ptr<CallFrame> callStack[kStackDepth];
    std::unique_ptr<LoopRecord> loopStack[kStackDepth];
    int64_t paramInts[kThreadParams] = {};
    double paramReals[kThreadParams] = {};
    std::string paramStrings[kThreadParams];
    runtime::ObjectNode* node = nullptr;
};

// Re-run request: another pass in the same frame, skipping threads whose
// order is above the threshold until the first one at or below it.
struct RerunState {
    bool thresholdSet = false;
    int64_t threshold = 0;
};

struct InterpreterState {
    // The thread whose command runs, and that command's index.
    ScriptThread* currentThread = nullptr;
    uint32_t currentCommand = 0;
    RerunState rerun;
    // Threads ended during a pass keep their nodes in the child list, so that
    // the pass can step past them, until the outermost pass is over.
    int passDepth = 0;
    std::vector<runtime::ObjectNode*> endedThreads;
};
extern InterpreterState g_interpreter;

// Argument record k of the command running now, as the compiled file holds
// it; null when the command has fewer records.
inline const uint8_t* CurrentArgRecord(uint32_t k) {
    const ScriptThread* t = g_interpreter.currentThread;
    if (k >= t->argCounts[g_interpreter.currentCommand]) return nullptr;
    return t->args[g_interpreter.currentCommand] + k * base::kArgumentRecordSize;
}
// The expression argument record k names, for commands that evaluate their
// records themselves; empty when the command has fewer records.
struct RecordExpr {
    uint8_t kind = 0, op = 0;
    const uint8_t* code = nullptr;
    uint32_t length = 0;
};
inline RecordExpr CurrentRecordExpr(uint32_t k) {
    const uint8_t* r = CurrentArgRecord(k);
    if (!r) return {};
    return {r[2], r[3], g_interpreter.currentThread->expr + base::ReadU32LE(r + 8), base::ReadU32LE(r + 4)};
}

// Loads script n and copies its pointers into the thread. False when it
// does not load (reported).
bool BindThreadToScript(ScriptThread* t, uint32_t n);

// A new thread record for a node of the thread tree (switches 1, no script,
// the stack records of depth 0). Null after reporting 100010.
ScriptThread* AttachThread(runtime::ObjectNode* node);

// Removes a thread from the tree: name lookups stop finding it at once, it
// runs no further command, and its node and record are freed once the
// current scheduling pass is over (at once outside a pass).
void EndThread(ScriptThread* t);

// The stack record of a depth, allocated zero-filled on first use; null
// after reporting 100010.
BlockRecord* IfRecord(ScriptThread* t, int depth);
CallFrame* CallRecord(ScriptThread* t, int depth);
LoopRecord* LoopRecordAt(ScriptThread* t, int depth);

// Moves the thread to command `target` of script `script`, loading and
// binding that script when it differs. A target past the script's end is
// reported (900000) and false.
bool JumpTo(ScriptThread* t, uint32_t script, uint32_t target);

// Asks for a re-run pass (see RerunState).
void RequestRerun(bool withThreshold, int64_t threshold);

// One scheduling pass over a folder of the thread tree; nonzero to end.
int RunPass(runtime::ObjectNode* folder);

// Start-up of the virtual machine: command table, compiled tables, globals,
// the labels, and the thread "SYSTEM" at "SYSTEM_START". False after a report.
bool StartVirtualMachine();
// Shutdown: ends every thread and frees the scripts and variables.
void StopVirtualMachine();
// Frees every thread (the thread tree goes with them) and puts the
// interpreter's state back to its values at process load.
void ResetInterpreter();

// The script position of the current command, for error reports.
bool CurrentScriptPosition(runtime::ScriptPosition* out);

}  // namespace vm
