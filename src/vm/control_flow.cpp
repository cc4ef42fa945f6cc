// control_flow.cpp -- jumps, subroutine calls, IF blocks and loops: the
// commands that move a thread's program counter and keep its three stacks.
//
// The compiler writes jump targets as command indexes into the length field
// of particular argument records; the loader has checked each against its
// script, so targets read here are trusted. Labels carry the IF and LOOP
// depths at their position, so a jump can set the depths it lands in.
#include "vm/control_flow.h"

#include "base/bytes.h"
#include "base/command_ids.h"
#include "base/engine_state.h"
#include "runtime/error_report.h"
#include "vm/arguments.h"
#include "vm/interpreter.h"
#include "vm/labels.h"
#include "vm/variables.h"

namespace vm {

namespace {

uint32_t RecordLength(uint32_t k) {
    const uint8_t* r = CurrentArgRecord(k);
    return r ? base::ReadU32LE(r + 4) : 0;
}

// A condition read straight from record k: a real kind is tested as a real,
// any other with the integer evaluator. A missing record is false.
bool Condition(uint32_t k) {
    const RecordExpr x = CurrentRecordExpr(k);
    if (!x.code) return false;
    if (x.kind == base::kEvalReal) return EvalReal(x.kind, x.code, x.length) != 0.0;
    return EvalInt(x.kind, x.code, x.length) != 0;
}

int ReportTooDeep(int command) {
    runtime::ReportError(runtime::kErrNestingTooDeep, true, CommandName(command), CommandName(command), int32_t(kStackDepth));
    return -1;
}
int ReportOutside(int command, int opener) {
    runtime::ReportError(runtime::kErrOutsideBlock, true, CommandName(command), CommandName(command), CommandName(opener));
    return -1;
}

// Makes sure records 0..depth-1 exist, so that the commands that close
// blocks find a record at every depth a jump may land in.
bool EnsureRecords(ScriptThread* t) {
    for (int d = 0; d < t->ifDepth; ++d)
        if (!IfRecord(t, d)) return false;
    for (int d = 0; d < t->loopDepth; ++d)
        if (!LoopRecordAt(t, d)) return false;
    return true;
}

// The label a GOTO or GOSUB names: a pre-resolved number when `resolved`
// is 0 or more, else the name. -1 after reporting.
int32_t ResolveLabel(int64_t resolved, std::string_view name) {
    if (resolved >= 0) {
        if (size_t(resolved) < g_labels.labels.size()) return int32_t(resolved);
        runtime::ReportError(runtime::kErrDamagedData, true);
        return -1;
    }
    const int32_t l = FindLabel(name);
    if (l < 0) runtime::ReportError(runtime::kErrLabelMissing, true, name);
    return l;
}

// Stores the counts of the packed word and, unless `countsOnly`, the values
// of the current command's parameters: integers at ids intBase.., reals
// (evaluated here) at realBase.., strings at strBase...
void StoreCallValues(CallValues* v, uint16_t packed, bool countsOnly, int intBase, int realBase, int strBase) {
    const base::PackedCounts c = base::UnpackCounts(packed);
    // The loader refuses counts above 16.
    v->intCount = uint8_t(c.ints);
    v->realCount = uint8_t(c.reals);
    v->strCount = uint8_t(c.strings);
    if (countsOnly) return;
    for (int j = 0; j < c.ints; ++j) {
        v->intGiven[j] = ArgPresent(intBase + j);
        v->ints[j] = ArgInt(intBase + j);
    }
    for (int j = 0; j < c.reals; ++j) {
        const int id = realBase + j;
        v->realGiven[j] = ArgPresent(id);
        v->reals[j] = 0.0;
        if (ArgPresent(id)) {
            const ArgSlot& s = Arg(id);
            v->reals[j] = EvalReal(s.kind, s.code, s.length);
        }
    }
    for (int j = 0; j < c.strings; ++j) {
        v->strGiven[j] = ArgPresent(strBase + j);
        if (ArgPresent(strBase + j)) v->strs[j].assign(ArgText(strBase + j));
        else v->strs[j].clear();
    }
}

}  // namespace

// ---- jumps and calls ---------------------------------------------------------

int CmdGoto() {
    ScriptThread* t = g_interpreter.currentThread;
    const uint8_t* r = CurrentArgRecord(0);
    int32_t label;
    if (r && (base::ReadU32LE(r + 4) & base::kGotoResolvedMask)) {
        label = ResolveLabel(base::ReadU32LE(r + 4) & ~base::kGotoResolvedMask, {});
    } else {
        static char name[kStringBufferSize];
        const RecordExpr x = CurrentRecordExpr(0);
        const uint32_t n = x.code ? EvalString(x.kind, x.code, x.length, name) : 0;
        if (base::QuitRequested()) return -1;
        label = ResolveLabel(-1, std::string_view(name, n));
    }
    if (label < 0) return -1;
    const LabelRecord& l = g_labels.labels[size_t(label)];
    int ifDepth = l.ifDepth, loopDepth = l.loopDepth;
    // Label depths count from the start of the subroutine; inside one, the
    // depths the caller had open lie below them.
    if (t->callDepth > 0) {
        const CallFrame* caller = t->callStack[t->callDepth - 1].get();
        ifDepth += caller->ifDepthAtCall;
        loopDepth += caller->loopDepthAtCall;
    }
    if (ifDepth >= kStackDepth) return ReportTooDeep(base::kCmdIf);
    if (loopDepth >= kStackDepth) return ReportTooDeep(base::kCmdLoop);
    t->ifDepth = int8_t(ifDepth);
    t->loopDepth = int8_t(loopDepth);
    if (!EnsureRecords(t)) return -1;
    return JumpTo(t, l.script, l.target) ? 0 : -1;
}

int CmdGosub() {
    if (!EvaluateArguments(base::kCmdGosub, true)) return -1;
    ScriptThread* t = g_interpreter.currentThread;
    const int d = t->callDepth;
    if (d + 1 >= kStackDepth) return ReportTooDeep(base::kCmdGosub);
    CallFrame* callee = CallRecord(t, d + 1);
    CallFrame* caller = CallRecord(t, d);
    if (!callee || !caller) return -1;
    StoreCallValues(&callee->params, t->packed[g_interpreter.currentCommand],
                    t->argCounts[g_interpreter.currentCommand] == 1 && ArgPresent(base::param::kGosubLabel),
                    base::param::kGosubInt1, base::param::kGosubReal1, base::param::kGosubStr1);
    if (base::QuitRequested()) return -1;
    // The loader leaves a constant label's number in bytes 2-3 of its record.
    int64_t resolved = -1;
    if (ArgPresent(base::param::kGosubLabel)) {
        const ArgSlot& s = Arg(base::param::kGosubLabel);
        const int number = s.kind | s.op << 8;
        if (number != 0) resolved = number;
    }
    const int32_t label = ResolveLabel(resolved, ArgText(base::param::kGosubLabel));
    if (label < 0) return -1;
    caller->returnTarget = g_interpreter.currentCommand + 1;
    caller->returnScript = t->script;
    caller->callLine = base::ReadU32LE(t->lines + 4 * size_t(g_interpreter.currentCommand));
    caller->ifDepthAtCall = t->ifDepth;
    caller->loopDepthAtCall = t->loopDepth;
    t->callDepth = int8_t(d + 1);
    const LabelRecord& l = g_labels.labels[size_t(label)];
    return JumpTo(t, l.script, l.target) ? 0 : -1;
}

int CmdReturn() {
    if (!EvaluateArguments(base::kCmdReturn)) return -1;
    ScriptThread* t = g_interpreter.currentThread;
    const int d = t->callDepth;
    if (d == 0) {
        if (t->systemThread) return ReportOutside(base::kCmdReturn, base::kCmdGosub);
        // Returning from a thread's top level ends the thread.
        EndThread(t);
        return -1;
    }
    CallFrame* caller = t->callStack[d - 1].get();
    StoreCallValues(&caller->results, t->packed[g_interpreter.currentCommand], t->argCounts[g_interpreter.currentCommand] == 0,
                    base::param::kReturnInt1, base::param::kReturnReal1, base::param::kReturnStr1);
    if (base::QuitRequested()) return -1;
    t->callDepth = int8_t(d - 1);
    return JumpTo(t, caller->returnScript, caller->returnTarget) ? 0 : -1;
}

// ---- IF blocks -----------------------------------------------------------------

int CmdIf() {
    ScriptThread* t = g_interpreter.currentThread;
    BlockRecord* b = IfRecord(t, t->ifDepth);
    if (!b) return -1;
    b->start = g_interpreter.currentCommand;
    b->loopDepthAtEntry = t->loopDepth;
    b->end = RecordLength(2);
    if (t->ifDepth + 1 >= kStackDepth) return ReportTooDeep(base::kCmdIf);
    ++t->ifDepth;
    if (!IfRecord(t, t->ifDepth)) return -1;
    const bool taken = Condition(0);
    if (base::QuitRequested()) return -1;
    if (taken) return 0;
    const uint32_t falseTarget = RecordLength(1);
    return JumpTo(t, t->script, falseTarget ? falseTarget : b->end) ? 0 : -1;
}

int CmdElseIf() {
    ScriptThread* t = g_interpreter.currentThread;
    if (t->ifDepth == 0) return ReportOutside(base::kCmdElseIf, base::kCmdIf);
    if (t->argCounts[g_interpreter.currentCommand] == 0) return 0;
    const bool taken = Condition(0);
    if (base::QuitRequested()) return -1;
    if (taken) return 0;
    const uint32_t falseTarget = RecordLength(1);
    return JumpTo(t, t->script, falseTarget ? falseTarget : t->ifStack[t->ifDepth - 1]->end) ? 0 : -1;
}

int CmdElse() {
    ScriptThread* t = g_interpreter.currentThread;
    if (t->ifDepth == 0) return ReportOutside(base::kCmdElse, base::kCmdIf);
    return JumpTo(t, t->script, t->ifStack[t->ifDepth - 1]->end) ? 0 : -1;
}

int CmdEndIf() {
    ScriptThread* t = g_interpreter.currentThread;
    if (t->ifDepth == 0) return ReportOutside(base::kCmdEndIf, base::kCmdIf);
    --t->ifDepth;
    t->ifStack[t->ifDepth]->end = 0;
    return 0;
}

namespace {

// BLOCK_EXIT and BLOCK_REPEAT: leave n blocks, landing on the END_IF (exit)
// or the IF (repeat) of the outermost one left.
static_assert(base::param::kBlockRepeatCount == base::param::kBlockExitCount);
int LeaveBlocks(int command, bool repeat) {
    if (!EvaluateArguments(command)) return -1;
    ScriptThread* t = g_interpreter.currentThread;
    const int64_t n = ArgInt(base::param::kBlockExitCount, 1);
    if (n <= 0) return 0;
    const int64_t m = int64_t(t->ifDepth) - n + 1;
    if (m <= 0) return ReportOutside(command, base::kCmdIf);
    const BlockRecord* b = t->ifStack[m - 1].get();
    t->ifDepth = int8_t(repeat ? m - 1 : m);
    t->loopDepth = b->loopDepthAtEntry;
    return JumpTo(t, t->script, repeat ? b->start : b->end) ? 0 : -1;
}

// BREAK and CONTINUE: leave n loops, landing on the LOOP_END of the
// outermost one left; BREAK also ends its passes.
static_assert(base::param::kContinueCount == base::param::kBreakCount);
int LeaveLoops(int command, bool stop) {
    if (!EvaluateArguments(command)) return -1;
    ScriptThread* t = g_interpreter.currentThread;
    const int64_t n = ArgInt(base::param::kBreakCount, 1);
    if (n <= 0) return 0;
    const int64_t m = int64_t(t->loopDepth) - n + 1;
    if (m <= 0) return ReportOutside(command, base::kCmdLoop);
    LoopRecord* l = t->loopStack[m - 1].get();
    t->loopDepth = int8_t(m);
    t->ifDepth = l->ifDepthAtEntry;
    if (stop) l->counter = l->limit = 0;
    return JumpTo(t, t->script, l->end) ? 0 : -1;
}

}  // namespace

int CmdBlockExit() { return LeaveBlocks(base::kCmdBlockExit, false); }
int CmdBlockRepeat() { return LeaveBlocks(base::kCmdBlockRepeat, true); }

// ---- loops ---------------------------------------------------------------------

int CmdLoop() {
    if (!EvaluateArguments(base::kCmdLoop)) return -1;
    ScriptThread* t = g_interpreter.currentThread;
    LoopRecord* l = LoopRecordAt(t, t->loopDepth);
    if (!l) return -1;
    l->body = g_interpreter.currentCommand + 1;
    l->ifDepthAtEntry = t->ifDepth;
    l->end = ArgPresent(base::param::kLoopEndTarget) ? Arg(base::param::kLoopEndTarget).length : 0;
    l->counter = 1;
    l->limit = ArgInt(base::param::kLoopCount);
    if (t->loopDepth + 1 >= kStackDepth) return ReportTooDeep(base::kCmdLoop);
    ++t->loopDepth;
    if (!LoopRecordAt(t, t->loopDepth)) return -1;
    if (l->limit != 0) return 0;
    l->counter = 0;
    return JumpTo(t, t->script, l->end) ? 0 : -1;
}

int CmdLoopEnd() {
    ScriptThread* t = g_interpreter.currentThread;
    if (t->loopDepth == 0) {
        runtime::ReportError(runtime::kErrLoopEndWithoutLoop, true);
        return -1;
    }
    LoopRecord* l = t->loopStack[t->loopDepth - 1].get();
    if (l->limit == -1 || l->counter < l->limit) {
        l->counter = WrapAdd(l->counter, 1);
        t->ifDepth = l->ifDepthAtEntry;
        return JumpTo(t, t->script, l->body) ? 0 : -1;
    }
    --t->loopDepth;
    l->counter = l->limit = 0;
    l->body = 0;
    return 0;
}

int CmdBreak() { return LeaveLoops(base::kCmdBreak, true); }
int CmdContinue() { return LeaveLoops(base::kCmdContinue, false); }

// ---- LABEL_EXISTS --------------------------------------------------------------

int CmdLabelExists() {
    if (!EvaluateArguments(base::kCmdLabelExists)) return -1;
    if (!ArgPresent(base::param::kLabelExistsCheck) || !ArgPresent(base::param::kLabelExistsTo)) return 0;
    const bool found = FindLabel(ArgText(base::param::kLabelExistsLabel)) >= 0;
    const ArgSlot& to = Arg(base::param::kLabelExistsTo);
    return StoreInt(to.refVar, to.refElement, found ? 1 : 0);
}

// ---- system variables of the call stack ---------------------------------------

int64_t InnermostLoopCounter() {
    const ScriptThread* t = g_interpreter.currentThread;
    if (!t || t->loopDepth == 0) return 0;
    return t->loopStack[t->loopDepth - 1]->counter;
}

CallFrame* CurrentCallFrame() {
    ScriptThread* t = g_interpreter.currentThread;
    if (!t) return nullptr;
    return t->callStack[t->callDepth].get();
}

}  // namespace vm
