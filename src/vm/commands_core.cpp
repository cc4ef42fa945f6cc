// commands_core.cpp -- the commands that steer the interpreter and the
// engine loop: END, WAIT, FRAMERATE, ENGINE_SET, ERROR_CHECK and SCRIPT_LIST.
#include "vm/commands_core.h"

#include <iterator>

#include "base/engine_state.h"
#include "platform/time.h"
#include "runtime/error_report.h"
#include "runtime/frame_state.h"
#include "vm/arguments.h"
#include "vm/host.h"
#include "vm/interpreter.h"
#include "vm/script_file.h"
#include "vm/variables.h"

namespace vm {

// Drawing goes through the graphics device (the renderer answers this).
static bool NotThroughDevice() { return false; }
// The renderer replaces this pointer; ResetDrawingThroughDevice restores the default that answers
// false.
bool (*g_drawingThroughDevice)() = NotThroughDevice;

void ResetDrawingThroughDevice() { g_drawingThroughDevice = NotThroughDevice; }

int CmdEnd() {
    if (!EvaluateArguments(base::kCmdEnd)) return -1;
    // Only the low byte of the restart value is kept; example: 257 stores 1.
    if (ArgPresent(base::param::kEndRestart)) base::g_engine.restart = uint8_t(ArgInt(base::param::kEndRestart));
    // END returns 0 after setting the quit flag, so the rest of the pass still runs.
    base::SetQuitFlag();
    return 0;
}

int CmdWait() {
    if (!EvaluateArguments(base::kCmdWait)) return -1;
    ScriptThread* t = g_interpreter.currentThread;
    // A nonzero frame count wins; the millisecond value is then ignored even when also given.
    if (ArgInt(base::param::kWaitFrames) != 0) {
        t->waitFrames = int32_t(ArgInt(base::param::kWaitFrames));
        return -1;
    }
    if (ArgInt(base::param::kWaitMs) != 0) {
        // The sum wraps modulo 2^32 like the millisecond clock itself.
        t->waitDeadline = platform::TimeGetTime() + uint32_t(ArgInt(base::param::kWaitMs));
        if (t->waitDeadline == 0) t->waitDeadline = 1;   // 0 means no deadline
        return -1;
    }
    // Both values zero: no wait, the thread goes on with its next command.
    return 0;
}

namespace {

OptionalArg Optional(int id) { return {ArgPresent(id), ArgInt(id)}; }

}  // namespace

int ApplyFrameRate(OptionalArg rate, OptionalArg frameSkip) {
    if (rate.present) {
        // The period divides by the rate; a rate below 1 would divide by
        // zero or run backwards, so it is held at 1.
        int64_t r = rate.value < 1 ? 1 : rate.value;
        runtime::g_pacer.frameRate = static_cast<int32_t>(r > 0x7FFFFFFF ? 0x7FFFFFFF : r);
    }
    // The frame-skip value is stored without range checks, truncated to 32 bits.
    if (frameSkip.present) runtime::g_pacer.frameSkip = static_cast<int32_t>(frameSkip.value);
    return 0;
}

int CmdFrameRate() {
    if (!EvaluateArguments(base::kCmdFramerate)) return -1;
    return ApplyFrameRate(Optional(base::param::kFramerateRate), Optional(base::param::kFramerateSkip));
}

int CmdEngineSet() {
    if (!EvaluateArguments(base::kCmdEngineSet)) return -1;
    OptionalArg p[kEngineSetParams];
    // Every id below kEngineSetParams is gathered; the host's answer is the command's result.
    for (int id = 0; id < kEngineSetParams; ++id) p[id] = Optional(id);
    return g_host.engineSet(p);
}

int CmdErrorCheck(std::span<const OptionalArg> p) {
    // The loop stops at 123 or at the end of p, whichever comes first; example: parameter 3 sets
    // the switch of command 1, parameter 123 that of command 121.
    for (int k = kErrorCheckFirstParam; k <= kErrorCheckLastParam && k < static_cast<int>(p.size()); ++k)
        if (p[k].present) runtime::g_errorReport.commandSwitches[k - 2] = static_cast<uint8_t>(p[k].value);
    return 0;
}

int CmdErrorCheckSlot() {
    if (!EvaluateArguments(base::kCmdErrorCheck)) return -1;
    OptionalArg p[kErrorCheckLastParam + 1];
    // Ids 0..123 are all gathered, including those beyond the ones the definition table names.
    for (int id = 0; id <= kErrorCheckLastParam; ++id) p[id] = {ArgPresent(id), ArgInt(id)};
    return CmdErrorCheck(p);
}

int CmdScriptList() {
    if (!EvaluateArguments(base::kCmdScriptList)) return -1;
    // Without a destination there is nothing to answer.
    if (!ArgPresent(base::param::kScriptListTo)) return 0;
    const int32_t var = Arg(base::param::kScriptListTo).refVar;
    const int64_t element = Arg(base::param::kScriptListTo).refElement;
    const uint32_t count = ScriptCount();
    const bool hasPosition = ArgPresent(base::param::kScriptListPosition);
    const int64_t p = ArgInt(base::param::kScriptListPosition);
    // Positions are 1-based; an absent, zero, negative or too-large position makes inList false.
    const bool inList = hasPosition && p >= 1 && p <= int64_t(count);
    int r;
    // Only the first query present is answered, in the order count, value, name, device.
    if (ArgPresent(base::param::kScriptListCount)) {
        r = StoreInt(var, element, count);
    } else if (ArgPresent(base::param::kScriptListValue)) {
        r = StoreInt(var, element, inList ? int64_t(g_scriptList.values[size_t(p - 1)]) : 0);
    } else if (ArgPresent(base::param::kScriptListName)) {
        // A listed script without a name stores integer 0; a position outside the list stores an
        // empty string.
        if (inList && !g_scriptList.hasName[size_t(p - 1)]) r = StoreInt(var, element, 0);
        else r = StoreString(var, element, inList ? std::string_view(g_scriptList.names[size_t(p - 1)]) : "");
    } else if (ArgPresent(base::param::kScriptListDevice)) {
        r = StoreInt(var, element, g_drawingThroughDevice() ? 1 : 0);
    } else {
        // No query given: integer 0 is stored.
        r = StoreInt(var, element, 0);
    }
    // Any nonzero store result becomes -1, ending the thread's turn.
    return r == 0 ? 0 : -1;
}

}  // namespace vm
