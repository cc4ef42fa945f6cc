// win32_window_extras.cpp -- what scripts change on windows beyond their
// geometry (title, z-order, taskbar flashing, shape), menus and pop-up
// menus, cursors and icons made from pixels, and the notification-area icon,
// through the ANSI functions so Shift-JIS texts reach the system unchanged.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>
#include <shellapi.h>

#include <cstring>
#include <vector>

#include "platform/ui.h"

namespace platform {
namespace {

HWND H(WindowHandle w) { return static_cast<HWND>(w); }

// A built menu set: one menu per slot; slot 0 owns the others through the
// items that open them.
struct MenuSet {
    std::vector<HMENU> menus;
};

// A colour cursor or icon from top-down 32-bit pixels and an empty mask.
HICON MakeIcon(const uint32_t* pixels, int width, int height, bool icon, int hotX, int hotY, int* failure) {
    *failure = kIconPictureFailed;
    // On return *failure is 0 on success, kIconMakeFailed when the system refuses to build the
    // icon, and kIconPictureFailed on every earlier exit. pixels must hold width*height 32-bit
    // values, since the copy below reads that many without checking.
    if (!pixels || width <= 0 || height <= 0) return nullptr;
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = width;
    // A negative height makes the first row the top one, so the caller's rows are copied in order
    // with no flipping.
    bi.bmiHeader.biHeight = -height;  // top-down
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    // A screen DC is needed only while the section is created and is released straight after.
    HDC screen = ::GetDC(nullptr);
    HBITMAP colour = ::CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    ::ReleaseDC(nullptr, screen);
    if (!colour || !bits) {
        if (colour) ::DeleteObject(colour);
        return nullptr;
    }
    // Each row is width*4 bytes with no padding, because 32-bit rows already fall on 4-byte
    // boundaries; for example, 32x32 copies 4096 bytes.
    std::memcpy(bits, pixels, size_t(width) * size_t(height) * 4);
    // The monochrome mask is left with the contents CreateBitmap gives it when no bits are passed;
    // only the colour bitmap carries the picture.
    HBITMAP mask = ::CreateBitmap(width, height, 1, 1, nullptr);
    ICONINFO info{};
    info.fIcon = icon ? TRUE : FALSE;
    // Negative hotspot coordinates are clamped to 0. The hotspot is ignored when fIcon is TRUE.
    info.xHotspot = DWORD(hotX < 0 ? 0 : hotX);
    info.yHotspot = DWORD(hotY < 0 ? 0 : hotY);
    info.hbmMask = mask;
    info.hbmColor = colour;
    // CreateIconIndirect makes its own copies of both bitmaps, so the mask and colour bitmaps are
    // deleted here on every path, whether or not the icon was made.
    HICON made = mask ? ::CreateIconIndirect(&info) : nullptr;
    if (mask) ::DeleteObject(mask);
    ::DeleteObject(colour);
    *failure = made ? 0 : kIconMakeFailed;
    return made;
}

}  // namespace

// A null title is sent as an empty string, so the window text is cleared rather than left as it
// was.
void SetWindowTitle(WindowHandle w, const char* title) {
    ::SendMessageA(H(w), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(title ? title : ""));
}

// SWP_NOSIZE keeps the current size, so width and height of 0 are ignored. SWP_FRAMECHANGED makes
// the system recompute the frame at the new place.
void MoveWindowTopLeft(WindowHandle w, int x, int y) {
    ::SetWindowPos(H(w), nullptr, x, y, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
}

// Any order value not in the switch, or kOrderBehind with a null after, returns without touching
// the window.
void SetWindowOrder(WindowHandle w, int order, WindowHandle after) {
    HWND insertAfter;
    switch (order) {
        case kOrderTopmost: insertAfter = HWND_TOPMOST; break;
        case kOrderNotTopmost: insertAfter = HWND_NOTOPMOST; break;
        case kOrderTop: insertAfter = HWND_TOP; break;
        case kOrderBottom: insertAfter = HWND_BOTTOM; break;
        // Puts w directly below after in the z-order.
        case kOrderBehind:
            if (!after) return;
            insertAfter = H(after);
            break;
        default: return;
    }
    ::SetWindowPos(H(w), insertAfter, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
}

// FLASHW_TRAY flashes only the taskbar button, not the caption. count is the number of flashes and
// timeout the gap between them in milliseconds, where 0 means the cursor blink rate. If
// FlashWindowEx cannot be found, nothing happens.
void FlashTaskbarButton(WindowHandle w, uint32_t count, uint32_t timeout) {
    // Looked up at each use in the already loaded user32.dll.
    using FlashFn = BOOL(WINAPI*)(PFLASHWINFO);
    HMODULE user = ::GetModuleHandleA("user32.dll");
    auto flash = user ? reinterpret_cast<FlashFn>(reinterpret_cast<void*>(::GetProcAddress(user, "FlashWindowEx"))) : nullptr;
    if (!flash) return;
    FLASHWINFO info{};
    info.cbSize = sizeof info;
    info.hwnd = H(w);
    info.dwFlags = FLASHW_TRAY;
    info.uCount = count;
    info.dwTimeout = timeout;
    flash(&info);
}

void SetForegroundWindow(WindowHandle w) { ::SetForegroundWindow(H(w)); }

void RestoreIcon(WindowHandle w) { ::OpenIcon(H(w)); }

void RedrawWholeWindow(WindowHandle w) { ::InvalidateRect(H(w), nullptr, FALSE); }

// The rectangles are in window coordinates inside a 0..width by 0..height bound. The buffer is the
// header followed directly by the RECT array: for 3 rects it is sizeof(RGNDATAHEADER) + 48 bytes.
// Returns false when either the region cannot be built or the window refuses it.
bool SetWindowShape(WindowHandle w, const std::vector<WindowRect>& rects, int width, int height) {
    const size_t bytes = sizeof(RGNDATAHEADER) + rects.size() * sizeof(RECT);
    std::vector<unsigned char> buffer(bytes);
    auto* data = reinterpret_cast<RGNDATA*>(buffer.data());
    data->rdh.dwSize = sizeof(RGNDATAHEADER);
    data->rdh.iType = RDH_RECTANGLES;
    data->rdh.nCount = DWORD(rects.size());
    data->rdh.nRgnSize = DWORD(rects.size() * sizeof(RECT));
    data->rdh.rcBound = {0, 0, width, height};
    auto* out = reinterpret_cast<RECT*>(data->Buffer);
    for (size_t i = 0; i < rects.size(); ++i) out[i] = {rects[i].left, rects[i].top, rects[i].right, rects[i].bottom};
    HRGN region = ::ExtCreateRegion(nullptr, DWORD(bytes), data);
    if (!region) return false;
    // The window owns the region once it takes it.
    if (!::SetWindowRgn(H(w), region, TRUE)) {
        ::DeleteObject(region);
        return false;
    }
    return true;
}

int MenuBarHeight() { return ::GetSystemMetrics(SM_CYMENU); }

// The frame is measured by growing a 320x240 client rectangle to the window rectangle for this
// style, menu and extended style, then taking the difference. For example, a result of
// {-8,-31,328,248} gives frameW 16 and frameH 39. A null w still gets measured, using whatever the
// style queries return, but with no menu.
void WindowFrameSize(WindowHandle w, int* frameW, int* frameH) {
    const DWORD style = DWORD(::GetWindowLongA(H(w), GWL_STYLE)), exStyle = DWORD(::GetWindowLongA(H(w), GWL_EXSTYLE));
    RECT r{0, 0, 320, 240};
    ::AdjustWindowRectEx(&r, style, w && ::GetMenu(H(w)) ? TRUE : FALSE, exStyle);
    *frameW = (r.right - r.left) - 320;
    *frameH = (r.bottom - r.top) - 240;
}

// x and y are client coordinates in and screen coordinates out. They are left untouched when w is
// null or the conversion fails.
bool ClientToScreen(WindowHandle w, int* x, int* y) {
    if (!w) return false;
    POINT p{*x, *y};
    if (!::ClientToScreen(H(w), &p)) return false;
    *x = p.x;
    *y = p.y;
    return true;
}

// Every menu is created before any item is inserted, so an item in an early slot can open a menu
// in a later one. Returns null for an empty slot list, and also when any creation or insertion
// fails, after freeing whatever was built.
MenuHandle CreateMenuSet(const std::vector<MenuDesc>& slots) {
    if (slots.empty()) return nullptr;
    auto* set = new MenuSet;
    set->menus.assign(slots.size(), nullptr);
    bool ok = true;
    for (HMENU& m : set->menus) {
        m = ::CreateMenu();
        ok = ok && m;
    }
    for (size_t s = 0; ok && s < slots.size(); ++s) {
        UINT position = 0;
        for (const MenuItemDesc& item : slots[s].items) {
            MENUITEMINFOA mii{};
            mii.cbSize = sizeof mii;
            // MIIM_TYPE with MFT_SEPARATOR makes a separator; the id and state are still set on
            // it.
            mii.fMask = MIIM_STATE | MIIM_ID | MIIM_TYPE;
            mii.wID = item.id;
            mii.fState = (item.grayed ? MFS_GRAYED : 0) | (item.checked ? MFS_CHECKED : 0);
            // A null-terminated copy of the caption, kept alive until InsertMenuItemA has copied
            // the text.
            std::vector<char> text(item.caption.begin(), item.caption.end());
            text.push_back(0);
            if (item.separator) {
                mii.fType = MFT_SEPARATOR;
            } else {
                mii.fType = MFT_STRING;
                mii.dwTypeData = text.data();
                mii.cch = UINT(item.caption.size());
                // Only slots 1 and above can be opened by an item; a submenu index of 0, a
                // negative index or one past the end leaves a plain string item.
                if (item.submenu > 0 && size_t(item.submenu) < set->menus.size()) {
                    mii.fMask |= MIIM_SUBMENU;
                    mii.hSubMenu = set->menus[size_t(item.submenu)];
                }
            }
            // Items go in order by position, so item k of a slot ends at position k.
            if (!::InsertMenuItemA(set->menus[s], position++, TRUE, &mii)) ok = false;
        }
    }
    if (!ok) {
        DestroyMenuSet(set);
        return nullptr;
    }
    return set;
}

// A menu set is freed by destroying only the menus no item in the set opens; destroying those also
// takes down the menus they open. For example, with slot 1 opened from slot 0, only slot 0 is
// destroyed directly. IsMenu skips null slots from a failed build.
void DestroyMenuSet(MenuHandle m) {
    auto* set = static_cast<MenuSet*>(m);
    if (!set) return;
    // Destroying a menu destroys the menus its items open; menus no item
    // opens (a build cut short) go on their own.
    std::vector<bool> owned(set->menus.size(), false);
    for (size_t s = 0; s < set->menus.size(); ++s) {
        if (!set->menus[s] || !::IsMenu(set->menus[s])) continue;
        const int n = ::GetMenuItemCount(set->menus[s]);
        for (int i = 0; i < n; ++i)
            if (HMENU sub = ::GetSubMenu(set->menus[s], i))
                for (size_t k = 0; k < set->menus.size(); ++k)
                    if (set->menus[k] == sub) owned[k] = true;
    }
    for (size_t s = 0; s < set->menus.size(); ++s)
        if (!owned[s] && set->menus[s] && ::IsMenu(set->menus[s])) ::DestroyMenu(set->menus[s]);
    delete set;
}

// A null or empty set removes the menu bar. DrawMenuBar is needed for the change to show on
// screen.
void SetWindowMenuBar(WindowHandle w, MenuHandle m) {
    auto* set = static_cast<MenuSet*>(m);
    ::SetMenu(H(w), set && !set->menus.empty() ? set->menus[0] : nullptr);
    ::DrawMenuBar(H(w));
}

// The pop-up shown is the menu opened by the first item of slot 0. TPM_RETURNCMD makes the call
// return the chosen item's id, or 0 when the menu is dismissed, instead of posting a command
// message to owner.
uint32_t TrackPopupMenu(WindowHandle owner, MenuHandle m, int x, int y) {
    auto* set = static_cast<MenuSet*>(m);
    if (!set || set->menus.empty()) return 0;
    HMENU popup = ::GetSubMenu(set->menus[0], 0);
    if (!popup) return 0;
    const BOOL chosen = ::TrackPopupMenu(popup, TPM_RETURNCMD | TPM_RIGHTBUTTON, x, y, 0, H(owner), nullptr);
    return uint32_t(chosen);
}

CursorHandle SystemCursor(int shape) {
    static const WORD kShapes[] = {32512, 32513, 32514, 32515, 32516, 32642, 32643,
                                   32644, 32645, 32646, 32648, 32649, 32650, 32651};
    // Shapes 1 to 13 index the table directly; any other value, including 0, falls back to its
    // first entry.
    const WORD id = shape >= 1 && shape <= 13 ? kShapes[shape] : kShapes[0];
    return ::LoadCursorA(nullptr, MAKEINTRESOURCEA(id));
}

// The cursor is built as an icon with fIcon FALSE so the hotspot applies; failure may be null.
CursorHandle CreateColourCursor(const uint32_t* pixels, int width, int height, int hotX, int hotY, int* failure) {
    int f = 0;
    HICON made = MakeIcon(pixels, width, height, false, hotX, hotY, &f);
    if (failure) *failure = f;
    return made;
}

IconHandle CreateColourIcon(const uint32_t* pixels, int width, int height, int* failure) {
    int f = 0;
    HICON made = MakeIcon(pixels, width, height, true, 0, 0, &f);
    if (failure) *failure = f;
    return made;
}

// Only for handles made by CreateColourCursor; a null handle is ignored.
void DestroyColourCursor(CursorHandle c) {
    if (c) ::DestroyCursor(static_cast<HCURSOR>(c));
}

void DestroyColourIcon(IconHandle i) {
    if (i) ::DestroyIcon(static_cast<HICON>(i));
}

// The class cursor is set so the window keeps showing c when the cursor is redrawn later.
// SetCursor changes it at once. With a null w, only the current cursor changes.
void SetWindowCursor(WindowHandle w, CursorHandle c) {
    if (w) ::SetClassLongPtrA(H(w), GCLP_HCURSOR, reinterpret_cast<LONG_PTR>(c));
    ::SetCursor(static_cast<HCURSOR>(c));
}

// Loads the icon from the running program's own resources by number.
IconHandle ProgramIcon(int resource) {
    return ::LoadIconA(::GetModuleHandleA(nullptr), MAKEINTRESOURCEA(resource));
}

// Any operation other than kTrayModify or kTrayDelete adds the icon. The structure uses the
// first-version size, which holds a 64-byte tip, so lstrcpynA copies at most 63 bytes plus the
// terminator. Icon, message and tip are sent with every operation, including delete.
bool NotifyTrayIcon(int operation, WindowHandle w, uint32_t id, uint32_t callbackMessage, IconHandle icon,
                    const char* tip) {
    NOTIFYICONDATAA data{};
    data.cbSize = NOTIFYICONDATAA_V1_SIZE;
    data.hWnd = H(w);
    data.uID = id;
    data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    data.uCallbackMessage = callbackMessage;
    data.hIcon = static_cast<HICON>(icon);
    if (tip) ::lstrcpynA(data.szTip, tip, 64);
    DWORD message = NIM_ADD;
    if (operation == kTrayModify) message = NIM_MODIFY;
    else if (operation == kTrayDelete) message = NIM_DELETE;
    return ::Shell_NotifyIconA(message, &data) != FALSE;
}

}  // namespace platform
