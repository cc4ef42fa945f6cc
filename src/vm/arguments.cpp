// arguments.cpp -- filling the argument slots of a command from its argument
// records, and the range classes.
#include "vm/arguments.h"

#include <cstring>
#include <iterator>

#include "base/bytes.h"
#include "runtime/error_report.h"
#include "runtime/settings.h"
#include "vm/command_table.h"
#include "vm/interpreter.h"

namespace vm {

// A single shared set of slots that every `EvaluateArguments` call overwrites. `Arg`, `ArgInt` and
// `ArgText` read whatever the last evaluated command left there.
ArgSlots g_args;

void ResetArguments() {
    // In place: a temporary of this size would cost more than the reset itself.
    std::destroy_at(&g_args);
    // `destroy_at` frees every slot's text buffer through its `unique_ptr`. `construct_at` with no
    // arguments then value-initialises the object, so count, map, values and references start at
    // zero again.
    std::construct_at(&g_args);
}

namespace {

// How a range class checks its value.
enum RangeKind : uint8_t {
    kNone,       // no check
    kAtLeast,    // signed 64-bit value >= min
    kBetween,    // low 32 bits, as an unsigned distance from min, at most max - min
    kColour,     // low 32 bits between min and max (signed 32-bit)
    kScreenX,    // 0 .. main-window width - 1
    kScreenY,    // 0 .. main-window height - 1
    kZeroToThree // 64-bit; distinct codes below and above
};

// `min` and `max` bound the value and `code` is the error reported outside them. For the screen
// kinds, `max` is only filled in at check time.
struct RangeClass {
    RangeKind kind;
    int32_t min, max;
    runtime::ErrorCode code;
};

// ORDER: indexed by range class 0..28.
constexpr RangeClass kRangeClasses[] = {
    /* 0 */ {kNone, 0, 0, 0},
    /* 1 */ {kAtLeast, 0, 0, runtime::kErrParamTooSmall},
    /* 2 */ {kAtLeast, 1, 0, runtime::kErrParamTooSmall},
    /* 3 */ {kBetween, 0, 1, runtime::kErrParamOutOfRange},
    /* 4 */ {kBetween, 0, 2, runtime::kErrParamOutOfRange},
    /* 5 */ {kBetween, 0, 3, runtime::kErrParamOutOfRange},
    /* 6 */ {kBetween, 1, 3, runtime::kErrParamOutOfRange},
    /* 7 */ {kBetween, 0, 4, runtime::kErrParamOutOfRange},
    /* 8 */ {kBetween, 0, 8, runtime::kErrParamOutOfRange},
    /* 9 */ {kBetween, 1, 8, runtime::kErrParamOutOfRange},
    /* 10 */ {kBetween, 0, 15, runtime::kErrParamOutOfRange},
    /* 11 */ {kBetween, 0, 18, runtime::kErrParamOutOfRange},
    /* 12 */ {kBetween, 0, 256, runtime::kErrParamOutOfRange},
    /* 13 */ {kBetween, 1, 256, runtime::kErrParamOutOfRange},
    /* 14 */ {kBetween, 0, 512, runtime::kErrParamOutOfRange},
    /* 15 */ {kBetween, 0, 1024, runtime::kErrParamOutOfRange},
    /* 16 */ {kBetween, 1, 1024, runtime::kErrParamOutOfRange},
    /* 17 */ {kBetween, 128, 1024, runtime::kErrParamOutOfRange},
    /* 18 */ {kBetween, 0, 2048, runtime::kErrParamOutOfRange},
    /* 19 */ {kBetween, 1, 2048, runtime::kErrParamOutOfRange},
    /* 20 */ {kBetween, 0, 8192, runtime::kErrParamOutOfRange},
    /* 21 */ {kBetween, 1, 8192, runtime::kErrParamOutOfRange},
    /* 22 */ {kBetween, 16, 8192, runtime::kErrParamOutOfRange},
    /* 23 */ {kBetween, 128, 8192, runtime::kErrParamOutOfRange},
    /* 24 */ {kColour, -1, 0xFFFFFF, runtime::kErrColourOrNoneOutOfRange},
    /* 25 */ {kColour, 0, 0xFFFFFF, runtime::kErrColourOutOfRange},
    /* 26 */ {kScreenX, 0, 0, runtime::kErrParamOutOfRange},
    /* 27 */ {kScreenY, 0, 0, runtime::kErrParamOutOfRange},
    /* 28 */ {kZeroToThree, 0, 3, runtime::kErrParamTooLarge},
};
// Ties the table length to `base::kRangeClassCount`, so a new range class without its row fails to
// compile.
static_assert(std::size(kRangeClasses) == base::kRangeClassCount, "kRangeClasses: one row per range class");

}  // namespace

bool CheckRange(int rangeClass, int64_t v, const char* command, const char* param) {
    // Takes a copy, so the screen cases can overwrite `max` without changing the table. The index
    // is not checked, so it must be below `base::kRangeClassCount`.
    RangeClass c = kRangeClasses[rangeClass];
    const uint32_t low = uint32_t(v);
    switch (c.kind) {
        case kNone: return true;
        case kAtLeast:
            if (v >= c.min) return true;
            runtime::ReportError(c.code, true, command, param, v, c.min);
            return false;
        case kScreenX:
        case kScreenY:
            // The bound comes from the current settings at every check; for example, a width of
            // 640 allows 0 to 639.
            c.max = (c.kind == kScreenX ? runtime::g_settings.width : runtime::g_settings.height) - 1;
            [[fallthrough]];
        case kBetween:
            // Subtracting `min` in unsigned arithmetic turns values below `min` into huge numbers,
            // so one comparison checks both ends. With class 6 (1 to 3), a value of 0 gives
            // 0xFFFFFFFF > 2 and fails, while 3 gives 2 <= 2 and passes. Only the low 32 bits take
            // part.
            if (uint32_t(low - uint32_t(c.min)) <= uint32_t(c.max - c.min)) return true;
            runtime::ReportError(c.code, true, command, param, v, c.min, c.max);
            return false;
        case kColour:
            // The low 32 bits are read as signed. Class 24 therefore accepts -1 and 0 to 0xFFFFFF,
            // and a value whose low half is 0xFFFFFFFF also counts as -1.
            if (int32_t(low) >= c.min && int32_t(low) <= c.max) return true;
            runtime::ReportError(c.code, true, command, param, v);
            return false;
        case kZeroToThree:
            if (v >= 0 && v <= 3) return true;
            // Below zero, the negative-value error is reported without a bound; above 3, the
            // too-large error is reported with 3 as the limit.
            if (v < 0) runtime::ReportError(runtime::kErrParamNegative, true, command, param, v);
            else runtime::ReportError(runtime::kErrParamTooLarge, true, command, param, v, 3);
            return false;
    }
    return true;
}

bool EvaluateArguments(int command, bool plainStrings) {
    // Before the loop, only the map entries of the previous command's ids are set back to 0. The
    // map then needs no full clear, and leftover slot contents stay unread because no map entry
    // points at them.
    ArgSlots& a = g_args;
    // Only the ids of the previous command need clearing.
    for (uint32_t p = 1; p <= a.count; ++p) a.map[a.slot[p].id] = 0;
    const ScriptThread* t = g_interpreter.currentThread;
    // Count and records are taken from the current thread at the current command. Each record is
    // `base::kArgumentRecordSize` bytes: id at byte 0, kind at 2, operator at 3, and little-endian
    // length and offset at 4 and 8.
    const uint32_t n = t->argCounts[g_interpreter.currentCommand];
    const uint8_t* rec = t->args[g_interpreter.currentCommand];
    a.count = n;
    for (uint32_t p = 1; p <= n; ++p, rec += base::kArgumentRecordSize) {
        ArgSlot& s = a.slot[p];
        s.id = rec[0];
        s.kind = rec[2];
        s.op = rec[3];
        s.length = base::ReadU32LE(rec + 4);
        s.offset = base::ReadU32LE(rec + 8);
        s.code = t->expr + s.offset;
        // Positions start at 1, because a map value of 0 means the parameter is absent.
        a.map[s.id] = uint8_t(p);
        const ParamDef* def = FindParamDef(command, s.id);
        // The map entry is already set when this check fails, so the failed command leaves a slot
        // mapped.
        if (!def) {   // checked at load for the record's own command; a handler of another command
            runtime::ReportError(runtime::kErrBadExpression, true);
            return false;
        }
        if (def->type == base::kTypeInt) {
            s.value = EvalInt(s.kind, s.code, s.length);
        } else if (def->type == base::kTypeString) {
            // The buffer is allocated the first time a slot holds a string and is then kept for
            // later commands; only `ResetArguments` frees it.
            if (!s.text) s.text.reset(new char[kStringBufferSize]);
            s.textLength = EvalString(plainStrings ? uint8_t(base::kEvalStrInt) : s.kind, s.code, s.length, s.text.get());
            s.value = 0;
        } else {
            // Parameters of any other type get no evaluation, no reference fields and no range
            // check; a handler reads only their expression bytes.
            continue;
        }
        // Copies the variable reference recorded by the evaluation just done, so a handler can
        // write back to the variable the argument named.
        s.refVar = g_eval.ref.var;
        s.refElement = g_eval.ref.element;
        s.refWhole = g_eval.ref.whole;
        // String parameters have value 0 at this point, so a range class on one checks 0.
        if (def->rangeClass && !CheckRange(def->rangeClass, s.value, CommandName(command), def->name.c_str()))
            return false;
    }
    return true;
}

}  // namespace vm
