// interpreter.cpp -- script threads, binding them to scripts, the scheduling
// pass, the pause-aware runner and the start-up of the virtual machine.
#include "vm/interpreter.h"

#include "base/bytes.h"
#include "base/engine_state.h"
#include "platform/time.h"
#include "runtime/frame_state.h"
#include "runtime/object_tree.h"
#include "text/text.h"
#include "vm/data_file.h"
#include "vm/host.h"
#include "vm/labels.h"
#include "vm/message_text.h"
#include "vm/system_variables.h"
#include "vm/variables.h"

namespace vm {

InterpreterState g_interpreter;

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
    return g_host.runSuspensionAware(g_interpreter.currentThread->runners[1][g_interpreter.currentCommand]);
}

namespace {

void ReleaseThread(runtime::ObjectNode* node) {
    if (g_interpreter.currentThread == node->record) g_interpreter.currentThread = nullptr;
    delete static_cast<ScriptThread*>(node->record);
    node->record = nullptr;
}

void FreeEndedThreads() {
    for (runtime::ObjectNode* n : g_interpreter.endedThreads) runtime::FreeNode(n);
    g_interpreter.endedThreads.clear();
}

// Runs the thread's commands until one stops its turn or the quit flag rises.
void RunThread(ScriptThread* t) {
    // One word says whether anything besides the commands needs a look: the
    // quit flag, suspension (runner table 0 waits while the engine is
    // suspended and not running in the background) and debug mode.
    uint32_t attention = base::g_engine.attention.load(std::memory_order_relaxed);
    for (;;) {
        const uint32_t pc = t->pc;
        // A thread that has run past its last command stays idle.
        if (pc >= t->commandCount) return;
        t->pc = pc + 1;
        t->lastCommand = pc;
        g_interpreter.currentCommand = pc;
        int r;
        if (attention == 0) {
            r = t->runners[1][pc]();
        } else {
            const bool suspended = runtime::g_clocks.suspended && !runtime::g_clocks.backgroundRun;
            r = t->runners[suspended ? 0 : 1][pc]();
            if (runtime::g_frame.debugMode) g_host.afterCommand();
        }
        attention = base::g_engine.attention.load(std::memory_order_relaxed);
        if (r != 0 || (attention & base::kAttentionQuit) != 0) return;
    }
}

template <typename R>
R* StackRecord(std::unique_ptr<R>* stack, int depth) {
    if (depth < 0 || depth >= kStackDepth) return nullptr;
    if (!stack[depth]) {
        stack[depth].reset(new (std::nothrow) R());
        if (!stack[depth]) runtime::ReportErrorPlain(runtime::kErrOutOfMemory, true);
    }
    return stack[depth].get();
}

int RunFolder(runtime::ObjectNode* folder) {
    // The neighbour is taken before a thread runs, so a thread that moves
    // itself among its siblings does not take the pass along. Nodes stay
    // valid for the whole pass (see EndThread).
    runtime::ObjectNode* prev = nullptr;
    for (runtime::ObjectNode* n = folder->lastChild; n; n = prev) {
        prev = n->prev;
        if (base::QuitRequested()) return 1;
        if (runtime::g_pacer.anotherPass.load(std::memory_order_relaxed) == 0 && g_interpreter.rerun.thresholdSet) {
            if (n->order > g_interpreter.rerun.threshold) continue;
            g_interpreter.rerun.thresholdSet = false;
        }
        if (n->folder) {
            if (RunFolder(n) != 0) return 1;
            continue;
        }
        auto* t = static_cast<ScriptThread*>(n->record);
        if (!t || t->ended || (t->switchA & t->switchB) == 0) continue;
        // A thread made during this pass, or moved past the pass's position,
        // has had its turn.
        if (t->passStamp == runtime::g_pacer.passCounter) continue;
        g_interpreter.currentThread = t;
        t->passStamp = runtime::g_pacer.passCounter;
        if (t->blocked) {
            t->blocked = 0;
            ClearMessageText();
        }
        if (t->waitFrames) --t->waitFrames;
        if (t->waitDeadline && int32_t(platform::TimeGetTime() - t->waitDeadline) >= 0) t->waitDeadline = 0;
        if (t->waitFrames || t->waitDeadline) continue;
        RunThread(t);
    }
    return base::QuitRequested() ? 1 : 0;
}

}  // namespace

ScriptThread* AttachThread(runtime::ObjectNode* node) {
    auto* t = new (std::nothrow) ScriptThread();
    if (!t || !(t->ifStack[0] = std::unique_ptr<BlockRecord>(new (std::nothrow) BlockRecord())) ||
        !(t->callStack[0] = std::unique_ptr<CallFrame>(new (std::nothrow) CallFrame())) ||
        !(t->loopStack[0] = std::unique_ptr<LoopRecord>(new (std::nothrow) LoopRecord()))) {
        delete t;
        runtime::ReportErrorPlain(runtime::kErrOutOfMemory, true);
        return nullptr;
    }
    t->node = node;
    node->record = t;
    runtime::g_objectTrees[runtime::kThreadTree].releaseRecord = ReleaseThread;
    return t;
}

BlockRecord* IfRecord(ScriptThread* t, int depth) { return StackRecord(t->ifStack, depth); }
CallFrame* CallRecord(ScriptThread* t, int depth) { return StackRecord(t->callStack, depth); }
LoopRecord* LoopRecordAt(ScriptThread* t, int depth) { return StackRecord(t->loopStack, depth); }

void EndThread(ScriptThread* t) {
    if (t->ended) return;
    t->ended = 1;
    runtime::ObjectNode* n = t->node;
    if (!n) return;
    runtime::UnindexNode(n);
    if (g_interpreter.passDepth > 0) g_interpreter.endedThreads.push_back(n);
    else runtime::FreeNode(n);
}

bool JumpTo(ScriptThread* t, uint32_t script, uint32_t target) {
    // A thread not yet bound to any script binds to the target's.
    if ((script != t->script || !t->runners[1]) && !BindThreadToScript(t, script)) return false;
    // Command count itself is allowed: the thread then idles at its end.
    if (target > t->commandCount) {
        runtime::ReportError(runtime::kErrDamagedData, true);
        return false;
    }
    t->pc = target;
    return true;
}

void RequestRerun(bool withThreshold, int64_t threshold) {
    runtime::g_pacer.anotherPass = 1;
    g_interpreter.rerun.thresholdSet = withThreshold;
    g_interpreter.rerun.threshold = threshold;
}

int RunPass(runtime::ObjectNode* folder) {
    ++g_interpreter.passDepth;
    const int r = RunFolder(folder);
    if (--g_interpreter.passDepth == 0) {
        FreeEndedThreads();
        // A threshold serves the one re-run pass it was asked for: one that
        // found no thread at or below it would otherwise hold back every
        // later pass.
        if (runtime::g_pacer.anotherPass.load(std::memory_order_relaxed) == 0) g_interpreter.rerun.thresholdSet = false;
    }
    return r;
}

bool CurrentScriptPosition(runtime::ScriptPosition* out) {
    const ScriptThread* t = g_interpreter.currentThread;
    if (!t || !t->lines || t->script >= ScriptCount()) return false;
    out->sourceName = ScriptName(t->script);
    out->line = g_interpreter.currentCommand < t->commandCount ? int32_t(base::ReadU32LE(t->lines + 4 * size_t(g_interpreter.currentCommand))) : 0;
    return true;
}

bool StartVirtualMachine() {
    base::MtSeed(base::g_engine.random, platform::TimeGetTime());
    for (uint8_t& s : runtime::g_errorReport.commandSwitches) s = 1;
    runtime::g_errorReport.position = CurrentScriptPosition;
    RecordStartTime();
    CreateMessageText();
    text::BuildFontList();
    if (runtime::ErrorTextCount() == 0) {
        std::vector<uint8_t> image;
        if (!LoadCompiledFile(base::kErrorTextFile, &image)) return false;
        runtime::LoadErrorTexts(std::move(image));
    }
    if (!LoadCommandDefs()) return false;
    BuildCommandTable();
    if (!LoadVarHeader() || !LoadScriptList() || !LoadVarDefs() || CreateGlobalVariables() != 0 || !LoadLabelTable())
        return false;
    // Every run starts with a fresh thread tree holding only "SYSTEM".
    auto& tree = runtime::g_objectTrees[runtime::kThreadTree];
    if (!runtime::InitObjectTree(runtime::kThreadTree)) return false;
    runtime::ObjectNode* system = runtime::FindNode(tree.root, "SYSTEM", false);
    if (!system) return false;
    ScriptThread* t = AttachThread(system);
    if (!t) return false;
    t->systemThread = 1;
    const int32_t start = FindLabel("SYSTEM_START");
    if (start < 0) {
        // Without its entry point the game cannot start: the missing-label report.
        runtime::ReportErrorPlain(runtime::kErrLabelMissing, true, "SYSTEM_START");
        return false;
    }
    const LabelRecord& l = g_labels.labels[size_t(start)];
    if (!BindThreadToScript(t, l.script)) return false;
    t->pc = l.target;
    t->ifDepth = l.ifDepth;
    t->loopDepth = l.loopDepth;
    return true;
}

void StopVirtualMachine() {
    ResetInterpreter();
    FreeScripts();
    ResetVariables(0);
}

void ResetInterpreter() {
    // Ended threads still sit in the tree's lists; destroying it frees them.
    g_interpreter.endedThreads.clear();
    runtime::DestroyTree(&runtime::g_objectTrees[runtime::kThreadTree]);
    g_interpreter = InterpreterState{};
}

}  // namespace vm
