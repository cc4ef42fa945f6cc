// headless_ui.cpp -- windows and the message queue without a screen. Windows
// are records with a class and a procedure; posted messages wait in one
// queue and are dispatched by GetAndDispatchMessage, so the engine's window
// procedures see the same messages in the same order as on Windows.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>

#include "base/sjis.h"
#include "platform/headless/headless.h"
#include "platform/input.h"
#include "platform/ui.h"

namespace platform::headless {

int RecordDialog(const char* text, const char* caption, uint32_t flags);
void RecordBroughtToFront(const std::string& className);
// ResetWindowExtras and ForgetWindowExtras keep the titles, menus, cursors and other extras of
// each window in step with this list. ResetWindows calls the first and DestroyWindow calls the
// second, so a window's extras go when it goes.
void ResetWindowExtras();
void ForgetWindowExtras(WindowHandle w);

// One window. Its address is the WindowHandle that MakeWindow returns. The position is the outer
// corner, but the size kept is the client area. The outer size is always derived as the client
// size plus FrameSizeForStyle of the style, so the frame can change without touching clientW and
// clientH.
struct HeadlessWindow {
    std::string className;
    WindowProcFn proc = nullptr;
    bool visible = false;
    bool active = false;
    bool iconic = false;
    int x = 0, y = 0;              // outer top-left corner
    int clientW = 0, clientH = 0;
    uint32_t style = 0, exStyle = 0;
    bool maximised = false;
    WindowRect restored{};         // outer rectangle before maximising
    // InsertSystemMenuItem puts each item at the front, so the newest item comes first.
    std::vector<std::pair<uint32_t, std::string>> systemMenu;
    bool acceptsFiles = false;
    // PresentPixels fills this buffer, and it is sized to the client area at the last present.
    PresentedImage image;
};

// One posted message. PostQuitMessage queues one with a null window and the exit code in wp.
struct Posted {
    WindowHandle w;
    uint32_t msg;
    uintptr_t wp;
    intptr_t lp;
};

// All window state for the process sits under one mutex. A function that calls a window procedure
// copies the procedure under m and calls it only after the lock is released, so the procedure runs
// with the state unlocked. Windows stay in creation order, and TopLevelWindows reverses that
// order.
struct UiState {
    std::recursive_mutex m;
    std::map<std::string, WindowProcFn> classes;
    std::vector<std::unique_ptr<HeadlessWindow>> windows;
    std::deque<Posted> queue;
    int cursorX = 0, cursorY = 0;
    // This is the ShowCursor counter. It starts at 0 and goes up or down by one per call.
    int cursorCount = 0;
    int displayW = 0, displayH = 0;  // the display mode set by ChangeDisplayMode; 0: the desktop's
    size_t displayMonitor = 0;       // the monitor whose mode was changed
    std::vector<ErrorDialogRecord> errorDialogs;
};

// A function-local static, built on first use and shared by every function here.
static UiState& U() {
    static UiState u;
    return u;
}

// This clears the extras first, then every class, window and queued message. It sends no
// kWmDestroy to the windows it drops.
void ResetWindows() {
    ResetWindowExtras();
    UiState& u = U();
    std::lock_guard g(u.m);
    u.classes.clear();
    u.windows.clear();
    u.queue.clear();
    u.cursorX = u.cursorY = u.cursorCount = 0;
    u.displayW = u.displayH = 0;
    u.displayMonitor = 0;
    u.errorDialogs.clear();
}

// A linear search by address. Callers hold U().m. A handle not in the list, whether destroyed or
// never made, gives null, and each caller then treats it as no window.
static HeadlessWindow* Find(WindowHandle w) {
    for (auto& p : U().windows)
        if (p.get() == w) return p.get();
    return nullptr;
}

// The flag is set under the lock, and kWmActivate (1 or 0) goes to the procedure after it. An
// unknown handle returns before any message.
void SetWindowActive(WindowHandle w, bool active) {
    WindowProcFn proc = nullptr;
    {
        std::lock_guard g(U().m);
        auto* hw = Find(w);
        if (!hw) return;
        hw->active = active;
        proc = hw->proc;
    }
    proc(w, kWmActivate, active ? 1 : 0, 0);
}
// Only the flag changes. No message is sent.
void SetWindowIconic(WindowHandle w, bool iconic) {
    std::lock_guard g(U().m);
    if (auto* hw = Find(w)) hw->iconic = iconic;
}
void SetCursorPos(int x, int y) {
    std::lock_guard g(U().m);
    U().cursorX = x;
    U().cursorY = y;
}
// A snapshot in creation order. Alive in the extras relies on it.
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

// The screen point (0,0) is passed through ScreenToClient, which gives minus the client origin,
// and then negated. Example: a captioned window at (100,50) has frame (6,29). ScreenToClient gives
// (-103,-76), so the origin is (103,76).
bool WindowClientOrigin(WindowHandle w, int* x, int* y) {
    int cx = 0, cy = 0;
    if (!platform::ScreenToClient(w, &cx, &cy)) return false;
    *x = -cx;
    *y = -cy;
    return true;
}

std::vector<std::pair<uint32_t, std::string>> SystemMenuItems(WindowHandle w) {
    std::lock_guard g(U().m);
    auto* hw = Find(w);
    return hw ? hw->systemMenu : std::vector<std::pair<uint32_t, std::string>>{};
}

bool WindowMaximised(WindowHandle w) {
    std::lock_guard g(U().m);
    auto* hw = Find(w);
    return hw && hw->maximised;
}

// Each dimension falls back to the configured desktop on its own while ChangeDisplayMode has not
// set it (0).
void DisplaySize(int* width, int* height) {
    std::lock_guard g(U().m);
    *width = U().displayW ? U().displayW : GetConfig().desktop.width;
    *height = U().displayH ? U().displayH : GetConfig().desktop.height;
}

PresentedImage WindowImage(WindowHandle w) {
    std::lock_guard g(U().m);
    const HeadlessWindow* hw = Find(w);
    return hw ? hw->image : PresentedImage{};
}

bool WindowVisible(WindowHandle w) {
    std::lock_guard g(U().m);
    auto* hw = Find(w);
    return hw && hw->visible;
}

}  // namespace platform::headless

namespace platform {

using headless::U;

// emplace fails for a name already registered. It returns false and keeps the first procedure.
bool RegisterWindowClass(const WindowClassDesc& desc) {
    std::lock_guard g(U().m);
    return U().classes.emplace(desc.name, desc.proc).second;
}

// The desc width and height become the client size. Negative x and y are clamped to 0. An
// unregistered class returns null and makes no record.
WindowHandle MakeWindow(const WindowDesc& desc) {
    WindowProcFn proc;
    headless::HeadlessWindow* w;
    {
        std::lock_guard g(U().m);
        auto it = U().classes.find(desc.className);
        if (it == U().classes.end()) return nullptr;
        proc = it->second;
        auto made = std::make_unique<headless::HeadlessWindow>();
        made->className = desc.className;
        made->proc = proc;
        made->visible = (desc.style & kWsVisible) != 0;
        made->active = true;
        made->iconic = false;
        U().windows.push_back(std::move(made));
        w = U().windows.back().get();
        w->x = desc.x < 0 ? 0 : desc.x;
        w->y = desc.y < 0 ? 0 : desc.y;
        w->clientW = desc.width;
        w->clientH = desc.height;
        w->style = desc.style;
        w->exStyle = desc.exStyle;
    }
    // The title can only be stored now, because Extras accepts a handle only once it is in the
    // window list.
    SetWindowTitle(w, desc.title);
    // If kWmCreate returns -1, DestroyWindow sends kWmDestroy and removes the record and its
    // extras, and the caller gets null.
    if (proc(w, kWmCreate, 0, 0) == -1) {
        DestroyWindow(w);
        return nullptr;
    }
    // A new window is the active one, as when the system shows it.
    proc(w, kWmActivate, 1, 0);
    return w;
}

// An unknown handle does nothing. kWmDestroy is sent while the window is still listed, so its
// procedure can still query it. After that the record and any messages still queued for it are
// removed, so GetAndDispatchMessage never delivers to the dead handle.
void DestroyWindow(WindowHandle w) {
    WindowProcFn proc = nullptr;
    {
        std::lock_guard g(U().m);
        if (auto* hw = headless::Find(w)) proc = hw->proc;
    }
    if (!proc) return;
    proc(w, kWmDestroy, 0, 0);
    {
        std::lock_guard g(U().m);
        auto& ws = U().windows;
        ws.erase(std::remove_if(ws.begin(), ws.end(), [w](auto& p) { return p.get() == w; }), ws.end());
        auto& q = U().queue;
        q.erase(std::remove_if(q.begin(), q.end(), [w](const headless::Posted& p) { return p.w == w; }), q.end());
    }
    headless::ForgetWindowExtras(w);
}

// Every command except kSwHide makes the window visible. kSwRestore and kSwMinimize also set
// iconic. No message is sent.
void ShowWindow(WindowHandle w, int command) {
    std::lock_guard g(U().m);
    if (auto* hw = headless::Find(w)) {
        hw->visible = command != kSwHide;
        if (command == kSwRestore) hw->iconic = false;
        if (command == kSwMinimize) hw->iconic = true;
    }
}

bool IsIconic(WindowHandle w) {
    std::lock_guard g(U().m);
    auto* hw = headless::Find(w);
    return hw && hw->iconic;
}

// More than one window can have active set. This asks only whether this one is active and not
// minimised.
bool IsForegroundWindow(WindowHandle w) {
    std::lock_guard g(U().m);
    auto* hw = headless::Find(w);
    return hw && hw->active && !hw->iconic;
}

// What the system does by default: closing, and the system commands of the
// caption buttons and the caption double-click.
intptr_t DefaultWindowProc(WindowHandle w, uint32_t msg, uintptr_t wp, intptr_t) {
    // Closing destroys the window at once, which sends kWmDestroy.
    if (msg == kWmClose) {
        DestroyWindow(w);
        return 0;
    }
    // The flags are copied under the lock before any call below that may re-enter these functions.
    // kScRestore uses this copy of restored.
    bool maximised = false, iconic = false;
    uint32_t style = 0;
    WindowRect restored{};
    {
        std::lock_guard g(U().m);
        auto* hw = headless::Find(w);
        if (!hw) return 0;
        maximised = hw->maximised;
        iconic = hw->iconic;
        style = hw->style;
        restored = hw->restored;
    }
    // The double-click goes through the window's own procedure as kWmSysCommand, so that procedure
    // can handle it before this default does. It only happens with a maximise box.
    if (msg == kWmNcLButtonDblClk && wp == kHtCaption && (style & kWsMaximizeBox))
        return SendWindowMessage(w, kWmSysCommand, maximised ? kScRestore : kScMaximize, 0);
    if (msg != kWmSysCommand) return 0;
    // The mask drops the low four bits of wp, so a command with those bits set still matches.
    switch (wp & 0xFFF0) {
        // Close is posted, not done here. The window gets kWmClose when GetAndDispatchMessage
        // reaches it, and that reaches the first branch above if the procedure passes it on.
        case kScClose: PostWindowMessage(w, kWmClose, 0, 0); break;
        // Minimising sets the flag only. Size and position stay.
        case kScMinimize: headless::SetWindowIconic(w, true); break;
        // The outer rectangle is saved as restored, and the window then fills the desktop work
        // area, not its own monitor. Example: a 1024x768 desktop gives a work area of
        // (0,0,1024,728). With a caption and sizing frame (16,39), the client becomes 1008x689.
        case kScMaximize: {
            if (maximised) break;
            WindowRect now{}, work{};
            GetWindowRect(w, &now);
            GetWorkArea(&work);
            {
                std::lock_guard g(U().m);
                if (auto* hw = headless::Find(w)) {
                    hw->restored = now;
                    hw->maximised = true;
                }
            }
            MoveWindow(w, work.left, work.top, work.right - work.left, work.bottom - work.top);
            break;
        }
        // From minimised, restore only clears iconic, and a maximised window stays maximised.
        // Otherwise it moves back to the rectangle saved when it was maximised.
        case kScRestore:
            if (iconic) {
                headless::SetWindowIconic(w, false);
                break;
            }
            if (!maximised) break;
            {
                std::lock_guard g(U().m);
                if (auto* hw = headless::Find(w)) hw->maximised = false;
            }
            MoveWindow(w, restored.left, restored.top, restored.right - restored.left, restored.bottom - restored.top);
            break;
        default: break;
    }
    return 0;
}

// It returns how many entries were written, capped at max. With no configured modes it reports the
// desktop as the one mode, and reports none when max is 0.
int ListDisplayModes(WindowHandle, DisplayModeInfo* out, int max) {
    const auto& cfg = headless::GetConfig();
    int n = 0;
    if (cfg.displayModes.empty()) {
        if (max > 0) out[n++] = {cfg.desktop.width, cfg.desktop.height, cfg.desktop.bitsPerPixel};
        return n;
    }
    for (const auto& m : cfg.displayModes)
        if (n < max) out[n++] = m;
    return n;
}

namespace {

// The monitors as they are now: the configured ones (or the desktop), the
// one whose mode was changed at that mode's size. Called under U().m.
std::vector<headless::Config::Monitor> CurrentMonitors() {
    // Without configured monitors there is one at the desktop's size, with a work area 40 shorter.
    // Its device name comes from the string literal. A changed mode resizes that monitor from its
    // top-left and makes the whole of it the work area. Example: a monitor at (1920,0) with mode
    // 800x600 becomes (1920,0,2720,600).
    const auto& cfg = headless::GetConfig();
    std::vector<headless::Config::Monitor> ms = cfg.monitors;
    if (ms.empty()) {
        const WindowRect r{0, 0, cfg.desktop.width, cfg.desktop.height};
        ms.push_back({r, {0, 0, r.right, r.bottom - 40}, "\\\\.\\DISPLAY1"});
    }
    if (U().displayW > 0 && U().displayMonitor < ms.size()) {
        auto& m = ms[U().displayMonitor];
        m.rect.right = m.rect.left + U().displayW;
        m.rect.bottom = m.rect.top + U().displayH;
        m.work = m.rect;
    }
    return ms;
}

// The monitor holding a point, else the nearest (by the distance outside each).
size_t MonitorIndexAt(const std::vector<headless::Config::Monitor>& ms, int x, int y) {
    // The squared distance from the point to each rectangle, where right and bottom are exclusive,
    // so x equal to right is 1 outside. Example: the point (1030,100) against (0,0,1024,768) gives
    // dx 7, dy 0 and distance 49. A point inside gives 0. Ties keep the earlier monitor.
    size_t best = 0;
    int64_t bestDistance = -1;
    for (size_t i = 0; i < ms.size(); ++i) {
        const WindowRect& r = ms[i].rect;
        const int64_t dx = x < r.left ? r.left - x : x >= r.right ? x - r.right + 1 : 0;
        const int64_t dy = y < r.top ? r.top - y : y >= r.bottom ? y - r.bottom + 1 : 0;
        const int64_t distance = dx * dx + dy * dy;
        if (bestDistance < 0 || distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

// The monitor holding the centre of the outer rectangle. An unknown window gives monitor 0.
size_t MonitorIndexOf(WindowHandle w, const std::vector<headless::Config::Monitor>& ms) {
    auto* hw = headless::Find(w);
    if (!hw) return 0;
    int fw = 0, fh = 0;
    FrameSizeForStyle(hw->style, hw->exStyle, &fw, &fh);
    return MonitorIndexAt(ms, hw->x + (hw->clientW + fw) / 2, hw->y + (hw->clientH + fh) / 2);
}

}  // namespace

// CurrentMonitors always returns at least one monitor, so the index is valid and the result is
// always true.
bool MonitorAt(int x, int y, MonitorInfo* out) {
    std::lock_guard g(U().m);
    const auto ms = CurrentMonitors();
    const auto& m = ms[MonitorIndexAt(ms, x, y)];
    *out = {m.rect, m.work, m.device};
    return true;
}

// Configured device names, when there are any, replace the monitors' own names.
std::vector<std::string> DisplayDeviceNames() {
    std::lock_guard g(U().m);
    if (!headless::GetConfig().displayDevices.empty()) return headless::GetConfig().displayDevices;
    std::vector<std::string> names;
    for (const auto& m : CurrentMonitors()) names.push_back(m.device);
    return names;
}

// Only one changed monitor is remembered. Changing a second one returns the first to its
// configured size. The last argument is ignored.
bool ChangeDisplayMode(WindowHandle w, int width, int height, int) {
    if (headless::GetConfig().refuseDisplayChange) return false;
    std::vector<std::pair<WindowHandle, WindowRect>> pushed;
    {
        std::lock_guard g(U().m);
        const auto before = CurrentMonitors();
        // The monitor, and the windows on it, are chosen by the geometry before the change. An
        // unknown w gives monitor 0.
        const size_t index = MonitorIndexOf(w, before);
        std::vector<WindowHandle> onIt;
        for (auto& p : U().windows)
            if (p->visible && p.get() != w && MonitorIndexOf(p.get(), before) == index) onIt.push_back(p.get());
        U().displayMonitor = index;
        U().displayW = width;
        U().displayH = height;
        // The other shown windows on that monitor are pushed back onto it.
        const WindowRect screen = CurrentMonitors()[index].rect;
        // Each other visible window is clamped right and bottom first, then left and top. A window
        // larger than the screen therefore ends at the top-left. Example: screen (0,0,800,600) and
        // a 300x200 outer window at (700,500) gives (500,400). w itself is not moved.
        for (WindowHandle h : onIt) {
            auto* p = headless::Find(h);
            int fw = 0, fh = 0;
            FrameSizeForStyle(p->style, p->exStyle, &fw, &fh);
            const int ow = p->clientW + fw, oh = p->clientH + fh;
            int x = p->x, y = p->y;
            if (x + ow > screen.right) x = screen.right - ow;
            if (y + oh > screen.bottom) y = screen.bottom - oh;
            if (x < screen.left) x = screen.left;
            if (y < screen.top) y = screen.top;
            if (x != p->x || y != p->y) pushed.push_back({h, {x, y, x + ow, y + oh}});
        }
    }
    // The moves happen after the lock is released, so each window's procedure gets its
    // kWmWindowPosChanged and kWmMove messages from MoveWindow.
    for (const auto& [pw, r] : pushed) MoveWindow(pw, r.left, r.top, r.right - r.left, r.bottom - r.top);
    return true;
}

// displayMonitor stays as it was, but CurrentMonitors ignores it while displayW is 0.
void RestoreDisplayMode() {
    std::lock_guard g(U().m);
    U().displayW = U().displayH = 0;
}

void MoveCursorTo(int x, int y) { headless::SetCursorPos(x, y); }

// Each insert goes to the front. A null text is stored as empty.
void InsertSystemMenuItem(WindowHandle w, uint32_t id, const char* text) {
    std::lock_guard g(U().m);
    if (auto* hw = headless::Find(w)) hw->systemMenu.insert(hw->systemMenu.begin(), {id, text ? text : ""});
}

void ApplyFrameAndOrder(WindowHandle, bool) {}

void AcceptDroppedFiles(WindowHandle w) {
    std::lock_guard g(U().m);
    if (auto* hw = headless::Find(w)) hw->acceptsFiles = true;
}

// The handle is not checked. A message for an unknown window is later dropped by
// SendWindowMessage.
void PostWindowMessage(WindowHandle w, uint32_t msg, uintptr_t wp, intptr_t lp) {
    std::lock_guard g(U().m);
    U().queue.push_back({w, msg, wp, lp});
}

// The procedure is called synchronously on the caller's thread. An unknown handle returns 0 and
// calls nothing.
intptr_t SendWindowMessage(WindowHandle w, uint32_t msg, uintptr_t wp, intptr_t lp) {
    WindowProcFn proc = nullptr;
    {
        std::lock_guard g(U().m);
        if (auto* hw = headless::Find(w)) proc = hw->proc;
    }
    return proc ? proc(w, msg, wp, lp) : 0;
}

// The quit message waits behind every message posted before it.
void PostQuitMessage(int exitCode) {
    std::lock_guard g(U().m);
    U().queue.push_back({nullptr, kWmQuit, static_cast<uintptr_t>(exitCode), 0});
}

bool PeekMessagePending() {
    std::lock_guard g(U().m);
    return !U().queue.empty();
}

// An empty queue returns true at once, without waiting. wparam receives every message's wp, which
// for quit is the exit code, and quit returns false. Other messages go through SendWindowMessage,
// and the procedure's result is discarded.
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

// Only the first window of that class in creation order is raised. This sets the flags but sends
// no kWmActivate and does not change visibility.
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

// Edit is enabled only when the edit button exists. The default button is edit when it is enabled,
// otherwise quit.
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
        std::fprintf(stderr, "[error dialog] %s\n%s\n", headless::ForLog(r.title).c_str(), headless::ForLog(r.text).c_str());
    std::lock_guard g(U().m);
    U().errorDialogs.push_back(std::move(r));
}

// The frame comes from these two style bits only, and exStyle is ignored. Example: caption plus
// sizing frame gives 16x39, caption alone 6x29, and neither gives 0x0.
void FrameSizeForStyle(uint32_t style, uint32_t, int* frameW, int* frameH) {
    // A caption and thin border, and a wider border with the sizing frame.
    *frameW = *frameH = 0;
    if (style & kWsCaption) {
        *frameW = 6;
        *frameH = 29;
    }
    if (style & kWsThickFrame) {
        *frameW += 10;
        *frameH += 10;
    }
}

// Example: a captioned window at (10,20) with a 640x480 client gives (10,20,656,529).
bool GetWindowRect(WindowHandle w, WindowRect* out) {
    std::lock_guard g(U().m);
    auto* hw = headless::Find(w);
    if (!hw) return false;
    int fw, fh;
    FrameSizeForStyle(hw->style, hw->exStyle, &fw, &fh);
    *out = {hw->x, hw->y, hw->x + hw->clientW + fw, hw->y + hw->clientH + fh};
    return true;
}

// Newest first, skipping windows with kWsChild.
std::vector<WindowHandle> TopLevelWindows() {
    std::lock_guard g(U().m);
    std::vector<WindowHandle> out;
    for (auto it = U().windows.rbegin(); it != U().windows.rend(); ++it)
        if (!((*it)->style & kWsChild)) out.push_back(it->get());
    return out;
}

bool IsWindowVisible(WindowHandle w) { return headless::WindowVisible(w); }

std::string WindowClassOf(WindowHandle w) { return headless::WindowClassName(w); }

// A handle with no class name, such as an unknown one, gives -1. Otherwise it gives the stored
// title's length in bytes, and the second argument is ignored.
int CaptionLength(WindowHandle w, uint32_t) {
    if (headless::WindowClassName(w).empty()) return -1;
    return int(headless::WindowTitle(w).size());
}

// The rectangle is read before the lock and the window is looked up again, because it may have
// gone in between. showCommand is 2 when minimised (this takes precedence), 3 when maximised and 1
// otherwise. normal is the saved rectangle of a maximised window.
bool GetWindowPlacement(WindowHandle w, WindowPlacement* out) {
    WindowRect now{};
    if (!GetWindowRect(w, &now)) return false;
    std::lock_guard g(U().m);
    auto* hw = headless::Find(w);
    if (!hw) return false;
    *out = WindowPlacement{};
    out->showCommand = hw->iconic ? 2 : hw->maximised ? 3 : 1;
    out->normal = hw->maximised ? hw->restored : now;
    return true;
}

// A maximised window asked for 3 keeps its place and only takes the new restore rectangle. Any
// other request clears maximised and moves to normal, so a 3 given for a window that is not
// maximised places it like 1.
bool SetWindowPlacement(WindowHandle w, const WindowPlacement& p) {
    {
        std::lock_guard g(U().m);
        auto* hw = headless::Find(w);
        if (!hw) return false;
        hw->iconic = p.showCommand == 2;
        if (hw->maximised && p.showCommand == 3) {
            hw->restored = p.normal;
            return true;
        }
        hw->maximised = false;
    }
    MoveWindow(w, p.normal.left, p.normal.top, p.normal.right - p.normal.left, p.normal.bottom - p.normal.top);
    return true;
}

bool GetClientSize(WindowHandle w, int* width, int* height) {
    std::lock_guard g(U().m);
    auto* hw = headless::Find(w);
    if (!hw) return false;
    *width = hw->clientW;
    *height = hw->clientH;
    return true;
}

// width and height are outer sizes, and the client is what remains after the frame, never below 0.
// Example: a captioned 656x509 gives 650x480, packed into lp as (480<<16)|650. A client side wider
// than 65535 loses its high bits in lp.
void MoveWindow(WindowHandle w, int x, int y, int width, int height) {
    WindowProcFn proc = nullptr;
    bool sized = false, moved = false;
    int cw = 0, ch = 0;
    {
        std::lock_guard g(U().m);
        auto* hw = headless::Find(w);
        if (!hw) return;
        int fw, fh;
        FrameSizeForStyle(hw->style, hw->exStyle, &fw, &fh);
        cw = width - fw < 0 ? 0 : width - fw;
        ch = height - fh < 0 ? 0 : height - fh;
        sized = cw != hw->clientW || ch != hw->clientH;
        moved = x != hw->x || y != hw->y;
        hw->x = x;
        hw->y = y;
        hw->clientW = cw;
        hw->clientH = ch;
        proc = hw->proc;
    }
    // As the system does: the position change, then the size and the move it implies.
    proc(w, kWmWindowPosChanged, 0, 0);
    if (sized) proc(w, kWmSize, kSizeRestored, intptr_t((uint32_t(ch) << 16) | (uint32_t(cw) & 0xFFFF)));
    if (moved) proc(w, kWmMove, 0, 0);
}

// This is always the configured desktop, whatever the monitors or the display mode are.
bool GetWorkArea(WindowRect* out) {
    const auto& d = headless::GetConfig().desktop;
    *out = {0, 0, d.width, d.height - 40};  // a task bar along the bottom
    return true;
}

uint32_t GetWindowStyle(WindowHandle w) {
    std::lock_guard g(U().m);
    auto* hw = headless::Find(w);
    return hw ? hw->style : 0;
}

// Only the bits change. The client size stays and no message is sent, so the outer rectangle grows
// or shrinks with the frame. SetWindowStyle below keeps the outer rectangle instead.
void SetWindowStyleBits(WindowHandle w, uint32_t style) {
    std::lock_guard g(U().m);
    if (auto* hw = headless::Find(w)) hw->style = style;
}

// As the system applies a frame change: the outer rectangle stays, so the
// client area grows or shrinks by the frame's change and the window is told.
void SetWindowStyle(WindowHandle w, uint32_t style) {
    // Example: going from caption plus sizing frame (16,39) to no frame turns a 640x480 client
    // into 656x519. The style is stored even when the client size comes out the same, and then no
    // message is sent.
    WindowProcFn proc = nullptr;
    int cw = 0, ch = 0;
    {
        std::lock_guard g(U().m);
        auto* hw = headless::Find(w);
        if (!hw) return;
        int ow, oh, nw, nh;
        FrameSizeForStyle(hw->style, hw->exStyle, &ow, &oh);
        FrameSizeForStyle(style, hw->exStyle, &nw, &nh);
        hw->style = style;
        cw = std::max(0, hw->clientW + ow - nw);
        ch = std::max(0, hw->clientH + oh - nh);
        if (cw == hw->clientW && ch == hw->clientH) return;
        hw->clientW = cw;
        hw->clientH = ch;
        proc = hw->proc;
    }
    proc(w, kWmWindowPosChanged, 0, 0);
    proc(w, kWmSize, kSizeRestored, intptr_t((uint32_t(ch) << 16) | (uint32_t(cw) & 0xFFFF)));
}

// The client origin sits half the frame width in from the left, and the top takes the frame height
// less that half. Example: a caption only (6,29) puts it at (x+3, y+26), and with a sizing frame
// (16,39) it is at (x+8, y+31).
bool ScreenToClient(WindowHandle w, int* x, int* y) {
    std::lock_guard g(U().m);
    auto* hw = headless::Find(w);
    if (!hw) return false;
    int fw, fh;
    FrameSizeForStyle(hw->style, hw->exStyle, &fw, &fh);
    *x -= hw->x + fw / 2;
    *y -= hw->y + fh - fw / 2;
    return true;
}

void GetCursorPos(int* x, int* y) {
    std::lock_guard g(U().m);
    *x = U().cursorX;
    *y = U().cursorY;
}

// It returns the counter after the change, so from a reset, hiding gives -1.
int ShowCursor(bool show) {
    std::lock_guard g(U().m);
    return show ? ++U().cursorCount : --U().cursorCount;
}

void InitCommonControls() {}
void DetachInputMethod(WindowHandle) {}

// The pixels are ignored. Only a dialog record is kept, with the caption given. Example: 640x480
// gives the text "preview 640x480".
void RunScreenSaverPreview(intptr_t, int width, int height, const unsigned char*, int) {
    std::string text = "preview " + std::to_string(width) + "x" + std::to_string(height);
    headless::RecordDialog(text.c_str(), "ORVANEScreenSaver", 0);
}

void PresentPixels(WindowHandle w, const ImageView& image, int sx, int sy, int sw, int sh, int dx, int dy, int dw, int dh) {
    std::lock_guard g(headless::U().m);
    headless::HeadlessWindow* hw = headless::Find(w);
    // A skipped call is not counted in presents.
    if (!hw || !image.pixels || sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return;
    headless::PresentedImage& out = hw->image;
    ++out.presents;
    // The buffer is reallocated and zeroed only when the client size differs from it. Otherwise
    // what earlier presents drew outside this destination stays.
    if (out.width != hw->clientW || out.height != hw->clientH) {
        out.width = std::max(hw->clientW, 0);
        out.height = std::max(hw->clientH, 0);
        out.pixels.assign(size_t(out.width) * size_t(out.height), 0);
    }
    // Nearest source pixel for each destination pixel inside the client area.
    for (int y = std::max(dy, 0); y < std::min(dy + dh, out.height); ++y) {
        // Integer scaling picks the nearest source row. Example: sh 100 and dh 200 map destination
        // rows 0 and 1 to source row 0. Rows outside the source are left untouched.
        const int64_t srcY = sy + int64_t(y - dy) * sh / dh;
        if (srcY < 0 || srcY >= image.height) continue;
        const uint8_t* row = image.pixels + size_t(srcY) * image.stride;
        for (int x = std::max(dx, 0); x < std::min(dx + dw, out.width); ++x) {
            const int64_t srcX = sx + int64_t(x - dx) * sw / dw;
            if (srcX < 0 || srcX >= image.width) continue;
            uint32_t p;
            // Source pixels are 4 bytes each at the row's stride. memcpy reads them without
            // needing alignment, and the top byte is dropped when stored.
            std::memcpy(&p, row + size_t(srcX) * 4u, 4);
            out.pixels[size_t(y) * size_t(out.width) + size_t(x)] = p & 0xFFFFFFu;
        }
    }
}

}  // namespace platform
