// main_window.cpp -- the engine's windows: creation, the one window
// procedure, the sizing rules of window 0 and its system commands. The
// procedure only gathers what each message says and hands it to the
// portable arithmetic (runtime/window_math.h) and to the engine state that
// scripts and the frame read.
#include "shell/main_window.h"

#include <cstring>
#include <mutex>

#include "base/engine_state.h"
#include "graphics/layer.h"
#include "platform/input.h"
#include "runtime/error_report.h"
#include "runtime/input.h"
#include "runtime/menus.h"
#include "runtime/settings.h"
#include "runtime/window_records.h"
#include "shell/main_loop.h"
#include "shell/message.h"
#include "shell/texts.h"
#include "vm/variables.h"
#include "vm/window_commands.h"

namespace shell {

// creatingRecord is -1 except while CreateEngineWindow is making a window.
MainWindowState g_mainWindow;

namespace {

using runtime::g_windows;

// Writes an integer system variable the window messages report, when the
// game's variable table has it.
void SetSystemInt(int32_t n, int64_t value) {
    // A missing variable is skipped silently. Only an integer variable with at least one element
    // gets written, and only its first element.
    if (!vm::VariableExists(n)) return;
    vm::Variable& v = vm::g_variables.records[size_t(n)];
    if (v.type == base::kVarInt && v.count > 0) v.ints[0] = value;
}

int RecordOf(platform::WindowHandle w) {
    // Records are searched linearly by handle.
    for (int i = 0; i < runtime::kWindowCount; ++i)
        if (g_windows.records[i].handle == w) return i;
    // Messages sent while CreateWindow runs come before the handle is known.
    const int c = g_mainWindow.creatingRecord;
    // The handle is adopted only by the record being created, and only when that record has no
    // handle yet.
    if (c >= 0 && c < runtime::kWindowCount && !g_windows.records[c].handle) {
        g_windows.records[c].handle = w;
        return c;
    }
    return -1;
}

bool Windowed() { return !g_windows.display.fullScreen; }

// The frame's sizes as the window is: they count a menu bar on it, which
// takes its height from the window, not from the game's client area.
void NoteFrameSize(platform::WindowHandle w) {
    int fw = 0, fh = 0;
    platform::WindowFrameSize(w, &fw, &fh);
    g_windows.display.frame = {fw, fh};
}

}  // namespace

void ReportFrameBufferError(int code) {
    // Out of memory first shows the view's size in a message and then reports the error. Other
    // nonzero codes are only reported, and zero does nothing.
    if (code == runtime::kErrOutOfMemory) {
        EngineMessage("", kTextFrameBufferTooLarge.sjis, g_windows.display.view.w, g_windows.display.view.h);
        runtime::ReportErrorPlain(code, true);
    } else if (code != 0) {
        runtime::ReportErrorPlain(code, true);
    }
}

namespace {

// Drawing is deferred: the frame reads this flag.
void RedrawWindow(runtime::WindowRecord& r) { r.redrawPending = 1; }

// Resizes a window to its frame plus a client size, keeping its top-left corner
// moved by (dx, dy).
void ResizeToClient(platform::WindowHandle w, runtime::Size client, int dx, int dy) {
    platform::WindowRect now{};
    if (!platform::GetWindowRect(w, &now)) return;
    runtime::Size f = g_windows.display.frame;
    // Window 0 uses the noted frame size; other windows are measured now. A client of 640x480 with
    // a frame of 16x39 gives a window of 656x519.
    if (w != g_windows.records[0].handle) platform::WindowFrameSize(w, &f.w, &f.h);
    platform::MoveWindow(w, now.left + dx, now.top + dy, client.w + f.w, client.h + f.h);
}

void OnSize(int index, platform::WindowHandle w, intptr_t lp) {
    runtime::DisplayState& d = g_windows.display;
    runtime::WindowRecord& r = g_windows.records[index];
    // The low word of lp holds the client width and the high word the client height.
    const runtime::Size asked{int32_t(lp & 0xFFFF), int32_t((lp >> 16) & 0xFFFF)};
    if (asked.w == 0 && asked.h == 0) return;  // minimised
    // After a style change from maximise or restore, the frame is measured again and the client
    // size restored. The corner moves by half of the frame's change, so the window keeps its
    // centre. For example, a frame width going from 16 to 0 moves the window 8 pixels right.
    if (d.styleChanged) {
        d.styleChanged = 0;
        const runtime::Size old = d.frame;
        NoteFrameSize(w);
        const runtime::Size size = index == 0 ? d.client : runtime::Size{r.width, r.height};
        ResizeToClient(w, size, (old.w - d.frame.w) / 2, (old.h - d.frame.h) / 2);
        return;
    }
    if (index != 0) {
        // Windows other than window 0 have a fixed client size, so any resize is undone.
        if (asked.w != r.width || asked.h != r.height) ResizeToClient(w, {r.width, r.height}, 0, 0);
        return;
    }
    if (d.fullScreen || d.maximised) {
        if (asked.w != d.client.w || asked.h != d.client.h) ResizeToClient(w, d.client, 0, 0);
        return;
    }
    // A menu bar put on or taken off changes the frame: the window grows or
    // shrinks by the bar and the client keeps its size. Fitting the shorter
    // client to the aspect instead would shrink the window with every bar.
    const runtime::Size noted = d.frame;
    NoteFrameSize(w);
    if (d.frame.h != noted.h || d.frame.w != noted.w) {
        ResizeToClient(w, d.client, 0, 0);
        return;
    }
    // The asked size is fitted to the game's aspect within the desktop. A zero result leaves that
    // dimension as it was, and the view follows the client size.
    const runtime::Size fit = runtime::FitClientToAspect(r.width, r.height, asked.w, asked.h, d.desktop.w, d.desktop.h);
    if (fit.w > 0) d.client.w = d.view.w = fit.w;
    if (fit.h > 0) d.client.h = d.view.h = fit.h;
    d.viewOffset = runtime::ViewOffset(d.client, d.view);
    ReportFrameBufferError(runtime::AllocateViewFrameBuffer(d.view));
    // If the fit differs from what was asked, the window is snapped to the fitted size.
    if (fit.w != asked.w || fit.h != asked.h) ResizeToClient(w, d.client, 0, 0);
}

void OnWindowPosChanged(platform::WindowHandle w) {
    runtime::DisplayState& d = g_windows.display;
    if (!Windowed()) return;
    // A restore brings back the client and view saved at maximise time. While maximised, the
    // client follows the real client size and the view is recomputed.
    if (d.restorePending) {
        d.restorePending = 0;
        d.maximised = 0;
        d.client = d.maximiseClient;
        d.view = d.maximiseView;
        d.viewOffset = runtime::ViewOffset(d.client, d.view);
        ReportFrameBufferError(runtime::AllocateViewFrameBuffer(d.view));
    } else if (d.maximised) {
        int cw = 0, ch = 0;
        if (platform::GetClientSize(w, &cw, &ch) && (cw != d.client.w || ch != d.client.h)) {
            d.client = {cw, ch};
            RecomputeView();
        }
    }
}

// Close mode 1: frames pause while the player answers.
bool ConfirmQuit(platform::WindowHandle w, const runtime::WindowRecord& r) {
    // The pause flag makes RunFrame return early while the box is up. It is cleared whatever the
    // answer.
    runtime::g_frame.exitConfirmationPause = 1;
    runtime::ShowCursorNow();
    const int answer = platform::ShowMessageBox(w, kTextConfirmQuit.sjis, r.title,
                                                platform::kMbIconInformation | platform::kMbYesNo);
    runtime::g_frame.exitConfirmationPause = 0;
    return answer == platform::kIdYes;
}

// The system commands; true when the command is swallowed.
bool OnSysCommand(int index, platform::WindowHandle w, uintptr_t wp) {
    runtime::WindowRecord& r = g_windows.records[index];
    runtime::DisplayState& d = g_windows.display;
    // The engine's own reset command is checked before the low bits are masked off. It is reported
    // through variable 132, the same variable that menu commands write.
    if (wp == kResetWindowSizeCommand) {
        d.rendererReset = 1;
        SetSystemInt(132, kResetWindowSizeCommand);
        return true;
    }
    const bool uniform = index == 0 && Windowed();
    // The low four bits of a system command are masked off before the command is compared.
    switch (wp & 0xFFF0) {
        case platform::kScClose:
            // Report mode writes variable 119 and swallows the close. Ask mode swallows it on No.
            // Quit mode raises the quit flag. Any other mode falls through to the default
            // procedure.
            switch (r.closeMode) {
                case runtime::kCloseReport: SetSystemInt(119, 1); return true;
                case runtime::kCloseAsk:
                    if (!ConfirmQuit(w, r)) return true;
                    base::SetQuitFlag();
                    return false;
                case runtime::kCloseQuit: base::SetQuitFlag(); return false;
                default: return false;
            }
        case platform::kScMaximize:
            // Variable 117 is written even when maximising is refused.
            SetSystemInt(117, index + 1);
            if (!r.maximiseAllowed) return true;
            if (uniform && !d.maximised) {
                // A fixed-size window gets a thick frame for the maximise. styleChanged makes the
                // next OnSize measure the frame again.
                if (!d.resizable) {
                    NoteFrameSize(w);
                    d.styleChanged = 1;
                    // The system's maximise that follows applies the frame.
                    platform::SetWindowStyleBits(w, platform::GetWindowStyle(w) | platform::kWsThickFrame);
                }
                d.maximised = 1;
                // The client and view are saved so that OnWindowPosChanged can bring them back on
                // restore.
                d.maximiseClient = d.client;
                d.maximiseView = d.view;
                d.rendererReset = 1;
            }
            return false;
        case platform::kScRestore:
            // A restore from the minimised state is ignored.
            if (uniform && !platform::IsIconic(w) && d.maximised) {
                if (!d.resizable) {
                    NoteFrameSize(w);
                    d.styleChanged = 1;
                    platform::SetWindowStyleBits(w, platform::GetWindowStyle(w) & ~uint32_t{platform::kWsThickFrame});
                }
                d.restorePending = 1;
            }
            return false;
        case platform::kScMinimize:
            SetSystemInt(118, index + 1);
            // Variable 118 is written before the minimise is swallowed when it is not allowed.
            return !r.minimiseAllowed;
        case platform::kScScreenSave:
            // In screen-saver mode the screen saver is never blocked; otherwise screenSaverBlock
            // decides.
            if (base::g_engine.screenSaverMode) return false;
            return runtime::g_clocks.screenSaverBlock != 0;
        default: return false;
    }
}

void OnDropFiles(uintptr_t drop) {
    // The list is filled under EngineLock.
    std::lock_guard g(base::EngineLock());
    std::vector<std::string>& list = g_windows.droppedFiles;
    list.clear();
    uint32_t count = platform::DroppedFileCount(drop);
    // The count is capped at kMaxDroppedFiles. A name that cannot be read becomes an empty string,
    // so the positions in the list still match the drop's own indices.
    if (count > kMaxDroppedFiles) count = kMaxDroppedFiles;
    list.reserve(count);
    char name[kDroppedNameBytes];
    for (uint32_t i = 0; i < count; ++i) {
        bool folder = false;
        if (!platform::DroppedFileName(drop, i, name, sizeof name, &folder)) name[0] = 0;
        std::string s(name);
        // A folder ends in a backslash, kept inside the same bound as the name.
        if (folder && s.size() + 1 < kDroppedNameBytes) s += '\\';
        list.push_back(std::move(s));
    }
    platform::FinishDrop(drop);
    // Variable 15 gets the count after the drop is finished.
    SetSystemInt(15, int64_t(list.size()));
}

void OnButtonDown(int button, int vk) {
    // Variable 146 gets 1, 2 or 4 for the left, right or middle button, and the button's key byte
    // is marked with 0x80.
    SetSystemInt(146, button);
    runtime::g_input.keyByte[vk] = 0x80;
}

// A click on a painted pixel of the window's drag layer moves the window:
// the next frame hands the system a caption click (runtime::g_input).
void TestCaptionDrag(int index, intptr_t lp) {
    const runtime::WindowRecord& r = g_windows.records[index];
    // This needs a drag layer, a hit test, and a cursor position that is not negative.
    if (!r.dragLayer || !g_windows.dragLayerHit || r.mouseX < 0 || r.mouseY < 0) return;
    if (g_windows.dragLayerHit(r, r.mouseX, r.mouseY)) {
        runtime::g_input.captionDragWindow = index;
        runtime::g_input.captionDragParam = lp;
    }
}

// The tray icon's notifications (window 0, icon 123): a click brings the
// window forward; a double click or a right click also asks the next frame
// for the tray pop-up menu.
void OnTrayNotify(platform::WindowHandle w, uintptr_t wp, intptr_t lp) {
    if (wp != 123) return;
    const uint32_t what = uint32_t(lp);
    if (what == platform::kWmLButtonDown) {
        platform::SetForegroundWindow(w);
        RedrawWindow(g_windows.records[0]);
    } else if (what == platform::kWmLButtonDblClk || what == platform::kWmRButtonUp) {
        platform::SetForegroundWindow(w);
        if (runtime::ObjectNode* set = graphics::g_layers.windowSets[0]) graphics::ResetSetDirtyArea(set);
        vm::RequestTrayPopup();
    }
}

// A window that goes keeps no menu bar: the bar is taken off first so that
// the menu table still owns its menus.
void ForgetMenuBar(platform::WindowHandle w, bool destroyTable) {
    // The bar is taken off only if this window holds it.
    if (runtime::g_menus.menuBarWindow == w) {
        platform::SetWindowMenuBar(w, nullptr);
        runtime::g_menus.menuBarWindow = nullptr;
    }
    if (destroyTable) runtime::ReplaceMenuTable(runtime::kMenuBarTable, nullptr);
}

}  // namespace

bool TrackMonitor(platform::WindowHandle w, platform::MonitorInfo* out) {
    platform::WindowRect r{};
    if (!platform::GetWindowRect(w, &r)) return false;
    // The sums are done in 64 bits so that large coordinates cannot overflow. The window's centre
    // decides its monitor.
    const int cx = int((int64_t(r.left) + r.right) / 2), cy = int((int64_t(r.top) + r.bottom) / 2);
    platform::MonitorInfo m{};
    if (!platform::MonitorAt(cx, cy, &m)) return false;
    const int32_t device = runtime::DisplayDeviceNumber(m.device, platform::DisplayDeviceNames());
    runtime::NoteMonitor({m.rect.left, m.rect.top, m.rect.right, m.rect.bottom}, device, graphics::g_layers.deviceInUse);
    // out is optional; the monitor is noted either way.
    if (out) *out = std::move(m);
    return true;
}

void RecomputeView() {
    runtime::DisplayState& d = g_windows.display;
    ReportFrameBufferError(runtime::ComputeView(d.game.w, d.game.h, d.client.w, d.client.h));
}

intptr_t EngineWindowProc(platform::WindowHandle w, uint32_t msg, uintptr_t wp, intptr_t lp) {
    // The script thread's pacer waits while this is set (threaded mode).
    struct Busy {
        Busy() { runtime::g_interlock.windowProcBusy = 1; }
        ~Busy() { runtime::g_interlock.windowProcBusy = 0; }
    } busy;
    const int index = RecordOf(w);
    // Windows with no record get only the default handling.
    if (index < 0) return platform::DefaultWindowProc(w, msg, wp, lp);
    runtime::WindowRecord& r = g_windows.records[index];
    runtime::DisplayState& d = g_windows.display;
    switch (msg) {
        case platform::kWmEraseBkgnd:
            // A windowed, unmaximised window returns 0 and skips the default erase. Otherwise
            // erasing falls through to the default procedure.
            if (Windowed() && !d.maximised) return 0;
            break;
        case platform::kWmPaint: RedrawWindow(r); break;
        case platform::kWmActivateApp: RedrawWindow(r); return 0;
        case platform::kWmMove:
            if (index == 0) TrackMonitor(w);
            break;
        case platform::kWmSizing:
            // lp points to the rectangle being dragged. ApplySizingAspect edits it in place, using
            // the frame and the record's size.
            if (index == 0 && Windowed() && !d.maximised && lp)
                runtime::ApplySizingAspect(int(wp), reinterpret_cast<runtime::Rect*>(lp), d.frame.w, d.frame.h,
                                           r.width, r.height);
            break;
        case platform::kWmGetMinMaxInfo:
            // The limits are set only once the view has a size.
            if (index == 0 && Windowed() && !d.maximised && d.view.w != 0 && d.view.h != 0 && lp) {
                auto* info = reinterpret_cast<platform::MinMaxInfo*>(lp);
                const runtime::TrackSizes t =
                    runtime::MinMaxTrackSizes(r.width, r.height, d.desktop.w, d.desktop.h, d.frame.w, d.frame.h);
                info->minTrack[0] = t.minTrack.w;
                info->minTrack[1] = t.minTrack.h;
                info->maxTrack[0] = t.maxTrack.w;
                info->maxTrack[1] = t.maxTrack.h;
            }
            break;
        case platform::kWmSize: OnSize(index, w, lp); break;
        case platform::kWmWindowPosChanged:
            if (index == 0) OnWindowPosChanged(w);
            break;
        // The command id is in the low word.
        case platform::kWmCommand: SetSystemInt(132, int64_t(wp & 0xFFFF)); break;
        case platform::kWmSysCommand:
            if (OnSysCommand(index, w, wp)) return 0;
            break;
        case platform::kWmActivate:
            // A nonzero low word means the window was activated.
            r.active = (wp & 0xFFFF) != 0;
            RedrawWindow(r);
            break;
        case platform::kWmDropFiles: OnDropFiles(wp); return 0;
        case platform::kWmTrayNotify:
            if (index != 0) break;
            OnTrayNotify(w, wp, lp);
            return 0;
        case platform::kWmKeyDown: SetSystemInt(145, int64_t(wp)); break;
        case platform::kWmSysKeyDown:
            // F10 and Alt are swallowed, so the system's menu-bar keyboard mode does not start.
            if (wp == platform::kVkF10 || wp == platform::kVkMenu) return 0;
            break;
        case platform::kWmMouseMove: runtime::g_input.mouseMoved.store(0x80, std::memory_order_relaxed); return 0;
        case platform::kWmLButtonDown:
            OnButtonDown(1, platform::kVkLButton);
            TestCaptionDrag(index, lp);
            return 0;
        case platform::kWmRButtonDown: OnButtonDown(2, platform::kVkRButton); return 0;
        case platform::kWmMButtonDown: OnButtonDown(4, platform::kVkMButton); return 0;
        case platform::kWmMouseWheel:
            // The high word of wp is the signed wheel delta. 0xFF88 becomes -120 through the int16
            // cast.
            runtime::g_input.wheelDelta.store(int16_t(uint16_t(wp >> 16)), std::memory_order_relaxed);
            return 0;
        case platform::kWmNcLButtonDown:
            // A press on the caption suspends the engine. The release or the end of the move
            // resumes it.
            if (g_windows.suspendWhileDragging && wp == platform::kHtCaption) Suspend();
            break;
        case platform::kWmNcLButtonUp:
        case platform::kWmLButtonUp:
        case platform::kWmExitSizeMove:
            if (g_windows.suspendWhileDragging && runtime::g_clocks.suspended) Resume();
            break;
        case platform::kWmNcLButtonDblClk:
            // With this setting, a double click on the title reaches scripts through variable 120
            // and never maximises. While maximised it is swallowed without being reported.
            if (runtime::g_playerSettings.titleDoubleClickToScripts) {
                if (!d.maximised) SetSystemInt(120, index + 1);
                return 0;
            }
            break;
        case platform::kWmClose:
            // exists = -1 marks the record as closing. The window is destroyed here instead of in
            // the default procedure.
            r.exists = -1;
            platform::DestroyWindow(w);
            return 0;
        case platform::kWmDestroy:
            if (index == 0) {
                vm::RemoveTrayIcon();
                // The menu-bar window it owns goes with it.
                if (platform::WindowHandle bar = runtime::g_menus.fullScreenBarWindow) platform::DestroyWindow(bar);
            }
            // The menu table itself is destroyed only for window 0, and only when its close mode
            // is not close-this-window.
            ForgetMenuBar(w, index == 0 && r.closeMode != runtime::kCloseThisWindow);
            r.handle = nullptr;
            r.active = 0;
            if (index == 0) g_mainWindow.handle = nullptr;
            // Unless only this window was to close, the engine ends with it:
            // the quit flag rises first so that every thread's wait can
            // finish. The engine does not go on without window 0.
            if (index == 0 || r.closeMode != runtime::kCloseThisWindow) {
                base::SetQuitFlag();
                platform::PostQuitMessage(0);
            }
            return 0;
        default: break;
    }
    return platform::DefaultWindowProc(w, msg, wp, lp);
}

bool CreateEngineWindow(int index, const char* className, const char* title, int width, int height, bool visible) {
    // An index out of range creates nothing.
    if (index < 0 || index >= runtime::kWindowCount) return false;
    runtime::WindowRecord& r = g_windows.records[index];
    runtime::DisplayState& d = g_windows.display;
    // Each record registers its class once.
    if (!r.classRegistered) {
        platform::WindowClassDesc desc{className, EngineWindowProc, 10001, true};
        if (!platform::RegisterWindowClass(desc)) return false;
        r.classRegistered = 1;
        if (index == 0) g_mainWindow.classRegistered = true;
    }
    const uint8_t frameByte = runtime::g_engineConfig.windowFrame;
    uint32_t style, exStyle = 0;
    // Frame byte 0 makes window 0 a borderless pop-up. Every other case gets a caption and the
    // system boxes, and only a resizable window 0 gets a thick frame.
    if (index == 0 && frameByte == 0) {
        style = platform::kWsPopup | platform::kWsClipChildren;
    } else {
        style = platform::kWsCaption | platform::kWsSysMenu | platform::kWsMinimizeBox | platform::kWsMaximizeBox |
                platform::kWsClipChildren;
        if (index == 0 && d.resizable) style |= platform::kWsThickFrame;
    }
    // Frame byte 1 makes the window topmost only in screen-saver mode. For other frame bytes,
    // window 0 is a tool window.
    if (frameByte == 1) exStyle = base::g_engine.screenSaverMode ? uint32_t{platform::kWsExTopmost} : 0u;
    else if (index == 0) exStyle = platform::kWsExToolWindow;
    if (visible) style |= platform::kWsVisible;

    platform::WindowDesc wd{};
    wd.className = className;
    wd.title = title;
    wd.style = style;
    wd.exStyle = exStyle;
    platform::WindowRect work{};
    // Framed secondary windows start at the origin. Others are centred on the work area: a work
    // area from 0 to 1920 and a width of 640 give x = 640.
    if (index != 0 && frameByte != 0) {
        wd.x = wd.y = 0;
    } else if (platform::GetWorkArea(&work)) {
        wd.x = (work.left + work.right) / 2 - width / 2;
        wd.y = (work.top + work.bottom) / 2 - height / 2;
    } else {
        wd.x = wd.y = 0;
    }
    wd.width = width;
    wd.height = height;
    if (index == 0) {
        int fw = 0, fh = 0;
        // Window 0's frame is computed from its styles before creation, so messages sent during
        // creation can use it.
        platform::FrameSizeForStyle(style, exStyle, &fw, &fh);
        d.frame = {fw, fh};
    }
    // creatingRecord lets RecordOf adopt the new handle for messages that arrive before MakeWindow
    // returns.
    g_mainWindow.creatingRecord = index;
    platform::WindowHandle h = platform::MakeWindow(wd);
    g_mainWindow.creatingRecord = -1;
    // The handle is stored even when it is null.
    r.handle = h;
    if (index == 0) g_mainWindow.handle = h;
    if (!h) return false;
    r.exists = 1;
    // Only window 0 gets the reset-size item in its system menu.
    if (index == 0) platform::InsertSystemMenuItem(h, kResetWindowSizeCommand, kTextResetWindowSize.sjis);
    platform::ApplyFrameAndOrder(h, index == 0 && frameByte == 0);
    platform::AcceptDroppedFiles(h);
    return true;
}

namespace {

intptr_t MenuBarWindowProc(platform::WindowHandle w, uint32_t msg, uintptr_t wp, intptr_t lp) {
    switch (msg) {
        // Commands from the bar's menus reach variable 132 just as on the main window, and a close
        // is swallowed.
        case platform::kWmCommand: SetSystemInt(132, int64_t(wp & 0xFFFF)); return 0;
        case platform::kWmSysCommand:
            if ((wp & 0xFFF0) == platform::kScClose) return 0;
            break;
        case platform::kWmDestroy:
            // The bar's menus belong to the menu table, not to this window.
            ForgetMenuBar(w, false);
            if (runtime::g_menus.fullScreenBarWindow == w) runtime::g_menus.fullScreenBarWindow = nullptr;
            return 0;
        default: break;
    }
    return platform::DefaultWindowProc(w, msg, wp, lp);
}

}  // namespace

bool CreateMenuBarWindow() {
    platform::WindowHandle main = g_windows.records[0].handle;
    // There is at most one bar window, and it needs window 0.
    if (!main || runtime::g_menus.fullScreenBarWindow) return false;
    if (!g_mainWindow.menuBarClassRegistered) {
        platform::WindowClassDesc desc{"qvMncl", MenuBarWindowProc, 0, false};
        if (!platform::RegisterWindowClass(desc)) return false;
        g_mainWindow.menuBarClassRegistered = true;
    }
    platform::WindowDesc wd{};
    wd.className = "qvMncl";
    wd.title = "";
    wd.style = platform::kWsPopup;
    wd.exStyle = platform::kWsExToolWindow;
    // The bar is as wide as the game and as tall as a menu bar, and is a pop-up owned by window 0.
    wd.width = g_windows.display.game.w;
    wd.height = platform::MenuBarHeight();
    wd.parent = main;
    runtime::g_menus.fullScreenBarWindow = platform::MakeWindow(wd);
    return runtime::g_menus.fullScreenBarWindow != nullptr;
}

void UpdateMenuBarWindow() {
    platform::WindowHandle bar = runtime::g_menus.fullScreenBarWindow;
    platform::WindowHandle main = g_windows.records[0].handle;
    runtime::InputState& in = runtime::g_input;
    if (!bar || !main) return;
    bool show = false;
    if (g_windows.display.fullScreen && runtime::g_menus.tables[runtime::kMenuBarTable]) {
        int x = 0, y = 0;
        platform::GetCursorPos(&x, &y);
        platform::ScreenToClient(main, &x, &y);
        // The bar shows only in full screen with a menu table, while the cursor is in the strip of
        // bar height along the top of the client area.
        show = y >= 0 && y < platform::MenuBarHeight() && x >= 0 && x < g_windows.display.client.w;
    }
    // The window changes only when the shown state changes.
    if (show == (in.menuBarShown != 0)) return;
    in.menuBarShown = show;
    if (show) {
        int x = 0, y = 0;
        platform::ClientToScreen(main, &x, &y);
        platform::MoveWindowTopLeft(bar, x, y);
        platform::ShowWindow(bar, platform::kSwShow);
        platform::SetWindowOrder(bar, platform::kOrderTop, nullptr);
    } else {
        platform::ShowWindow(bar, platform::kSwHide);
        if (runtime::ObjectNode* set = graphics::g_layers.windowSets[0]) graphics::ResetSetDirtyArea(set);
    }
}

void MoveMenuBarForFullScreen(bool fullScreen) {
    runtime::MenuState& m = runtime::g_menus;
    platform::WindowHandle main = g_windows.records[0].handle;
    platform::MenuHandle menus = m.tables[runtime::kMenuBarTable];
    // The bar is taken off whichever window holds it before it is put on the new target.
    if (m.menuBarWindow) platform::SetWindowMenuBar(m.menuBarWindow, nullptr);
    m.menuBarWindow = nullptr;
    if (!fullScreen && m.fullScreenBarWindow) {
        platform::ShowWindow(m.fullScreenBarWindow, platform::kSwHide);
        runtime::g_input.menuBarShown = 0;
    }
    // In full screen the target is the bar window. Otherwise it is window 0, unless a quit has
    // been requested, in which case no window gets the bar.
    platform::WindowHandle target = fullScreen ? m.fullScreenBarWindow : (base::QuitRequested() ? nullptr : main);
    if (menus && target) {
        platform::SetWindowMenuBar(target, menus);
        m.menuBarWindow = target;
    }
}

bool CreateMainWindow(const char* className, const char* title, int width, int height, bool visible) {
    return CreateEngineWindow(0, className, title, width, height, visible);
}

bool MainWindowActive() {
    // A minimised window never counts as active.
    return g_mainWindow.handle && platform::IsForegroundWindow(g_mainWindow.handle) && !platform::IsIconic(g_mainWindow.handle);
}

void ResetMainWindowState() {
    g_mainWindow.handle = nullptr;
    g_mainWindow.closeMode = 0;
    g_mainWindow.classRegistered = false;
    g_mainWindow.menuBarClassRegistered = false;
    g_mainWindow.creatingRecord = -1;
    // The saved placements are dropped along with the handle and class flags.
    g_mainWindow.placements.clear();
}

}  // namespace shell
