// window_commands.cpp -- WINDOW, WINDOW_HIDE and WINDOW_INFO over the window
// records; MENU, MENUSET, MENU_DELETE and MENU_INFO over the menu tree;
// CURSOR and TRAYICON from layers. The windows themselves and their
// messages are the shell's (reached through the host table); the menus,
// shapes, cursors and icons are made by the platform from plain data built
// in runtime/menus and graphics/layer_pictures.
#include "vm/window_commands.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/command_ids.h"
#include "base/engine_state.h"
#include "base/qbn_format.h"
#include "base/sjis.h"
#include "graphics/layer.h"
#include "graphics/layer_pictures.h"
#include "platform/input.h"
#include "platform/ui.h"
#include "runtime/error_codes.h"
#include "runtime/error_report.h"
#include "runtime/input.h"
#include "runtime/menus.h"
#include "runtime/object_tree.h"
#include "runtime/settings.h"
#include "runtime/window_records.h"
#include "vm/arguments.h"
#include "vm/command_table.h"
#include "vm/expr.h"
#include "vm/host.h"
#include "vm/variables.h"
#include "vm/window_texts.h"

namespace vm {

// Command state shared by CURSOR and TRAYICON and released by RemoveTrayIcon and
// ResetWindowCommands. It holds the layer-made cursor, the cursor mode, the hot spot, the tray
// icon, its tip, whether it is shown, and the pixel buffer reused for each picture conversion.
WindowCommandState g_windowCommands;

namespace {

namespace param = base::param;
using runtime::g_windows;
using runtime::ObjectNode;

// Layers that WINDOW, CURSOR and TRAYICON name by path live in this slot of the shared object-tree
// table; its root may be null until the tree is made.
runtime::ObjectTree& LayerTree() { return runtime::g_objectTrees[runtime::kLayerTree]; }
// Menu nodes used by MENU, MENUSET, MENU_DELETE, MENU_INFO, the window menu bar and the tray menu;
// CmdMenu makes this tree on first use.
runtime::ObjectTree& MenuTree() { return runtime::g_objectTrees[runtime::kMenuTree]; }

// Parameter name for error reports; an unknown id gives an empty string rather than null, so the
// report can still be formatted.
const char* ParamName(int command, int id) {
    const ParamDef* d = FindParamDef(command, id);
    return d ? d->name.c_str() : "";
}

// Message box with an OK button only, owned by the error report's owner window and with an empty
// caption; used for failures that are not raised through ReportError.
void ShowPlain(const char* text) {
    platform::ShowMessageBox(runtime::g_errorReport.owner, text, "", platform::kMbOk);
}

// Resolves a path against a tree's current path; false after a report.
bool Resolve(runtime::ObjectTree& tree, std::string_view name, runtime::ResolvedPath* out) {
    // Relative names are taken from the tree's currentPath; the result's path and folderMark feed
    // FindIn and FindEither.
    return runtime::ResolvePath(name, tree.currentPath, false, out);
}

// Looks a resolved path up as a folder or as a leaf; an empty tree (null root) finds nothing
// without calling FindNode.
ObjectNode* FindIn(runtime::ObjectTree& tree, const runtime::ResolvedPath& p, bool folder) {
    return tree.root ? runtime::FindNode(tree.root, p.path, folder) : nullptr;
}

// A node named either as written or as the other kind (a menu path names a
// folder or a leaf).
ObjectNode* FindEither(runtime::ObjectTree& tree, const runtime::ResolvedPath& p) {
    // The kind the path was written as is tried first, so when both a folder and a leaf of that
    // name exist, the written folder mark decides.
    if (ObjectNode* n = FindIn(tree, p, p.folderMark)) return n;
    return FindIn(tree, p, !p.folderMark);
}

// Stores the empty value of the destination's type: 0, 0.0 or "".
int StoreEmpty(const ArgSlot& to) {
    // A destination that is not an existing variable is left alone and still counts as success.
    if (!VariableExists(to.refVar)) return 0;
    switch (g_variables.records[size_t(to.refVar)].type) {
        case base::kVarStr: return StoreString(to.refVar, to.refElement, {});
        case base::kVarReal: return StoreReal(to.refVar, to.refElement, 0.0);
        default: return StoreInt(to.refVar, to.refElement, 0);
    }
}

// Text selectors (title, caption) store only into string variables; a numeric destination is left
// unchanged.
bool IsStringVariable(const ArgSlot& to) {
    return VariableExists(to.refVar) && g_variables.records[size_t(to.refVar)].type == base::kVarStr;
}

// Resizes a window to a client area, keeping its top-left corner.
void ResizeClientKeepingCorner(platform::WindowHandle w, int width, int height) {
    // If the outer rectangle cannot be read, nothing moves. The frame size for the current style
    // is added so the client area, not the outer window, becomes width x height: a 640 x 480
    // request with an 8 x 30 frame gives a 648 x 510 window at the same left and top.
    platform::WindowRect now{};
    if (!platform::GetWindowRect(w, &now)) return;
    int fw = 0, fh = 0;
    platform::FrameSizeForStyle(platform::GetWindowStyle(w), 0, &fw, &fh);
    platform::MoveWindow(w, now.left, now.top, width + fw, height + fh);
}

// Sets or clears one bit and writes the style back, leaving every other bit as it was.
void SetStyleBit(platform::WindowHandle w, uint32_t bit, bool on) {
    const uint32_t style = platform::GetWindowStyle(w);
    platform::SetWindowStyle(w, on ? style | bit : style & ~bit);
}

// A caption-drag click: whether (x, y) in a window's game coordinates hits
// a painted pixel of the drag layer.
bool DragHit(const runtime::WindowRecord& r, int32_t x, int32_t y) {
    // WindowDragLayer installs this as g_windows.dragLayerHit; the record's dragLayer is the node
    // stored there.
    return graphics::DragLayerHit(r.dragLayer, x, y);
}

// Shows the layer set named by written in window index and records it as the window's
// displayedLayerSet. Returns -1 after a report or a message, 0 when done.
int WindowDisplaySet(runtime::WindowRecord& r, int index, std::string_view written) {
    runtime::ResolvedPath p;
    if (!Resolve(LayerTree(), written, &p)) return -1;
    ObjectNode* set = FindIn(LayerTree(), p, true);
    const graphics::Layer* l = graphics::LayerOf(set);
    if (!l) {
        runtime::ReportError(runtime::kErrObjectMissing, true, CommandName(base::kCmdWindow), std::string(written));
        return -1;
    }
    // A set with no area is refused. The window's displayed set is cleared in both graphics and
    // the record, a plain message is shown and the quit flag is set; -1 then stops WINDOW.
    if (l->width == 0 || l->height == 0) {
        ShowPlain(kTextEmptyDisplaySet.sjis);
        graphics::SetWindowDisplaySet(index, nullptr);
        r.displayedLayerSet = nullptr;
        base::SetQuitFlag();
        return -1;
    }
    graphics::SetWindowDisplaySet(index, set);
    r.displayedLayerSet = set;
    return 0;
}

// Attaches the menu bar named by written, or removes it when written is empty. menuPath is cleared
// first and holds the resolved path only once it resolves.
int WindowMenuBar(runtime::WindowRecord& r, std::string_view written) {
    r.menuPath[0] = 0;
    runtime::ResolvedPath p;
    if (!written.empty()) {
        if (!Resolve(MenuTree(), written, &p)) return -1;
        base::CopyBounded(r.menuPath, sizeof r.menuPath, p.path);
    }
    // In full screen the bar goes on the separate full-screen bar window instead of the record's
    // own window.
    const bool fullScreen = g_windows.display.fullScreen != 0;
    platform::WindowHandle target = fullScreen ? runtime::g_menus.fullScreenBarWindow : r.handle;
    // One window carries the bar at a time: menuBarWindow remembers it, and the old bar is
    // detached from it before any new bar is attached.
    auto detachOld = [&] {
        if (runtime::g_menus.menuBarWindow) platform::SetWindowMenuBar(runtime::g_menus.menuBarWindow, nullptr);
        runtime::g_menus.menuBarWindow = nullptr;
    };
    // An empty name detaches the bar from the previous holder and from the target, and drops the
    // bar's menu table.
    if (written.empty()) {
        detachOld();
        if (target) platform::SetWindowMenuBar(target, nullptr);
        runtime::ReplaceMenuTable(runtime::kMenuBarTable, nullptr);
        return 0;
    }
    const ObjectNode* node = FindEither(MenuTree(), p);
    if (!node) {
        runtime::ReportError(runtime::kErrObjectMissing, true, CommandName(base::kCmdWindow), std::string(written));
        return -1;
    }
    runtime::MenuBuild build;
    const bool built = runtime::BuildMenuBar(&build, node) == 0;
    // A bar that needs more menus than the table holds is not shown.
    platform::MenuHandle made = built ? platform::CreateMenuSet(build.slots) : nullptr;
    // The old bar is detached even when no new menu set was made. In that case the window is left
    // without a bar and the table is replaced with null.
    detachOld();
    if (made && target) {
        platform::SetWindowMenuBar(target, made);
        runtime::g_menus.menuBarWindow = target;
    }
    // The bar table takes made whether or not a target window exists.
    runtime::ReplaceMenuTable(runtime::kMenuBarTable, made);
    return 0;
}

// 1 when the shape cannot be made, -1 after a report, 0 done.
int WindowShape(std::string_view written) {
    runtime::ResolvedPath p;
    if (!Resolve(LayerTree(), written, &p)) return -1;
    // The shape comes from a leaf layer. Its pixels become rectangles, which are applied to the
    // main window (record 0) with the layer's width and height as the extent.
    const graphics::Layer* l = graphics::LayerOf(FindIn(LayerTree(), p, false));
    if (!l) {
        runtime::ReportError(runtime::kErrObjectMissing, true, CommandName(base::kCmdWindow), std::string(written));
        return -1;
    }
    std::vector<platform::WindowRect> rects;
    // Either step failing returns 1, which CmdWindow passes on as its own result.
    if (!graphics::ShapeRectangles(l, &rects)) return 1;
    if (!platform::SetWindowShape(g_windows.records[0].handle, rects, l->width, l->height)) return 1;
    return 0;
}

// Makes the named leaf layer the caption-drag area. Every record gets the node, and DragHit
// becomes the shared hit test.
int WindowDragLayer(std::string_view written) {
    runtime::ResolvedPath p;
    if (!Resolve(LayerTree(), written, &p)) return -1;
    ObjectNode* node = FindIn(LayerTree(), p, false);
    if (!graphics::LayerOf(node)) {
        runtime::ReportError(runtime::kErrObjectMissing, true, CommandName(base::kCmdWindow), std::string(written));
        return -1;
    }
    // One drag layer for every window.
    for (runtime::WindowRecord& w : g_windows.records) w.dragLayer = node;
    g_windows.dragLayerHit = DragHit;
    return 0;
}

// Creation of a window that does not exist (record fields first: the window
// procedure sizes the client area by them).
int CreateWindowForRecord(runtime::WindowRecord& r, int index, int width, int height) {
    // CmdWindow has already copied the title into r.title when this is called, because openWindow
    // takes it from the record.
    if (!ArgPresent(param::kWindowTitle)) {
        runtime::ReportError(runtime::kErrNewWindowNoTitle, true, CommandName(base::kCmdWindow));
        return -1;
    }
    r.x = r.y = 0;
    r.width = width;
    r.height = height;
    char className[320];
    // The class name is the instance name, then _sub_, then the index: index 2 of instance game
    // gives game_sub_2. The 320-byte buffer truncates anything longer.
    std::snprintf(className, sizeof className, "%s_sub_%d", base::g_engine.paths.instanceName.c_str(), index);
    // On failure, -1 is returned before the rest of the record is reset or marked as existing.
    if (!g_host.openWindow(index, className, r.title, width, height)) return -1;
    // Once the window is open, the record is reset: reserved words zeroed with the first set to
    // 100, the whole client area marked for redraw, and a fresh bitmap header of the window's
    // size.
    for (uint32_t& v : r.reserved) v = 0;
    r.reserved[0] = 100;
    r.redrawRect[0] = r.redrawRect[1] = 0;
    r.redrawRect[2] = width;
    r.redrawRect[3] = height;
    r.bitmap = runtime::BitmapHeader{};
    r.bitmap.width = width;
    r.bitmap.height = height;
    // Sub-windows start visible while window 0 keeps its visible byte. Every new window starts at
    // opacity 256, asks before closing and may be minimised; only window 0 may be maximised.
    if (index > 0) r.visible = 1;
    r.opacity = 256;
    r.closeMode = runtime::kCloseAsk;
    r.minimiseAllowed = 1;
    r.maximiseAllowed = index == 0;
    r.revealOnMove = r.revealOnButtons = r.revealOnWheel = 1;
    r.exists = 1;
    return 0;
}

}  // namespace

// ---- WINDOW ------------------------------------------------------------------------

int CmdWindow() {
    // Present arguments are applied in a fixed order: sizes, creation of a missing window, title,
    // opacity, visibility, position, stacking, window flags, layer set, menu bar, shape, drag
    // layer, then display changes. A failing step returns at once, and earlier steps stay in
    // effect.
    if (!EvaluateArguments(base::kCmdWindow)) return -1;
    const int64_t index = ArgInt(param::kWindowWindow);
    // The command definitions hold the number in 0..3; a damaged definition must not index past the records.
    if (index < 0 || index >= runtime::kWindowCount) return -1;
    const char* command = CommandName(base::kCmdWindow);
    runtime::WindowRecord& r = g_windows.records[index];
    runtime::DisplayState& d = g_windows.display;
    // A window counts as existing only when its record says so and it has a handle. The resizing
    // steps below act only on such a window; a missing one takes WIDTH and HEIGHT as its creation
    // size instead.
    const bool exists = r.exists == 1 && r.handle;
    // Size arguments take effect only when the display is neither full screen nor maximised.
    const bool plainWindowed = !d.fullScreen && !d.maximised;

    // Client width or height: the other side follows the record's aspect.
    if (ArgPresent(param::kWindowClientWidth) && plainWindowed && exists && r.width > 0 && r.height > 0) {
        // The width is capped at the desktop width and the height follows by integer division: 800
        // on a 640 x 480 record gives 800 x 600 on a wide enough desktop. The record's own sizes
        // are not changed here.
        const int64_t w = std::min<int64_t>(ArgInt(param::kWindowClientWidth), d.desktop.w);
        ResizeClientKeepingCorner(r.handle, int(w), int(w * r.height / r.width));
    }
    if (ArgPresent(param::kWindowClientHeight) && plainWindowed && exists && r.width > 0 && r.height > 0) {
        // Same with the height leading: 300 on a 640 x 480 record gives 400 x 300.
        const int64_t h = std::min<int64_t>(ArgInt(param::kWindowClientHeight), d.desktop.h);
        ResizeClientKeepingCorner(r.handle, int(h * r.width / r.height), int(h));
    }
    // Width and height count only in plain windowed mode.
    const bool hasW = plainWindowed && ArgPresent(param::kWindowWidth);
    const bool hasH = plainWindowed && ArgPresent(param::kWindowHeight);
    // The record takes the new sizes; the redraw rectangle and the outer window follow only if a
    // side actually changed.
    if (exists && (hasW || hasH)) {
        const int32_t oldW = r.width, oldH = r.height;
        if (hasW) r.width = int32_t(ArgInt(param::kWindowWidth));
        if (hasH) r.height = int32_t(ArgInt(param::kWindowHeight));
        if (r.width != oldW || r.height != oldH) {
            r.redrawRect[0] = r.redrawRect[1] = 0;
            r.redrawRect[2] = r.width;
            r.redrawRect[3] = r.height;
            ResizeClientKeepingCorner(r.handle, r.width, r.height);
        }
    }
    if (!exists) {
        // A missing window is made at the given size, or 128 on each side not given.
        const int width = hasW ? int(ArgInt(param::kWindowWidth)) : 128;
        const int height = hasH ? int(ArgInt(param::kWindowHeight)) : 128;
        if (ArgPresent(param::kWindowTitle)) {
            std::string_view t = ArgText(param::kWindowTitle);
            // An empty title is stored as one space.
            base::CopyBounded(r.title, sizeof r.title, t.empty() ? std::string_view(" ") : t);
        }
        if (CreateWindowForRecord(r, int(index), width, height) != 0) return -1;
    }
    platform::WindowHandle w = r.handle;

    // For a window just made, this copies the same title again and sets it on the platform window.
    if (ArgPresent(param::kWindowTitle)) {
        const std::string_view t = ArgText(param::kWindowTitle);
        base::CopyBounded(r.title, sizeof r.title, t.empty() ? std::string_view(" ") : t);
        platform::SetWindowTitle(w, r.title);
    }
    if (ArgPresent(param::kWindowOpacity)) r.opacity = int32_t(ArgInt(param::kWindowOpacity));
    if (ArgPresent(param::kWindowVisible)) {
        const uint8_t v = uint8_t(ArgInt(param::kWindowVisible));
        // The window is shown or hidden only when the byte changes; any nonzero value shows it.
        if (v != r.visible) {
            r.visible = v;
            platform::ShowWindow(w, v > 0 ? platform::kSwShow : platform::kSwHide);
        }
    }
    // X and Y each move the window using the record's other coordinate, so giving both moves it
    // twice, the second time to the final place.
    if (ArgPresent(param::kWindowX)) {
        r.x = int32_t(ArgInt(param::kWindowX));
        platform::MoveWindowTopLeft(w, r.x, r.y);
    }
    if (ArgPresent(param::kWindowY)) {
        r.y = int32_t(ArgInt(param::kWindowY));
        platform::MoveWindowTopLeft(w, r.x, r.y);
    }
    // Stacking 1 makes the window topmost. Any other value first drops topmost; then 0 raises it
    // to the top, 2 sends it to the bottom and 3 puts it behind the main window, which window 0
    // itself may not do.
    if (ArgPresent(param::kWindowStacking)) {
        const int64_t v = ArgInt(param::kWindowStacking);
        if (v == 3 && index == 0) {
            runtime::ReportError(runtime::kErrWindowValue, true, command, ParamName(base::kCmdWindow, param::kWindowStacking), v);
            return -1;
        }
        if (v == 1) {
            platform::SetWindowOrder(w, platform::kOrderTopmost, nullptr);
        } else {
            platform::SetWindowOrder(w, platform::kOrderNotTopmost, nullptr);
            if (v == 0) platform::SetWindowOrder(w, platform::kOrderTop, nullptr);
            else if (v == 2) platform::SetWindowOrder(w, platform::kOrderBottom, nullptr);
            else if (v == 3) platform::SetWindowOrder(w, platform::kOrderBehind, g_windows.records[0].handle);
        }
    }
    if (ArgPresent(param::kWindowMaximizeAllowed)) r.maximiseAllowed = uint8_t(ArgInt(param::kWindowMaximizeAllowed));
    if (ArgPresent(param::kWindowMinimizeAllowed)) r.minimiseAllowed = uint8_t(ArgInt(param::kWindowMinimizeAllowed));
    if (ArgPresent(param::kWindowCloseMode)) {
        const int64_t v = ArgInt(param::kWindowCloseMode);
        // The value is cut to a byte before the check and the store, so 258 is taken as 2.
        const uint8_t mode = uint8_t(v);
        if (index == 0 && mode > 2) {
            runtime::ReportError(runtime::kErrWindowValue, true, command, ParamName(base::kCmdWindow, param::kWindowCloseMode), v);
            return -1;
        }
        r.closeMode = mode;
    }
    if (ArgPresent(param::kWindowFlashCount))
        platform::FlashTaskbarButton(w, uint32_t(ArgInt(param::kWindowFlashCount)), uint32_t(ArgInt(param::kWindowFlashTimeout)));
    // Layer set, menu bar and drag layer return -1 on failure. The shape step passes its own
    // result on, which is 1 when the shape could not be made.
    if (ArgPresent(param::kWindowLayer) && WindowDisplaySet(r, int(index), ArgText(param::kWindowLayer)) != 0) return -1;
    if (ArgPresent(param::kWindowMenu) && WindowMenuBar(r, ArgText(param::kWindowMenu)) != 0) return -1;
    if (ArgPresent(param::kWindowShape)) {
        const int result = WindowShape(ArgText(param::kWindowShape));
        if (result != 0) return result;
    }
    if (ArgPresent(param::kWindowDragLayer) && WindowDragLayer(ArgText(param::kWindowDragLayer)) != 0) return -1;
    // The maximise box style changes only outside full screen; 1 sets it and any other value
    // clears it.
    if (ArgPresent(param::kWindowMaximizeBox) && !d.fullScreen)
        SetStyleBit(w, platform::kWsMaximizeBox, ArgInt(param::kWindowMaximizeBox) == 1);
    if (ArgInt(param::kWindowForeground) == 1 && ArgPresent(param::kWindowForeground)) platform::SetForegroundWindow(w);
    // Full screen applies to window 0 only and goes through the host. A nonzero host result resets
    // the dirty area of window 0's display set.
    if (ArgPresent(param::kWindowFullscreen) && index == 0) {
        if (g_host.setDisplayMode(ArgInt(param::kWindowFullscreen) == 1 ? 1 : 0) != 0)
            if (runtime::ObjectNode* set = graphics::g_layers.windowSets[0]) graphics::ResetSetDirtyArea(set);
    }
    if (ArgPresent(param::kWindowShowState)) {
        // 1 minimises and 2 minimises then hides. 0 restores from the icon, clears the maximised
        // and pending-restore flags, asks for a renderer reset and redraws the whole window. Other
        // values do nothing.
        switch (ArgInt(param::kWindowShowState)) {
            case 1: platform::ShowWindow(w, platform::kSwMinimize); break;
            case 2:
                platform::ShowWindow(w, platform::kSwMinimize);
                platform::ShowWindow(w, platform::kSwHide);
                break;
            case 0:
                platform::RestoreIcon(w);
                d.restorePending = 0;
                d.maximised = 0;
                d.rendererReset = 1;
                r.redrawPending = 1;
                platform::RedrawWholeWindow(w);
                break;
            default: break;
        }
    }
    if (ArgPresent(param::kWindowToggleMaximize))
        platform::PostWindowMessage(w, platform::kWmSysCommand, d.maximised ? platform::kScRestore : platform::kScMaximize, 0);
    if (ArgPresent(param::kWindowResizable)) {
        const uint8_t v = uint8_t(ArgInt(param::kWindowResizable));
        // The flag is kept in both the display state and the engine settings. Outside full screen,
        // the current frame size is saved and styleChanged raised before the thick-frame bit is
        // switched.
        if (v != d.resizable) {
            d.resizable = v;
            runtime::g_engineConfig.resizable = v;
            if (!d.fullScreen) {
                int fw = 0, fh = 0;
                platform::WindowFrameSize(w, &fw, &fh);
                d.frame = {fw, fh};
                d.styleChanged = 1;
                SetStyleBit(w, platform::kWsThickFrame, v != 0);
            }
        }
    }
    return 0;
}

// ---- WINDOW_HIDE --------------------------------------------------------------------

int CmdWindowHide() {
    // WINDOW_HIDE without a window argument does nothing. Window 0 is refused with a report, and
    // an index out of range returns -1 without one.
    if (!EvaluateArguments(base::kCmdWindowHide)) return -1;
    if (!ArgPresent(param::kWindowHideWindow)) return 0;
    const int64_t index = ArgInt(param::kWindowHideWindow);
    if (index == 0) {
        runtime::ReportError(runtime::kErrHideMainWindow, true, CommandName(base::kCmdWindowHide),
                             ParamName(base::kCmdWindowHide, param::kWindowHideWindow), index);
        return -1;
    }
    if (index < 0 || index >= runtime::kWindowCount) return -1;
    // The record's visible byte stays as it was.
    if (void* w = g_windows.records[index].handle) platform::ShowWindow(w, platform::kSwHide);
    return 0;
}

// ---- WINDOW_INFO --------------------------------------------------------------------

int CmdWindowInfo() {
    // Stores one fact about a window into the destination. With no destination nothing happens;
    // for a window that does not exist, the destination's empty value is stored whatever was
    // asked.
    if (!EvaluateArguments(base::kCmdWindowInfo)) return -1;
    if (!ArgPresent(param::kWindowInfoTo)) return 0;
    const int64_t index = ArgInt(param::kWindowInfoWindow);
    if (index < 0 || index >= runtime::kWindowCount) return -1;
    const ArgSlot& to = Arg(param::kWindowInfoTo);
    runtime::WindowRecord& r = g_windows.records[index];
    const runtime::DisplayState& d = g_windows.display;
    if (r.exists != 1 || !r.handle) {
        StoreEmpty(to);
        return 0;
    }
    auto storeInt = [&](int64_t v) {
        StoreInt(to.refVar, to.refElement, v);
        return 0;
    };
    // Selectors are tried in this order and only the first present one is answered, so asking for
    // several stores just the earliest in this list.
    static constexpr int kSelectors[] = {
        param::kWindowInfoExists,      param::kWindowInfoOpacity,      param::kWindowInfoVisible,
        param::kWindowInfoActive,      param::kWindowInfoTitle,        param::kWindowInfoX,
        param::kWindowInfoY,           param::kWindowInfoWidth,        param::kWindowInfoHeight,
        param::kWindowInfoClientWidth, param::kWindowInfoClientHeight, param::kWindowInfoFullscreen,
        param::kWindowInfoMaximized,   param::kWindowInfoDisplay,      param::kWindowInfoMinimized,
    };
    for (int id : kSelectors) {
        if (!ArgPresent(id)) continue;
        switch (id) {
            case param::kWindowInfoExists: return storeInt(1);
            case param::kWindowInfoOpacity: return storeInt(r.opacity);
            case param::kWindowInfoVisible: return storeInt(r.visible);
            case param::kWindowInfoActive: return storeInt(r.active);
            case param::kWindowInfoTitle:
                if (IsStringVariable(to)) StoreString(to.refVar, to.refElement, r.title);
                return 0;
            case param::kWindowInfoX:
            case param::kWindowInfoY: {
                platform::WindowRect rect{};
                platform::GetWindowRect(r.handle, &rect);
                // Reading X or Y also refreshes the record's stored coordinate from the window's
                // current rectangle.
                if (id == param::kWindowInfoX) r.x = rect.left;
                else r.y = rect.top;
                return storeInt(id == param::kWindowInfoX ? rect.left : rect.top);
            }
            // Width and height are the record's values set by WINDOW; the client size below is
            // read from the window itself.
            case param::kWindowInfoWidth: return storeInt(r.width);
            case param::kWindowInfoHeight: return storeInt(r.height);
            case param::kWindowInfoClientWidth:
            case param::kWindowInfoClientHeight: {
                int cw = 0, ch = 0;
                platform::GetClientSize(r.handle, &cw, &ch);
                return storeInt(id == param::kWindowInfoClientWidth ? cw : ch);
            }
            case param::kWindowInfoFullscreen: return storeInt(d.fullScreen);
            case param::kWindowInfoMaximized: return storeInt(d.maximised);
            case param::kWindowInfoDisplay: return storeInt(d.displayDevice);
            case param::kWindowInfoMinimized: return storeInt(platform::IsIconic(r.handle) ? 1 : 0);
            default: break;
        }
    }
    return 0;
}

// ---- MENU ---------------------------------------------------------------------------

int CmdMenu() {
    // Creates or changes the menu node at a path. The menu tree is made on first use, and its
    // release hook is set to ReleaseMenuNode each time.
    if (!EvaluateArguments(base::kCmdMenu)) return -1;
    runtime::ObjectTree& tree = MenuTree();
    if (!tree.root && !runtime::InitMenuTree()) return -1;
    tree.releaseRecord = runtime::ReleaseMenuNode;
    const char* command = CommandName(base::kCmdMenu);
    const std::string_view written = ArgText(param::kMenuPath);
    runtime::ResolvedPath p;
    if (!Resolve(tree, written, &p)) return -1;
    ObjectNode* node = FindIn(tree, p, p.folderMark);
    if (node && !node->parent) return 0;  // the tree's root carries no menu

    const bool hasOrder = ArgPresent(param::kMenuOrder);
    // Order starts from the node's current order, or 1 for a node not yet made, and the argument's
    // operator is applied to it.
    int64_t order = node ? node->order : 1;
    if (hasOrder) {
        const ArgSlot& a = Arg(param::kMenuOrder);
        int64_t x = order;
        switch (a.op) {
            case base::kOpAssign: x = a.value; break;
            case base::kOpAdd: x = WrapAdd(order, a.value); break;
            case base::kOpSub: x = WrapSub(order, a.value); break;
            case base::kOpMul: x = WrapMul(order, a.value); break;
            // Division by zero leaves the order as it was.
            case base::kOpDiv: x = a.value == 0 ? order : SafeDiv(order, a.value); break;
            default: break;
        }
        // After a subtraction, a multiplication or a division by nonzero, a result of 0 or less
        // becomes 1; an assignment or addition may leave it at 0 or below.
        if ((a.op == base::kOpSub || a.op == base::kOpMul || (a.op == base::kOpDiv && a.value != 0)) && x <= 0) x = 1;
        // The result keeps its low 32 bits, sign-extended: 4294967295 becomes -1.
        order = int64_t(int32_t(uint32_t(uint64_t(x))));
    }
    runtime::MenuRecord* m = nullptr;
    if (!node) {
        if (!ArgPresent(param::kMenuCaption)) {
            runtime::ReportError(runtime::kErrNewMenuNoCaption, true, command, std::string(written));
            return -1;
        }
        // A new node needs an order other than -1, so assigning 4294967295 is refused here after
        // the cut to 32 bits.
        if (!hasOrder || order == -1) {
            runtime::ReportError(runtime::kErrNewObjectNoOrder, true, command);
            return -1;
        }
        // The record is allocated before the node so an allocation failure leaves the tree
        // unchanged; if the node cannot be made, the record is deleted again.
        m = new (std::nothrow) runtime::MenuRecord;
        if (!m) {
            runtime::ReportError(runtime::kErrOutOfMemory, true);
            return -1;
        }
        // The node is created under the root along p.path at the computed order, and m becomes its
        // record.
        node = runtime::CreateNode(tree.root, p.path, p.folderMark, order);
        if (!node) {
            delete m;
            return -1;
        }
        node->record = m;
        base::CopyBounded(m->caption, sizeof m->caption, ArgText(param::kMenuCaption));
    } else {
        // An existing node without a record gets a default one before any field is set.
        m = runtime::MenuOf(node);
        if (!m) node->record = m = new runtime::MenuRecord;
        if (ArgPresent(param::kMenuCaption)) base::CopyBounded(m->caption, sizeof m->caption, ArgText(param::kMenuCaption));
        if (hasOrder) runtime::ReorderNode(node, order);
    }
    // Fields change only when given. Enabled and checked keep the bit pattern of their low 16 or 8
    // bits, so enabled 65535 is stored as -1.
    if (ArgPresent(param::kMenuShown)) m->shown = uint8_t(ArgInt(param::kMenuShown));
    if (ArgPresent(param::kMenuEnabled)) m->enabled = int16_t(uint16_t(ArgInt(param::kMenuEnabled)));
    if (ArgPresent(param::kMenuChecked)) m->checked = int8_t(uint8_t(ArgInt(param::kMenuChecked)));
    if (ArgPresent(param::kMenuValue)) m->value = ArgInt(param::kMenuValue);
    return 0;
}

// ---- MENUSET ------------------------------------------------------------------------

namespace {

// Records where a pop-up should open: the cursor's screen position minus the view offset, with
// kind telling who asked. Only these fields are set; no menu is shown here.
void RequestPopup(uint8_t kind) {
    int x = 0, y = 0;
    platform::GetCursorPos(&x, &y);
    runtime::g_menus.popupKind = kind;
    runtime::g_menus.popupX = x - g_windows.display.viewOffset.w;
    runtime::g_menus.popupY = y - g_windows.display.viewOffset.h;
}

// Builds a pop-up table (script or tray) from a menu node.
void BuildPopupTable(int table, const ObjectNode* node) {
    // The slots that BuildPopupMenu fills become a new menu set, which replaces the given table's
    // old one.
    runtime::MenuBuild build;
    runtime::BuildPopupMenu(&build, node);
    runtime::ReplaceMenuTable(table, platform::CreateMenuSet(build.slots));
}

}  // namespace

int CmdMenuSet() {
    // Builds the pop-up table from the named folder or leaf and requests the pop-up only when show
    // is 1. An unknown path or any other show value does nothing and returns 0.
    if (!EvaluateArguments(base::kCmdMenuset)) return -1;
    runtime::ResolvedPath p;
    if (!Resolve(MenuTree(), ArgText(param::kMenusetPath), &p)) return -1;
    const ObjectNode* node = FindEither(MenuTree(), p);
    if (!node || ArgInt(param::kMenusetShow) != 1) return 0;
    BuildPopupTable(runtime::kPopupTable, node);
    RequestPopup(runtime::kPopupFromScript);
    return 0;
}

// ---- MENU_DELETE --------------------------------------------------------------------

int CmdMenuDelete() {
    if (!EvaluateArguments(base::kCmdMenuDelete)) return -1;
    runtime::ResolvedPath p;
    if (!Resolve(MenuTree(), ArgText(param::kMenuDeletePath), &p)) return -1;
    // A path that names nothing is not an error.
    ObjectNode* node = FindIn(MenuTree(), p, p.folderMark);
    // The tree's root is never freed.
    if (node && node->parent) runtime::FreeNode(node);
    return 0;
}

// ---- MENU_INFO ----------------------------------------------------------------------

int CmdMenuInfo() {
    // As in WINDOW_INFO: with no destination nothing happens, a missing node stores the empty
    // value, and only the first present selector in kSelectors is answered.
    if (!EvaluateArguments(base::kCmdMenuInfo)) return -1;
    if (!ArgPresent(param::kMenuInfoTo)) return 0;
    const ArgSlot& to = Arg(param::kMenuInfoTo);
    runtime::ResolvedPath p;
    if (!Resolve(MenuTree(), ArgText(param::kMenuInfoPath), &p)) return -1;
    const ObjectNode* node = FindIn(MenuTree(), p, p.folderMark);
    if (!node) {
        StoreEmpty(to);
        return 0;
    }
    // A node without a record reports default fields, while exists is still 1 and order comes from
    // the node.
    static const runtime::MenuRecord kDefaults{};
    const runtime::MenuRecord* m = runtime::MenuOf(node) ? runtime::MenuOf(node) : &kDefaults;
    auto storeInt = [&](int64_t v) {
        StoreInt(to.refVar, to.refElement, v);
        return 0;
    };
    static constexpr int kSelectors[] = {param::kMenuInfoExists, param::kMenuInfoShown, param::kMenuInfoEnabled,
                                         param::kMenuInfoOrder,  param::kMenuInfoChecked, param::kMenuInfoValue,
                                         param::kMenuInfoCaption};
    for (int id : kSelectors) {
        if (!ArgPresent(id)) continue;
        switch (id) {
            case param::kMenuInfoExists: return storeInt(1);
            case param::kMenuInfoShown: return storeInt(m->shown);
            case param::kMenuInfoEnabled: return storeInt(m->enabled);
            case param::kMenuInfoOrder: return storeInt(node->order);
            case param::kMenuInfoChecked: return storeInt(m->checked);
            case param::kMenuInfoValue: return storeInt(m->value);
            case param::kMenuInfoCaption:
                if (IsStringVariable(to)) StoreString(to.refVar, to.refElement, m->caption);
                return 0;
            default: break;
        }
    }
    return 0;
}

// ---- CURSOR -------------------------------------------------------------------------

int CmdCursor() {
    // Each argument takes effect only when present: visibility mode, hide delay, reveal switches,
    // position, system shape, hot spot and a cursor made from a layer.
    if (!EvaluateArguments(base::kCmdCursor)) return -1;
    runtime::InputState& in = runtime::g_input;
    runtime::WindowRecord& main = g_windows.records[0];
    const runtime::DisplayState& d = g_windows.display;
    WindowCommandState& s = g_windowCommands;
    if (ArgPresent(param::kCursorVisibility)) {
        switch (ArgInt(param::kCursorVisibility)) {
            // 0 hides the cursor (the hide request is raised only if it is shown) and turns
            // auto-hide off. 1 shows it with auto-hide on, 2 shows it with auto-hide off, and
            // other values change nothing.
            case 0:
                if (in.cursorShown) {
                    in.cursorRequest = runtime::kCursorHide;
                    in.cursorShown = 0;
                }
                in.autoHide = 0;
                s.cursorMode = 0;
                break;
            case 1:
                runtime::ShowCursorNow();
                in.autoHide = 1;
                s.cursorMode = 1;
                break;
            case 2:
                runtime::ShowCursorNow();
                in.autoHide = 0;
                s.cursorMode = 2;
                break;
            default: break;
        }
    }
    if (ArgPresent(param::kCursorHideDelay)) in.hideDelay = uint32_t(ArgInt(param::kCursorHideDelay));
    // The three switches are stored on the main window's record; new windows start with all three
    // at 1.
    if (ArgPresent(param::kCursorSwitch1)) main.revealOnMove = uint8_t(ArgInt(param::kCursorSwitch1));
    if (ArgPresent(param::kCursorSwitch2)) main.revealOnButtons = uint8_t(ArgInt(param::kCursorSwitch2));
    if (ArgPresent(param::kCursorSwitch3)) main.revealOnWheel = uint8_t(ArgInt(param::kCursorSwitch3));
    // X and Y are handled one at a time. The current position is turned into client coordinates,
    // the given one is scaled with the view offset, view size and game size, and the other is
    // kept, so each present argument moves the cursor once.
    for (int id : {int(param::kCursorX), int(param::kCursorY)}) {
        if (!ArgPresent(id) || !main.handle) continue;
        int x = 0, y = 0;
        platform::GetCursorPos(&x, &y);
        platform::ScreenToClient(main.handle, &x, &y);
        if (id == param::kCursorX) x = int(graphics::ScaleCursorCoordinate(ArgInt(id), d.viewOffset.w, d.view.w, d.game.w));
        else y = int(graphics::ScaleCursorCoordinate(ArgInt(id), d.viewOffset.h, d.view.h, d.game.h));
        platform::ClientToScreen(main.handle, &x, &y);
        platform::MoveCursorTo(x, y);
    }
    if (ArgPresent(param::kCursorShape))
        platform::SetWindowCursor(main.handle, platform::SystemCursor(int(ArgInt(param::kCursorShape))));
    // The hot spot is cut to 16 bits and kept for the next layer cursor; it does not change a
    // cursor already made.
    if (ArgPresent(param::kCursorHotX)) s.hotX = int16_t(ArgInt(param::kCursorHotX));
    if (ArgPresent(param::kCursorHotY)) s.hotY = int16_t(ArgInt(param::kCursorHotY));
    if (ArgPresent(param::kCursorLayer)) {
        runtime::ResolvedPath p;
        if (!Resolve(LayerTree(), ArgText(param::kCursorLayer), &p)) return -1;
        const graphics::Layer* l = graphics::LayerOf(FindIn(LayerTree(), p, p.folderMark));
        // A missing layer is not an error: CURSOR returns 0, and the earlier arguments keep their
        // effect.
        if (!l) return 0;
        // failure starts as the picture error, so a failed PictureFromLayer reports that;
        // CreateColourCursor may set kIconMakeFailed instead.
        int failure = platform::kIconPictureFailed;
        platform::CursorHandle made = nullptr;
        if (graphics::PictureFromLayer(l, &s.pixels))
            made = platform::CreateColourCursor(s.pixels.data(), l->width, l->height, s.hotX, s.hotY, &failure);
        if (!made) {
            ShowPlain(failure == platform::kIconMakeFailed ? kTextCursorMakeFailed.sjis : kTextCursorPictureFailed.sjis);
            return 0;
        }
        // The new cursor is set on the window before the previous layer cursor is destroyed, so
        // the window is never left holding the destroyed handle.
        platform::SetWindowCursor(main.handle, made);
        if (s.layerCursor) platform::DestroyColourCursor(s.layerCursor);
        s.layerCursor = made;
    }
    return 0;
}

// ---- TRAYICON -----------------------------------------------------------------------

namespace {

// One id for the single tray icon, used alike to add, modify and delete it.
constexpr uint32_t kTrayIconId = 123;

// The icon made from a 16 x 16 layer; the size error otherwise.
void MakeTrayIcon(const graphics::Layer* l) {
    // Any previous tray icon is destroyed first, so a wrong size or a failed conversion leaves
    // trayIcon null and CmdTrayIcon falls back to the program icon.
    WindowCommandState& s = g_windowCommands;
    if (s.trayIcon) {
        platform::DestroyColourIcon(s.trayIcon);
        s.trayIcon = nullptr;
    }
    if (l->width != 16 || l->height != 16) {
        char text[160];
        std::snprintf(text, sizeof text, kTextIconSize.sjis, 16, 16);
        ShowPlain(text);
        return;
    }
    int failure = platform::kIconPictureFailed;
    if (graphics::PictureFromLayer(l, &s.pixels))
        s.trayIcon = platform::CreateColourIcon(s.pixels.data(), l->width, l->height, &failure);
    if (!s.trayIcon)
        ShowPlain(failure == platform::kIconMakeFailed ? kTextIconMakeFailed.sjis : kTextIconPictureFailed.sjis);
}

}  // namespace

int CmdTrayIcon() {
    // An unresolvable layer path returns -1 after a report, and a missing layer returns 0 before
    // anything changes. Show 1 makes the icon from a given layer and adds or modifies the entry;
    // trayShown is set only when the notify call succeeds. Any other show value removes the icon.
    if (!EvaluateArguments(base::kCmdTrayicon)) return -1;
    WindowCommandState& s = g_windowCommands;
    const graphics::Layer* layer = nullptr;
    if (ArgPresent(param::kTrayiconLayer)) {
        runtime::ResolvedPath p;
        if (!Resolve(LayerTree(), ArgText(param::kTrayiconLayer), &p)) return -1;
        layer = graphics::LayerOf(FindIn(LayerTree(), p, p.folderMark));
        if (!layer) return 0;
    }
    if (ArgPresent(param::kTrayiconTip)) base::CopyBounded(s.trayTip, sizeof s.trayTip, ArgText(param::kTrayiconTip));
    if (ArgInt(param::kTrayiconShow) == 1) {
        if (layer) MakeTrayIcon(layer);
        // Without a custom icon, the program's own icon is shown.
        platform::IconHandle icon = s.trayIcon ? s.trayIcon : platform::ProgramIcon(10001);
        if (platform::NotifyTrayIcon(s.trayShown ? platform::kTrayModify : platform::kTrayAdd,
                                     g_windows.records[0].handle, kTrayIconId, platform::kWmTrayNotify, icon, s.trayTip))
            s.trayShown = 1;
    } else {
        RemoveTrayIcon();
    }
    // The tray menu is handled whatever the show value; a path that names nothing clears the tray
    // table.
    if (ArgPresent(param::kTrayiconMenu)) {
        runtime::ResolvedPath p;
        if (!Resolve(MenuTree(), ArgText(param::kTrayiconMenu), &p)) return -1;
        if (const ObjectNode* node = FindEither(MenuTree(), p)) BuildPopupTable(runtime::kTrayTable, node);
        else runtime::ReplaceMenuTable(runtime::kTrayTable, nullptr);
    }
    return 0;
}

// Deletes the tray entry only if it was shown, then clears the flag and destroys any custom icon
// in every case, so it can follow any state TRAYICON left.
void RemoveTrayIcon() {
    WindowCommandState& s = g_windowCommands;
    if (s.trayShown)
        platform::NotifyTrayIcon(platform::kTrayDelete, g_windows.records[0].handle, kTrayIconId, platform::kWmTrayNotify,
                                 nullptr, "");
    s.trayShown = 0;
    if (s.trayIcon) platform::DestroyColourIcon(s.trayIcon);
    s.trayIcon = nullptr;
}

// Marks a pop-up request from the tray at the cursor position, as MENUSET does for scripts.
void RequestTrayPopup() { RequestPopup(runtime::kPopupFromTray); }

// Destroys the layer cursor and tray icon handles, then returns every field to its default.
void ResetWindowCommands() {
    WindowCommandState& s = g_windowCommands;
    if (s.layerCursor) platform::DestroyColourCursor(s.layerCursor);
    if (s.trayIcon) platform::DestroyColourIcon(s.trayIcon);
    s = WindowCommandState{};
}

}  // namespace vm
