// assign.cpp -- the declaring commands VAR_INT, VAR_REAL, VAR_STR and the
// assignment LET with its compound operators.
#include <cstring>

#include "base/bytes.h"
#include "base/command_ids.h"
#include "base/engine_state.h"
#include "runtime/error_report.h"
#include "vm/arguments.h"
#include "vm/commands_core.h"
#include "vm/control_flow.h"
#include "vm/interpreter.h"
#include "vm/message_text.h"
#include "vm/system_variables.h"
#include "vm/variables.h"

namespace vm {

namespace {

// Integer compound assignment; divide and remainder by 0 leave the value.
bool CombineInt(int64_t* x, uint8_t op, int64_t v) {
    // Operator 0 assigns, 1 to 8 combine, and any other operator returns false so the caller
    // reports a variable-type error.
    switch (op) {
        case 0: *x = v; return true;
        case 1: *x = WrapAdd(*x, v); return true;
        case 2: *x = WrapSub(*x, v); return true;
        case 3: *x = WrapMul(*x, v); return true;
        // A zero divisor leaves the target unchanged; for example, 7 with operator 4 and 0 stays
        // 7.
        case 4: if (v) *x = SafeDiv(*x, v); return true;
        case 5: if (v) *x = SafeRem(*x, v); return true;
        case 6: *x &= v; return true;
        case 7: *x |= v; return true;
        case 8: *x ^= v; return true;
        default: return false;
    }
}

// Real compound assignment: remainder and bitwise operators work on the
// values truncated to integers.
bool CombineReal(double* x, uint8_t op, double v) {
    switch (op) {
        case 0: *x = v; return true;
        case 1: *x += v; return true;
        case 2: *x -= v; return true;
        case 3: *x *= v; return true;
        case 4: if (v != 0.0) *x /= v; return true;
        default: {
            // For remainder, the bitwise operators and unknown codes, both operands go through
            // `TruncateReal`, are combined as integers and are stored back as a double, so
            // fractions are lost.
            int64_t a = TruncateReal(*x);
            if (!CombineInt(&a, op, TruncateReal(v))) return false;
            *x = double(a);
            return true;
        }
    }
}

// Applies the value expression to element e of v with operator op.
int AssignElement(Variable& v, int64_t e, uint8_t op, const RecordExpr& value) {
    switch (v.type) {
        case base::kVarInt: {
            const int64_t x = EvalInt(value.kind, value.code, value.length);
            // The value is evaluated before the index check, so its evaluation always runs. An
            // element outside 0 to count-1 is then dropped without an error.
            if (e < 0 || e >= v.count) return 0;
            if (!CombineInt(&v.ints[size_t(e)], op, x)) return runtime::ReportError(runtime::kErrVariableType, true), -1;
            return 0;
        }
        case base::kVarReal: {
            const double x = EvalReal(value.kind, value.code, value.length);
            if (e < 0 || e >= v.count) return 0;
            if (!CombineReal(&v.reals[size_t(e)], op, x)) return runtime::ReportError(runtime::kErrVariableType, true), -1;
            return 0;
        }
        case base::kVarStr: {
            // A static buffer avoids a `kStringBufferSize` array on the stack. Its contents only
            // matter until the next call.
            static char text[kStringBufferSize];
            const uint32_t len = EvalString(value.kind, value.code, value.length, text);
            // Strings accept only operator 0 (replace) and 1 (append). The check comes after
            // evaluation, so the value is still evaluated for a refused operator.
            if (op > 1) return runtime::ReportError(runtime::kErrVariableType, true), -1;
            if (e < 0 || e >= v.count) return 0;
            std::string& s = v.strs[size_t(e)];
            if (op == 0) s.assign(text, len);
            else if (s.size() + len < kStringBufferSize) s.append(text, len);
            // An append whose result would reach `kStringBufferSize` is skipped whole, not cut
            // short.
            return 0;
        }
        default: return runtime::ReportError(runtime::kErrVariableType, true), -1;
    }
}

// System variables LET may write whose values live in their records.
bool WritableSystemVariable(int32_t n) {
    // Only these numbers reach `AssignElement`. Any other number below `base::kFirstUserVariable`
    // that `CmdLet` has not already dispatched is reported as read-only.
    return n == 15 || (n >= 117 && n <= 120) || n == 128 || n == 131 || n == 132 || (n >= 144 && n <= 414);
}

// 53 and 54: the current call level's integer and real parameters, within
// the count the call gave.
int AssignCallParameter(int32_t n, int64_t e, uint8_t op, const RecordExpr& value) {
    // With no current call frame, or an index outside the count the call gave, the value is
    // evaluated and then discarded without an error.
    CallFrame* f = CurrentCallFrame();
    if (n == 53) {
        const int64_t x = EvalInt(value.kind, value.code, value.length);
        if (!f || e < 0 || e >= f->params.intCount) return 0;
        if (!CombineInt(&f->params.ints[e], op, x)) return runtime::ReportError(runtime::kErrVariableType, true), -1;
        return 0;
    }
    const double x = EvalReal(value.kind, value.code, value.length);
    // Real parameters refuse operators above `base::kOpDiv`, although `CombineReal` could handle
    // them.
    if (op > base::kOpDiv) return runtime::ReportError(runtime::kErrVariableType, true), -1;
    if (!f || e < 0 || e >= f->params.realCount) return 0;
    CombineReal(&f->params.reals[e], op, x);
    return 0;
}

// 144 and 147-414: the key and joystick counters of the input tables.
int AssignInputVariable(int32_t n, int64_t e, uint8_t op, const RecordExpr& value) {
    const int64_t x = EvalInt(value.kind, value.code, value.length);
    SysValue now{};
    // Read, combine, write back. A failed read returns -1 without a report here, and the value has
    // already been evaluated.
    if (ReadVariable(n, e, &now) != 0) return -1;
    int64_t v = now.i;
    if (!CombineInt(&v, op, x)) return runtime::ReportError(runtime::kErrVariableType, true), -1;
    WriteInputVariable(n, e, v);
    return 0;
}

// 122 and 123: the new text goes over the start of the message buffers.
int AssignMessageText(int32_t n, uint8_t op, const RecordExpr& value) {
    static char text[kStringBufferSize];
    uint32_t len = EvalString(value.kind, value.code, value.length, text);
    if (op > base::kOpAdd) return runtime::ReportError(runtime::kErrVariableType, true), -1;
    // The current text is copied first, so an append works on the copy; the result then goes back
    // through `OverwriteMessageText`.
    std::string s(MessageTextValue(n == 123));
    // An append is skipped if the result would reach `kStringBufferSize`, as for string variables.
    if (op == base::kOpAssign) s.assign(text, len);
    else if (s.size() + len < kStringBufferSize) s.append(text, len);
    OverwriteMessageText(n == 123, s);
    return 0;
}

// True when the target is the single instruction naming a variable by value
// ("$x"): the evaluator would read the value only to drop it.
bool PlainVariableTarget(const RecordExpr& target, int32_t* var) {
    // Matches only a target exactly one instruction long: opcode `kVar`, a 16-bit operand length
    // of 3, and the value sigil. The 16-bit little-endian variable number then sits at byte 4.
    constexpr uint32_t kOperand = 3;   // sigil, 16-bit number
    if (target.length != base::kExprInstrHeader + kOperand || target.code[0] != uint8_t(base::op::kVar) ||
        base::ReadU16LE(target.code + 1) != kOperand || target.code[3] != uint8_t(base::kSigilValue))
        return false;
    *var = base::ReadU16LE(target.code + 4);
    return true;
}

// VAR_INT, VAR_REAL and VAR_STR share their parameter ids.
constexpr int kDeclVar = base::param::kVarIntVar, kDeclValue = base::param::kVarIntValue;
// Lets `Declare` use a single pair of parameter ids for all three commands; a renumbering stops
// the build.
static_assert(base::param::kVarRealVar == kDeclVar && base::param::kVarStrVar == kDeclVar &&
              base::param::kVarRealValue == kDeclValue && base::param::kVarStrValue == kDeclValue);

int Declare(uint8_t type) {
    if (!EvaluateArguments(type == base::kVarInt ? base::kCmdVarInt : type == base::kVarReal ? base::kCmdVarReal : base::kCmdVarStr))
        return -1;
    // Without a variable parameter, nothing is declared and no error is reported.
    if (!ArgPresent(kDeclVar)) return 0;
    const ArgSlot& decl = Arg(kDeclVar);
    // The flag is set only around this evaluation. Its result is discarded, and only `g_eval.ref`,
    // `indexCount` and `index` are read afterwards.
    g_eval.declaration = true;
    EvalInt(base::kEvalInt, decl.code, decl.length);
    g_eval.declaration = false;
    // A failed evaluation shows only as a quit request, not in the return value.
    if (base::QuitRequested()) return -1;
    const int32_t var = g_eval.ref.var;
    uint32_t dims[base::kMaxDimensions];
    const uint8_t dimCount = uint8_t(g_eval.indexCount);
    // Each index value of the declared expression becomes one dimension size, converted to
    // unsigned.
    for (int j = 0; j < dimCount; ++j) dims[j] = uint32_t(g_eval.index[j]);
    // Numbers below `base::kFirstUserVariable` (system variables) cannot be declared.
    if (var < base::kFirstUserVariable || !VariableExists(var)) return runtime::ReportError(runtime::kErrNoSuchVariable, true), -1;
    int64_t i = 0;
    double r = 0;
    static char text[kStringBufferSize];
    uint32_t len = 0;
    if (ArgPresent(kDeclValue)) {
        const ArgSlot& value = Arg(kDeclValue);
        // The integer value was already evaluated by `EvaluateArguments`. Real and string values
        // are evaluated here from their expression bytes, the string always as a plain string
        // whatever its kind.
        if (type == base::kVarInt) i = value.value;
        else if (type == base::kVarReal) r = EvalReal(value.kind, value.code, value.length);
        else len = EvalString(base::kEvalStrInt, value.code, value.length, text);
    }
    // Without a value parameter, the variable starts at 0, 0.0 or empty text, since `len` stays 0.
    return CreateVariable(var, type, dimCount, dims, i, r, std::string_view(text, len)) == 0 ? 0 : -1;
}

}  // namespace

int CmdVarInt() { return Declare(base::kVarInt); }
int CmdVarReal() { return Declare(base::kVarReal); }
int CmdVarStr() { return Declare(base::kVarStr); }

int CmdLet() {
    // Fewer than two records means no target or no value; the command does nothing.
    if (g_interpreter.currentThread->argCounts[g_interpreter.currentCommand] < 2) return 0;
    const RecordExpr target = CurrentRecordExpr(0), value = CurrentRecordExpr(1);
    EvalRef ref;
    // For the plain `$x` target, only a user variable's existence is checked. A system variable
    // number goes on to the dispatch below, as element 0 of a single value.
    if (PlainVariableTarget(target, &ref.var)) {
        // Element 0 of one variable: nothing to evaluate but its existence.
        if (ref.var >= base::kFirstUserVariable && !VariableExists(ref.var)) return runtime::ReportError(runtime::kErrNoSuchVariable, true), -1;
        ref.element = 0;
        ref.whole = false;
    } else {
        EvalInt(target.kind, target.code, target.length);
        // A target that failed has reported; its reference record is not this one's.
        if (base::QuitRequested()) return -1;
        // The reference comes from the evaluator's last record, which is why the quit check above
        // must come first.
        ref = g_eval.ref;
    }
    if (ref.var < base::kFirstUserVariable) {
        if (ref.var >= 50 && ref.var <= 52) {
            // The element packs the target variable number in its high 32 bits and the element in
            // its low 32 bits. For example, 0x0000000500000002 names element 2 of variable 5.
            const int64_t var = int64_t(uint64_t(ref.element) >> 32), e = ref.element & 0xFFFFFFFF;
            if (var < base::kFirstUserVariable || !VariableExists(var)) return runtime::ReportError(runtime::kErrNoSuchVariable, true), -1;
            Variable& v = g_variables.records[size_t(var)];
            // The mask makes `e` non-negative, so only the upper bound needs checking.
            if (e >= v.count) return runtime::ReportError(runtime::kErrIndexOutOfRange, true), -1;
            // Requires 50, 51 and 52 to target types `kVarInt`, `kVarInt`+1 and `kVarInt`+2
            // respectively.
            if (v.type != uint8_t(ref.var - 50 + base::kVarInt)) return runtime::ReportError(runtime::kErrIndirectType, true), -1;
            return AssignElement(v, e, target.op, value);
        }
        if (ref.var == 53 || ref.var == 54) return AssignCallParameter(ref.var, ref.element, target.op, value);
        if (ref.var == 122 || ref.var == 123) return AssignMessageText(ref.var, target.op, value);
        // Order matters: 53, 54, 122 and 123 are handled before the input test and the writable
        // list.
        if (InputVariable(ref.var)) return AssignInputVariable(ref.var, ref.element, target.op, value);
        if (!WritableSystemVariable(ref.var)) return runtime::ReportError(runtime::kErrReadOnlyVariable, true), -1;
        return AssignElement(g_variables.records[size_t(ref.var)], ref.element, target.op, value);
    }
    Variable& v = g_variables.records[size_t(ref.var)];
    // A whole-variable target rebuilds the variable with the same type and dimensions from a
    // single value. The operator is not applied.
    if (ref.whole) {
        static char text[kStringBufferSize];
        switch (v.type) {
            case base::kVarInt:
                return CreateVariable(ref.var, v.type, v.dimCount, v.dims, EvalInt(value.kind, value.code, value.length), 0,
                                  {});
            case base::kVarReal:
                return CreateVariable(ref.var, v.type, v.dimCount, v.dims, 0, EvalReal(value.kind, value.code, value.length), {});
            case base::kVarStr: {
                const uint32_t len = EvalString(value.kind, value.code, value.length, text);
                return CreateVariable(ref.var, v.type, v.dimCount, v.dims, 0, 0, std::string_view(text, len));
            }
            default: return runtime::ReportError(runtime::kErrVariableType, true), -1;
        }
    }
    return AssignElement(v, ref.element, target.op, value);
}

}  // namespace vm
