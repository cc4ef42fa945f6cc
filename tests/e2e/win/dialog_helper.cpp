// dialog_helper.cpp -- a test helper run beside the program under test in the
// same wine prefix: it lists a class's top-level windows, reads and answers
// message boxes, and closes or minimises windows, printing one line per fact.
//
//   dialog_helper [--wait MS] windows CLASS   window <hwnd> visible=0|1 iconic=0|1 foreground=0|1 title=<text>
//                                              ... then: count <n>
//   dialog_helper [--wait MS] dialog          title=<text>
//                                              child id=<id> class=<class> enabled=0|1 default=0|1 text=<text>
//                                              (one line per control)
//   dialog_helper [--wait MS] answer ID       answered <id>
//   dialog_helper [--wait MS] close CLASS     closed <hwnd>
//   dialog_helper [--wait MS] minimize CLASS  minimized <hwnd> iconic=0|1
//   dialog_helper [--wait MS] settext ID TEXT typed <id>   (TEXT into the box's control ID)
//   dialog_helper clipboard TEXT              clipboard <n>   (TEXT as CF_TEXT; \t \r \n \\ unescaped)
//   dialog_helper [--wait MS] menu CLASS      menu present=0|1   (a menu bar on the window)
//   dialog_helper [--wait MS] command CLASS ID   posted   (the menu command ID, as a menu choice sends it)
//   dialog_helper [--wait MS] popupkeys N     keys <n>   (N Down keys and Return to the open pop-up menu)
//   dialog_helper [--wait MS] rect CLASS      rect <left> <top> <right> <bottom> style=<hex>
//   dialog_helper screen                      screen <width> <height>   (the primary screen now)
//
// --wait polls every 50 ms for up to MS milliseconds until the window exists;
// for "windows", "dialog" and "answer" until it is also visible: a program
// creates its window hidden and shows it later, and a listing taken in between
// would report visible=0.
// Texts are the window's bytes in the ANSI code page (Shift-JIS under a
// Japanese locale) with single-byte '\\', CR, LF and TAB escaped as \\ \r \n \t.
// Exit status: 0 done, 1 no such window, 2 usage.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string Escape(const char* s) {
    std::string out;
    for (size_t i = 0; s[i];) {
        auto c = static_cast<unsigned char>(s[i]);
        if (::IsDBCSLeadByte(c) && s[i + 1]) {
            out.append(s + i, 2);
            i += 2;
            continue;
        }
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\r': out += "\\r"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        default: out += static_cast<char>(c); break;
        }
        ++i;
    }
    return out;
}

// The window's text as its own procedure answers WM_GETTEXT: for another
// process's edit control GetWindowTextA would only give the stored caption.
std::string TextOf(HWND w) {
    static char buf[65536];
    buf[0] = '\0';
    DWORD_PTR copied = 0;
    if (!::SendMessageTimeoutA(w, WM_GETTEXT, sizeof buf, reinterpret_cast<LPARAM>(buf), SMTO_ABORTIFHUNG, 2000,
                               &copied))
        ::GetWindowTextA(w, buf, sizeof buf);
    buf[sizeof buf - 1] = '\0';
    return Escape(buf);
}

std::string ClassOf(HWND w) {
    char buf[256] = {};
    ::GetClassNameA(w, buf, sizeof buf);
    return buf;
}

struct ClassQuery {
    const char* className;
    bool visibleOnly;
    std::vector<HWND> found;
};

BOOL CALLBACK CollectTopLevel(HWND w, LPARAM lp) {
    auto* q = reinterpret_cast<ClassQuery*>(lp);
    if (ClassOf(w) == q->className && (!q->visibleOnly || ::IsWindowVisible(w))) q->found.push_back(w);
    return TRUE;
}

std::vector<HWND> TopLevelOfClass(const char* className, bool visibleOnly) {
    ClassQuery q{className, visibleOnly, {}};
    ::EnumWindows(CollectTopLevel, reinterpret_cast<LPARAM>(&q));
    return q.found;
}

// Polls until `find` gives a window or the wait runs out.
template <typename Find>
HWND WaitFor(int waitMs, Find find) {
    DWORD start = ::GetTickCount();
    for (;;) {
        if (HWND w = find()) return w;
        if (static_cast<int>(::GetTickCount() - start) >= waitMs) return nullptr;
        ::Sleep(50);
    }
}

HWND FirstOfClass(const char* className, bool visibleOnly = false) {
    auto ws = TopLevelOfClass(className, visibleOnly);
    return ws.empty() ? nullptr : ws.front();
}

// The visible message box, if any (a hidden #32770 is no box a player sees).
HWND MessageBoxWindow() {
    auto ws = TopLevelOfClass("#32770", true);
    return ws.empty() ? nullptr : ws.front();
}

BOOL CALLBACK PrintChild(HWND w, LPARAM) {
    // A push button drawn as the default one carries BS_DEFPUSHBUTTON.
    bool isDefault = ClassOf(w) == "Button" && (::GetWindowLongA(w, GWL_STYLE) & 0xF) == BS_DEFPUSHBUTTON;
    std::printf("child id=%d class=%s enabled=%d default=%d text=%s\n", ::GetDlgCtrlID(w), ClassOf(w).c_str(),
                ::IsWindowEnabled(w) ? 1 : 0, isDefault ? 1 : 0, TextOf(w).c_str());
    return TRUE;
}

void PrintHandle(const char* what, HWND w) { std::printf("%s 0x%llx", what, static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(w))); }

int Usage() {
    std::fprintf(stderr,
                 "usage: dialog_helper [--wait MS] windows CLASS | dialog | answer ID | close CLASS | minimize CLASS\n"
                 "       | settext ID TEXT | clipboard TEXT\n"
                 "       | client CLASS | rect CLASS | screen | resize CLASS WIDTH HEIGHT | syscommand CLASS ID | activate CLASS\n"
                 "       | menu CLASS | command CLASS ID | popupkeys N\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    int i = 1, waitMs = 0;
    if (i + 1 < argc && std::strcmp(argv[i], "--wait") == 0) {
        waitMs = std::atoi(argv[i + 1]);
        i += 2;
    }
    if (i >= argc) return Usage();
    std::string cmd = argv[i++];
    const char* arg = i < argc ? argv[i] : nullptr;

    if (cmd == "windows" && arg) {
        WaitFor(waitMs, [&] { return FirstOfClass(arg, true); });
        auto ws = TopLevelOfClass(arg, false);
        HWND fg = ::GetForegroundWindow();
        for (HWND w : ws) {
            PrintHandle("window", w);
            std::printf(" visible=%d iconic=%d foreground=%d title=%s\n", ::IsWindowVisible(w) ? 1 : 0,
                        ::IsIconic(w) ? 1 : 0, w == fg ? 1 : 0, TextOf(w).c_str());
        }
        std::printf("count %d\n", static_cast<int>(ws.size()));
        return ws.empty() ? 1 : 0;
    }
    if (cmd == "dialog") {
        HWND d = WaitFor(waitMs, MessageBoxWindow);
        if (!d) {
            std::printf("none\n");
            return 1;
        }
        std::printf("title=%s\n", TextOf(d).c_str());
        ::EnumChildWindows(d, PrintChild, 0);
        return 0;
    }
    if (cmd == "answer" && arg) {
        int id = std::atoi(arg);
        HWND d = WaitFor(waitMs, MessageBoxWindow);
        if (!d) {
            std::printf("none\n");
            return 1;
        }
        // As a click would: WM_COMMAND with the button's id and handle.
        HWND button = ::GetDlgItem(d, id);
        ::PostMessageA(d, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
        std::printf("answered %d\n", id);
        return 0;
    }
    if (cmd == "settext" && arg && i + 1 < argc) {
        const int id = std::atoi(arg);
        HWND d = WaitFor(waitMs, MessageBoxWindow);
        HWND control = d ? ::GetDlgItem(d, id) : nullptr;
        if (!control) {
            std::printf("none\n");
            return 1;
        }
        ::SendMessageA(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(argv[i + 1]));
        std::printf("typed %d\n", id);
        return 0;
    }
    if (cmd == "clipboard" && arg) {
        std::string text;
        for (size_t k = 0; arg[k]; ++k) {
            if (arg[k] == '\\' && arg[k + 1]) {
                const char e = arg[++k];
                text += e == 't' ? '\t' : e == 'r' ? '\r' : e == 'n' ? '\n' : e;
            } else {
                text += arg[k];
            }
        }
        HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, text.size() + 1);
        if (!block) return 1;
        std::memcpy(::GlobalLock(block), text.data(), text.size());
        ::GlobalUnlock(block);
        if (!::OpenClipboard(nullptr)) return 1;
        ::EmptyClipboard();
        const bool ok = ::SetClipboardData(CF_TEXT, block) != nullptr;
        ::CloseClipboard();
        std::printf("clipboard %d\n", static_cast<int>(text.size()));
        return ok ? 0 : 1;
    }
    if ((cmd == "close" || cmd == "minimize") && arg) {
        HWND w = WaitFor(waitMs, [&] { return FirstOfClass(arg); });
        if (!w) {
            std::printf("none\n");
            return 1;
        }
        if (cmd == "close") {
            ::PostMessageA(w, WM_CLOSE, 0, 0);
            PrintHandle("closed", w);
            std::printf("\n");
        } else {
            ::ShowWindow(w, SW_MINIMIZE);
            PrintHandle("minimized", w);
            std::printf(" iconic=%d\n", ::IsIconic(w) ? 1 : 0);
        }
        return 0;
    }
    // The window's client size and the screen position of its top-left corner.
    if (cmd == "client" && arg) {
        HWND w = WaitFor(waitMs, [&] { return FirstOfClass(arg); });
        RECT r{};
        POINT origin{0, 0};
        if (!w || !::GetClientRect(w, &r) || !::ClientToScreen(w, &origin)) {
            std::printf("none\n");
            return 1;
        }
        std::printf("client %ld %ld at %ld %ld\n", r.right - r.left, r.bottom - r.top, origin.x, origin.y);
        return 0;
    }
    // The primary screen's size in its current display mode.
    if (cmd == "screen") {
        std::printf("screen %d %d\n", ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN));
        return 0;
    }
    // The outer rectangle in screen coordinates and the style bits.
    if (cmd == "rect" && arg) {
        HWND w = WaitFor(waitMs, [&] { return FirstOfClass(arg); });
        RECT r{};
        if (!w || !::GetWindowRect(w, &r)) return std::printf("none\n"), 1;
        std::printf("rect %ld %ld %ld %ld style=0x%08lx\n", r.left, r.top, r.right, r.bottom,
                    static_cast<unsigned long>(::GetWindowLongA(w, GWL_STYLE)));
        return 0;
    }
    // The window's outer size set as the system sets it when the player drags the right edge.
    if (cmd == "resize" && arg && i + 2 < argc) {
        HWND w = WaitFor(waitMs, [&] { return FirstOfClass(arg); });
        if (!w) return std::printf("none\n"), 1;
        ::SetWindowPos(w, nullptr, 0, 0, std::atoi(argv[i + 1]), std::atoi(argv[i + 2]),
                       SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        std::printf("resized\n");
        return 0;
    }
    // A system command as the caption buttons send it (SC_CLOSE is 61536).
    if (cmd == "syscommand" && arg && i + 1 < argc) {
        HWND w = WaitFor(waitMs, [&] { return FirstOfClass(arg); });
        if (!w) return std::printf("none\n"), 1;
        ::PostMessageA(w, WM_SYSCOMMAND, static_cast<WPARAM>(std::atoi(argv[i + 1])), 0);
        std::printf("posted\n");
        return 0;
    }
    if (cmd == "menu" && arg) {
        HWND w = WaitFor(waitMs, [&] { return FirstOfClass(arg); });
        if (!w) return std::printf("none\n"), 1;
        std::printf("menu present=%d\n", ::GetMenu(w) ? 1 : 0);
        return 0;
    }
    if (cmd == "command" && arg && i + 1 < argc) {
        HWND w = WaitFor(waitMs, [&] { return FirstOfClass(arg); });
        if (!w) return std::printf("none\n"), 1;
        ::PostMessageA(w, WM_COMMAND, static_cast<WPARAM>(std::strtoul(argv[i + 1], nullptr, 0)), 0);
        std::printf("posted\n");
        return 0;
    }
    // The pop-up menu's window (class #32768) takes the keys as the player presses them.
    if (cmd == "popupkeys" && arg) {
        HWND w = WaitFor(waitMs, [&] { return FirstOfClass("#32768", true); });
        if (!w) return std::printf("none\n"), 1;
        const int downs = std::atoi(arg);
        for (int k = 0; k < downs; ++k) {
            ::PostMessageA(w, WM_KEYDOWN, VK_DOWN, 1);
            ::Sleep(100);
        }
        ::PostMessageA(w, WM_KEYDOWN, VK_RETURN, 1);
        std::printf("keys %d\n", downs + 1);
        return 0;
    }
    if (cmd == "activate" && arg) {
        HWND w = WaitFor(waitMs, [&] { return FirstOfClass(arg); });
        if (!w) return std::printf("none\n"), 1;
        ::SetForegroundWindow(w);
        std::printf("activated foreground=%d\n", ::GetForegroundWindow() == w ? 1 : 0);
        return 0;
    }
    return Usage();
}
