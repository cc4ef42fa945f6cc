// expr.cpp -- the expression evaluator: main loop, the 256-entry operator
// table and its operators, variable and array access, and the evaluators by
// kind.
#include "vm/expr.h"

#include <array>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>

#include "base/bytes.h"
#include "base/engine_state.h"
#include "base/sjis.h"
#include "runtime/error_report.h"
#include "vm/variables.h"

namespace vm {

// The one evaluator shared by Evaluate, every operator and every evaluator kind; string buffers,
// constantMode and declaration carry over between calls.
Evaluator g_eval;

void ResetEvaluator() {
    // In place: a temporary of this size would cost more than the reset itself.
    std::destroy_at(&g_eval);
    // Value-initialises every member, so the buffers freed by destroy_at come back as null
    // pointers and every flag and counter as zero.
    std::construct_at(&g_eval);
}

namespace {

using OpFn = int (*)(Evaluator& e, const uint8_t* operand, uint32_t n);

// Reports the code and gives -1, the failure value every operator returns and Evaluate passes on
// at once.
int Fail(runtime::ErrorCode code) {
    runtime::ReportError(code, true);
    return -1;
}

// Integer arithmetic holds in modes 1 and 3 and inside any open array access, so indexes are
// integers even in real mode; e.g. a real 1.5 there becomes 1.
inline bool IntArith(const Evaluator& e) { return e.intMode || e.depth > 0; }

// ---- stack and strings ---------------------------------------------------------

int PushNumber(Evaluator& e, int64_t i, double r) {
    // Both number fields are stored, the unused one as 0, and str 0 marks the slot as a number.
    if (e.top >= base::kEvalStackSlots) return Fail(runtime::kErrBadExpression);
    e.stack[e.top++] = {i, r, 0};
    return 0;
}

// A number in the arithmetic in force.
int PushInt(Evaluator& e, int64_t v) { return IntArith(e) ? PushNumber(e, v, 0) : PushNumber(e, 0, double(v)); }
// In integer arithmetic a real is truncated toward zero by TruncateReal; e.g. -2.7 becomes -2.
int PushReal(Evaluator& e, double v) { return IntArith(e) ? PushNumber(e, TruncateReal(v), 0) : PushNumber(e, 0, v); }

// A new string buffer, or 0 after reporting (too many strings) or setting the
// quit flag (out of memory).
uint16_t NewString(Evaluator& e) {
    // Buffers are numbered from 1 because str 0 means a number; nextString restarts at 1 on each
    // Evaluate, capping one expression at kEvalMaxStrings texts.
    if (e.nextString > base::kEvalMaxStrings) {
        Fail(runtime::kErrBadExpression);
        return 0;
    }
    const int n = e.nextString++;
    if (!e.strings[n]) {
        e.strings[n].reset(new (std::nothrow) char[kStringBufferSize]);
        if (!e.strings[n]) {
            // Out of memory sets only the quit flag; no error is reported.
            base::SetQuitFlag();
            return 0;
        }
    }
    e.strings[n][0] = 0;
    e.stringLength[n] = 0;
    return uint16_t(n);
}

int PushString(Evaluator& e, const char* text, size_t len) {
    if (e.top >= base::kEvalStackSlots) return Fail(runtime::kErrBadExpression);
    // A longer text is cut to kStringBufferSize - 1 bytes, 4095, leaving room for the terminator.
    if (len >= kStringBufferSize) len = kStringBufferSize - 1;
    const uint16_t s = NewString(e);
    if (!s) return -1;
    if (len) std::memcpy(e.strings[s].get(), text, len);   // an empty text may have no storage
    e.strings[s][len] = 0;
    e.stringLength[s] = uint16_t(len);
    e.stack[e.top++] = {0, 0, s};
    return 0;
}

// ---- literals ------------------------------------------------------------------

int OpString(Evaluator& e, const uint8_t* p, uint32_t n) {
    // The operand is a quote byte followed by the text; the text ends at that same quote or at the
    // operand's end.
    if (n < 1) return Fail(runtime::kErrBadExpression);
    if (e.top >= base::kEvalStackSlots) return Fail(runtime::kErrBadExpression);
    const uint8_t q = p[0];
    const uint16_t s = NewString(e);
    if (!s) return -1;
    char* out = e.strings[s].get();
    size_t len = 0;
    for (uint32_t i = 1; i < n;) {
        uint8_t c = p[i];
        if (c == q) break;
        if (base::IsLeadByte(c) && i + 1 < n) {   // a double-byte character stays whole
            if (len + 2 > base::kMaxStringLiteral) return Fail(runtime::kErrBadExpression);
            out[len++] = char(c);
            out[len++] = char(p[i + 1]);
            i += 2;
            continue;
        }
        // A backslash gives newline before n, tab before t, else the next byte itself; before the
        // quote byte it ends the literal.
        if (c == '\\' && i + 1 < n) {
            c = p[i + 1];
            if (c == q) break;
            c = c == 'n' ? 10 : c == 't' ? 9 : c;
            i += 2;
        } else {
            ++i;
        }
        // The length is checked before each byte against kMaxStringLiteral, so an over-long
        // literal fails rather than being cut.
        if (len + 1 > base::kMaxStringLiteral) return Fail(runtime::kErrBadExpression);
        out[len++] = char(c);
    }
    out[len] = 0;
    e.stringLength[s] = uint16_t(len);
    e.stack[e.top++] = {0, 0, s};
    return 0;
}

int OpInt8(Evaluator& e, const uint8_t* p, uint32_t n) { return n < 1 ? Fail(runtime::kErrBadExpression) : PushInt(e, int8_t(p[0])); }
int OpInt16(Evaluator& e, const uint8_t* p, uint32_t n) {
    return n < 2 ? Fail(runtime::kErrBadExpression) : PushInt(e, int16_t(base::ReadU16LE(p)));
}
int OpInt32(Evaluator& e, const uint8_t* p, uint32_t n) {
    return n < 4 ? Fail(runtime::kErrBadExpression) : PushInt(e, int32_t(base::ReadU32LE(p)));
}
// Two 32-bit little-endian halves, the low one first.
int OpInt64(Evaluator& e, const uint8_t* p, uint32_t n) {
    if (n < 8) return Fail(runtime::kErrBadExpression);
    return PushInt(e, int64_t(uint64_t(base::ReadU32LE(p)) | uint64_t(base::ReadU32LE(p + 4)) << 32));
}
// The eight bytes are copied as a double in host byte order, then truncated if integer arithmetic
// is in force.
int OpReal(Evaluator& e, const uint8_t* p, uint32_t n) {
    if (n < 8) return Fail(runtime::kErrBadExpression);
    double v;
    std::memcpy(&v, p, 8);
    return PushReal(e, v);
}

// ---- variables -----------------------------------------------------------------

bool IsRefSigil(uint8_t s) { return s == base::kSigilRef || s == base::kSigilRefAlt; }

// The checks "H", "V" and "v" share: constant mode, and that a user variable exists.
int CheckVariable(Evaluator& e, int32_t var) {
    // When loading constants, any variable read marks the expression as not constant and stops it
    // with -1 and no report.
    if (e.constantMode) {
        e.notConstant = true;
        return -1;
    }
    // Numbers below kFirstUserVariable are system variables and skip the existence check.
    if (var >= base::kFirstUserVariable && !VariableExists(var)) return Fail(runtime::kErrNoSuchVariable);
    return 0;
}

// Pushes element `element` of `var`: its value, or its reference for a reference sigil.
int PushElement(Evaluator& e, int32_t var, int64_t element, uint8_t sigil) {
    // ref is recorded before the read, so it names this element even when the read below fails.
    e.ref = {var, element, false};
    // A reference packs the variable number into the high 32 bits; e.g. variable 5, element 3
    // gives (5 << 32) + 3 = 21474836483.
    if (IsRefSigil(sigil))
        return PushNumber(e, var < base::kFirstUserVariable ? 0 : int64_t(uint64_t(var) << 32) + element, 0);
    // The common case first: an integer element of a user variable.
    if (var >= base::kFirstUserVariable) {
        const Variable& u = g_variables.records[size_t(var)];
        if (u.type == base::kVarInt && element >= 0 && element < u.count) return PushInt(e, u.ints[size_t(element)]);
    }
    // Every other case, including a real, string or out-of-range element of a user variable, goes
    // through ReadVariable; its failure is passed up as -1.
    SysValue v;
    if (ReadVariable(var, element, &v) != 0) return -1;
    switch (v.type) {
        case base::kVarInt: return PushInt(e, v.i);
        case base::kVarReal: return PushReal(e, v.r);
        case base::kVarStr: return PushString(e, v.s.data(), v.s.size());
        default: return PushNumber(e, 0, 0);   // never declared: reads as 0
    }
}

int OpVar(Evaluator& e, const uint8_t* p, uint32_t n) {
    // The operand is a sigil byte followed by the 16-bit little-endian variable number.
    if (n < 3) return Fail(runtime::kErrBadExpression);
    const int32_t var = base::ReadU16LE(p + 1);
    if (e.declaration && e.depth == 0) {   // the declaring command reads the variable from ref
        e.ref = {var, 0, false};
        // Nothing is pushed, and indexCount 0 tells the declaring command there are no indexes.
        e.indexCount = 0;
        return 0;
    }
    if (CheckVariable(e, var) != 0) return -1;
    return PushElement(e, var, 0, p[0]);
}

// Opens a nesting level and pushes a placeholder slot; the indexes evaluated next are pushed above
// it, and OpArrayClose counts them as the slots between the placeholder and top.
int OpArrayOpen(Evaluator& e, const uint8_t* p, uint32_t n) {
    if (n < 3) return Fail(runtime::kErrBadExpression);
    const int32_t var = base::ReadU16LE(p + 1);
    if (!(e.declaration && e.depth == 0) && CheckVariable(e, var) != 0) return -1;
    if (e.depth >= base::kEvalMaxNesting || e.top >= base::kEvalStackSlots) return Fail(runtime::kErrBadExpression);
    e.levels[e.depth++] = {e.top, var, p[0]};
    e.stack[e.top++] = {0, 0, 0};
    return 0;
}

// Row-major element number of indexes [first, count) over the sizes of v;
// -1 when an index lies outside its dimension.
int64_t RowMajor(const Variable& v, const int64_t* idx, int count) {
    // E.g. dims {3, 4} and indexes {2, 1}: 0 * 3 + 2 = 2, then 2 * 4 + 1 = 9.
    int64_t element = 0;
    for (int j = 0; j < count; ++j) {
        // The unsigned compare rejects negative indexes too, since they become huge values.
        if (uint64_t(idx[j]) >= v.dims[j]) return -1;
        element = element * int64_t(v.dims[j]) + idx[j];
    }
    return element;
}

// These four variable numbers take another variable's number as their first index; OpArrayClose
// builds their element differently.
bool IsIndirectAccessor(int32_t var) { return var == 50 || var == 51 || var == 52 || var == 70; }

int OpArrayClose(Evaluator& e, const uint8_t*, uint32_t) {
    if (e.depth <= 0) return Fail(runtime::kErrBadExpression);
    const EvalLevel level = e.levels[--e.depth];
    // The index count is the slots pushed above the placeholder; e.g. two indexes leave top at
    // base + 3.
    const int count = e.top - level.base - 1;
    if (count > base::kMaxDimensions) return Fail(runtime::kErrBadExpression);
    for (int j = 0; j < count; ++j) {
        const EvalSlot& s = e.stack[level.base + 1 + j];
        // A string index reports mixed types; index holds at most kMaxDimensions entries, checked
        // just above.
        if (s.str) return Fail(runtime::kErrMixedTypes);
        e.index[j] = s.i;
    }
    e.indexCount = count;
    e.top = level.base;
    // In a top-level declaration only the variable is recorded, and the indexes stay in index and
    // indexCount for the declaring command.
    if (e.declaration && e.depth == 0) {
        e.ref = {level.var, 0, false};
        return 0;
    }
    int64_t element;
    if (IsIndirectAccessor(level.var)) {
        if (count == 1) {
            element = e.index[0];
        } else {
            const int64_t i = e.index[0];
            // The first index names a target variable, which need not exist.
            const Variable* target = VariableExists(i) ? &g_variables.records[size_t(i)] : nullptr;
            // With two indexes and a target that is missing, has at most one dimension, or has
            // dims[0] not above its own number, the second index is packed as given.
            if (count == 2 && (!target || target->dimCount <= 1 || uint64_t(i) >= target->dims[0])) {
                element = int64_t(uint64_t(i) << 32) + e.index[1];
            } else {
                // Otherwise the remaining indexes must match the target's dimensions; e.g. target
                // 7 with dims {3, 4} and indexes 7, 2, 1 gives (7 << 32) + 9.
                if (!target || count != target->dimCount + 1) return Fail(runtime::kErrIndexCount);
                const int64_t rest = RowMajor(*target, e.index + 1, count - 1);
                if (rest < 0) return Fail(runtime::kErrIndexOutOfRange);
                element = int64_t(uint64_t(i) << 32) + rest;
            }
        }
    } else {
        const Variable& v = g_variables.records[size_t(level.var)];
        // A wrong index count reports kErrIndexOutOfRange here, where the indirect case reports
        // kErrIndexCount.
        if (count != v.dimCount) return Fail(runtime::kErrIndexOutOfRange);
        element = RowMajor(v, e.index, count);
        if (element < 0) return Fail(runtime::kErrIndexOutOfRange);
    }
    // The sigil saved at opening decides whether the value or the reference is pushed.
    return PushElement(e, level.var, element, level.sigil);
}

int OpWholeVar(Evaluator& e, const uint8_t* p, uint32_t n) {
    if (n < 3) return Fail(runtime::kErrBadExpression);
    const int32_t var = base::ReadU16LE(p + 1);
    if (!(e.declaration && e.depth == 0) && CheckVariable(e, var) != 0) return -1;
    // ref marks the whole variable, and a 0 is pushed so the expression still leaves a value.
    e.ref = {var, 0, true};
    return PushNumber(e, 0, 0);
}

// ---- one-operand operators -------------------------------------------------------

int OpNegate(Evaluator& e, const uint8_t*, uint32_t) {
    if (e.top < 1) return Fail(runtime::kErrBadExpression);
    EvalSlot& s = e.stack[e.top - 1];
    if (s.str) return Fail(runtime::kErrMixedTypes);
    if (IntArith(e)) s.i = WrapSub(0, s.i);
    else s.r = -s.r;
    return 0;
}

int OpToString(Evaluator& e, const uint8_t*, uint32_t) {
    if (e.top < 1) return Fail(runtime::kErrBadExpression);
    EvalSlot s = e.stack[e.top - 1];
    if (s.str) return 0;
    char text[kStringBufferSize];
    // Integers print in decimal and reals by %f with six decimals; e.g. 2.5 becomes 2.500000.
    int len = IntArith(e) ? std::snprintf(text, sizeof text, "%" PRId64, s.i)
                          : std::snprintf(text, sizeof text, "%f", s.r);
    if (len < 0) len = 0;
    --e.top;
    return PushString(e, text, size_t(len) < sizeof text ? size_t(len) : sizeof text - 1);
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

int OpToNumber(Evaluator& e, const uint8_t*, uint32_t) {
    if (e.top < 1) return Fail(runtime::kErrBadExpression);
    EvalSlot& s = e.stack[e.top - 1];
    if (!s.str) return 0;
    const char* t = e.strings[s.str].get();
    const size_t len = e.stringLength[s.str];
    int64_t iv = 0;
    double rv = 0;
    bool real = false;
    // Only a lowercase 0x prefix selects hex; reading stops at the first non-hex character, so
    // "0x1Fz" gives 31.
    if (len >= 2 && t[0] == '0' && t[1] == 'x') {
        uint64_t v = 0;
        size_t d = 2;
        for (int h; d < len && (h = HexDigit(t[d])) >= 0; ++d) {
            if (d - 2 == 16) return -1;   // more than 16 digits: fails without a message
            v = v << 4 | uint64_t(h);
        }
        // 0x with no digit after it also gives -1 without a report.
        if (d == 2) return -1;
        iv = int64_t(v);
    } else {
        for (size_t k = 0; k < len; ++k) {
            const char c = t[k];
            // Decimal text may hold only digits, '.' and '-', in any order; any other byte reports
            // not a number, and an empty text becomes 0.
            if (!((c >= '0' && c <= '9') || c == '.' || c == '-')) return Fail(runtime::kErrNotANumber);
            real |= c == '.';
        }
        // Any '.' makes the value real; strtod and strtoll read only the leading valid part, so
        // "1-2" gives 1.
        if (real) rv = std::strtod(t, nullptr);
        else iv = std::strtoll(t, nullptr, 10);
    }
    s.str = 0;
    if (IntArith(e)) {
        s.i = real ? TruncateReal(rv) : iv;
    } else {
        s.r = real ? rv : double(iv);
    }
    return 0;
}

// ---- two-operand operators -------------------------------------------------------

// Pops the right operand; a and b point at the left (result) and right slots.
// Both must be numbers.
inline int Operands(Evaluator& e, EvalSlot** a, EvalSlot** b) {
    if (e.top < 2) return Fail(runtime::kErrBadExpression);
    --e.top;
    *a = &e.stack[e.top - 1];
    *b = &e.stack[e.top];
    if ((*a)->str || (*b)->str) return Fail(runtime::kErrMixedTypes);
    return 0;
}

// Each binary operator writes its result over the left operand: IntExpr in integer arithmetic,
// RealExpr otherwise; the void casts cover RealExprs that leave x or y unused.
#define QV_BINARY(Name, IntExpr, RealExpr)                              \
    int Name(Evaluator& e, const uint8_t*, uint32_t) {                  \
        EvalSlot *a, *b;                                                \
        if (Operands(e, &a, &b) != 0) return -1;                        \
        if (IntArith(e)) { const int64_t x = a->i, y = b->i; a->i = (IntExpr); } \
        else { const double x = a->r, y = b->r; a->r = (RealExpr); (void)x; (void)y; } \
        return 0;                                                       \
    }

// In real arithmetic remainder and the bit operators give back the left operand, e.g. 7 rem 2
// gives 7; comparisons give 1 or 0; real division by 0 or NaN gives 0.
QV_BINARY(OpSub, WrapSub(x, y), x - y)
QV_BINARY(OpMul, WrapMul(x, y), x * y)
QV_BINARY(OpDiv, SafeDiv(x, y), (y == 0 || y != y) ? 0.0 : x / y)
QV_BINARY(OpRem, SafeRem(x, y), x)
QV_BINARY(OpBitAnd, x & y, x)
QV_BINARY(OpBitOr, x | y, x)
QV_BINARY(OpBitXor, x ^ y, x)
QV_BINARY(OpGt, x > y, x > y ? 1.0 : 0.0)
QV_BINARY(OpLt, x < y, x < y ? 1.0 : 0.0)
QV_BINARY(OpGe, x >= y, x >= y ? 1.0 : 0.0)
QV_BINARY(OpLe, x <= y, x <= y ? 1.0 : 0.0)
QV_BINARY(OpLogAnd, x != 0 && y != 0, (x != 0 && y != 0) ? 1.0 : 0.0)
QV_BINARY(OpLogOr, x != 0 || y != 0, (x != 0 || y != 0) ? 1.0 : 0.0)
#undef QV_BINARY

int OpAdd(Evaluator& e, const uint8_t*, uint32_t) {
    if (e.top < 2) return Fail(runtime::kErrBadExpression);
    EvalSlot& a = e.stack[e.top - 2];
    const EvalSlot& b = e.stack[e.top - 1];
    // Two strings are joined in place in the left operand's buffer.
    if (a.str && b.str) {
        const size_t la = e.stringLength[a.str], lb = e.stringLength[b.str];
        // When the joined text would not stay below kStringBufferSize, the left text is kept
        // unchanged; e.g. 4000 and 100 bytes leave the 4000.
        if (la + lb < kStringBufferSize) {
            std::memcpy(e.strings[a.str].get() + la, e.strings[b.str].get(), lb);
            e.strings[a.str][la + lb] = 0;
            e.stringLength[a.str] = uint16_t(la + lb);
        }
        --e.top;
        return 0;
    }
    // One string and one number report mixed types.
    if (a.str || b.str) return Fail(runtime::kErrMixedTypes);
    --e.top;
    if (IntArith(e)) a.i = WrapAdd(a.i, b.i);
    else a.r += b.r;
    return 0;
}

// "=" and "!": numbers, or two strings byte for byte.
int Equality(Evaluator& e, bool wantEqual) {
    if (e.top < 2) return Fail(runtime::kErrBadExpression);
    EvalSlot& a = e.stack[e.top - 2];
    const EvalSlot& b = e.stack[e.top - 1];
    bool equal;
    // Strings are equal only with equal lengths and equal bytes.
    if (a.str && b.str) {
        const size_t la = e.stringLength[a.str];
        equal = la == e.stringLength[b.str] && std::memcmp(e.strings[a.str].get(), e.strings[b.str].get(), la) == 0;
    } else if (a.str || b.str) {
        return Fail(runtime::kErrMixedTypes);
    } else if (IntArith(e)) {
        equal = a.i == b.i;
    } else {
        // A real that is not a number counts as equal for "=".
        const bool nan = a.r != a.r || b.r != b.r;
        // For "!" NaN compares unequal, so NaN against 5 gives 1 for both "=" and "!".
        equal = wantEqual ? (a.r == b.r || nan) : a.r == b.r;
    }
    --e.top;
    const bool result = equal == wantEqual;
    a.str = 0;
    if (IntArith(e)) a.i = result;
    else a.r = result ? 1.0 : 0.0;
    return 0;
}
int OpEq(Evaluator& e, const uint8_t*, uint32_t) { return Equality(e, true); }
int OpNe(Evaluator& e, const uint8_t*, uint32_t) { return Equality(e, false); }

int OpSeparator(Evaluator&, const uint8_t*, uint32_t) { return 0; }
int OpUnknown(Evaluator&, const uint8_t*, uint32_t) { return Fail(runtime::kErrBadExpression); }

// The operator table: one entry per opcode byte, OpUnknown where none.
struct OpRow {
    char opcode;
    OpFn fn;
};
constexpr OpRow kOpRows[] = {
    {base::op::kString, OpString},        // push a string literal
    {base::op::kInt8, OpInt8},            // push a signed 8-bit number
    {base::op::kInt16, OpInt16},          // push a signed 16-bit number
    {base::op::kInt32, OpInt32},          // push a signed 32-bit number
    {base::op::kInt64, OpInt64},          // push a signed 64-bit number
    {base::op::kReal, OpReal},            // push a real
    {base::op::kVar, OpVar},              // push a variable's element 0 (or its reference)
    {base::op::kArrayOpen, OpArrayOpen},  // open an array access
    {base::op::kArrayClose, OpArrayClose},// close it and push the element
    {base::op::kWholeVar, OpWholeVar},    // name a whole variable
    {base::op::kNeg, OpNegate},           // negate
    {base::op::kToString, OpToString},    // number to text
    {base::op::kToNumber, OpToNumber},    // text to number
    {base::op::kAdd, OpAdd},              // add or concatenate
    {base::op::kSub, OpSub},              // subtract
    {base::op::kMul, OpMul},              // multiply
    {base::op::kDiv, OpDiv},              // divide (by 0 gives 0)
    {base::op::kRem, OpRem},              // remainder (integers only)
    {base::op::kEq, OpEq},                // equal
    {base::op::kNe, OpNe},                // not equal
    {base::op::kGt, OpGt},                // greater than
    {base::op::kLt, OpLt},                // less than
    {base::op::kGe, OpGe},                // greater or equal
    {base::op::kLe, OpLe},                // less or equal
    {base::op::kBitAnd, OpBitAnd},        // bitwise and (integers only)
    {base::op::kBitOr, OpBitOr},          // bitwise or (integers only)
    {base::op::kBitXor, OpBitXor},        // bitwise exclusive or (integers only)
    {base::op::kLogAnd, OpLogAnd},        // logical and
    {base::op::kLogOr, OpLogOr},          // logical or
    {base::op::kSep, OpSeparator},        // separator
};
static_assert(std::size(kOpRows) == 30, "kOpRows: the evaluator has 30 operators");

// Every byte starts as OpUnknown and each row overwrites its opcode, so with a repeated opcode the
// later row wins.
constexpr std::array<OpFn, 256> MakeOpTable() {
    std::array<OpFn, 256> t{};
    for (OpFn& f : t) f = OpUnknown;
    for (const OpRow& r : kOpRows) t[uint8_t(r.opcode)] = r.fn;
    return t;
}
constinit const std::array<OpFn, 256> kOps = MakeOpTable();

}  // namespace

int Evaluate(const uint8_t* code, uint32_t length, EvalMode mode) {
    Evaluator& e = g_eval;
    // stack[0] is zeroed so an expression that pushes nothing reads as the number 0.
    e.stack[0] = {0, 0, 0};
    e.top = 0;
    // String numbering restarts, so buffers from the previous evaluation are overwritten as they
    // are reused.
    e.nextString = 1;
    e.depth = 0;
    e.indexCount = 0;
    // Only whole is cleared; var and element keep their previous values until an operator sets
    // ref.
    e.ref.whole = false;
    e.intMode = mode == kModeInt || mode == kModeStrInt;
    for (uint32_t pos = 0; pos < length;) {
        // Each instruction is an opcode byte, then at offset 1 a 16-bit little-endian operand
        // length; a header or operand running past length reports.
        if (length - pos < base::kExprInstrHeader) return Fail(runtime::kErrBadExpression);
        const uint8_t op = code[pos];
        const uint32_t n = base::ReadU16LE(code + pos + 1);
        if (n > length - pos - base::kExprInstrHeader) return Fail(runtime::kErrBadExpression);
        if (kOps[op](e, code + pos + base::kExprInstrHeader, n) != 0) return -1;
        pos += base::kExprInstrHeader + n;
    }
    // The result is the value in stack[0]; anything pushed above it is ignored.
    return 0;
}

namespace {

// The value is read from stack[0] whatever Evaluate returned; a string result gives 0.
int64_t EvalIntByInt(const uint8_t* c, uint32_t n) {
    Evaluate(c, n, kModeInt);
    return g_eval.stack[0].str ? 0 : g_eval.stack[0].i;
}
int64_t EvalIntByReal(const uint8_t* c, uint32_t n) {
    Evaluate(c, n, kModeReal);
    return g_eval.stack[0].str ? 0 : TruncateReal(g_eval.stack[0].r);
}
double EvalRealByInt(const uint8_t* c, uint32_t n) {
    Evaluate(c, n, kModeInt);
    return g_eval.stack[0].str ? 0 : double(g_eval.stack[0].i);
}
double EvalRealByReal(const uint8_t* c, uint32_t n) {
    Evaluate(c, n, kModeReal);
    return g_eval.stack[0].str ? 0 : g_eval.stack[0].r;
}
uint32_t StringResult(char* out) {
    const EvalSlot& s = g_eval.stack[0];
    out[0] = 0;
    // A number result, or an empty stack, gives an empty text and 0.
    if (!s.str || g_eval.top < 1) return 0;
    const uint32_t len = g_eval.stringLength[s.str];
    std::memcpy(out, g_eval.strings[s.str].get(), len + 1);
    return len;
}
uint32_t EvalStringByInt(const uint8_t* c, uint32_t n, char* out) {
    Evaluate(c, n, kModeStrInt);
    return StringResult(out);
}
uint32_t EvalStringByReal(const uint8_t* c, uint32_t n, char* out) {
    Evaluate(c, n, kModeStrReal);
    return StringResult(out);
}
int64_t BadKindInt(const uint8_t*, uint32_t) { return Fail(runtime::kErrBadExpression), 0; }
double BadKindReal(const uint8_t*, uint32_t) { return Fail(runtime::kErrBadExpression), 0.0; }
uint32_t BadKindString(const uint8_t*, uint32_t, char* out) {
    out[0] = 0;
    return Fail(runtime::kErrBadExpression), 0u;
}

// Every byte maps to the bad-kind function except the four kind constants, which get k1 to k4 in
// order.
template <typename Fn>
constexpr std::array<Fn, 256> MakeKindTable(Fn bad, Fn k1, Fn k2, Fn k3, Fn k4) {
    std::array<Fn, 256> t{};
    for (Fn& f : t) f = bad;
    t[base::kEvalInt] = k1;
    t[base::kEvalReal] = k2;
    t[base::kEvalStrInt] = k3;
    t[base::kEvalStrReal] = k4;
    return t;
}

}  // namespace

// Integer and real evaluators: kinds 1 and 3 run integer arithmetic, 2 and 4
// real arithmetic. String evaluators: kinds 1-3 integer arithmetic, 4 real.
constinit const std::array<IntEvaluator, 256> kIntEvaluators =
    MakeKindTable<IntEvaluator>(BadKindInt, EvalIntByInt, EvalIntByReal, EvalIntByInt, EvalIntByReal);
constinit const std::array<RealEvaluator, 256> kRealEvaluators =
    MakeKindTable<RealEvaluator>(BadKindReal, EvalRealByInt, EvalRealByReal, EvalRealByInt, EvalRealByReal);
constinit const std::array<StringEvaluator, 256> kStringEvaluators =
    MakeKindTable<StringEvaluator>(BadKindString, EvalStringByInt, EvalStringByInt, EvalStringByInt, EvalStringByReal);

}  // namespace vm
