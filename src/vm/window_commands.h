// window_commands.h -- the window, menu, cursor and tray commands: WINDOW,
// WINDOW_HIDE, WINDOW_INFO, MENU, MENUSET, MENU_DELETE, MENU_INFO, CURSOR
// and TRAYICON, and what the shell asks of them (the tray icon's removal,
// the tray pop-up request).
#pragma once
#include <cstdint>
#include <vector>

#include "platform/ui.h"

namespace vm {

int CmdWindow();
int CmdWindowHide();
int CmdWindowInfo();
int CmdMenu();
int CmdMenuSet();
int CmdMenuDelete();
int CmdMenuInfo();
int CmdCursor();
int CmdTrayIcon();

// A tray tip holds at most 63 bytes.
inline constexpr size_t kTrayTipBytes = 64;

struct WindowCommandState {
    platform::CursorHandle layerCursor = nullptr;  // the cursor made from a layer, owned
    int16_t hotX = 0, hotY = 0;                    // its hot spot
    uint8_t cursorMode = 1;                        // the last visibility mode CURSOR chose
    platform::IconHandle trayIcon = nullptr;       // the tray icon made from a layer, owned
    uint8_t trayShown = 0;
    char trayTip[kTrayTipBytes] = {};
    std::vector<uint32_t> pixels;                  // the pixel copy, kept between calls
};
extern WindowCommandState g_windowCommands;

// Takes the tray icon away (window 0's end, shutdown) and frees its picture.
void RemoveTrayIcon();
// The tray icon was clicked: the next frame shows the tray pop-up at the cursor.
void RequestTrayPopup();
// Back to the values at process load, freeing the cursor and icon made.
void ResetWindowCommands();

}  // namespace vm
