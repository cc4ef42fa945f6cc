// var_edit.cpp -- VAR_EDIT and VAR_INFO.
#include "vm/var_edit.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "base/command_ids.h"
#include "base/sjis.h"
#include "base/sjis_width.h"
#include "platform/ui.h"
#include "runtime/error_report.h"
#include "vm/arguments.h"
#include "vm/command_table.h"
#include "vm/variables.h"
#include "vm/vm_texts.h"

namespace vm {

namespace p = base::param;

namespace {

// Skips start - 1 characters (answer 1 when the text ends first), then
// walks count characters (answer 2 when it ends first).
int WalkCharacters(std::string_view text, int64_t start, int64_t count, size_t* from, size_t* to) {
    // Walks by whole characters, so a double-byte character is never split. The start must land on
    // an existing character: for "abc", start 3 leaves `at` at 2, but start 4 reaches the end
    // inside the loop and answers 1. Only a start of 1 or less skips nothing.
    size_t at = 0;
    for (int64_t k = 1; k < start; ++k) {
        if (at >= text.size()) return 1;
        at += base::CharLength(text, at);
        if (at >= text.size()) return 1;
    }
    *from = at;
    // With `count` zero or negative this loop never runs, so `to` equals `from` and an empty text
    // still succeeds with start 1.
    for (int64_t k = 0; k < count; ++k) {
        if (at >= text.size()) return 2;
        at += base::CharLength(text, at);
    }
    *to = at;
    return 0;
}

// The type of a variable as a command sees it: a user variable's own, a
// system variable's by reading it.
uint8_t TypeOfVariable(int32_t number, int64_t element) {
    if (number < 0 || !VariableExists(number)) return base::kVarNone;
    // A user variable answers from its record even when the element lies outside it. A system
    // variable is read, and a failed read counts as no type.
    if (number >= base::kFirstUserVariable) return g_variables.records[size_t(number)].type;
    SysValue v;
    return ReadVariable(number, element, &v) == 0 ? v.type : uint8_t(base::kVarNone);
}

// The text of a string element, empty for anything else.
std::string TextOf(int32_t number, int64_t element) {
    SysValue v;
    if (number < 0 || !VariableExists(number) || ReadVariable(number, element, &v) != 0) return {};
    return v.type == base::kVarStr ? std::string(v.s) : std::string();
}

bool IsNumberType(uint8_t t) { return t == base::kVarInt || t == base::kVarReal; }

// The one-dimensional array an array operation works on, or null.
Variable* OneDimensional(int32_t number) {
    // Arrays of any other dimension count, system variables and records not yet created (`count`
    // 0) are all refused.
    if (number < base::kFirstUserVariable || !VariableExists(number)) return nullptr;
    Variable& v = g_variables.records[size_t(number)];
    return v.dimCount == 1 && v.count > 0 ? &v : nullptr;
}

// The plain system-modal box of the array operations; the command then
// ends its thread's turn without ending the program.
int ArrayRefused(const VmText& text) {
    // Returns -1 like the reported errors, so the caller stops at once.
    platform::ShowMessageBox(nullptr, text.sjis, nullptr, platform::kMbOk | platform::kMbSystemModal);
    return -1;
}

void ClearElement(Variable& v, size_t i) {
    // Only the vector of the variable's own type is touched; the other two stay empty after
    // creation.
    if (v.type == base::kVarInt) v.ints[i] = 0;
    else if (v.type == base::kVarReal) v.reals[i] = 0.0;
    else if (v.type == base::kVarStr) v.strs[i].clear();
}

void MoveElement(Variable& v, size_t to, size_t from) {
    // Strings are moved, not copied; the element moved from is overwritten or cleared by the
    // insert and remove loops that call this.
    if (v.type == base::kVarInt) v.ints[to] = v.ints[from];
    else if (v.type == base::kVarReal) v.reals[to] = v.reals[from];
    else if (v.type == base::kVarStr) v.strs[to] = std::move(v.strs[from]);
}

int Resize(Variable& v, const ArgSlot& a) {
    // The parameter's operator works on the current length. For example, 10 elements with add 5
    // give 15; divide by 0 keeps 10; no operator sets the length to the value itself.
    int64_t n = v.count;
    switch (a.op) {
        case base::kOpAdd: n = WrapAdd(n, a.value); break;
        case base::kOpSub: n = WrapSub(n, a.value); break;
        case base::kOpMul: n = WrapMul(n, a.value); break;
        case base::kOpDiv: n = a.value == 0 ? n : SafeDiv(n, a.value); break;
        default: n = a.value; break;
    }
    if (n <= 0) return ArrayRefused(kTextResizeInvalid);
    if (n > base::kMaxElements) {
        runtime::ReportError(runtime::kErrTooManyElements, true, int32_t(base::kMaxElements));
        return -1;
    }
    // Growing fills new elements with 0, 0.0 or ""; shrinking drops the tail. Only the first
    // dimension changes, which `OneDimensional` already ensured is the only one.
    if (v.type == base::kVarInt) v.ints.resize(size_t(n), 0);
    else if (v.type == base::kVarReal) v.reals.resize(size_t(n), 0.0);
    else v.strs.resize(size_t(n));
    v.dims[0] = uint32_t(n);
    v.count = n;
    return 0;
}

// Number and text conversion (parameter 6).
int Convert(const ArgSlot& src, int32_t toVar, int64_t toElement) {
    const uint8_t from = TypeOfVariable(src.refVar, src.refElement);
    const uint8_t to = TypeOfVariable(toVar, toElement);
    // Only number-to-text and text-to-number pass this check. A number to a number, or any type to
    // the same type, is refused.
    if ((IsNumberType(from) && IsNumberType(to)) || from == to) {
        runtime::ReportError(runtime::kErrConversionTypes, true);
        return -1;
    }
    SysValue v;
    if (ReadVariable(src.refVar, src.refElement, &v) != 0) return -1;
    char buf[400];
    if (from == base::kVarInt) {
        const int n = std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(v.i));
        return StoreString(toVar, toElement, std::string_view(buf, size_t(n)));
    }
    if (from == base::kVarReal) {
        const int n = std::snprintf(buf, sizeof buf, "%f", v.r);
        // The clamp keeps the view inside `buf` even when `snprintf` would have needed more room
        // or failed.
        return StoreString(toVar, toElement, std::string_view(buf, size_t(std::clamp(n, 0, int(sizeof buf) - 1))));
    }
    const std::string t(v.s);
    // A lowercase "0x" prefix reads hexadecimal digits of either case until the first other
    // character. For example, "0x1F" stores 31, and "0x" alone returns -1.
    if (t.size() >= 2 && t[0] == '0' && t[1] == 'x') {
        uint64_t value = 0;
        size_t d = 2;
        for (; d < t.size(); ++d) {
            const char c = t[d];
            const int h = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                                          : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
            if (h < 0) break;
            if (d - 2 == 16) return -1;   // more than 16 digits
            value = value << 4 | uint64_t(h);
        }
        if (d == 2) return -1;
        return StoreInt(toVar, toElement, int64_t(value));
    }
    bool real = false;
    // Only digits, '.' and '-' pass, and any '.' makes the value real. For example, "12.5" stores
    // 12.5 and "-3" stores -3. An empty text passes and `strtoll` gives 0.
    for (const char c : t) {
        if (!((c >= '0' && c <= '9') || c == '.' || c == '-')) {
            runtime::ReportError(runtime::kErrNotANumber, true);
            return -1;
        }
        real |= c == '.';
    }
    if (real) return StoreReal(toVar, toElement, std::strtod(t.c_str(), nullptr));
    return StoreInt(toVar, toElement, std::strtoll(t.c_str(), nullptr, 10));
}

}  // namespace

int SjisSubstring(std::string_view text, int64_t start, int64_t count, std::string* out) {
    size_t from = 0, to = 0;
    if (const int r = WalkCharacters(text, start, count, &from, &to)) return r;
    // A non-positive count yields an empty result.
    out->assign(text.substr(from, count > 0 ? to - from : 0));
    return 0;
}

int SjisDelete(std::string_view text, int64_t start, int64_t count, std::string* out) {
    size_t from = 0, to = 0;
    if (const int r = WalkCharacters(text, start, count, &from, &to)) return r;
    // A non-positive count deletes nothing, so the whole text comes back.
    if (count <= 0) to = from;
    out->assign(text.substr(0, from));
    out->append(text.substr(to));
    return 0;
}

int64_t SjisLength(std::string_view text) {
    int64_t n = 0;
    // Each step advances by one character's byte length. A text of two double-byte characters and
    // one single byte has 5 bytes and answers 3.
    for (size_t i = 0; i < text.size(); i += base::CharLength(text, i)) ++n;
    return n;
}

int CmdVarEdit() {
    if (!EvaluateArguments(base::kCmdVarEdit)) return -1;
    // Without a source only the re-creation of globals has something to work on.
    ArgSlot none{};
    // A variable number of -1 makes `TypeOfVariable` answer no type and `TextOf` answer "", so
    // operations that need a source fail or see nothing.
    none.refVar = -1;
    const bool hasSource = ArgPresent(p::kVarEditSource);
    const ArgSlot& src = hasSource ? Arg(p::kVarEditSource) : none;
    const bool hasTo = ArgPresent(p::kVarEditTo);
    // Without a destination, variable 0 element 0 stands in. The width and case conversions refuse
    // that below.
    const int32_t toVar = hasTo ? Arg(p::kVarEditTo).refVar : 0;
    const int64_t toElement = hasTo ? Arg(p::kVarEditTo).refElement : 0;

    // Conversion excludes every other operation of the command, and without a source it does
    // nothing.
    if (ArgPresent(p::kVarEditConvert)) return hasSource ? Convert(src, toVar, toElement) : 0;

    // Substring and deletion store into the destination or the source itself, and end the command.
    const bool substring = ArgPresent(p::kVarEditSubstring);
    if (substring || ArgPresent(p::kVarEditDelete)) {
        if (TypeOfVariable(src.refVar, src.refElement) != base::kVarStr ||
            (hasTo && TypeOfVariable(toVar, toElement) != base::kVarStr)) {
            runtime::ReportError(runtime::kErrStringVariableNeeded, true);
            return -1;
        }
        const std::string text = TextOf(src.refVar, src.refElement);
        const int64_t start = ArgInt(p::kVarEditStart), count = ArgInt(p::kVarEditLength);
        std::string result;
        const int r = substring ? SjisSubstring(text, start, count, &result) : SjisDelete(text, start, count, &result);
        if (r != 0) {
            runtime::ReportError(substring ? (r == 1 ? runtime::kErrSubstringStart : runtime::kErrSubstringEnd)
                                           : (r == 1 ? runtime::kErrDeleteStart : runtime::kErrDeleteEnd),
                                 true);
            return -1;
        }
        // With no destination, the result replaces the source element in place.
        return hasTo ? StoreString(toVar, toElement, result) : StoreString(src.refVar, src.refElement, result);
    }

    // Conversions of the source's text into the destination, in this order.
    struct Conversion {
        int id;
        std::string (*fn)(std::string_view);
    };
    static constexpr Conversion kConversions[] = {
        {p::kVarEditFullWidth, base::ToFullWidth},
        {p::kVarEditHalfWidth, base::ToHalfWidth},
        {p::kVarEditUpper, [](std::string_view s) { std::string t(s); base::AsciiUpperInPlace(t); return t; }},
        {p::kVarEditUpperAll, base::UpperAllLetters},
        {p::kVarEditLower, [](std::string_view s) { std::string t(s); base::AsciiLowerInPlace(t); return t; }},
        {p::kVarEditLowerAll, base::LowerAllLetters},
    };
    // Each conversion present reads the source afresh and writes the destination. With distinct
    // variables, only the last one present in table order decides the result; when the destination
    // is the source, they apply one after another.
    for (const Conversion& c : kConversions) {
        if (!ArgPresent(c.id)) continue;
        if (!hasTo) {   // the result would go to variable 0, which holds no string
            runtime::ReportError(runtime::kErrVariableType, true);
            return -1;
        }
        if (StoreString(toVar, toElement, c.fn(TextOf(src.refVar, src.refElement))) != 0) return -1;
    }

    // Resize, insert, remove and re-creation can all run in one command, in this order, after any
    // conversions.
    if (ArgPresent(p::kVarEditResize)) {
        Variable* v = OneDimensional(src.refVar);
        if (!v) return ArrayRefused(kTextResizeNotOneDimension);
        if (Resize(*v, Arg(p::kVarEditResize)) != 0) return -1;
    }
    if (ArgPresent(p::kVarEditInsert)) {
        Variable* v = OneDimensional(src.refVar);
        if (!v) return ArrayRefused(kTextInsertNotOneDimension);
        const int64_t i = ArgInt(p::kVarEditInsert);
        // The length is unchanged: the last element falls off and the chosen slot is cleared. For
        // example, [a b c d e] with insert 1 becomes [a _ b c d]; an index at or past 4 only
        // clears e.
        const size_t last = size_t(v->count - 1);
        // A negative index names no element: nothing moves.
        if (i >= 0) {
            const size_t at = uint64_t(i) >= last ? last : size_t(i);
            for (size_t k = last; k > at; --k) MoveElement(*v, k, k - 1);
            ClearElement(*v, at);
        }
    }
    if (ArgPresent(p::kVarEditRemove)) {
        Variable* v = OneDimensional(src.refVar);
        if (!v) return ArrayRefused(kTextDeleteNotOneDimension);
        const int64_t i = ArgInt(p::kVarEditRemove);
        // Elements after the index move down one and the freed last slot is cleared. For example,
        // [a b c d e] with remove 1 becomes [a c d e _]; an index outside the array changes
        // nothing.
        if (i >= 0 && i < v->count) {
            const size_t last = size_t(v->count - 1);
            for (size_t k = size_t(i); k < last; ++k) MoveElement(*v, k, k + 1);
            ClearElement(*v, last);
        }
    }
    if (ArgPresent(p::kVarEditResetGlobals)) {
        // Rows are indexed by the type constants and columns by group 1..4 less one, matching the
        // `selected[type][category - 1]` lookup in `RecreateGlobalVariables`.
        bool selected[4][4] = {};
        for (int k = 0; k < 4; ++k) {
            selected[base::kVarInt][k] = ArgPresent(p::kVarEditIntGroup1 + k);
            selected[base::kVarReal][k] = ArgPresent(p::kVarEditRealGroup1 + k);
            selected[base::kVarStr][k] = ArgPresent(p::kVarEditStrGroup1 + k);
        }
        if (RecreateGlobalVariables(selected) != 0) return -1;
    }
    return 0;
}

int CmdVarInfo() {
    if (!EvaluateArguments(base::kCmdVarInfo)) return -1;
    // Without both a source and a destination, the command does nothing and succeeds.
    if (!ArgPresent(p::kVarInfoSource) || !ArgPresent(p::kVarInfoTo)) return 0;
    const ArgSlot& src = Arg(p::kVarInfoSource);
    const ArgSlot& to = Arg(p::kVarInfoTo);
    auto store = [&](int64_t v) { return StoreInt(to.refVar, to.refElement, v); };
    const uint8_t type = TypeOfVariable(src.refVar, src.refElement);
    // Set only for user variables. System variables answer 0 for dimensions and sizes and -1 for
    // searches.
    const Variable* var = src.refVar >= base::kFirstUserVariable && VariableExists(src.refVar)
                              ? &g_variables.records[size_t(src.refVar)]
                              : nullptr;
    auto needString = [&]() {
        if (type == base::kVarStr) return true;
        runtime::ReportError(runtime::kErrStringVariableNeeded, true);
        return false;
    };

    // Only the first query present, in the order tested below, is answered.
    if (ArgPresent(p::kVarInfoType)) return store(type);
    if (ArgPresent(p::kVarInfoCharWidth)) {
        if (!needString()) return -1;
        const std::string t = TextOf(src.refVar, src.refElement);
        if (t.empty()) {
            runtime::ReportError(runtime::kErrEmptyCharWidth, true, CommandName(base::kCmdVarInfo),
                                 FindParamDef(base::kCmdVarInfo, p::kVarInfoCharWidth)->name.c_str());
            return -1;
        }
        // A lead byte marks a double-byte character, which answers 2; any other first byte answers
        // 1.
        return store(base::IsLeadByte(static_cast<unsigned char>(t[0])) ? 2 : 1);
    }
    if (ArgPresent(p::kVarInfoDimensions)) return store(var ? var->dimCount : 0);
    for (int k = 0; k < base::kMaxDimensions; ++k)
        if (ArgPresent(p::kVarInfoSize1 + k)) return store(var && k < var->dimCount ? var->dims[k] : 0);
    if (ArgPresent(p::kVarInfoLength)) {
        if (!needString()) return -1;
        return store(SjisLength(TextOf(src.refVar, src.refElement)));
    }
    if (ArgPresent(p::kVarInfoFind)) {
        if (!var) return store(-1);
        // The search starts inside the array; a negative start is the first element.
        const int64_t from = std::max<int64_t>(0, ArgInt(p::kVarInfoFrom));
        for (int64_t i = from; i < var->count; ++i) {
            const size_t k = size_t(i);
            // The value compared depends on the array's type; only the first match from `from`
            // upward is stored.
            const bool hit = var->type == base::kVarInt    ? var->ints[k] == ArgInt(p::kVarInfoFindInt)
                             : var->type == base::kVarReal ? var->reals[k] == double(ArgInt(p::kVarInfoFindReal))
                                                           : var->strs[k] == ArgText(p::kVarInfoFindStr);
            if (hit) return store(i);
        }
        return store(-1);
    }
    if (ArgPresent(p::kVarInfoSmallest)) {
        // A missing or non-string array stores nothing and succeeds.
        if (!var || var->type != base::kVarStr) return 0;
        // Start and end are held inside the array; an empty range finds nothing.
        const int64_t from = std::max<int64_t>(0, ArgInt(p::kVarInfoFrom));
        // The end defaults to the last element and is clamped to it. If the start is beyond the
        // end, the loop does not run and -1 is stored.
        const int64_t until = std::min<int64_t>(var->count - 1, ArgInt(p::kVarInfoUntil, var->count - 1));
        int64_t best = -1;
        for (int64_t i = from; i <= until; ++i)
            if (best < 0 || var->strs[size_t(i)] < var->strs[size_t(best)]) best = i;
        return store(best);
    }
    if (ArgPresent(p::kVarInfoCharCode)) {
        if (!needString()) return -1;
        const std::string t = TextOf(src.refVar, src.refElement);
        if (t.empty()) return store(0);
        const auto b0 = static_cast<unsigned char>(t[0]);
        // A double-byte character combines both bytes, high byte first. For example, bytes 130 and
        // 160 give 130 * 256 + 160 = 33440.
        if (base::CharLength(t, 0) == 2) return store(b0 * 256 + static_cast<unsigned char>(t[1]));
        return store(b0);
    }
    return 0;
}

}  // namespace vm
