// menus.cpp -- menu records, menu building as data, the menu tables and the
// pop-up request.
#include "runtime/menus.h"

namespace runtime {

MenuState g_menus;

void ReleaseMenuNode(ObjectNode* node) {
    // Deleting a null record is allowed, so a node without a record is fine.
    delete MenuOf(node);
    node->record = nullptr;
}

bool InitMenuTree() {
    if (!InitObjectTree(kMenuTree)) return false;
    // Set once the tree and its first node exist. That node is created with no record, so nothing
    // needs releasing yet.
    g_objectTrees[kMenuTree].releaseRecord = ReleaseMenuNode;
    return true;
}

int BuildMenu(MenuBuild* build, const ObjectNode* node) {
    // The slot is claimed before the check, so the counter advances even on failure. Example: c =
    // 126 passes, but c = 127 fails because 128 >= 128, leaving slots 0 to 126.
    const int c = build->counter++;
    if (c + 1 >= kMenuTableSlots) return -1;
    if (build->slots.size() <= size_t(c)) build->slots.resize(size_t(c) + 1);
    for (const ObjectNode* child = node->firstChild; child; child = child->next) {
        const MenuRecord* m = MenuOf(child);
        if (!m || m->shown == 0) continue;
        platform::MenuItemDesc item;
        // Only the low 32 bits of the value survive as the id.
        item.id = uint32_t(uint64_t(m->value));
        item.grayed = m->enabled == 0;
        item.checked = m->checked == 1;
        if (m->caption[0]) {
            item.caption = m->caption;
            if (child->folder && child->childCount > 0) {
                // The submenu's slot is the counter's present value. That is the slot the
                // recursive call below claims first, which numbers the submenus depth-first.
                item.submenu = build->counter;
                if (build->slots.size() <= size_t(item.submenu)) build->slots.resize(size_t(item.submenu) + 1);
            }
        } else {
            item.separator = true;
            item.grayed = true;
        }
        const bool opens = item.submenu >= 0;
        // Pushed before the recursion, so the item is stored even if the recursion then runs out
        // of slots.
        build->slots[size_t(c)].items.push_back(std::move(item));
        if (opens && BuildMenu(build, child) == -1) return -1;
    }
    return 0;
}

int BuildMenuBar(MenuBuild* build, const ObjectNode* node) {
    *build = MenuBuild{};
    build->slots.resize(1);
    // With the counter at 0, the node's menu fills slot 0.
    return BuildMenu(build, node);
}

void BuildPopupMenu(MenuBuild* build, const ObjectNode* node) {
    *build = MenuBuild{};
    build->slots.resize(2);
    platform::MenuItemDesc top;
    top.caption = "MENUSET";
    top.id = 1;
    top.submenu = 1;
    build->slots[0].items.push_back(top);
    build->counter = 1;
    // The result is ignored: when slots run out, the menus built so far stay in the pop-up.
    BuildMenu(build, node);
}

void ReplaceMenuTable(int table, platform::MenuHandle made) {
    if (table < 0 || table >= kMenuTableCount) return;
    platform::MenuHandle old = g_menus.tables[table];
    g_menus.tables[table] = made;
    // Passing the handle a table already holds keeps it instead of destroying it.
    if (old && old != made) platform::DestroyMenuSet(old);
}

void DestroyMenuTables() {
    // Detaches the bar from its window before the tables' menus are destroyed.
    if (g_menus.menuBarWindow) platform::SetWindowMenuBar(g_menus.menuBarWindow, nullptr);
    g_menus.menuBarWindow = nullptr;
    for (int t = 0; t < kMenuTableCount; ++t) ReplaceMenuTable(t, nullptr);
    g_menus.popupKind = kNoPopup;
}

void ResetMenuState() {
    for (platform::MenuHandle& m : g_menus.tables) {
        // Destroys the handles before the struct reset drops them. It does not detach a menu bar
        // from its window, as DestroyMenuTables does.
        if (m) platform::DestroyMenuSet(m);
        m = nullptr;
    }
    g_menus = MenuState{};
}

}  // namespace runtime
