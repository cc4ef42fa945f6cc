// headless_ui.cpp -- windows and the message queue without a screen. Windows
// are records with a class and a procedure; posted messages wait in one
// queue and are dispatched by GetAndDispatchMessage, so the engine's window
// procedures see the same messages in the same order as on Windows.
#include <algorithm>
#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <mutex>

#include "base/sjis.h"
#include "platform/headless/headless.h"
#include "platform/ui.h"

namespace platform::headless {

int RecordDialog(const char* text, const char* caption, uint32_t flags);
void RecordBroughtToFront(const std::string& className);

struct HeadlessWindow {
    std::string className;
    WindowProcFn proc;
    bool visible;
    bool active;
    bool iconic;
};

struct Posted {
    WindowHandle w;
    uint32_t msg;
    uintptr_t wp;
    intptr_t lp;
};

struct UiState {
    std::recursive_mutex m;
    std::map<std::string, WindowProcFn> classes;
    std::vector<std::unique_ptr<HeadlessWindow>> windows;
    std::deque<Posted> queue;
    int cursorX = 0, cursorY = 0;
    int cursorCount = 0;
    std::vector<ErrorDialogRecord> errorDialogs;
};

static UiState& U() {
    static UiState u;
    return u;
}

void ResetWindows() {
    UiState& u = U();
    std::lock_guard g(u.m);
    u.classes.clear();
    u.windows.clear();
    u.queue.clear();
    u.cursorX = u.cursorY = u.cursorCount = 0;
    u.errorDialogs.clear();
}

static HeadlessWindow* Find(WindowHandle w) {
    for (auto& p : U().windows)
        if (p.get() == w) return p.get();
    return nullptr;
}

void SetWindowActive(WindowHandle w, bool active) {
    std::lock_guard g(U().m);
    if (auto* hw = Find(w)) hw->active = active;
}
void SetWindowIconic(WindowHandle w, bool iconic) {
    std::lock_guard g(U().m);
    if (auto* hw = Find(w)) hw->iconic = iconic;
}
void SetCursorPos(int x, int y) {
    std::lock_guard g(U().m);
    U().cursorX = x;
    U().cursorY = y;
}
std::vector<WindowHandle> Windows() {
    std::lock_guard g(U().m);
    std::vector<WindowHandle> out;
    for (auto& p : U().windows) out.push_back(p.get());
    return out;
}
std::string WindowClassName(WindowHandle w) {
    std::lock_guard g(U().m);
    auto* hw = Find(w);
    return hw ? hw->className : std::string();
}
const std::vector<ErrorDialogRecord>& ErrorDialogs() { return U().errorDialogs; }

bool WindowVisible(WindowHandle w) {
    std::lock_guard g(U().m);
    auto* hw = Find(w);
    return hw && hw->visible;
}

}  // namespace platform::headless

namespace platform {

using headless::U;

bool RegisterWindowClass(const WindowClassDesc& desc) {
    std::lock_guard g(U().m);
    return U().classes.emplace(desc.name, desc.proc).second;
}

WindowHandle MakeWindow(const WindowDesc& desc) {
    WindowProcFn proc;
    headless::HeadlessWindow* w;
    {
        std::lock_guard g(U().m);
        auto it = U().classes.find(desc.className);
        if (it == U().classes.end()) return nullptr;
        proc = it->second;
        U().windows.push_back(std::make_unique<headless::HeadlessWindow>(
            headless::HeadlessWindow{desc.className, proc, (desc.style & kWsVisible) != 0, true, false}));
        w = U().windows.back().get();
    }
    if (proc(w, kWmCreate, 0, 0) == -1) {
        DestroyWindow(w);
        return nullptr;
    }
    return w;
}

void DestroyWindow(WindowHandle w) {
    WindowProcFn proc = nullptr;
    {
        std::lock_guard g(U().m);
        if (auto* hw = headless::Find(w)) proc = hw->proc;
    }
    if (!proc) return;
    proc(w, kWmDestroy, 0, 0);
    std::lock_guard g(U().m);
    auto& ws = U().windows;
    ws.erase(std::remove_if(ws.begin(), ws.end(), [w](auto& p) { return p.get() == w; }), ws.end());
    auto& q = U().queue;
    q.erase(std::remove_if(q.begin(), q.end(), [w](const headless::Posted& p) { return p.w == w; }), q.end());
}

void ShowWindow(WindowHandle w, int command) {
    std::lock_guard g(U().m);
    if (auto* hw = headless::Find(w)) {
        hw->visible = command != kSwHide;
        if (command == kSwRestore) hw->iconic = false;
    }
}

bool IsIconic(WindowHandle w) {
    std::lock_guard g(U().m);
    auto* hw = headless::Find(w);
    return hw && hw->iconic;
}

bool IsForegroundWindow(WindowHandle w) {
    std::lock_guard g(U().m);
    auto* hw = headless::Find(w);
    return hw && hw->active && !hw->iconic;
}

intptr_t DefaultWindowProc(WindowHandle w, uint32_t msg, uintptr_t, intptr_t) {
    if (msg == kWmClose) DestroyWindow(w);
    return 0;
}

void PostWindowMessage(WindowHandle w, uint32_t msg, uintptr_t wp, intptr_t lp) {
    std::lock_guard g(U().m);
    U().queue.push_back({w, msg, wp, lp});
}

intptr_t SendWindowMessage(WindowHandle w, uint32_t msg, uintptr_t wp, intptr_t lp) {
    WindowProcFn proc = nullptr;
    {
        std::lock_guard g(U().m);
        if (auto* hw = headless::Find(w)) proc = hw->proc;
    }
    return proc ? proc(w, msg, wp, lp) : 0;
}

void PostQuitMessage(int exitCode) {
    std::lock_guard g(U().m);
    U().queue.push_back({nullptr, kWmQuit, static_cast<uintptr_t>(exitCode), 0});
}

bool PeekMessagePending() {
    std::lock_guard g(U().m);
    return !U().queue.empty();
}

bool GetAndDispatchMessage(uintptr_t* wparam) {
    headless::Posted p;
    {
        std::lock_guard g(U().m);
        if (U().queue.empty()) return true;
        p = U().queue.front();
        U().queue.pop_front();
    }
    if (wparam) *wparam = p.wp;
    if (p.msg == kWmQuit) return false;
    SendWindowMessage(p.w, p.msg, p.wp, p.lp);
    return true;
}

bool BringWindowToFront(const char* className) {
    std::lock_guard g(U().m);
    for (auto& p : U().windows)
        if (p->className == className) {
            p->iconic = false;
            p->active = true;
            headless::RecordBroughtToFront(className);
            return true;
        }
    return false;
}

int ShowMessageBox(WindowHandle, const char* text, const char* caption, uint32_t flags) {
    return headless::RecordDialog(text, caption, flags);
}

void ShowErrorDialog(const ErrorDialogDesc& d) {
    headless::ErrorDialogRecord r{d.owner, d.title ? d.title : "", d.text ? d.text : "", d.editButton,
                                  d.editButton && d.editEnabled, 0, 0};
    r.defaultButton = r.editEnabled ? kIdcErrorEdit : kIdcErrorQuit;
    // The player presses edit as often as configured (only while it can be
    // pressed), then quit, which closes the dialog.
    if (r.editEnabled)
        for (int i = 0; i < headless::GetConfig().errorDialogEditPresses; ++i) {
            ++r.editPresses;
            if (d.onEdit) d.onEdit(d.context);
        }
    if (headless::GetConfig().echoDialogs)
        std::fprintf(stderr, "[error dialog] %s\n%s\n", r.title.c_str(), r.text.c_str());
    std::lock_guard g(U().m);
    U().errorDialogs.push_back(std::move(r));
}

void GetCursorPos(int* x, int* y) {
    std::lock_guard g(U().m);
    *x = U().cursorX;
    *y = U().cursorY;
}

int ShowCursor(bool show) {
    std::lock_guard g(U().m);
    return show ? ++U().cursorCount : --U().cursorCount;
}

void InitCommonControls() {}
void DetachInputMethod(WindowHandle) {}

void RunScreenSaverPreview(intptr_t, int width, int height, const unsigned char*, int) {
    std::string text = "preview " + std::to_string(width) + "x" + std::to_string(height);
    headless::RecordDialog(text.c_str(), "ORVANEScreenSaver", 0);
}

}  // namespace platform
