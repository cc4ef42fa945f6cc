// threads.cpp -- THREAD, THREAD_END, THREAD_INFO and the stored thread
// position: a thread's control state written into a string of letters and
// read back, so that a script can save where a thread was and resume there.
//
// A stored position usually comes back from a save file the player can
// edit, so reading it checks every field before anything is changed: a
// position that does not parse whole is refused and the thread stays as it
// was.
#include "vm/threads.h"

#include <cstring>

#include "base/bytes.h"
#include "base/command_ids.h"
#include "base/engine_state.h"
#include "base/sjis.h"
#include "runtime/error_report.h"
#include "runtime/frame_state.h"
#include "runtime/object_tree.h"
#include "vm/arguments.h"
#include "vm/interpreter.h"
#include "vm/labels.h"
#include "vm/script_file.h"
#include "vm/variables.h"

namespace vm {

using runtime::ResolvedPath;

namespace {

// The eight bytes every stored position starts with. ReadThreadPosition refuses a string whose
// first eight bytes differ, and ParsePosition skips exactly these eight before reading letters.
constexpr char kHeader[8] = {1, 2, 3, 4, 5, 6, 7, 8};
// The most name bytes ParsePosition takes for the script name. A stored length of 300 takes 262
// bytes, and the other 38 are left after the consumed count.
constexpr size_t kMaxStoredName = 262;

// ---- letter-hex ------------------------------------------------------------------

void PutLetters(std::string* out, uint32_t v, int letters) {
    // Writes v as `letters` letters, highest nibble first, with nibble 0..15 as 'a'..'p'. Bits
    // above 4 * letters are dropped. Example: v = 0x2A with two letters gives 'c' (2) then 'k'
    // (10).
    for (int i = letters - 1; i >= 0; --i) out->push_back(char('a' + ((v >> (4 * i)) & 15)));
}

// Reads the PutLetters encoding from s at `at`. Once ok turns false, every later Get returns 0
// without moving, so a caller can read a whole record and check ok once.
struct LetterReader {
    std::string_view s;
    size_t at = 0;
    bool ok = true;
    uint32_t Get(int letters) {
        // Fails when fewer than `letters` characters remain. `at` only grows after this check has
        // passed, so the subtraction cannot wrap.
        if (!ok || s.size() - at < size_t(letters)) return ok = false, 0;
        uint32_t v = 0;
        for (int i = 0; i < letters; ++i) {
            const char c = s[at + size_t(i)];
            // Only 'a'..'p' are digits, and any other byte fails the read. Eight letters fill
            // exactly 32 bits, so v cannot overflow.
            if (c < 'a' || c > 'p') return ok = false, 0;
            v = v << 4 | uint32_t(c - 'a');
        }
        // The position moves only after the whole field has read correctly.
        at += size_t(letters);
        return v;
    }
    // A depth of 0..63.
    int Depth() {
        // Two letters can give 0..255. A value of kStackDepth or more fails the reader, and
        // because every loop in ParsePosition tests r.ok, no array below is indexed with it.
        const uint32_t d = Get(2);
        if (d >= uint32_t(kStackDepth)) ok = false;
        return int(d);
    }
};

// The thread's state as a stored position reads it, applied in one step.
struct ParsedPosition {
    // Each depth is read before its records, and only the first `depth` entries of each array are
    // filled.
    int ifDepth = 0, callDepth = 0, loopDepth = 0;
    BlockRecord blocks[kStackDepth];
    // Holds the four CallFrame fields a position carries. Applying a position copies only these,
    // so any other field of the thread's frames keeps its value.
    struct Frame {
        int8_t ifDepthAtCall, loopDepthAtCall;
        uint32_t returnTarget;
        uint16_t returnScript;
    } frames[kStackDepth];
    LoopRecord loops[kStackDepth];
    // Only the first of the thread's text words is stored.
    uint32_t textWord = 0;
    uint32_t pc = 0;
    // Set from the name match at the end of ParsePosition, not from a stored number.
    uint32_t script = 0;
};

// Reads the fields in the same order WriteThreadPosition writes them, so a change to one must be
// made in the other. Only a name that matches no script is reported here; other failures return
// false silently.
bool ParsePosition(std::string_view s, ParsedPosition* p, size_t* consumed) {
    // The caller has already checked that the string holds at least the eight header bytes.
    LetterReader r{s.substr(8)};
    p->ifDepth = r.Depth();
    for (int d = 0; r.ok && d < p->ifDepth; ++d) {
        BlockRecord& b = p->blocks[d];
        b.loopDepthAtEntry = int8_t(r.Depth());
        b.start = r.Get(8);
        b.end = r.Get(8);
    }
    p->callDepth = r.Depth();
    for (int d = 0; r.ok && d < p->callDepth; ++d) {
        auto& f = p->frames[d];
        f.ifDepthAtCall = int8_t(r.Depth());
        f.loopDepthAtCall = int8_t(r.Depth());
        f.returnTarget = r.Get(8);
        const uint32_t script = r.Get(8);
        // A call frame's return script must be below ScriptCount(), otherwise the whole parse
        // fails.
        if (script >= ScriptCount()) r.ok = false;
        f.returnScript = uint16_t(script);
    }
    p->loopDepth = r.Depth();
    for (int d = 0; r.ok && d < p->loopDepth; ++d) {
        LoopRecord& l = p->loops[d];
        l.ifDepthAtEntry = int8_t(r.Depth());
        l.body = r.Get(8);
        l.end = r.Get(8);
        // Counter and limit are carried as the bit pattern of their int32 values, so negatives
        // round-trip: -1 is written as "pppppppp" and read back as 0xFFFFFFFF, which converts to
        // -1.
        l.counter = int32_t(r.Get(8));
        l.limit = int32_t(r.Get(8));
    }
    p->textWord = r.Get(8);
    p->pc = r.Get(8);
    // k is the stored length of the script name that follows.
    const uint32_t k = r.Get(8);
    // This one check covers every field above, because a failed Get makes all later reads fail.
    if (!r.ok) return false;
    const size_t take = k < kMaxStoredName ? k : kMaxStoredName;
    // The name bytes are copied raw, not letter-coded, so any character may appear. Only their
    // count is checked against what remains.
    if (r.s.size() - r.at < take) return false;
    const std::string_view name = r.s.substr(r.at, take);
    r.at += take;
    *consumed = 8 + r.at;
    // The script is found by comparing names without regard to ASCII case, and the first match
    // wins.
    for (uint32_t n = 0; n < ScriptCount(); ++n)
        if (base::EqualsIgnoreAsciiCase(ScriptName(n), name)) {
            p->script = n;
            return true;
        }
    // ReadThreadPosition adds its damaged-data report after this one only when no quit has been
    // requested.
    runtime::ReportError(runtime::kErrScriptNotListed, true, CommandName(base::kCmdThread), name);
    return false;
}

// The thread a THREAD command names: the current one for an empty name.
// False after a report; *t is null when the name names no thread.
bool NamedThread(std::string_view name, ScriptThread** t, ResolvedPath* resolved) {
    // An empty name gives the current thread, and the resolved path becomes its node's name, or
    // empty if there is no current thread or node.
    if (name.empty()) {
        *t = g_interpreter.currentThread;
        resolved->path = g_interpreter.currentThread && g_interpreter.currentThread->node ? g_interpreter.currentThread->node->name : std::string();
        return true;
    }
    runtime::ObjectTree& tree = runtime::g_objectTrees[runtime::kThreadTree];
    // The name is resolved against the thread tree's current path, and a failure passes straight
    // out as false.
    if (!runtime::ResolvePath(name, tree.currentPath, false, resolved)) return false;
    // A path marked as a folder finds no thread. The caller decides whether that is an error, and
    // CmdThread reports it.
    runtime::ObjectNode* n = resolved->folderMark ? nullptr : runtime::FindNode(tree.root, resolved->path, false);
    *t = n ? static_cast<ScriptThread*>(n->record) : nullptr;
    return true;
}

// THREAD's order arithmetic: the assignment operator written with the
// order parameter, applied to the low 32 bits of the current order; a
// subtraction, multiplication or division that leaves 0 or less gives 1.
int64_t ApplyOrder(int64_t current, uint8_t op, int64_t v) {
    // Only the low 32 bits of the current order take part: 0x100000005 counts as 5.
    int64_t x = int64_t(int32_t(current));
    switch (op) {
        case base::kOpAssign: x = v; break;
        case base::kOpAdd: x = WrapAdd(x, v); break;
        // Example: order 3 minus 5 gives -2, which becomes 1. An addition or a plain set has no
        // such floor, so setting 0 stores 0.
        case base::kOpSub: x = WrapSub(x, v); if (x <= 0) x = 1; break;
        case base::kOpMul: x = WrapMul(x, v); if (x <= 0) x = 1; break;
        // A division by zero keeps x, but the floor of 1 still applies.
        case base::kOpDiv: if (v != 0) x = SafeDiv(x, v); if (x <= 0) x = 1; break;
        default: break;
    }
    // The result is cut back to 32 bits, so a sum that passes the int32 range wraps here.
    return int64_t(int32_t(x));
}

}  // namespace

// ---- stored positions ---------------------------------------------------------------

std::string WriteThreadPosition(const ScriptThread& t) {
    // Writes the header, the if, call and loop sections (each a two-letter depth followed by its
    // records), then the text word, pc, and the script name with its length.
    std::string out(kHeader, sizeof kHeader);
    PutLetters(&out, uint32_t(t.ifDepth), 2);
    for (int d = 0; d < t.ifDepth; ++d) {
        // A null record below the depth is written as zeros, so reading the position back gives a
        // zeroed record.
        const BlockRecord* b = t.ifStack[d].get();
        // Depth fields are written as their low byte in two letters.
        PutLetters(&out, b ? uint32_t(uint8_t(b->loopDepthAtEntry)) : 0, 2);
        PutLetters(&out, b ? b->start : 0, 8);
        PutLetters(&out, b ? b->end : 0, 8);
    }
    PutLetters(&out, uint32_t(t.callDepth), 2);
    for (int d = 0; d < t.callDepth; ++d) {
        const CallFrame* f = t.callStack[d].get();
        PutLetters(&out, f ? uint32_t(uint8_t(f->ifDepthAtCall)) : 0, 2);
        PutLetters(&out, f ? uint32_t(uint8_t(f->loopDepthAtCall)) : 0, 2);
        PutLetters(&out, f ? f->returnTarget : 0, 8);
        PutLetters(&out, f ? f->returnScript : 0, 8);
    }
    PutLetters(&out, uint32_t(t.loopDepth), 2);
    for (int d = 0; d < t.loopDepth; ++d) {
        const LoopRecord* l = t.loopStack[d].get();
        PutLetters(&out, l ? uint32_t(uint8_t(l->ifDepthAtEntry)) : 0, 2);
        PutLetters(&out, l ? l->body : 0, 8);
        PutLetters(&out, l ? l->end : 0, 8);
        PutLetters(&out, l ? uint32_t(l->counter) : 0, 8);
        PutLetters(&out, l ? uint32_t(l->limit) : 0, 8);
    }
    PutLetters(&out, t.textWords[0], 8);
    PutLetters(&out, t.pc, 8);
    // The script is stored by name rather than by number, and ParsePosition finds it again by
    // comparing names.
    const std::string_view name = ScriptName(t.script);
    PutLetters(&out, uint32_t(name.size()), 8);
    out.append(name);
    return out;
}

// Returns the number of bytes consumed, or -1. Every check runs before the first assignment to t,
// so on -1 its depths, records, pc and script are as they were.
int64_t ReadThreadPosition(std::string_view s, ScriptThread* t) {
    if (!t) return -1;
    if (s.size() < sizeof kHeader || std::memcmp(s.data(), kHeader, sizeof kHeader) != 0) {
        runtime::ReportErrorPlain(runtime::kErrDamagedData, true);
        return -1;
    }
    // The parsed state is built on the heap and copied into the thread only after every check.
    auto p = std::make_unique<ParsedPosition>();
    size_t consumed = 0;
    if (!ParsePosition(s, p.get(), &consumed)) {
        // No damaged-data report is made once a quit has been requested.
        if (!base::QuitRequested()) runtime::ReportErrorPlain(runtime::kErrDamagedData, true);
        return -1;
    }
    // Every record the position fills must exist before anything changes.
    for (int d = 0; d <= p->ifDepth && d < kStackDepth; ++d)
        if (!IfRecord(t, d)) return -1;
    // These loops run up to and including the parsed depth, capped at kStackDepth: a parsed depth
    // of 2 needs records at 0, 1 and 2.
    for (int d = 0; d <= p->callDepth && d < kStackDepth; ++d)
        if (!CallRecord(t, d)) return -1;
    for (int d = 0; d <= p->loopDepth && d < kStackDepth; ++d)
        if (!LoopRecordAt(t, d)) return -1;
    // Nothing from here on can fail, so the position is applied whole or not at all.
    t->ifDepth = int8_t(p->ifDepth);
    for (int d = 0; d < p->ifDepth; ++d) *t->ifStack[d] = p->blocks[d];
    t->callDepth = int8_t(p->callDepth);
    // Only the four stored fields are copied into each existing frame.
    for (int d = 0; d < p->callDepth; ++d) {
        CallFrame& f = *t->callStack[d];
        f.ifDepthAtCall = p->frames[d].ifDepthAtCall;
        f.loopDepthAtCall = p->frames[d].loopDepthAtCall;
        f.returnTarget = p->frames[d].returnTarget;
        f.returnScript = p->frames[d].returnScript;
    }
    t->loopDepth = int8_t(p->loopDepth);
    for (int d = 0; d < p->loopDepth; ++d) *t->loopStack[d] = p->loops[d];
    t->textWords[0] = p->textWord;
    t->pc = p->pc;
    // The script number is set without binding. CmdThread binds the thread afterwards and then
    // checks the pc.
    t->script = uint16_t(p->script);
    return int64_t(consumed);
}

// ---- commands ---------------------------------------------------------------------

int CmdThread() {
    // Resolves the thread, applies the order, starts at a label (creating the thread if needed),
    // then sets the switches, restores a position and asks for a rerun.
    if (!EvaluateArguments(base::kCmdThread)) return -1;
    ResolvedPath resolved;
    ScriptThread* t = nullptr;
    if (!NamedThread(ArgText(base::param::kThreadName), &t, &resolved)) return -1;
    if (resolved.folderMark) {
        runtime::ReportError(runtime::kErrThreadIsFolder, true, CommandName(base::kCmdThread), resolved.path + "/");
        return -1;
    }
    const bool runNow = ArgPresent(base::param::kThreadRunNow);
    // A thread that does not exist yet starts from order 1, so order += 4 gives it 5.
    int64_t order = t ? t->node->order : 1;
    // When run-now is given, the order argument is not applied here but passed to RequestRerun at
    // the end.
    if (ArgPresent(base::param::kThreadOrder) && !runNow) {
        order = ApplyOrder(order, Arg(base::param::kThreadOrder).op, Arg(base::param::kThreadOrder).value);
        // An existing thread is reordered at once, while a new one gets the order when its node is
        // created.
        if (t) runtime::ReorderNode(t->node, order);
    }
    const bool withLabel = ArgPresent(base::param::kThreadStart);
    // A name that finds no thread is an error unless a start label lets the thread be created.
    if (!t && !withLabel) {
        runtime::ReportError(runtime::kErrNoSuchThread, true, CommandName(base::kCmdThread), resolved.path);
        return -1;
    }
    if (withLabel) {
        const std::string_view labelName = ArgText(base::param::kThreadStart);
        // The label is looked up before any node is created, so a missing label creates nothing.
        const int32_t label = FindLabel(labelName);
        if (label < 0) {
            runtime::ReportError(runtime::kErrLabelMissing, true, labelName);
            return -1;
        }
        if (!t) {
            runtime::ObjectTree& tree = runtime::g_objectTrees[runtime::kThreadTree];
            runtime::ObjectNode* n = runtime::CreateNode(tree.root, resolved.path, false, order);
            if (!n) return -1;
            t = AttachThread(n);
            if (!t) {
                // The node is freed when no thread can be attached, so the tree keeps no node
                // without a thread.
                runtime::FreeNode(n);
                return -1;
            }
            // It gets its first turn in the next pass.
            t->passStamp = runtime::g_pacer.passCounter;
        }
        const LabelRecord& l = g_labels.labels[size_t(label)];
        // An existing thread is also moved to the label, so THREAD with a start restarts it there.
        if (!JumpTo(t, l.script, l.target)) return -1;
        // Every parameter slot is cleared, then slots 1..kValues are filled, so slot 0 and any
        // string parameters end up empty.
        for (int k = 0; k < kThreadParams; ++k) {
            t->paramInts[k] = 0;
            t->paramReals[k] = 0.0;
            t->paramStrings[k].clear();
        }
        // int1..int10 and real1..real10 fill parameters 1..10 of their kind.
        constexpr int kValues = base::param::kThreadInt10 - base::param::kThreadInt1 + 1;
        static_assert(base::param::kThreadReal10 - base::param::kThreadReal1 + 1 == kValues);
        for (int k = 1; k <= kValues; ++k) {
            t->paramInts[k] = ArgInt(base::param::kThreadInt1 + k - 1);
            // The real parameters are filled from ArgInt, the integer value of each argument.
            t->paramReals[k] = double(ArgInt(base::param::kThreadReal1 + k - 1));
        }
    }
    // Each switch keeps only the low byte of its value.
    if (ArgPresent(base::param::kThreadSwitchA)) t->switchA = uint8_t(Arg(base::param::kThreadSwitchA).value);
    if (ArgPresent(base::param::kThreadSwitchB)) t->switchB = uint8_t(Arg(base::param::kThreadSwitchB).value);
    // The position is applied after any label jump, so its pc and script replace the label's. If
    // reading fails, the thread stays where the jump left it.
    if (ArgPresent(base::param::kThreadPosition) && ReadThreadPosition(ArgText(base::param::kThreadPosition), t) >= 0) {
        // Binding refreshes the cached pointers of the script the position names.
        const uint32_t pc = t->pc;
        if (!BindThreadToScript(t, t->script)) return -1;
        // A pc equal to the command count is accepted, and only one past it is refused.
        if (pc > t->commandCount) {
            runtime::ReportErrorPlain(runtime::kErrDamagedData, true);
            return -1;
        }
    }
    if (runNow) RequestRerun(ArgPresent(base::param::kThreadOrder), ArgInt(base::param::kThreadOrder));
    // A quit requested during any step turns the result into -1.
    return base::QuitRequested() ? -1 : 0;
}

// Ending the current thread returns -1, the same value as a failure, whether the thread is named
// or unnamed.
int CmdThreadEnd() {
    if (!EvaluateArguments(base::kCmdThreadEnd)) return -1;
    ScriptThread* current = g_interpreter.currentThread;
    const std::string_view name = ArgText(base::param::kThreadEndName);
    if (name.empty()) {
        // Without a name, the system thread is recognised by its flag. With a name, it is
        // recognised by the resolved path "SYSTEM", compared exactly.
        if (current->systemThread) {
            runtime::ReportError(runtime::kErrEndSystemThread, true, CommandName(base::kCmdThreadEnd));
            return -1;
        }
        EndThread(current);
        return -1;
    }
    ResolvedPath resolved;
    ScriptThread* t = nullptr;
    if (!NamedThread(name, &t, &resolved)) return -1;
    if (resolved.path == "SYSTEM") {
        runtime::ReportError(runtime::kErrEndSystemThread, true, CommandName(base::kCmdThreadEnd));
        return -1;
    }
    if (!t) {
        runtime::ReportError(runtime::kErrNoSuchThread, true, CommandName(base::kCmdThreadEnd), resolved.path);
        return -1;
    }
    EndThread(t);
    return t == current ? -1 : 0;
}

int CmdThreadInfo() {
    if (!EvaluateArguments(base::kCmdThreadInfo)) return -1;
    if (!ArgPresent(base::param::kThreadInfoTo)) return 0;
    const ArgSlot& to = Arg(base::param::kThreadInfoTo);
    // A string target decides whether text results are stored and what a missing thread stores.
    const bool toString = VariableExists(to.refVar) && g_variables.records[size_t(to.refVar)].type == base::kVarStr;
    ResolvedPath resolved;
    ScriptThread* t = nullptr;
    if (!NamedThread(ArgText(base::param::kThreadInfoName), &t, &resolved)) return -1;
    // A missing thread stores an empty string into a string variable, or 0 into anything else.
    if (!t) return toString ? StoreString(to.refVar, to.refElement, {}) : StoreInt(to.refVar, to.refElement, 0);

    auto storeInt = [&](int64_t v) { return StoreInt(to.refVar, to.refElement, v); };
    // Text asked for into a non-string variable stores nothing and returns 0.
    auto storeText = [&](std::string_view v) { return toString ? StoreString(to.refVar, to.refElement, v) : 0; };
    auto lineOf = [&](uint32_t command) {
        // The line table holds one 32-bit little-endian line per command. With no table, or a
        // command past the count, the line is 0.
        return t->lines && command < t->commandCount ? int64_t(base::ReadU32LE(t->lines + 4 * size_t(command))) : 0;
    };
    // The running thread uses the interpreter's current command, and any other thread uses its
    // last command.
    const int64_t line = lineOf(t == g_interpreter.currentThread ? g_interpreter.currentCommand : t->lastCommand);
    // The outermost frame's return script is where the thread was before its first call. With no
    // calls, the thread's own script is used.
    const CallFrame* outer = t->callDepth > 0 ? t->callStack[0].get() : nullptr;
    const uint32_t outerScript = outer ? outer->returnScript : t->script;

    namespace param = base::param;
    static constexpr int kServed[] = {
        param::kThreadInfoExists,    param::kThreadInfoSwitchA,   param::kThreadInfoSwitchB,
        param::kThreadInfoOrder,     param::kThreadInfoScript,    param::kThreadInfoCallScript,
        param::kThreadInfoLine,      param::kThreadInfoCallLine,  param::kThreadInfoTextWord1,
        param::kThreadInfoTextWord2, param::kThreadInfoIfDepth,   param::kThreadInfoCallDepth,
        param::kThreadInfoLoopDepth, param::kThreadInfoScriptNumber, param::kThreadInfoCallScriptNumber,
        param::kThreadInfoPosition};
    // The first requested item in kServed order is stored and the rest are ignored.
    for (int id : kServed) {
        if (!ArgPresent(id)) continue;
        switch (id) {
            case param::kThreadInfoExists: return storeInt(1);
            case param::kThreadInfoSwitchA: return storeInt(t->switchA);
            case param::kThreadInfoSwitchB: return storeInt(t->switchB);
            case param::kThreadInfoOrder: return storeInt(t->node->order);
            case param::kThreadInfoScript: return storeText(ScriptName(t->script));
            case param::kThreadInfoCallScript: return storeText(ScriptName(outerScript));
            case param::kThreadInfoLine: return storeInt(line);
            // Without any call frame, the call line is the same as the current line.
            case param::kThreadInfoCallLine: return storeInt(outer ? int64_t(outer->callLine) : line);
            case param::kThreadInfoTextWord1: return storeInt(t->textWords[0]);
            case param::kThreadInfoTextWord2: return storeInt(t->textWords[1]);
            case param::kThreadInfoIfDepth: return storeInt(t->ifDepth);
            case param::kThreadInfoCallDepth: return storeInt(t->callDepth);
            case param::kThreadInfoLoopDepth: return storeInt(t->loopDepth);
            case param::kThreadInfoScriptNumber: return storeInt(t->script);
            case param::kThreadInfoCallScriptNumber:
                // A position asked for as well is stored afterwards and wins.
                if (ArgPresent(param::kThreadInfoPosition) && toString) return storeText(WriteThreadPosition(*t));
                return storeInt(outerScript);
            case param::kThreadInfoPosition: return storeText(WriteThreadPosition(*t));
        }
    }
    // Reached only when a target is given but no served item is requested, so nothing is stored.
    return 0;
}

}  // namespace vm
