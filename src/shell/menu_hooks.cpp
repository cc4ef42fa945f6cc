// menu_hooks.cpp -- what the frame and shutdown ask of the menus: the
// pending pop-up menu, shown at the end of a frame with its choice posted to
// the main window as a menu command, and the menus and tray icon freed at
// shutdown.
#include "platform/ui.h"
#include "runtime/menus.h"
#include "shell/main_window.h"
#include "shell/subsystem_hooks.h"
#include "vm/window_commands.h"

namespace hooks {

void CreateMenuBarWindow() { shell::CreateMenuBarWindow(); }

void UpdateMenuBar() { shell::UpdateMenuBarWindow(); }

void ShowPendingPopupMenu() {
    runtime::MenuState& m = runtime::g_menus;
    if (m.popupKind == runtime::kNoPopup) return;
    const int table = m.popupKind == runtime::kPopupFromScript ? runtime::kPopupTable : runtime::kTrayTable;
    m.popupKind = runtime::kNoPopup;
    platform::WindowHandle main = shell::g_mainWindow.handle;
    platform::MenuHandle menu = m.tables[table];
    if (!main || !menu) return;
    const uint32_t id = platform::TrackPopupMenu(main, menu, m.popupX, m.popupY);
    platform::PostWindowMessage(main, platform::kWmCommand, id, 0);
}

void DestroyMenus() {
    vm::RemoveTrayIcon();
    runtime::DestroyMenuTables();
}

}  // namespace hooks
