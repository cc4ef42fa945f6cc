// commands_util.cpp -- CLIP_SET, CLIP_GET, MESSAGE_BOX, MATH, PERSPECTIVE,
// REG_READ and the reserved slots.
#include "vm/commands_util.h"

#include <cmath>
#include <cstring>

#include "base/command_ids.h"
#include "base/engine_state.h"
#include "base/hash.h"
#include "base/mt19937.h"
#include "base/sjis.h"
#include "platform/system.h"
#include "platform/ui.h"
#include "runtime/error_report.h"
#include "vm/arguments.h"
#include "vm/variables.h"

namespace vm {

namespace {

// The type of a user variable, kVarNone for anything else.
uint8_t TypeOf(int32_t number) {
    // Numbers below the first user variable get kVarNone without a lookup, so PERSPECTIVE and
    // ClearDestination treat them as numeric.
    return number >= base::kFirstUserVariable && VariableExists(number) ? g_variables.records[size_t(number)].type
                                                                        : uint8_t(base::kVarNone);
}

// Reads an element of any variable that exists; anything else reads as 0.
int ReadAny(int32_t number, int64_t element, SysValue* out) {
    *out = {base::kVarNone, 0, 0, {}};
    // A negative or unknown number returns 0 (success) with *out cleared, so the caller reads 0
    // rather than failing. Otherwise ReadVariable's own status is returned.
    if (number < 0 || !VariableExists(number)) return 0;
    return ReadVariable(number, element, out);
}

// Any type other than real is converted from its integer member.
double AsReal(const SysValue& v) { return v.type == base::kVarReal ? v.r : double(v.i); }

// A result of 0 (or 0.0, or "") for the destination's type.
int ClearDestination(const ArgSlot& to) {
    // Variables outside the user range fall to the default branch and receive integer 0. The
    // store's status is returned, and callers treat non-zero as failure.
    switch (TypeOf(to.refVar)) {
        case base::kVarStr: return StoreString(to.refVar, to.refElement, {});
        case base::kVarReal: return StoreReal(to.refVar, to.refElement, 0.0);
        default: return StoreInt(to.refVar, to.refElement, 0);
    }
}

// The mouse cursor must be visible while a dialog waits for the player.
void MakeCursorVisible() {
    // Calls ShowCursor(true) until it returns 0 or more, at most 64 times, so a result that stays
    // negative cannot hang the command.
    for (int i = 0; i < 64 && platform::ShowCursor(true) < 0; ++i) {
    }
}

// ---- the formula reader --------------------------------------------------------

struct FormulaReader {
    // The formula text. p is the read position in it, and depth counts the open parentheses, which
    // Factor checks against kFormulaMaxNesting.
    std::string_view s;
    size_t p = 0;
    int depth = 0;

    // The next token's first byte without taking it; 0 at the end.
    char Peek() {
        while (p < s.size() && (s[p] == ' ' || s[p] == '\t')) ++p;
        // A line feed is reported as the end but left unread, so every later Peek also sees the
        // end and the rest of the text is ignored. A NUL byte likewise peeks as 0.
        if (p >= s.size() || s[p] == '\n') return 0;
        return s[p];
    }
    static bool IsDigit(char c) { return c >= '0' && c <= '9'; }

    int64_t Number() {
        // As strtoll reads a run of digits: past the range it stays at the top.
        uint64_t v = 0;
        bool over = false;
        while (p < s.size() && IsDigit(s[p])) {
            const unsigned d = unsigned(s[p++] - '0');
            // This tests v*10+d > INT64_MAX without overflowing. With v = 922337203685477580, d =
            // 7 passes, but d = 8 gives the limit 922337203685477579, so over is set. Later digits
            // are still consumed.
            if (v > (uint64_t(INT64_MAX) - d) / 10) over = true;
            else v = v * 10 + d;
        }
        return over ? INT64_MAX : int64_t(v);
    }

    int64_t Factor() {
        const char c = Peek();
        if (IsDigit(c)) return Number();
        // A "(" beyond the nesting limit is left unread and gives 0, so the enclosing Term and
        // Formula meet it as an unknown token and stop.
        if (c == '(' && depth < kFormulaMaxNesting) {
            ++p;
            ++depth;
            const int64_t v = Formula();
            --depth;
            // A missing ")" is tolerated: "(1+2" is 3.
            if (Peek() == ')') ++p;
            return v;
        }
        return 0;   // fits nowhere: not taken, so the formula ends here
    }

    int64_t Term() {
        int64_t v = Factor();
        for (char c = Peek(); c == '*' || c == '/' || c == '%'; c = Peek()) {
            ++p;
            const int64_t r = Factor();
            // Division by 0 is skipped, but the loop goes on: "7/0*2" keeps 7, then multiplies to
            // 14.
            if (c == '*') v = WrapMul(v, r);
            else if (r != 0) v = c == '/' ? SafeDiv(v, r) : SafeRem(v, r);
        }
        return v;
    }

    int64_t Formula() {
        bool negate = false;
        if (const char c = Peek(); c == '+' || c == '-') {
            ++p;
            negate = c == '-';
        }
        int64_t v = Term();
        // The sign is applied after the whole first Term, so "-2*3" is -6 and "-2+3" is 1.
        if (negate) v = WrapSub(0, v);
        for (char c = Peek(); c == '+' || c == '-'; c = Peek()) {
            ++p;
            if (!Peek()) break;   // an operator with nothing after it ends the formula
            const int64_t r = Term();
            // Precedence comes from the call structure. Each Term consumes all of its * / % first,
            // so "2+3*4" is 2 + 12 = 14.
            v = c == '+' ? WrapAdd(v, r) : WrapSub(v, r);
        }
        return v;
    }
};

// Returns -1 when evaluating the arguments fails, otherwise 0.
int Reserved(int command) { return EvaluateArguments(command) ? 0 : -1; }

}  // namespace

int64_t FormulaValue(std::string_view text) {
    // A fresh reader is made for each call, so no position or depth carries over between formulas.
    FormulaReader r{text};
    return r.Formula();
}

std::string WithoutControlCharacters(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const size_t n = base::CharLength(text, i);
        // Whole characters are stepped over by CharLength, so a two-byte character is kept as a
        // unit and never split. Single bytes from 128 up pass the > 31 test and are kept.
        if (n == 2 || static_cast<unsigned char>(text[i]) > 31) out.append(text.substr(i, n));
        i += n;
    }
    return out;
}

// ---- clipboard ------------------------------------------------------------------

int CmdClipSet() {
    if (!EvaluateArguments(base::kCmdClipSet)) return -1;
    if (!ArgPresent(base::param::kClipSetSet) || !ArgPresent(base::param::kClipSetText)) return 0;
    std::string_view text = ArgText(base::param::kClipSetText);
    // The text stops at its first NUL byte: "ab\0cd" sets "ab".
    if (const size_t nul = text.find('\0'); nul != text.npos) text = text.substr(0, nul);
    // Only an out-of-memory result is reported and fails the command. Any other outcome of
    // SetClipboardText returns 0.
    if (platform::SetClipboardText(text) == platform::kClipboardNoMemory) {
        runtime::ReportError(runtime::kErrOutOfMemory, true);
        return -1;
    }
    return 0;
}

// The byte cap passed to GetClipboardText with each request.
inline constexpr size_t kClipboardTake = 1024;

int CmdClipGet() {
    if (!EvaluateArguments(base::kCmdClipGet)) return -1;
    if (!ArgPresent(base::param::kClipGetGet) || !ArgPresent(base::param::kClipGetTo)) return 0;
    std::string text;
    if (!platform::GetClipboardText(&text, kClipboardTake)) return -1;   // no text: try again next pass
    const ArgSlot& to = Arg(base::param::kClipGetTo);
    // Tabs, carriage returns and line feeds are single bytes of 31 or less, so they are dropped
    // from the stored text.
    return StoreString(to.refVar, to.refElement, WithoutControlCharacters(text));
}

// ---- message boxes -----------------------------------------------------------------

int CmdMessageBox() {
    namespace p = base::param;
    if (!EvaluateArguments(base::kCmdMessageBox)) return -1;
    // With Skip present, nothing is shown and no destination is written.
    if (ArgPresent(p::kMessageBoxSkip)) return 0;
    const std::string caption(ArgText(p::kMessageBoxCaption));
    const std::string text(ArgText(p::kMessageBoxText));
    const platform::WindowHandle owner = runtime::g_errorReport.owner;
    int result;
    // The input path ignores the button, default-button and icon parameters. When ShowInputDialog
    // returns true, it stores 1 in the result variable and the answer in the input variable, each
    // only when that parameter is given.
    if (ArgPresent(p::kMessageBoxInput)) {
        MakeCursorVisible();
        const std::string initial(ArgText(p::kMessageBoxInputText));
        const platform::InputDialogDesc d{owner, caption.c_str(), text.c_str(), initial.c_str(),
                                          ArgInt(p::kMessageBoxInputLimit)};
        std::string answer;
        if (!platform::ShowInputDialog(d, &answer)) return -1;
        if (ArgPresent(p::kMessageBoxTo)) {
            const ArgSlot& to = Arg(p::kMessageBoxTo);
            if (StoreInt(to.refVar, to.refElement, 1) != 0) return -1;
        }
        if (ArgPresent(p::kMessageBoxInputTo)) {
            const ArgSlot& to = Arg(p::kMessageBoxInputTo);
            if (StoreString(to.refVar, to.refElement, answer) != 0) return -1;
        }
        return 0;
    }
    uint32_t flags = platform::kMbOk;
    bool yesNoSet = false;
    // Later checks override earlier ones, so if OK/Cancel and Yes/No/Cancel are both given, the
    // box is Yes/No/Cancel.
    if (ArgPresent(p::kMessageBoxOkCancel)) flags = platform::kMbOkCancel;
    if (ArgPresent(p::kMessageBoxYesNo)) flags = platform::kMbYesNo, yesNoSet = true;
    if (ArgPresent(p::kMessageBoxYesNoCancel)) flags = platform::kMbYesNoCancel, yesNoSet = true;
    const int64_t def = ArgInt(p::kMessageBoxDefaultButton);
    // Only 2 and 3 change the default button; any other value keeps the first.
    if (def == 2) flags |= platform::kMbDefButton2;
    else if (def == 3) flags |= platform::kMbDefButton3;
    switch (ArgInt(p::kMessageBoxIcon)) {
        case 1: flags |= platform::kMbIconInformation; break;
        case 2: flags |= platform::kMbIconQuestion; break;
        case 3: flags |= platform::kMbIconWarning; break;
        case 4: flags |= platform::kMbIconError; break;
        default: break;
    }
    MakeCursorVisible();
    const int answer = platform::ShowMessageBox(owner, text.c_str(), caption.c_str(), flags);
    if (yesNoSet) {
        // Results number the buttons from the first: Yes/No/Cancel gives 1/2/3 and OK/Cancel gives
        // 1/2. Any other answer maps to 0.
        result = answer == platform::kIdYes ? 1 : answer == platform::kIdNo ? 2 : answer == platform::kIdCancel ? 3 : 0;
    } else {
        result = answer == platform::kIdOk ? 1 : answer == platform::kIdCancel ? 2 : 0;
    }
    if (result == 0) return -1;   // the box could not be shown
    if (ArgPresent(p::kMessageBoxTo)) {
        const ArgSlot& to = Arg(p::kMessageBoxTo);
        return StoreInt(to.refVar, to.refElement, result);
    }
    return 0;
}

// ---- MATH -----------------------------------------------------------------------

namespace {

// kReal1 and kReal2 call fn1 or fn2. The other operations use neither pointer and run their own
// branch in CmdMath.
enum class MathOp { kReal1, kReal2, kRandom, kCrc, kFormula, kAbs };
struct MathRow {
    int id;
    double (*fn1)(double);
    double (*fn2)(double, double);
    MathOp op;
    bool realMode;   // x evaluated in real mode whatever its kind
};
double Sin(double x) { return std::sin(x); }
double Cos(double x) { return std::cos(x); }
double Tan(double x) { return std::tan(x); }
double Asin(double x) { return std::asin(x); }
double Acos(double x) { return std::acos(x); }
double Sinh(double x) { return std::sinh(x); }
double Cosh(double x) { return std::cosh(x); }
double Tanh(double x) { return std::tanh(x); }
double Atan(double x) { return std::atan(x); }
double Atan2(double y, double x) { return std::atan2(y, x); }
double Sqrt(double x) { return std::sqrt(x); }
double Exp(double x) { return std::exp(x); }
double Log(double x) { return std::log(x); }
double Log10(double x) { return std::log10(x); }
double Pow(double x, double y) { return std::pow(x, y); }

namespace mp = base::param;
// In the order the operations are looked for: the first present one runs.
constexpr MathRow kMathRows[] = {
    {mp::kMathSin, Sin, nullptr, MathOp::kReal1, true},
    {mp::kMathCos, Cos, nullptr, MathOp::kReal1, true},
    {mp::kMathTan, Tan, nullptr, MathOp::kReal1, false},
    {mp::kMathAsin, Asin, nullptr, MathOp::kReal1, false},
    {mp::kMathAcos, Acos, nullptr, MathOp::kReal1, false},
    {mp::kMathSinh, Sinh, nullptr, MathOp::kReal1, false},
    {mp::kMathCosh, Cosh, nullptr, MathOp::kReal1, false},
    {mp::kMathTanh, Tanh, nullptr, MathOp::kReal1, false},
    {mp::kMathAtan, Atan, nullptr, MathOp::kReal1, false},
    {mp::kMathAtan2, nullptr, Atan2, MathOp::kReal2, false},
    {mp::kMathSqrt, Sqrt, nullptr, MathOp::kReal1, false},
    {mp::kMathAbs, nullptr, nullptr, MathOp::kAbs, false},
    {mp::kMathExp, Exp, nullptr, MathOp::kReal1, false},
    {mp::kMathLog, Log, nullptr, MathOp::kReal1, false},
    {mp::kMathLog10, Log10, nullptr, MathOp::kReal1, false},
    {mp::kMathPow, nullptr, Pow, MathOp::kReal2, false},
    {mp::kMathRandom, nullptr, nullptr, MathOp::kRandom, false},
    {mp::kMathCrc32, nullptr, nullptr, MathOp::kCrc, false},
    {mp::kMathFormula, nullptr, nullptr, MathOp::kFormula, false},
};

// An absent parameter reads as 0.0. realMode forces the real evaluator (set for Sin and Cos);
// otherwise the argument's own kind is passed on.
double RealOf(int id, bool realMode) {
    if (!ArgPresent(id)) return 0.0;
    const ArgSlot& a = Arg(id);
    return EvalReal(realMode ? uint8_t(base::kEvalReal) : a.kind, a.code, a.length);
}
int64_t IntOf(int id) {
    if (!ArgPresent(id)) return 0;
    const ArgSlot& a = Arg(id);
    return EvalInt(a.kind, a.code, a.length);
}

}  // namespace

int64_t RandomInRange(int64_t x, int64_t y, uint32_t r) {
    // Example: x=1, y=6 gives width 6, and r=10 gives offset 4, so the result is 5; swapped bounds
    // give the same. For x=INT64_MIN and y=INT64_MAX, the width wraps to 0 and r is used whole.
    if (y < x) std::swap(x, y);
    // The width in unsigned arithmetic: 0 stands for the whole 64-bit range.
    const uint64_t width = uint64_t(y) - uint64_t(x) + 1;
    const uint64_t offset = width == 0 ? uint64_t(r) : uint64_t(r) % width;
    return int64_t(uint64_t(x) + offset);
}

int CmdMath() {
    if (!EvaluateArguments(base::kCmdMath)) return -1;
    const MathRow* row = nullptr;
    // Only the first present operation in kMathRows runs; others in the same call are ignored.
    // With none present, nothing is stored.
    for (const MathRow& r : kMathRows)
        if (ArgPresent(r.id)) {
            row = &r;
            break;
        }
    if (!row) return 0;
    const bool hasTo = ArgPresent(mp::kMathTo);
    const ArgSlot& to = Arg(mp::kMathTo);
    // Without a destination, the value is still computed, nothing is stored and 0 is returned.
    auto storeReal = [&](double v) { return hasTo ? StoreReal(to.refVar, to.refElement, v) : 0; };
    auto storeInt = [&](int64_t v) { return hasTo ? StoreInt(to.refVar, to.refElement, v) : 0; };
    switch (row->op) {
        case MathOp::kReal1: {
            const double x = RealOf(mp::kMathX, row->realMode);
            // QuitRequested is checked after evaluating and before storing, so when it is set no
            // result is written and -1 is returned.
            if (base::QuitRequested()) return -1;
            return storeReal(row->fn1(x));
        }
        case MathOp::kReal2: {
            const double x = RealOf(mp::kMathX, false);
            const double y = RealOf(mp::kMathY, false);
            if (base::QuitRequested()) return -1;
            return storeReal(row->fn2(x, y));
        }
        case MathOp::kAbs: {
            if (!ArgPresent(mp::kMathX)) return storeInt(0);
            const ArgSlot& x = Arg(mp::kMathX);
            // Integer kinds keep an integer result; negating INT64_MIN wraps back to INT64_MIN.
            // Every other kind goes through EvalReal and stores a real.
            if (x.kind == base::kEvalInt || x.kind == base::kEvalStrInt) {
                const int64_t v = EvalInt(x.kind, x.code, x.length);
                if (base::QuitRequested()) return -1;
                return storeInt(v < 0 ? WrapSub(0, v) : v);
            }
            const double v = EvalReal(x.kind, x.code, x.length);
            if (base::QuitRequested()) return -1;
            return storeReal(std::fabs(v));
        }
        case MathOp::kRandom: {
            const int64_t x = IntOf(mp::kMathX);
            const int64_t y = IntOf(mp::kMathY);
            if (base::QuitRequested()) return -1;
            // Each random draw advances the engine's shared Mersenne Twister state by one value.
            return storeInt(RandomInRange(x, y, base::MtNext(base::g_engine.random)));
        }
        case MathOp::kCrc: {
            std::string_view text = ArgText(mp::kMathText);
            // Only the bytes before the first NUL are hashed. The 32-bit CRC widened to int64 is
            // never negative.
            if (const size_t nul = text.find('\0'); nul != text.npos) text = text.substr(0, nul);
            return storeInt(int64_t(base::Crc32(text)));
        }
        case MathOp::kFormula:
            return storeInt(FormulaValue(ArgText(mp::kMathText)));
    }
    return 0;
}

// ---- PERSPECTIVE ---------------------------------------------------------------

int CmdPerspective() {
    if (!EvaluateArguments(base::kCmdPerspective)) return -1;
    // Both the integer and the real array must be given; otherwise nothing happens and 0 is
    // returned.
    if (!ArgPresent(base::param::kPerspectiveInts) || !ArgPresent(base::param::kPerspectiveReals)) return 0;
    const int32_t a = Arg(base::param::kPerspectiveInts).refVar;
    const int32_t rv = Arg(base::param::kPerspectiveReals).refVar;
    // Both are read as numbers whatever their type; strings hold none.
    if (TypeOf(a) == base::kVarStr || TypeOf(rv) == base::kVarStr) {
        runtime::ReportError(runtime::kErrVariableType, true);
        return -1;
    }
    SysValue v;
    // A(k) reads element k of the integer array and truncates a real element. R(k) reads element k
    // of the real array and converts an integer. Both share v and treat a failed read as 0.0.
    auto A = [&](int k) -> double {
        if (ReadAny(a, k, &v) != 0) return 0.0;
        return v.type == base::kVarReal ? double(TruncateReal(v.r)) : double(v.i);
    };
    auto R = [&](int k) -> double { return ReadAny(rv, k, &v) != 0 ? 0.0 : AsReal(v); };
    // 2 raised to t/100: t=100 gives 2, t=0 gives 1, and t=-100 gives 0.5.
    auto pow2 = [](double t) { return std::pow(2.0, t / 100.0); };
    double X, Y, SX, SY;
    // With element 7 non-zero, no scale is applied. For R(13)=320, R(18)=50 and R(16)=200, X = 320
    // - 50*200/100 = 220, and SX is R(16) unchanged.
    if (A(7) != 0) {
        X = R(13) - R(18) * R(16) / 100;
        Y = R(14) - R(19) * R(17) / 100;
        SX = R(16);
        SY = R(17);
    } else {
        const double P = R(20) / 100, Q = R(21) / 100;
        const double D = R(30) + R(5);
        const double K1 = pow2(D + R(27) - R(8));
        const double X0 = A(5) * 0.5 + R(11) * P + (R(6) - R(9) - P * (R(3) + R(28))) * K1;
        const double Y0 = A(6) * 0.5 + R(12) * Q + (R(7) - R(10) - Q * (R(4) + R(29))) * K1;
        double K2, X1, Y1;
        // Equal elements 1 and 2 keep X0 and Y0 as they are. Otherwise, element 4 equal to 0 adds
        // the R(13)/R(14) terms, and a non-zero element 4 also brings in R(22) to R(26) and scales
        // by R(24).
        if (A(1) == A(2)) {
            K2 = pow2(D + R(27) - R(15));
            X1 = X0;
            Y1 = Y0;
        } else if (A(4) == 0) {
            K2 = pow2(D + R(27) - R(15));
            X1 = (R(13) * P - R(18)) * K2 + X0 + R(9) * K1;
            Y1 = (R(14) * Q - R(19)) * K2 + Y0 + R(10) * K1;
        } else {
            K2 = pow2(D + R(27) - R(24));
            X1 = ((R(13) + R(22)) * P - R(18) - R(25)) * K2 + X0 + R(9) * K1;
            Y1 = ((R(14) + R(23)) * Q - R(19) - R(26)) * K2 + Y0 + R(10) * K1;
        }
        // With R(16)=100 the added term vanishes and X is X1. SX and SY are R(16) and R(17) scaled
        // by K2.
        X = X1 + (100 - R(16)) * R(18) * K2 / 100;
        Y = Y1 + (100 - R(17)) * R(19) * K2 / 100;
        SX = R(16) * K2;
        SY = R(17) * K2;
    }
    if (base::QuitRequested()) return -1;
    const double out[4] = {X, Y, SX, SY};
    // X, Y, SX and SY go to elements 31 to 34 of the real array in that order. A failing store
    // skips the rest and returns -1.
    for (int k = 0; k < 4; ++k)
        if (StoreReal(rv, 31 + k, out[k]) != 0) return -1;
    return 0;
}

// ---- REG_READ -------------------------------------------------------------------

namespace {
// Each prefix's position is the root number passed to ReadRegistryValue. Each ends with a
// backslash, so a root name matches only when followed by a separator.
constexpr const char* kRegistryRoots[platform::kRegistryRootCount] = {
    "HKEY_CLASSES_ROOT\\",     "HKEY_CURRENT_USER\\",   "HKEY_LOCAL_MACHINE\\", "HKEY_USERS\\",
    "HKEY_PERFORMANCE_DATA\\", "HKEY_CURRENT_CONFIG\\", "HKEY_DYN_DATA\\"};
// The value buffer: a value of up to this many bytes reads.
constexpr size_t kRegistryValueCap = 1024;
}  // namespace

int CmdRegRead() {
    namespace p = base::param;
    if (!EvaluateArguments(base::kCmdRegRead)) return -1;
    if (!ArgPresent(p::kRegReadTo)) return 0;
    const ArgSlot& to = Arg(p::kRegReadTo);
    std::string value;
    bool ok = false;
    if (ArgPresent(p::kRegReadKey)) {
        std::string path(ArgText(p::kRegReadKey));
        base::ReplaceSingleByte(path, '/', '\\');
        int root = -1;
        size_t prefix = 0;
        for (int r = 0; r < platform::kRegistryRootCount && root < 0; ++r) {
            const size_t n = std::strlen(kRegistryRoots[r]);
            // The comparison is case-sensitive. Example: HKEY_CURRENT_USER\Software matches root 1
            // with an 18-byte prefix, leaving Software as the path.
            if (path.compare(0, n, kRegistryRoots[r]) == 0) root = r, prefix = n;
        }
        if (root < 0) return 0;   // no known root: nothing happens
        const std::string name(ArgText(p::kRegReadValue));
        // Without a value parameter, the name is passed as null. The value is read with a cap of
        // kRegistryValueCap bytes.
        ok = platform::ReadRegistryValue(root, path.substr(prefix),
                                         ArgPresent(p::kRegReadValue) ? name.c_str() : nullptr, &value,
                                         kRegistryValueCap);
    }
    // A missing key parameter or a failed read clears the destination to 0, 0.0 or an empty string
    // according to its type.
    if (!ok) return ClearDestination(to);
    if (TypeOf(to.refVar) != base::kVarStr) return 0;   // a number destination is left alone
    // The stored text ends at its first NUL byte.
    if (const size_t nul = value.find('\0'); nul != value.npos) value.resize(nul);
    return StoreString(to.refVar, to.refElement, value);
}

// ---- reserved slots ------------------------------------------------------------------

int CmdReserved15() { return Reserved(base::kCmdReserved15); }
int CmdReserved66() { return Reserved(base::kCmdReserved66); }
int CmdReserved67() { return Reserved(base::kCmdReserved67); }
int CmdReserved68() { return Reserved(base::kCmdReserved68); }
int CmdReserved76() { return Reserved(base::kCmdReserved76); }
int CmdReserved88() { return Reserved(base::kCmdReserved88); }
int CmdReserved99() { return Reserved(base::kCmdReserved99); }
int CmdReserved101() { return Reserved(base::kCmdReserved101); }

}  // namespace vm
