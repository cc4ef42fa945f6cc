// expr.h -- the expression evaluator: a postfix stack machine over the byte
// code of a script's expression section, its operator table, and the
// evaluator tables the interpreter calls by evaluator kind.
#pragma once
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>

#include "base/qbn_format.h"

namespace vm {

// Evaluation modes: which arithmetic runs and what the result is.
enum EvalMode : uint8_t {
    kModeInt = 1,       // integer result
    kModeReal = 2,      // real result
    kModeStrInt = 3,    // string result, integer arithmetic
    kModeStrReal = 4,   // string result, real arithmetic
};

inline constexpr size_t kStringBufferSize = 4096;   // texts stay below this many bytes

struct EvalSlot {
    int64_t i;
    double r;
    uint16_t str;   // 0: a number; else the string buffer holding the text
};

// The last variable an expression named.
struct EvalRef {
    int32_t var;
    int64_t element;
    bool whole;
};

struct EvalLevel {
    int32_t base;    // stack position of the placeholder
    int32_t var;
    uint8_t sigil;
};

struct Evaluator {
    EvalSlot stack[base::kEvalStackSlots];
    int32_t top;                                   // slots in use
    std::unique_ptr<char[]> strings[base::kEvalMaxStrings + 1];   // 1..1023, kept between evaluations
    uint16_t stringLength[base::kEvalMaxStrings + 1];
    int32_t nextString;
    EvalLevel levels[base::kEvalMaxNesting];
    int32_t depth;
    int64_t index[base::kMaxDimensions];
    int32_t indexCount;
    EvalRef ref;
    bool intMode;                // modes 1 and 3
    bool constantMode;           // loading: variable operators fail and mark notConstant
    bool notConstant;
    bool declaration;            // declaring commands: variables are only recorded
};
extern Evaluator g_eval;
// Back to the values at process load: every mode off, no string buffers.
void ResetEvaluator();

// Runs byte code; 0, or -1 when an operator failed (it has reported).
int Evaluate(const uint8_t* code, uint32_t length, EvalMode mode);

// Real to integer by truncation toward zero; NaN gives 0, values beyond the
// range give the nearest end.
inline int64_t TruncateReal(double v) {
    if (!(v == v)) return 0;
    if (v >= 9223372036854775808.0) return INT64_MAX;
    if (v <= -9223372036854775808.0) return INT64_MIN;
    return int64_t(v);
}

// The evaluators by kind. Kinds outside 1..4 report 900030 and give 0.
using IntEvaluator = int64_t (*)(const uint8_t* code, uint32_t length);
using RealEvaluator = double (*)(const uint8_t* code, uint32_t length);
// Writes the text (terminated) into out, which holds kStringBufferSize
// bytes; returns its length, 0 when the result is a number.
using StringEvaluator = uint32_t (*)(const uint8_t* code, uint32_t length, char* out);
extern const std::array<IntEvaluator, 256> kIntEvaluators;
extern const std::array<RealEvaluator, 256> kRealEvaluators;
extern const std::array<StringEvaluator, 256> kStringEvaluators;

inline int64_t EvalInt(uint8_t kind, const uint8_t* code, uint32_t length) { return kIntEvaluators[kind](code, length); }
inline double EvalReal(uint8_t kind, const uint8_t* code, uint32_t length) { return kRealEvaluators[kind](code, length); }
inline uint32_t EvalString(uint8_t kind, const uint8_t* code, uint32_t length, char* out) {
    return kStringEvaluators[kind](code, length, out);
}

// Integer arithmetic shared with LET: wraps; division and remainder by 0
// give 0, and INT64_MIN / -1 gives INT64_MIN with remainder 0.
inline int64_t WrapAdd(int64_t a, int64_t b) { return int64_t(uint64_t(a) + uint64_t(b)); }
inline int64_t WrapSub(int64_t a, int64_t b) { return int64_t(uint64_t(a) - uint64_t(b)); }
inline int64_t WrapMul(int64_t a, int64_t b) { return int64_t(uint64_t(a) * uint64_t(b)); }
inline int64_t SafeDiv(int64_t a, int64_t b) { return b == 0 ? 0 : b == -1 ? WrapSub(0, a) : a / b; }
inline int64_t SafeRem(int64_t a, int64_t b) { return b == 0 || b == -1 ? 0 : a % b; }

// A command parameter's assignment operator on a field with a range: a
// plain set stores the operand as it is; add, subtract and multiply
// saturate instead of wrapping, a division by zero keeps the value, and
// every arithmetic result is held inside [lo, hi].
inline int64_t ApplyHeld(int64_t current, uint8_t op, int64_t v, int64_t lo, int64_t hi) {
    constexpr int64_t kMax = INT64_MAX, kMin = INT64_MIN;
    int64_t r;
    switch (op) {
        case base::kOpAssign: return v;
        case base::kOpAdd:
            if (__builtin_add_overflow(current, v, &r)) r = v > 0 ? kMax : kMin;
            break;
        case base::kOpSub:
            if (__builtin_sub_overflow(current, v, &r)) r = v < 0 ? kMax : kMin;
            break;
        case base::kOpMul:
            if (__builtin_mul_overflow(current, v, &r)) r = (current < 0) != (v < 0) ? kMin : kMax;
            break;
        case base::kOpDiv: r = v == 0 ? current : SafeDiv(current, v); break;
        default: return current;
    }
    return r < lo ? lo : r > hi ? hi : r;
}

}  // namespace vm
