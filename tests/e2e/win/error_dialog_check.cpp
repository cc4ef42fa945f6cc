// error_dialog_check.cpp -- the error dialog IDD_QVE as a player meets it,
// driven from outside by dialog_helper (error_dialog_test.sh).
//
//   error_dialog_check resource     checks the dialog template in this program's resources
//   error_dialog_check player       reports an error outside developer mode
//   error_dialog_check developer    the same in developer mode, with a script position
//   error_dialog_check nopos        developer mode, a report without position
//
// While the dialog is up, a thread of this program prints what only the
// program itself can see: font, close box, edit button, default button.
// After the dialog has closed it prints "closed quit=<flag> jumps=<n>".
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "base/engine_state.h"
#include "platform/win32/qve_dialog.h"
#include "runtime/error_report.h"
#include "runtime/error_texts.h"

namespace {

int g_jumps = 0;
int g_failures = 0;

void Check(bool ok, const char* what) {
    std::printf("%s %s\n", ok ? "ok" : "bad", what);
    if (!ok) ++g_failures;
}

std::wstring Wide(const char* sjis) {
    wchar_t buf[256] = {};
    ::MultiByteToWideChar(932, 0, sjis, -1, buf, 255);
    return buf;
}

// ---- the template --------------------------------------------------------------

struct Reader {
    const BYTE* p;
    WORD Word() { WORD v; std::memcpy(&v, p, 2); p += 2; return v; }
    DWORD Dword() { DWORD v; std::memcpy(&v, p, 4); p += 4; return v; }
    short Short() { return static_cast<short>(Word()); }
    // A string or an ordinal (0xFFFF then the number).
    std::wstring StringOrOrdinal(WORD* ordinal) {
        *ordinal = 0;
        if (Word() == 0xFFFF) {
            *ordinal = Word();
            return L"";
        }
        p -= 2;
        std::wstring s;
        while (WORD c = Word()) s += static_cast<wchar_t>(c);
        return s;
    }
    void AlignDword(const BYTE* base) { while ((p - base) % 4) ++p; }
};

int CheckResource() {
    HRSRC r = ::FindResourceA(nullptr, MAKEINTRESOURCEA(IDD_QVE), reinterpret_cast<LPCSTR>(RT_DIALOG));
    Check(r != nullptr, "IDD_QVE present");
    if (!r) return 1;
    const BYTE* base = static_cast<const BYTE*>(::LockResource(::LoadResource(nullptr, r)));
    Reader t{base};
    WORD ord;
    Check(t.Word() == 1 && t.Word() == 0xFFFF, "extended template");
    t.Dword();  // help id
    t.Dword();  // extended style
    DWORD style = t.Dword();
    WORD items = t.Word();
    t.Short();
    t.Short();
    short cx = t.Short(), cy = t.Short();
    Check(cx == 198 && cy == 185, "198 x 185 dialog units");
    Check((style & DS_SETFONT) && (style & DS_MODALFRAME), "modal frame with its own font");
    t.StringOrOrdinal(&ord);  // menu
    t.StringOrOrdinal(&ord);  // class
    Check(t.StringOrOrdinal(&ord) == L"ORVANE Debug Info.", "caption");
    WORD points = t.Word();
    t.Word();  // weight
    t.Word();  // italic, charset
    std::wstring face = t.StringOrOrdinal(&ord);
    Check(points == 9, "9 point font");
    Check(face == Wide(runtime::kTextDialogFont.sjis) && face == L"\xFF2D\xFF33 \xFF30\x30B4\x30B7\x30C3\x30AF",
          "font face is the Shift-JIS name read as code page 932");
    Check(items == 3, "three controls");
    struct Want {
        DWORD id;
        WORD cls;
        short x, y, cx, cy;
        std::wstring text;
    } want[] = {
        {IDC_QVE_TEXT, 0x81, 4, 4, 189, 151, L""},
        {IDC_QVE_EDIT, 0x80, 90, 162, 50, 16, Wide(runtime::kTextEditButton.sjis)},
        {IDC_QVE_QUIT, 0x80, 144, 162, 50, 16, Wide(runtime::kTextQuitButton.sjis)},
    };
    for (int i = 0; i < items && i < 3; ++i) {
        t.AlignDword(base);
        t.Dword();
        t.Dword();
        DWORD cstyle = t.Dword();
        short x = t.Short(), y = t.Short(), w = t.Short(), h = t.Short();
        DWORD id = t.Dword();
        WORD cls;
        t.StringOrOrdinal(&cls);
        std::wstring text = t.StringOrOrdinal(&ord);
        t.p += t.Word();  // creation data
        char what[64];
        std::snprintf(what, sizeof what, "control %lu", static_cast<unsigned long>(want[i].id));
        Check(id == want[i].id && cls == want[i].cls && x == want[i].x && y == want[i].y && w == want[i].cx &&
                  h == want[i].cy && text == want[i].text,
              what);
        if (i == 0) Check((cstyle & ES_MULTILINE) && (cstyle & ES_READONLY), "text box is multi-line and read-only");
    }
    return g_failures;
}

// ---- the dialog as shown -----------------------------------------------------------

void Inspect() {
    // The dialog becomes visible once WM_INITDIALOG has run.
    HWND d = nullptr;
    for (int i = 0; i < 400; ++i) {
        d = ::FindWindowA("#32770", "ORVANE Debug Info.");
        if (d && ::IsWindowVisible(d)) break;
        d = nullptr;
        ::Sleep(50);
    }
    if (!d) {
        std::printf("inspect none\n");
        return;
    }
    LOGFONTA lf{};
    HFONT f = reinterpret_cast<HFONT>(::SendMessageA(d, WM_GETFONT, 0, 0));
    if (f) ::GetObjectA(f, sizeof lf, &lf);
    std::printf("font=%s\n", lf.lfFaceName);
    HMENU sys = ::GetSystemMenu(d, FALSE);
    std::printf("closebox=%d\n", ::GetMenuState(sys, SC_CLOSE, MF_BYCOMMAND) == static_cast<UINT>(-1) ? 0 : 1);
    HWND edit = ::GetDlgItem(d, IDC_QVE_EDIT);
    std::printf("edit=%s\n", !edit ? "absent" : ::IsWindowEnabled(edit) ? "enabled" : "disabled");
    std::printf("default=%d\n", LOWORD(::SendMessageA(d, DM_GETDEFID, 0, 0)));
}

bool Position(runtime::ScriptPosition* p) {
    p->sourceName = "scene\\\x8A""J\x8En.txt";  // scene\開始.txt
    p->line = 12;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "resource") {
        int failures = CheckResource();
        std::printf("resource %s\n", failures ? "failed" : "ok");
        return failures ? 1 : 0;
    }
    if (mode != "player" && mode != "developer" && mode != "nopos") return 2;
    runtime::ResetErrorReporting();
    runtime::g_errorReport.developerMode = mode != "player";
    runtime::g_errorReport.position = mode == "nopos" ? nullptr : Position;
    runtime::g_errorReport.editorJump = [](const char* name, int32_t line) {
        ++g_jumps;
        std::printf("jump %s %d\n", name, static_cast<int>(line));
    };
    std::thread inspector(Inspect);
    runtime::ReportError(104060, true, "\x94w\x8Ci.png");  // 背景.png
    inspector.join();
    std::printf("closed quit=%d jumps=%d\n", base::QuitRequested() ? 1 : 0, g_jumps);
    return 0;
}
