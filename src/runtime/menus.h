// menus.h -- the menu tree's records, the building of menus from a node of
// the tree (as plain data the platform turns into menus), the three menu
// tables (menu bar, script pop-up, tray pop-up) and the pending pop-up
// request the frame shows.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/ui.h"
#include "runtime/object_tree.h"

namespace runtime {

// A caption holds at most 260 bytes.
inline constexpr size_t kMenuCaptionBytes = 261;
// Slots of a menu table; one is kept spare, so a table builds at most 127 menus.
inline constexpr int kMenuTableSlots = 128;

// The record of a node of the menu tree.
struct MenuRecord {
    char caption[kMenuCaptionBytes] = {};  // empty: a separator
    uint8_t shown = 1;                      // 0: left out of built menus
    int16_t enabled = 256;                  // 0: grey and unselectable
    int8_t checked = 0;                     // 1: check mark
    int64_t value = 0;                      // low 32 bits: the item's command id
};
inline MenuRecord* MenuOf(const ObjectNode* n) { return n ? static_cast<MenuRecord*>(n->record) : nullptr; }
// The menu tree's release function (frees the record).
void ReleaseMenuNode(ObjectNode* node);
// Sets up the menu tree afresh ("M0", the current path) with its release
// function. False after reporting 100010.
bool InitMenuTree();

// A table being built: a menu per slot, the build counter.
struct MenuBuild {
    std::vector<platform::MenuDesc> slots;
    int counter = 0;
};
// Fills the menu in the slot the counter gives with the node's children
// (first to last, leaving out those not shown): a child with a caption is an
// item (a folder with children opens a submenu built the same way in the
// next slot), a child without one a grey separator; ids are the low 32 bits
// of the values. Returns 0, or -1 when the table has no slot left (what was
// built stays).
int BuildMenu(MenuBuild* build, const ObjectNode* node);
// The menu bar: slot 0 is the node's menu.
int BuildMenuBar(MenuBuild* build, const ObjectNode* node);
// A pop-up: slot 0 holds one item "MENUSET" (id 1) that opens slot 1, the
// node's menu; the pop-up shows slot 1.
void BuildPopupMenu(MenuBuild* build, const ObjectNode* node);

enum MenuTable : int { kMenuBarTable = 0, kPopupTable = 1, kTrayTable = 2, kMenuTableCount = 3 };
enum PopupKind : uint8_t { kNoPopup = 0, kPopupFromScript = 1, kPopupFromTray = 2 };

struct MenuState {
    platform::MenuHandle tables[kMenuTableCount] = {};
    // The window the menu bar is attached to (null: none).
    platform::WindowHandle menuBarWindow = nullptr;
    // The full-screen menu-bar window, when there is one.
    platform::WindowHandle fullScreenBarWindow = nullptr;
    // The pop-up the next frame shows.
    uint8_t popupKind = kNoPopup;
    int32_t popupX = 0, popupY = 0;
};
extern MenuState g_menus;

// Replaces a table's menus with `made` (null: none), freeing the old ones.
void ReplaceMenuTable(int table, platform::MenuHandle made);
// Frees every table's menus.
void DestroyMenuTables();
// Back to the values at process load; frees the menus it holds.
void ResetMenuState();

}  // namespace runtime
