// window_extras_check.cpp -- the platform's window extras on Windows, checked
// through the system's own API inside one process: a colour cursor made from
// pixels becomes the class cursor with its hot spot and 32-bit colour; the
// system shapes; a menu set shown as a menu bar with its captions, ids,
// states and submenu; a window shape from rectangles; a title.
// Prints "ok WHAT" or "bad WHAT" per check; exit status 1 when any is bad.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <cstdio>
#include <string_view>
#include <vector>

#include "platform/ui.h"

namespace {

int g_failures = 0;

void Check(bool ok, const char* what) {
    std::printf("%s %s\n", ok ? "ok" : "bad", what);
    if (!ok) ++g_failures;
}

intptr_t Proc(platform::WindowHandle w, uint32_t msg, uintptr_t wp, intptr_t lp) {
    return platform::DefaultWindowProc(w, msg, wp, lp);
}

}  // namespace

int main() {
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    platform::WindowClassDesc cls{"window_extras_check", Proc, 0, true};
    if (!platform::RegisterWindowClass(cls)) return std::printf("bad class\n"), 1;
    platform::WindowDesc wd{};
    wd.className = "window_extras_check";
    wd.title = "t";
    wd.style = platform::kWsCaption | platform::kWsSysMenu | platform::kWsVisible;
    wd.width = 200;
    wd.height = 100;
    platform::WindowHandle w = platform::MakeWindow(wd);
    if (!w) return std::printf("bad window\n"), 1;
    HWND h = static_cast<HWND>(w);

    // A 16 x 16 colour cursor, hot spot 2, 3.
    std::vector<uint32_t> pixels(16 * 16, 0x80FF0000u);
    int failure = -1;
    platform::CursorHandle cursor = platform::CreateColourCursor(pixels.data(), 16, 16, 2, 3, &failure);
    Check(cursor && failure == 0, "colour cursor made");
    platform::SetWindowCursor(w, cursor);
    HICON classCursor = reinterpret_cast<HICON>(::GetClassLongPtrA(h, GCLP_HCURSOR));
    Check(classCursor == cursor, "colour cursor is the class cursor");
    ICONINFO info{};
    BITMAP colour{};
    const bool got = ::GetIconInfo(classCursor, &info) != FALSE;
    Check(got && !info.fIcon && info.xHotspot == 2 && info.yHotspot == 3, "cursor hot spot 2, 3");
    Check(got && info.hbmColor && ::GetObjectA(info.hbmColor, sizeof colour, &colour) && colour.bmBitsPixel == 32 &&
              colour.bmWidth == 16 && colour.bmHeight == 16,
          "cursor has 32-bit colour, 16 x 16");
    if (info.hbmColor) ::DeleteObject(info.hbmColor);
    if (info.hbmMask) ::DeleteObject(info.hbmMask);
    Check(platform::SystemCursor(0) == ::LoadCursorA(nullptr, MAKEINTRESOURCEA(32512)) &&
              platform::SystemCursor(14) == platform::SystemCursor(0) &&
              platform::SystemCursor(3) == ::LoadCursorA(nullptr, MAKEINTRESOURCEA(32515)),
          "system shapes 0 and 14 are the arrow, 3 the cross");
    platform::SetWindowCursor(w, platform::SystemCursor(0));
    platform::DestroyColourCursor(cursor);

    // A menu bar: "Open" (id 100, checked), a separator, "More" opening "Deep" (id 7, grey).
    std::vector<platform::MenuDesc> slots(2);
    platform::MenuItemDesc open;
    open.caption = "Open";
    open.id = 100;
    open.checked = true;
    platform::MenuItemDesc sep;
    sep.separator = true;
    sep.grayed = true;
    platform::MenuItemDesc more;
    more.caption = "More";
    more.submenu = 1;
    slots[0].items = {open, sep, more};
    platform::MenuItemDesc deep;
    deep.caption = "Deep";
    deep.id = 7;
    deep.grayed = true;
    slots[1].items = {deep};
    platform::MenuHandle set = platform::CreateMenuSet(slots);
    Check(set != nullptr, "menu set made");
    platform::SetWindowMenuBar(w, set);
    HMENU bar = ::GetMenu(h);
    char text[64] = {};
    Check(bar && ::GetMenuItemCount(bar) == 3, "menu bar with three items");
    Check(bar && ::GetMenuStringA(bar, 0, text, sizeof text, MF_BYPOSITION) == 4 && std::string_view(text) == "Open" &&
              ::GetMenuItemID(bar, 0) == 100 && (::GetMenuState(bar, 0, MF_BYPOSITION) & MF_CHECKED),
          "Open, id 100, checked");
    Check(bar && (::GetMenuState(bar, 1, MF_BYPOSITION) & MF_SEPARATOR), "separator");
    HMENU sub = bar ? ::GetSubMenu(bar, 2) : nullptr;
    Check(sub && ::GetMenuItemID(sub, 0) == 7 && (::GetMenuState(sub, 0, MF_BYPOSITION) & MF_GRAYED), "submenu Deep, id 7, grey");
    platform::SetWindowMenuBar(w, nullptr);
    Check(::GetMenu(h) == nullptr, "menu bar removed");
    platform::DestroyMenuSet(set);
    Check(!::IsMenu(bar), "menus freed with their set");

    // A shape of two rectangles; an empty one.
    std::vector<platform::WindowRect> rects = {{0, 0, 10, 1}, {20, 5, 30, 6}};
    Check(platform::SetWindowShape(w, rects, 40, 10), "shape set");
    HRGN probe = ::CreateRectRgn(0, 0, 0, 0);
    RECT box{};
    Check(::GetWindowRgn(h, probe) != ERROR && ::GetRgnBox(probe, &box) != ERROR && box.left == 0 && box.top == 0 &&
              box.right == 30 && box.bottom == 6,
          "shape's bounds 0, 0, 30, 6");
    Check(platform::SetWindowShape(w, {}, 40, 10) && ::GetWindowRgn(h, probe) == NULLREGION, "empty shape");
    ::DeleteObject(probe);

    platform::SetWindowTitle(w, "\x83^\x83""C\x83g\x83\x8B");  // a Shift-JIS title
    Check(::GetWindowTextA(h, text, sizeof text) == 8 && std::string_view(text) == "\x83^\x83""C\x83g\x83\x8B",
          "Shift-JIS title");

    platform::DestroyWindow(w);
    std::printf("%d failed\n", g_failures);
    return g_failures ? 1 : 0;
}
