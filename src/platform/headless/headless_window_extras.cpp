// headless_window_extras.cpp -- what scripts change on windows beyond their
// geometry (titles, z-order, flashes, shapes, menu bars), menus and pop-up
// menus answered from the session script, cursors and the tray icon, kept
// as records a test or the headless runner can read.
#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "platform/headless/headless.h"
#include "platform/input.h"
#include "platform/ui.h"

namespace platform::headless {

namespace {

// A MenuHandle is a pointer to one of these. Every use first looks it up in menuSets, so a
// destroyed or foreign handle is refused.
struct MenuSet {
    std::vector<MenuDesc> slots;
};

// A cursor or an icon: what it was made of.
struct Picture {
    // Sets apart icons from cursors for LiveColourIcons and LiveColourCursors.
    bool icon = false;
    // For a system cursor only shape is set. For a made picture it holds size, hot spot and
    // pixels.
    CursorRecord record;
};

// The extras have their own mutex. Extras takes U().m (through Windows) while X().m is held, and
// the window code shown releases U().m before calling in here.
struct ExtrasState {
    std::recursive_mutex m;
    // An entry is made on first use by Extras and erased by ForgetWindowExtras.
    std::map<WindowHandle, WindowExtrasRecord> windows;
    // These are owned here, deleted by DestroyMenuSet or ResetWindowExtras.
    std::set<MenuSet*> menuSets;
    // TrackPopupMenu takes one answer per call, first in, first out.
    std::deque<PopupAnswer> popupAnswers;
    std::vector<PopupRecord> popups;
    // Owned colour cursors and icons. Membership is what makes a handle valid.
    std::set<Picture*> pictures;
    // One cursor per shape, made on demand. ResetWindowExtras leaves them alone, so their handles
    // stay usable across resets.
    std::map<int, std::unique_ptr<Picture>> systemCursors;
    // Its address is the handle ProgramIcon returns for any index. It is never in pictures.
    Picture programIcon;
    void* currentCursor = nullptr;
    TrayRecord tray;
};

ExtrasState& X() {
    static ExtrasState x;
    return x;
}

// This checks the handle against a snapshot of the window list, taken under U().m.
bool Alive(WindowHandle w) {
    const std::vector<WindowHandle> all = Windows();
    return std::find(all.begin(), all.end(), w) != all.end();
}

// The extras of a live window (null otherwise); call under the lock.
WindowExtrasRecord* Extras(WindowHandle w) {
    // operator[] makes a default record the first time a live window is seen. A null or dead
    // handle never gets one.
    if (!w || !Alive(w)) return nullptr;
    return &X().windows[w];
}

// Each slash-separated part must match a caption at its level, and separators are skipped. The
// last part must name a leaf, not a submenu. Example: "File/Open" finds "File", follows its
// submenu slot and looks for a leaf "Open" there. Of equal captions, the first that resolves wins.
// The depth limit stops submenu cycles.
const MenuItemDesc* FindPath(const std::vector<MenuDesc>& slots, int slot, const std::string& path, int depth) {
    if (slot < 0 || size_t(slot) >= slots.size() || depth > 128) return nullptr;
    const size_t slash = path.find('/');
    const std::string head = path.substr(0, slash);
    for (const MenuItemDesc& item : slots[size_t(slot)].items) {
        if (item.separator || item.caption != head) continue;
        if (slash == std::string::npos) {
            if (item.submenu < 0) return &item;
            continue;
        }
        if (const MenuItemDesc* found = FindPath(slots, item.submenu, path.substr(slash + 1), depth + 1)) return found;
    }
    return nullptr;
}

// This searches the whole tree below slot. A grayed leaf does not count, and an item with a
// submenu never matches by its own id.
bool HasId(const std::vector<MenuDesc>& slots, int slot, uint32_t id, int depth) {
    if (slot < 0 || size_t(slot) >= slots.size() || depth > 128) return false;
    for (const MenuItemDesc& item : slots[size_t(slot)].items) {
        if (item.separator) continue;
        if (item.submenu >= 0) {
            if (HasId(slots, item.submenu, id, depth + 1)) return true;
        } else if (item.id == id && !item.grayed) {
            return true;
        }
    }
    return false;
}

// The pixels (width times height) are copied. Bad input reports kIconPictureFailed and returns
// null. The picture lives until DestroyPicture or ResetWindowExtras.
Picture* MakePicture(bool icon, const uint32_t* pixels, int width, int height, int hotX, int hotY, int* failure) {
    if (!pixels || width <= 0 || height <= 0) {
        if (failure) *failure = kIconPictureFailed;
        return nullptr;
    }
    auto* p = new Picture;
    p->icon = icon;
    p->record.colour = true;
    p->record.width = width;
    p->record.height = height;
    p->record.hotX = hotX;
    p->record.hotY = hotY;
    p->record.pixels.assign(pixels, pixels + size_t(width) * size_t(height));
    std::lock_guard g(X().m);
    X().pictures.insert(p);
    if (failure) *failure = 0;
    return p;
}

void DestroyPicture(void* handle) {
    auto* p = static_cast<Picture*>(handle);
    std::lock_guard g(X().m);
    // A handle not in the set, such as a system cursor, the program icon or one already destroyed,
    // is ignored.
    if (!X().pictures.erase(p)) return;
    // Any current or window cursor that points at the picture is cleared before it is deleted.
    if (X().currentCursor == p) X().currentCursor = nullptr;
    for (auto& [w, e] : X().windows)
        if (e.cursor == p) e.cursor = nullptr;
    delete p;
}

}  // namespace

// Owned menu sets and pictures are deleted. System cursors remain.
void ResetWindowExtras() {
    ExtrasState& x = X();
    std::lock_guard g(x.m);
    x.windows.clear();
    for (MenuSet* s : x.menuSets) delete s;
    x.menuSets.clear();
    x.popupAnswers.clear();
    x.popups.clear();
    for (Picture* p : x.pictures) delete p;
    x.pictures.clear();
    x.currentCursor = nullptr;
    x.tray = TrayRecord{};
}

void ForgetWindowExtras(WindowHandle w) {
    std::lock_guard g(X().m);
    X().windows.erase(w);
}

// An unknown or dead window gives an empty record.
WindowExtrasRecord WindowExtras(WindowHandle w) {
    std::lock_guard g(X().m);
    auto it = X().windows.find(w);
    return it == X().windows.end() || !Alive(w) ? WindowExtrasRecord{} : it->second;
}

std::string WindowTitle(WindowHandle w) { return WindowExtras(w).title; }

int LiveMenuSets() {
    std::lock_guard g(X().m);
    return int(X().menuSets.size());
}

// The pointer stays valid until DestroyMenuSet or a reset.
const std::vector<MenuDesc>* MenuSetSlots(MenuHandle m) {
    std::lock_guard g(X().m);
    auto* s = static_cast<MenuSet*>(m);
    return X().menuSets.count(s) ? &s->slots : nullptr;
}

// A missing or grayed item returns false and leaves *id untouched.
bool FindMenuItem(const std::vector<MenuDesc>& slots, int slot, const std::string& path, uint32_t* id) {
    const MenuItemDesc* item = FindPath(slots, slot, path, 0);
    if (!item || item->grayed) return false;
    *id = item->id;
    return true;
}

bool MenuHasItem(const std::vector<MenuDesc>& slots, int slot, uint32_t id) { return HasId(slots, slot, id, 0); }

void QueuePopupAnswer(const PopupAnswer& answer) {
    std::lock_guard g(X().m);
    X().popupAnswers.push_back(answer);
}

const std::vector<PopupRecord>& Popups() { return X().popups; }

// System cursors are checked first, then made pictures. Any other pointer gives an empty record.
CursorRecord CursorOf(void* cursor) {
    std::lock_guard g(X().m);
    if (!cursor) return {};
    for (auto& [shape, p] : X().systemCursors)
        if (p.get() == cursor) return p->record;
    auto* p = static_cast<Picture*>(cursor);
    return X().pictures.count(p) ? p->record : CursorRecord{};
}

CursorRecord CurrentCursor() { return CursorOf(X().currentCursor); }

int LiveColourCursors() {
    std::lock_guard g(X().m);
    return int(std::count_if(X().pictures.begin(), X().pictures.end(), [](const Picture* p) { return !p->icon; }));
}

int LiveColourIcons() {
    std::lock_guard g(X().m);
    return int(std::count_if(X().pictures.begin(), X().pictures.end(), [](const Picture* p) { return p->icon; }));
}

TrayRecord Tray() {
    std::lock_guard g(X().m);
    return X().tray;
}

}  // namespace platform::headless

namespace platform {

using headless::X;

void SetWindowTitle(WindowHandle w, const char* title) {
    std::lock_guard g(X().m);
    if (auto* e = headless::Extras(w)) e->title = title ? title : "";
}

// The outer size is kept, so the client size stays and MoveWindow sends no kWmSize.
void MoveWindowTopLeft(WindowHandle w, int x, int y) {
    WindowRect r{};
    if (!GetWindowRect(w, &r)) return;
    MoveWindow(w, x, y, r.right - r.left, r.bottom - r.top);
}

// Only the last order is recorded. The "after" window is kept only for kOrderBehind, and the
// topmost flag stays until a topmost or not-topmost order changes it.
void SetWindowOrder(WindowHandle w, int order, WindowHandle after) {
    std::lock_guard g(X().m);
    auto* e = headless::Extras(w);
    if (!e) return;
    e->lastOrder = order;
    e->orderAfter = order == kOrderBehind ? after : nullptr;
    if (order == kOrderTopmost) e->topmost = true;
    if (order == kOrderNotTopmost) e->topmost = false;
}

// flashes counts calls, while count and timeout hold the last call's values.
void FlashTaskbarButton(WindowHandle w, uint32_t count, uint32_t timeout) {
    std::lock_guard g(X().m);
    if (auto* e = headless::Extras(w)) {
        ++e->flashes;
        e->flashCount = count;
        e->flashTimeout = timeout;
    }
}

// The call is counted, then the window is activated (kWmActivate 1) after the extras lock is
// released.
void SetForegroundWindow(WindowHandle w) {
    {
        std::lock_guard g(X().m);
        auto* e = headless::Extras(w);
        if (!e) return;
        ++e->foregroundCalls;
    }
    headless::SetWindowActive(w, true);
}

void RestoreIcon(WindowHandle w) {
    {
        std::lock_guard g(X().m);
        auto* e = headless::Extras(w);
        if (!e) return;
        ++e->iconRestores;
    }
    headless::SetWindowIconic(w, false);
    ShowWindow(w, kSwShow);
}

void RedrawWholeWindow(WindowHandle w) { SendWindowMessage(w, kWmPaint, 0, 0); }

bool SetWindowShape(WindowHandle w, const std::vector<WindowRect>& rects, int width, int height) {
    std::lock_guard g(X().m);
    auto* e = headless::Extras(w);
    if (!e) return false;
    e->shape = {true, width, height, rects};
    return true;
}

int MenuBarHeight() { return 19; }

// The headless window keeps its bar outside the frame's sizes: the client
// area stays whole.
void WindowFrameSize(WindowHandle w, int* frameW, int* frameH) {
    // The frame comes from the style alone, and the menu bar adds nothing to it.
    FrameSizeForStyle(GetWindowStyle(w), 0, frameW, frameH);
}

// ScreenToClient of (0,0) gives minus the client origin, so subtracting it adds the origin.
// Example: a captioned window at (100,50) maps client (10,10) to (113,86).
bool ClientToScreen(WindowHandle w, int* x, int* y) {
    int ox = 0, oy = 0;
    if (!ScreenToClient(w, &ox, &oy)) return false;
    *x -= ox;
    *y -= oy;
    return true;
}

// An empty list gives null. The slots are copied, and the set lives until DestroyMenuSet or a
// reset.
MenuHandle CreateMenuSet(const std::vector<MenuDesc>& slots) {
    if (slots.empty()) return nullptr;
    auto* s = new headless::MenuSet{slots};
    std::lock_guard g(X().m);
    X().menuSets.insert(s);
    return s;
}

void DestroyMenuSet(MenuHandle m) {
    auto* s = static_cast<headless::MenuSet*>(m);
    std::lock_guard g(X().m);
    // An unknown set is ignored. A window whose bar used it loses its bar.
    if (!X().menuSets.erase(s)) return;
    for (auto& [w, e] : X().windows)
        if (e.menuBar == m) e.menuBar = nullptr;
    delete s;
}

void SetWindowMenuBar(WindowHandle w, MenuHandle m) {
    std::lock_guard g(X().m);
    if (auto* e = headless::Extras(w)) e->menuBar = m;
}

uint32_t TrackPopupMenu(WindowHandle, MenuHandle m, int x, int y) {
    std::lock_guard g(X().m);
    auto* s = static_cast<headless::MenuSet*>(m);
    if (!X().menuSets.count(s)) return 0;
    headless::PopupRecord record{x, y, s->slots, 0};
    // The pop-up is the menu the top item opens.
    const int shown = !s->slots.empty() && !s->slots[0].items.empty() ? s->slots[0].items[0].submenu : -1;
    // One answer is used per call even when it matches nothing, and chosen then stays 0. A path
    // takes precedence over an id. With no answer queued the result is 0.
    if (!X().popupAnswers.empty()) {
        const headless::PopupAnswer a = X().popupAnswers.front();
        X().popupAnswers.pop_front();
        uint32_t id = 0;
        if (!a.path.empty()) {
            if (headless::FindMenuItem(s->slots, shown, a.path, &id)) record.chosen = id;
        } else if (a.id != 0 && headless::MenuHasItem(s->slots, shown, a.id)) {
            record.chosen = a.id;
        }
    }
    X().popups.push_back(record);
    return record.chosen;
}

CursorHandle SystemCursor(int shape) {
    // Every shape outside 1 to 13 shares the slot of shape 0. Each shape keeps one handle.
    if (shape < 1 || shape > 13) shape = 0;
    std::lock_guard g(X().m);
    auto& slot = X().systemCursors[shape];
    if (!slot) {
        slot = std::make_unique<headless::Picture>();
        slot->record.shape = shape;
    }
    return slot.get();
}

CursorHandle CreateColourCursor(const uint32_t* pixels, int width, int height, int hotX, int hotY, int* failure) {
    return headless::MakePicture(false, pixels, width, height, hotX, hotY, failure);
}

IconHandle CreateColourIcon(const uint32_t* pixels, int width, int height, int* failure) {
    return headless::MakePicture(true, pixels, width, height, 0, 0, failure);
}

void DestroyColourCursor(CursorHandle c) { headless::DestroyPicture(c); }
void DestroyColourIcon(IconHandle i) { headless::DestroyPicture(i); }

void SetWindowCursor(WindowHandle w, CursorHandle c) {
    std::lock_guard g(X().m);
    if (auto* e = headless::Extras(w)) e->cursor = c;
    // The current cursor changes even when the window is dead.
    X().currentCursor = c;
}

IconHandle ProgramIcon(int) { return &X().programIcon; }

bool NotifyTrayIcon(int operation, WindowHandle w, uint32_t id, uint32_t callbackMessage, IconHandle icon,
                    const char* tip) {
    std::lock_guard g(X().m);
    headless::TrayRecord& t = X().tray;
    // There is at most one tray icon. Adding fails while it is shown, and modify or delete fail
    // while it is not. Delete clears only shown and keeps the other fields.
    switch (operation) {
        case kTrayAdd:
            if (t.shown) return false;
            ++t.adds;
            break;
        case kTrayModify:
            if (!t.shown) return false;
            ++t.modifies;
            break;
        case kTrayDelete:
            if (!t.shown) return false;
            ++t.deletes;
            t.shown = false;
            return true;
        default: return false;
    }
    t.shown = true;
    t.window = w;
    t.id = id;
    t.message = callbackMessage;
    // The system keeps at most 63 bytes of the tip.
    t.tip = tip ? std::string(tip).substr(0, 63) : std::string();
    t.programIcon = icon == &X().programIcon;
    auto* p = static_cast<headless::Picture*>(icon);
    // Size and pixels are copied only from a live colour icon. The program icon or an unknown
    // handle clears them.
    if (!t.programIcon && X().pictures.count(p)) {
        t.iconWidth = p->record.width;
        t.iconHeight = p->record.height;
        t.iconPixels = p->record.pixels;
    } else {
        t.iconWidth = t.iconHeight = 0;
        t.iconPixels.clear();
    }
    return true;
}

}  // namespace platform
