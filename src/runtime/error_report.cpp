// error_report.cpp -- the error-text table, safe formatting of error texts,
// the report operations, the error dialog call and ERROR_CHECK.
#include "runtime/error_report.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "base/bytes.h"
#include "base/engine_state.h"
#include "base/sjis.h"
#include "runtime/error_texts.h"

namespace runtime {

ErrorReportState g_errorReport;

namespace {

// ---- the loaded error-text file ----------------------------------------------

struct ErrorTextTable {
    std::vector<uint8_t> image;  // the file as read; texts point into it
    uint32_t count = 0;
    uint32_t codes[kMaxErrorTexts];
    uint32_t offsets[kMaxErrorTexts];
};
ErrorTextTable g_texts;

const char* BuiltinText(ErrorCode code) {
    if (code == kErrLicenseNotices) return kLicenseNotices;
    for (const auto& b : kBuiltinErrorTexts)
        if (b.code == code) return b.text.sjis;
    return nullptr;
}

// ---- bounded output ------------------------------------------------------------

// Appends to a fixed buffer, never past cap - 1 bytes, and never leaves half
// of a double-byte character at the end.
struct BoundedOut {
    char* buf;
    size_t cap;
    size_t len = 0;
    bool full = false;

    void Put(std::string_view s) {
        if (full || cap == 0) return;
        size_t room = cap - 1 - len;
        if (s.size() <= room) {
            std::memcpy(buf + len, s.data(), s.size());
            len += s.size();
        } else {
            len += base::CopyBounded(buf + len, room + 1, s);
            full = true;
        }
        buf[len] = '\0';
    }
    void Pad(size_t n) {
        static const char kSpaces[] = "                                ";
        while (n > 0 && !full) {
            size_t k = std::min(n, sizeof kSpaces - 1);
            Put(std::string_view(kSpaces, k));
            n -= k;
        }
    }
};

// One parsed conversion of a format.
struct Conversion {
    char flags[8];
    int flagCount = 0;
    int width = -1;
    int precision = -1;
    char type = 0;
};

enum class ArgClass { kNone, kInteger, kReal, kString };

ArgClass ClassOf(char type) {
    switch (type) {
    case 'd': case 'i': case 'u': case 'x': case 'X': case 'o': case 'c':
        return ArgClass::kInteger;
    case 'e': case 'E': case 'f': case 'F': case 'g': case 'G': case 'a': case 'A':
        return ArgClass::kReal;
    case 's':
        return ArgClass::kString;
    default:
        return ArgClass::kNone;  // n, p, S, C, Z, '*' and anything unknown
    }
}

bool Matches(ArgClass c, const ErrorArg& a) {
    switch (c) {
    case ArgClass::kInteger: return a.kind == ErrorArg::kInt32 || a.kind == ErrorArg::kInt64;
    case ArgClass::kReal: return a.kind == ErrorArg::kReal;
    case ArgClass::kString: return a.kind == ErrorArg::kString;
    default: return false;
    }
}

// Reads a decimal number of at most four digits' worth; larger values are
// held at 1023, which is already more than any message can show.
int ReadNumber(const char*& p) {
    int v = 0;
    while (*p >= '0' && *p <= '9') {
        v = std::min(v * 10 + (*p - '0'), 1023);
        ++p;
    }
    return v;
}

// Parses the conversion after a '%' (p points past it). Returns false for a
// conversion this formatter refuses.
bool ParseConversion(const char*& p, Conversion* c) {
    while (*p && std::strchr("-+ #0", *p)) {
        if (c->flagCount < 7) c->flags[c->flagCount++] = *p;
        ++p;
    }
    c->flags[c->flagCount] = '\0';
    if (*p == '*') return false;
    if (*p >= '0' && *p <= '9') c->width = ReadNumber(p);
    if (*p == '.') {
        ++p;
        if (*p == '*') return false;
        c->precision = ReadNumber(p);
    }
    // Length modifiers, the C ones and Microsoft's I64/I32/I. The argument's
    // own width decides how it is shown, so they are read and set aside.
    if (p[0] == 'I' && p[1] == '6' && p[2] == '4') p += 3;
    else if (p[0] == 'I' && p[1] == '3' && p[2] == '2') p += 3;
    else if (p[0] == 'h' && p[1] == 'h') p += 2;
    else if (p[0] == 'l' && p[1] == 'l') p += 2;
    else if (*p && std::strchr("hlLqjztIw", *p)) ++p;
    c->type = *p;
    if (ClassOf(c->type) == ArgClass::kNone) return false;
    ++p;
    return true;
}

// Writes one argument by its conversion.
void WriteConversion(BoundedOut& out, const Conversion& c, const ErrorArg& a) {
    if (c.type == 's') {
        std::string_view s = a.s;
        // Only the bytes up to a terminator count, as printf would read them.
        s = s.substr(0, std::min(s.size(), s.find('\0')));
        if (c.precision >= 0 && static_cast<size_t>(c.precision) < s.size()) {
            // Cut at a character boundary.
            size_t i = 0;
            while (i < s.size()) {
                size_t n = base::CharLength(s, i);
                if (i + n > static_cast<size_t>(c.precision)) break;
                i += n;
            }
            s = s.substr(0, i);
        }
        bool left = std::strchr(c.flags, '-') != nullptr;
        size_t pad = c.width > 0 && static_cast<size_t>(c.width) > s.size() ? c.width - s.size() : 0;
        if (!left) out.Pad(pad);
        out.Put(s);
        if (left) out.Pad(pad);
        return;
    }
    char spec[32];
    char* q = spec;
    *q++ = '%';
    for (int i = 0; i < c.flagCount; ++i) *q++ = c.flags[i];
    if (c.width >= 0) q += std::snprintf(q, 12, "%d", c.width);
    if (c.precision >= 0) q += std::snprintf(q, 13, ".%d", c.precision);
    char piece[2200];
    if (ClassOf(c.type) == ArgClass::kReal) {
        *q++ = c.type;
        *q = '\0';
        std::snprintf(piece, sizeof piece, spec, a.r);
    } else if (c.type == 'c') {
        *q++ = 'c';
        *q = '\0';
        std::snprintf(piece, sizeof piece, spec, static_cast<int>(static_cast<unsigned char>(a.i)));
        if (static_cast<unsigned char>(a.i) == 0) piece[0] = '\0';
    } else {
        // Each value is shown at its own width: a 32-bit argument as 32 bits,
        // a 64-bit one whole, whatever length the text asked for.
        *q++ = 'l';
        *q++ = 'l';
        *q++ = c.type;
        *q = '\0';
        if (c.type == 'd' || c.type == 'i') {
            std::snprintf(piece, sizeof piece, spec, static_cast<long long>(a.i));
        } else {
            unsigned long long u = a.kind == ErrorArg::kInt32 ? static_cast<uint32_t>(a.i) : static_cast<uint64_t>(a.i);
            std::snprintf(piece, sizeof piece, spec, u);
        }
    }
    out.Put(piece);
}

bool FormatInto(BoundedOut& out, const char* format, std::span<const ErrorArg> args) {
    // First pass: check every conversion against its argument.
    size_t used = 0;
    for (const char* p = format; *p;) {
        if (*p != '%') {
            ++p;
            continue;
        }
        ++p;
        if (*p == '%') {
            ++p;
            continue;
        }
        Conversion c;
        if (!ParseConversion(p, &c)) return false;
        if (used >= args.size() || !Matches(ClassOf(c.type), args[used])) return false;
        ++used;
    }
    // Second pass: write.
    used = 0;
    const char* run = format;
    for (const char* p = format; *p;) {
        if (*p != '%') {
            ++p;
            continue;
        }
        out.Put(std::string_view(run, p - run));
        ++p;
        if (*p == '%') {
            out.Put("%");
            run = ++p;
            continue;
        }
        Conversion c;
        ParseConversion(p, &c);
        WriteConversion(out, c, args[used++]);
        run = p;
    }
    out.Put(std::string_view(run));
    return true;
}

// The default text, then the code and each argument on a line of its own, so
// a text the game's file lacks (or words wrongly) still tells what happened.
void WriteDefault(BoundedOut& out, ErrorCode code, std::span<const ErrorArg> args) {
    out.Put(kTextDefaultError.sjis);
    char line[48];
    std::snprintf(line, sizeof line, "\n\nErrorCode = %d", static_cast<int>(code));
    out.Put(line);
    for (const ErrorArg& a : args) {
        out.Put("\n");
        switch (a.kind) {
        case ErrorArg::kString:
            out.Put(a.s.substr(0, std::min(a.s.size(), a.s.find('\0'))));
            break;
        case ErrorArg::kReal:
            std::snprintf(line, sizeof line, "%g", a.r);
            out.Put(line);
            break;
        default:
            std::snprintf(line, sizeof line, "%lld", static_cast<long long>(a.i));
            out.Put(line);
            break;
        }
    }
}

// Turns each line feed that has no carriage return before it into CR LF, as
// a multi-line edit box wants its lines.
std::string WithCrLf(std::string_view s) {
    std::string out;
    out.reserve(s.size() + s.size() / 16);
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\n' && (i == 0 || s[i - 1] != '\r')) out += '\r';
        out += s[i];
    }
    return out;
}

// Reports come from the script-running thread and from the sound thread;
// this lock keeps the report state whole. It is not held while the dialog
// is up, so a report from another thread meanwhile only updates the state.
std::mutex g_reportLock;

// The position of the report the dialog shows, for its edit button.
struct ShownPosition {
    std::string sourceName;
    int32_t line;
    EditorJumpFn jump;
};

void OnEditButton(void* context) {
    const auto* p = static_cast<const ShownPosition*>(context);
    if (p && p->jump) p->jump(p->sourceName.c_str(), p->line);
}

}  // namespace

bool FormatErrorText(char* out, size_t cap, const char* format, std::span<const ErrorArg> args) {
    if (cap == 0 || !format) return false;
    out[0] = '\0';
    BoundedOut o{out, cap};
    if (FormatInto(o, format, args)) return true;
    out[0] = '\0';
    return false;
}

int LoadErrorTexts(std::vector<uint8_t> image) {
    ClearErrorTexts();
    if (image.size() < 16) return -1;
    const uint32_t declared = base::ReadU32LE(image.data() + 8);
    const uint32_t wanted = std::min(declared, kMaxErrorTexts);
    size_t pos = 16;
    uint32_t n = 0;
    while (n < wanted) {
        if (image.size() - pos < 4) break;
        uint32_t code = base::ReadU32LE(image.data() + pos);
        size_t text = pos + 4;
        auto end = std::find(image.begin() + static_cast<ptrdiff_t>(text), image.end(), uint8_t{0});
        if (end == image.end()) break;  // a text running past the end of the file
        g_texts.codes[n] = code;
        g_texts.offsets[n] = static_cast<uint32_t>(text);
        ++n;
        pos = static_cast<size_t>(end - image.begin()) + 1;
    }
    g_texts.count = n;
    g_texts.image = std::move(image);
    return static_cast<int>(n);
}

void ClearErrorTexts() {
    g_texts.image.clear();
    g_texts.image.shrink_to_fit();
    g_texts.count = 0;
}

uint32_t ErrorTextCount() { return g_texts.count; }

const char* FindErrorText(ErrorCode code) {
    if (const char* b = BuiltinText(code)) return b;
    for (uint32_t i = 0; i < g_texts.count; ++i)
        if (g_texts.codes[i] == static_cast<uint32_t>(code))
            return reinterpret_cast<const char*>(g_texts.image.data() + g_texts.offsets[i]);
    return nullptr;
}

const char* LookUpErrorText(ErrorCode code) {
    const char* t = FindErrorText(code);
    return t ? t : kTextDefaultError.sjis;
}

void ResetErrorReporting() {
    ErrorReportState& r = g_errorReport;
    r.hasPosition = false;
    r.sourceName.clear();
    r.line = 0;
    r.dialogShown = false;
    r.title = kErrorDialogTitle;
    r.message.clear();
    std::memset(r.commandSwitches, 1, sizeof r.commandSwitches);
    r.owner = nullptr;
    r.developerMode = false;
    r.position = nullptr;
    r.editorJump = nullptr;
}

// The switches start at 1 in every run, before any reset.
static const bool g_switchesSet = [] {
    std::memset(g_errorReport.commandSwitches, 1, sizeof g_errorReport.commandSwitches);
    return true;
}();

void SetErrorDialogTitle(std::string_view title) { g_errorReport.title.assign(title); }

std::string BuildErrorMessage(ErrorCode code, const ScriptPosition* position, std::span<const ErrorArg> args) {
    const char* text = LookUpErrorText(code);
    // The notices are a fixed text that must be shown whole.
    if (text == kLicenseNotices && args.empty()) return kLicenseNotices;

    char message[kErrorMessageCap];
    BoundedOut out{message, sizeof message};
    message[0] = '\0';
    if (position) {
        // The header is formatted on its own: a '%' in a source name is text,
        // never a conversion that would consume the report's arguments.
        char header[kErrorMessageCap];
        const ErrorArg headerArgs[] = {ToErrorArg(position->sourceName), ToErrorArg(position->line)};
        FormatErrorText(header, sizeof header, kTextPositionHeader.sjis, headerArgs);
        out.Put(header);
    }
    size_t start = out.len;
    if (!FormatInto(out, text, args)) {
        // A text whose conversions do not fit the arguments is not used.
        out.len = start;
        out.full = false;
        message[start] = '\0';
        WriteDefault(out, code, args);
    } else if (text == kTextDefaultError.sjis) {
        out.len = start;
        out.full = false;
        message[start] = '\0';
        WriteDefault(out, code, args);
    }
    return std::string(message, out.len);
}

void ReportErrorWith(ErrorCode code, bool quit, bool withPosition, std::span<const ErrorArg> args) {
    ErrorReportState& r = g_errorReport;
    platform::ErrorDialogDesc d{};
    std::string title, text;
    ShownPosition shown{};
    {
        std::lock_guard g(g_reportLock);
        ScriptPosition pos{nullptr, 0};
        bool hasPosition = withPosition && r.position && r.position(&pos);
        if (hasPosition && !pos.sourceName) pos.sourceName = "";

        r.message = BuildErrorMessage(code, hasPosition ? &pos : nullptr, args);
        r.hasPosition = hasPosition;
        if (hasPosition) {
            r.sourceName = pos.sourceName;
            r.line = pos.line;
        } else {
            r.sourceName.clear();
            r.line = 0;
        }
        // Only raised: a report that lets the game carry on must not take
        // back a quit that is already under way.
        if (quit) base::SetQuitFlag();

        if (r.dialogShown) return;
        r.dialogShown = true;
        title = r.title;
        text = WithCrLf(r.message);
        shown = ShownPosition{r.sourceName, r.line, r.editorJump};
        d.owner = r.owner;
        d.editButton = r.developerMode;
        d.editEnabled = r.developerMode && hasPosition;
    }
    // Visible: the display count must reach 0 (bounded, should it never move).
    for (int i = 0; i < 64 && platform::ShowCursor(true) < 0; ++i) {
    }
    d.title = title.c_str();
    d.text = text.c_str();
    d.onEdit = OnEditButton;
    d.context = &shown;
    platform::ShowErrorDialog(d);
}

void ShowLicenseNotices() {
    SetErrorDialogTitle(kLicenseTitle);
    ReportErrorPlain(kErrLicenseNotices, true);
}

}  // namespace runtime
