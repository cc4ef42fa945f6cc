// window_commands_test.cpp -- WINDOW, WINDOW_HIDE, WINDOW_INFO, the menu
// commands and the menus they build, pop-up menus shown by the frame,
// CURSOR and TRAYICON, on the headless machine.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/layer.h"
#include "graphics/layer_pictures.h"
#include "platform/headless/headless.h"
#include "runtime/error_codes.h"
#include "runtime/input.h"
#include "runtime/menus.h"
#include "runtime/window_records.h"
#include "shell/headless_script.h"
#include "shell/main_loop.h"
#include "shell/main_window.h"
#include "shell/subsystem_hooks.h"
#include "sjis_util.h"
#include "vm/window_commands.h"
#include "vm/window_texts.h"
#include "vm_test_util.h"

namespace {

namespace hl = platform::headless;
using runtime::g_windows;
using runtime::ObjectNode;

// WindowCommands fixture: SetUp builds a headless 1920x1080 desktop, an 800x600 game, the layer
// tree, the window records and the main window. Tests then feed script bodies to Run and read back
// what the headless platform recorded. State from one Run call stays for the next until Fresh is
// called.
class WindowCommands : public vmtest::InterpreterTest {
protected:
    void SetUp() override {
        InterpreterTest::SetUp();
        // The engine's desktop size and the headless platform's desktop size are set to the same
        // 1920x1080, so clamping to the desktop (1080 in SizesStatesAndStyles) gives the same
        // answer from both sides.
        base::g_engine.machine.desktopWidth = 1920;
        base::g_engine.machine.desktopHeight = 1080;
        // The expected window class names in the tests start with this instance name, for example
        // C::game:quvine.exe_sub_2 for window 2.
        base::g_engine.paths.instanceName = "C::game:quvine.exe";
        hl::GetConfig().desktop.width = 1920;
        hl::GetConfig().desktop.height = 1080;
        runtime::g_settings.width = 800;
        runtime::g_settings.height = 600;
        runtime::g_engineConfig.windowFrame = 1;
        // ASSERT_TRUE in a void SetUp only returns from SetUp, so a failed layer tree stops the
        // remaining setup steps for that test.
        ASSERT_TRUE(graphics::InitLayerTree(800, 600));
        hooks::CreateWindowRecords();
        hooks::ApplyInitialWindowSizes();
        ASSERT_TRUE(shell::CreateMainWindow("C::game:quvine.exe", "main", 800, 600, true));
        // Cached after CreateMainWindow has filled shell::g_mainWindow; tests that destroy window
        // 0 do not refresh it.
        main = shell::g_mainWindow.handle;
    }
    // Declarations, then the body once (one pass).
    void Run(const std::string& body, const std::string& decls = "") {
        // The three globals $n, $r and $s are the destinations every WINDOW_INFO and MENU_INFO
        // query in these tests writes into. The trailing WAIT parks the script after the body, so
        // the single Pass runs the body and no further.
        ASSERT_TRUE(Start("global int $n\nglobal real $r\nglobal str $s\n" + decls + "@SYSTEM_START\n" + body +
                          "WAIT frames=1000\n"));
        Pass();
    }
    // A fresh engine for the next case of a table.
    void Fresh() {
        // TearDown followed by SetUp gives each table case its own engine, so windows, menus and
        // reported errors from one case cannot satisfy the checks of the next.
        TearDown();
        SetUp();
    }
    // A layer under W0 of w x h whose pixel (x, y) is f(x, y).
    static graphics::Layer* MakeLayer(const char* name, int w, int h, uint32_t (*f)(int, int)) {
        // The layer node is made by name in the layer tree, so scripts can refer to it by that
        // same name (shape, drag_layer, CURSOR layer, TRAYICON layer). EXPECT rather than ASSERT
        // is used because a static helper that returns a value cannot use ASSERT.
        ObjectNode* n = runtime::CreateByName(&runtime::g_objectTrees[runtime::kLayerTree], name, false, 1);
        EXPECT_NE(n, nullptr);
        graphics::Layer* l = graphics::NewLayerRecord();
        n->record = l;
        EXPECT_TRUE(graphics::AllocatePixels(l, w, h));
        // Row by row through PixelRow, so f is called once for every (x, y) with 0 <= x < w and 0
        // <= y < h.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) graphics::PixelRow(l, y)[x] = f(x, y);
        return l;
    }
    // Reads the record, not the platform; RefusedValues expects nullptr here for a window whose
    // creation was refused.
    static platform::WindowHandle Handle(int i) { return g_windows.records[i].handle; }
    // Asks the platform for the client size, so tests check the size the window actually got
    // rather than the size the record asked for.
    static runtime::Size Client(platform::WindowHandle h) {
        runtime::Size s;
        platform::GetClientSize(h, &s.w, &s.h);
        return s;
    }
    // Each MenuDesc is one menu; an item's submenu field indexes back into this same vector, or is
    // -1 when the item has no submenu.
    static const std::vector<platform::MenuDesc>* Bar(platform::WindowHandle w) {
        return hl::MenuSetSlots(hl::WindowExtras(w).menuBar);
    }
    // First integer of variable record n; after a menu pick the tests expect the picked id in
    // record 132.
    static int64_t Sys(int n) { return vm::g_variables.records[size_t(n)].ints[0]; }
    platform::WindowHandle main = nullptr;
};

// ---- windows ------------------------------------------------------------------------

TEST_F(WindowCommands, NewWindowWithOnlyATitle) {
    // With only a title, the expected defaults are a 128x128 client at (0, 0), opacity 256, close
    // mode kCloseAsk, maximise not allowed and a visible window.
    Run("WINDOW window=2 title=\"sub\"\n");
    EXPECT_TRUE(NothingReported()) << runtime::g_errorReport.message;
    platform::WindowHandle w = Handle(2);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(hl::WindowClassName(w), "C::game:quvine.exe_sub_2");
    EXPECT_EQ(hl::WindowTitle(w), "sub");
    EXPECT_TRUE(hl::WindowVisible(w));
    EXPECT_EQ(Client(w).w, 128);
    EXPECT_EQ(Client(w).h, 128);
    platform::WindowRect r{};
    ASSERT_TRUE(platform::GetWindowRect(w, &r));
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 0);
    const runtime::WindowRecord& rec = g_windows.records[2];
    EXPECT_EQ(rec.exists, 1);
    EXPECT_EQ(rec.visible, 1);
    EXPECT_EQ(rec.opacity, 256);
    EXPECT_EQ(rec.closeMode, runtime::kCloseAsk);
    EXPECT_EQ(rec.maximiseAllowed, 0);
    // The third entry of the redraw rectangle matches the 128-pixel client width.
    EXPECT_EQ(rec.redrawRect[2], 128);
}

TEST_F(WindowCommands, TitlesEmptyAndTooLong) {
    // An empty title is a blank; a title past 262 bytes is cut before the
    // double-byte character that would not fit whole.
    const std::string longTitle = std::string(261, 'a') + "\x82\xA0";
    // The second WINDOW retitles window 1 but keeps the 200x100 size from the first. The long
    // title is 261 bytes plus a 2-byte character, 263 bytes in all; the character would end past
    // 262, so both record and platform title keep just the 261 'a's.
    Run("WINDOW window=1 title=\"x\" width=200 height=100\n"
        "WINDOW window=1 title=\"\"\n"
        "WINDOW window=3 title=\"" + longTitle + "\"\n");
    EXPECT_TRUE(NothingReported()) << runtime::g_errorReport.message;
    // The emptied title reaches the platform as a single space.
    EXPECT_EQ(hl::WindowTitle(Handle(1)), " ");
    EXPECT_EQ(Client(Handle(1)).w, 200);
    EXPECT_EQ(Client(Handle(1)).h, 100);
    EXPECT_EQ(std::string(g_windows.records[3].title), std::string(261, 'a'));
    EXPECT_EQ(hl::WindowTitle(Handle(3)), std::string(261, 'a'));
}

TEST_F(WindowCommands, RefusedValues) {
    struct Case {
        const char* body;
        runtime::ErrorCode code;
        const char* param;
        int64_t value;
    };
    const Case cases[] = {
        {"WINDOW window=0 stacking=3\n", runtime::kErrWindowValue, "stacking", 3},
        {"WINDOW window=0 close_mode=3\n", runtime::kErrWindowValue, "close_mode", 3},
        {"WINDOW_HIDE window=0\n", runtime::kErrHideMainWindow, "window", 0},
    };
    for (const Case& c : cases) {
        Fresh();
        Run(c.body);
        // Only the WINDOW_HIDE case uses kErrHideMainWindow, so the command name to check is
        // derived from the code.
        const char* command = c.code == runtime::kErrHideMainWindow ? "WINDOW_HIDE" : "WINDOW";
        EXPECT_TRUE(Reported(c.code, std::string(command), std::string(c.param), c.value))
            << c.body << runtime::g_errorReport.message;
    }
    Fresh();
    Run("WINDOW window=1 x=5\n");
    // A new window without a title is refused before anything is created: window 1 has no handle,
    // and the headless platform still holds only the main window.
    EXPECT_TRUE(Reported(runtime::kErrNewWindowNoTitle, std::string("WINDOW")));
    EXPECT_EQ(Handle(1), nullptr);
    EXPECT_EQ(hl::Windows().size(), 1u);
}

TEST_F(WindowCommands, StackingAndHiding) {
    // stacking=3 is expected to put window 1 behind window 0 without topmost, and stacking=1 to
    // make window 2 topmost. WINDOW_INFO reads the record's visible byte, so $n is 1 while the
    // platform window stays hidden.
    Run("WINDOW window=1 title=\"a\" stacking=3\n"
        "WINDOW window=2 title=\"b\" stacking=1\n"
        "WINDOW_HIDE window=1\n"
        "WINDOW window=1 visible=1\n"
        "WINDOW_INFO window=1 to=$n visible=1\n");
    EXPECT_TRUE(NothingReported()) << runtime::g_errorReport.message;
    const hl::WindowExtrasRecord one = hl::WindowExtras(Handle(1));
    EXPECT_EQ(one.lastOrder, platform::kOrderBehind);
    EXPECT_EQ(one.orderAfter, main);
    EXPECT_FALSE(one.topmost);
    EXPECT_TRUE(hl::WindowExtras(Handle(2)).topmost);
    // Hiding leaves the visible byte: showing it again with the same value does nothing.
    EXPECT_FALSE(hl::WindowVisible(Handle(1)));
    EXPECT_EQ(Int("n"), 1);
}

TEST_F(WindowCommands, SizesStatesAndStyles) {
    // The client width of window 0 keeps the game's aspect.
    Run("WINDOW client_width=400\n");
    EXPECT_TRUE(NothingReported()) << runtime::g_errorReport.message;
    // The game is 800x600, so a client width of 400 gives 400*600/800 = 300 for the height.
    EXPECT_EQ(Client(main).w, 400);
    EXPECT_EQ(Client(main).h, 300);
    // 3000 is held to the desktop's 1080, and the width follows the aspect: 1080*800/600 = 1440.
    Run("WINDOW client_height=3000\n");  // held to the desktop's height
    EXPECT_EQ(Client(main).h, 1080);
    EXPECT_EQ(Client(main).w, 1440);
    Fresh();
    // One WINDOW line sets several switches at once; the checks below read each result from the
    // headless extras record and the window style bits.
    Run("WINDOW flash_count=3 flash_timeout=100 foreground=1 maximize_box=0 resizable=1\n"
        "WINDOW window=1 title=\"t\" show_state=1\n");
    const hl::WindowExtrasRecord e = hl::WindowExtras(main);
    EXPECT_EQ(e.flashes, 1);
    EXPECT_EQ(e.flashCount, 3u);
    EXPECT_EQ(e.flashTimeout, 100u);
    EXPECT_EQ(e.foregroundCalls, 1);
    EXPECT_EQ(platform::GetWindowStyle(main) & platform::kWsMaximizeBox, 0u);
    EXPECT_NE(platform::GetWindowStyle(main) & platform::kWsThickFrame, 0u);
    EXPECT_EQ(g_windows.display.resizable, 1);
    EXPECT_TRUE(platform::IsIconic(Handle(1)));
    // Restoring window 1 is counted in iconRestores. The maximise check waits until after
    // DrainMessages, so the toggle is expected to reach window 0 through its message queue.
    Run("WINDOW window=1 show_state=0\nWINDOW toggle_maximize=1\n");
    EXPECT_FALSE(platform::IsIconic(Handle(1)));
    EXPECT_EQ(hl::WindowExtras(Handle(1)).iconRestores, 1);
    shell::DrainMessages();
    EXPECT_TRUE(hl::WindowMaximised(main));
    // Full screen through the command marks window 0's set for a whole redraw.
    Run("WINDOW fullscreen=1\n");
    EXPECT_EQ(g_windows.display.fullScreen, 1);
}

TEST_F(WindowCommands, WindowInfoSelectors) {
    struct Case {
        const char* query;
        int64_t expected;
    };
    // Each case runs on a fresh engine against a 300x150 window at x=40 with opacity 77. In the
    // last case both selectors are given and the answer is 1, so exists is looked up before
    // opacity.
    const Case cases[] = {
        {"exists=1", 1},        {"opacity=1", 77},       {"visible=1", 1},  {"x=1", 40},
        {"width=1", 300},       {"height=1", 150},       {"client_width=1", 300},
        {"client_height=1", 150}, {"fullscreen=1", 0},   {"minimized=1", 0},
        {"opacity=1 exists=1", 1},  // the first selector in the table's order answers
    };
    for (const Case& c : cases) {
        Fresh();
        Run(std::string("WINDOW window=1 title=\"t\" width=300 height=150 opacity=77 x=40\n"
                        "WINDOW_INFO window=1 to=$n ") + c.query + "\n");
        EXPECT_TRUE(NothingReported()) << c.query << runtime::g_errorReport.message;
        EXPECT_EQ(Int("n"), c.expected) << c.query;
    }
    // Never opened: the empty value of the destination's type.
    Fresh();
    // Window 3 is never opened. Each destination that had a value (5, 2.5, "q") is expected to be
    // reset to the empty value of its own type.
    Run("$n=5\n$r=2.5\n$s=\"q\"\n"
        "WINDOW_INFO window=3 to=$n exists=1\nWINDOW_INFO window=3 to=$r opacity=1\n"
        "WINDOW_INFO window=3 to=$s title=1\n");
    EXPECT_TRUE(NothingReported()) << runtime::g_errorReport.message;
    EXPECT_EQ(Int("n"), 0);
    EXPECT_EQ(Real("r"), 0.0);
    EXPECT_EQ(Str("s"), "");
    // A title goes only into a string; a number into a string is refused.
    Fresh();
    // The title query into $n leaves it at 5; the same query into $s gives "main".
    Run("$n=5\nWINDOW window=0 title=\"main\"\nWINDOW_INFO window=0 to=$n title=1\nWINDOW_INFO window=0 to=$s title=1\n");
    EXPECT_EQ(Int("n"), 5);
    EXPECT_EQ(Str("s"), "main");
    // Engine state from the previous Run carries over; here a number selector into a string
    // destination is expected to be refused with kErrVariableType.
    Run("WINDOW_INFO window=0 to=$s exists=1\n");
    EXPECT_TRUE(Reported(runtime::kErrVariableType));
}

TEST_F(WindowCommands, ShapeFromTheNonBlackPixels) {
    // Only the bottom row lit: the bottom row never counts, so the region is empty.
    MakeLayer("bottom", 8, 4, [](int, int y) { return y == 3 ? 0xFFFFFFFFu : 0xFF000000u; });
    // Two runs in row 0, none in row 1; transparent black is not pure black.
    MakeLayer("runs", 6, 3, [](int x, int y) {
        // Row 0 has lit pixels at x = 0, 1 and 4, giving runs [0, 2) and [4, 5). Row 1 is all pure
        // black. Row 2, the bottom row, holds 0, which is transparent black.
        if (y == 0) return x == 0 || x == 1 || x == 4 ? 0xFF102030u : 0xFF000000u;
        if (y == 1) return 0xFF000000u;
        return 0u;
    });
    // Layer bottom is 8x4 and lit only in row 3, its bottom row, so the shape is set but holds no
    // rectangles.
    Run("WINDOW window=1 title=\"t\" shape=\"bottom\"\n");
    EXPECT_TRUE(NothingReported()) << runtime::g_errorReport.message;
    // The shape always goes to window 0.
    hl::WindowShapeRecord s = hl::WindowExtras(main).shape;
    EXPECT_TRUE(s.set);
    EXPECT_TRUE(s.rects.empty());
    EXPECT_FALSE(hl::WindowExtras(Handle(1)).shape.set);
    Run("WINDOW shape=\"runs\"\n");
    s = hl::WindowExtras(main).shape;
    // The two runs of row 0 come out as two rectangles whose bottom is 1, one past the row, and
    // the shape width is the layer's 6.
    ASSERT_EQ(s.rects.size(), 2u);
    EXPECT_EQ(s.rects[0].left, 0);
    EXPECT_EQ(s.rects[0].right, 2);
    EXPECT_EQ(s.rects[1].left, 4);
    EXPECT_EQ(s.rects[1].right, 5);
    EXPECT_EQ(s.rects[1].bottom, 1);
    EXPECT_EQ(s.width, 6);
    Run("WINDOW shape=\"nothing\"\n");
    EXPECT_TRUE(Reported(runtime::kErrObjectMissing, std::string("WINDOW"), std::string("nothing")));
}

TEST(WindowShapes, TooManyRectanglesFail) {
    graphics::Layer l{};
    ASSERT_TRUE(graphics::AllocatePixels(&l, 8, 1000));
    // Two runs a row: 999 rows give 1998 rectangles, one more row too many.
    for (int y = 0; y < 1000; ++y)
        for (int x = 0; x < 8; ++x) graphics::PixelRow(&l, y)[x] = x == 1 || x == 5 ? 0xFFFFFFFFu : 0xFF000000u;
    std::vector<platform::WindowRect> rects;
    // 1000 rows minus the bottom row is 999, and 999 * 2 = 1998 rectangles are accepted.
    EXPECT_TRUE(graphics::ShapeRectangles(&l, &rects));
    EXPECT_EQ(rects.size(), 1998u);
    graphics::FreePixels(&l);
    ASSERT_TRUE(graphics::AllocatePixels(&l, 8, 1001));
    for (int y = 0; y < 1001; ++y)
        for (int x = 0; x < 8; ++x) graphics::PixelRow(&l, y)[x] = x == 1 || x == 5 ? 0xFFFFFFFFu : 0xFF000000u;
    // 1001 rows give 2000 rectangles, which is refused. The vector still holding 1998 entries from
    // the previous call is expected to be emptied.
    EXPECT_FALSE(graphics::ShapeRectangles(&l, &rects));
    EXPECT_TRUE(rects.empty());
    graphics::FreePixels(&l);
}

TEST_F(WindowCommands, DisplaySetAndDragLayer) {
    // The set named sub/ is expected to be found as W0/sub. The zero-size layer is created but not
    // shown in this first case.
    Run("LAYER name=\"sub/\" width=64 height=32 order=2\n"
        "LAYER name=\"zero/\" width=0 height=0 order=3\n"
        "WINDOW window=1 title=\"t\" layer=\"sub/\" drag_layer=\"grip\"\n");
    // The set is shown; the missing drag layer is reported after it.
    EXPECT_EQ(graphics::g_layers.windowSets[1], runtime::FindNode(runtime::g_objectTrees[runtime::kLayerTree].root, "W0/sub", true));
    EXPECT_TRUE(Reported(runtime::kErrObjectMissing, std::string("WINDOW"), std::string("grip")));
    Fresh();
    // The left two columns hold 0x00000001, which is transparent but not black; the right two
    // columns are opaque black.
    MakeLayer("grip", 4, 4, [](int x, int) { return x < 2 ? 0x00000001u : 0xFF000000u; });
    Run("WINDOW drag_layer=\"grip\"\n");
    EXPECT_TRUE(NothingReported()) << runtime::g_errorReport.message;
    ASSERT_NE(g_windows.dragLayerHit, nullptr);
    // The hit test reads the record's drag layer at (1, 1) and (3, 1). So the expected rule is:
    // non-black counts as painted, whatever the alpha.
    EXPECT_TRUE(g_windows.dragLayerHit(g_windows.records[0], 1, 1));   // blue 1, alpha 0: painted
    EXPECT_FALSE(g_windows.dragLayerHit(g_windows.records[0], 3, 1));  // black
    // Deleting the layer leaves no window pointing at it.
    Run("LAYER_DELETE name=\"grip\"\n");
    // Every record, not just window 0, is checked, so the deletion must clear the pointer wherever
    // it was held.
    for (const runtime::WindowRecord& r : g_windows.records) EXPECT_EQ(r.dragLayer, nullptr);
    // A 0 x 0 set cannot be shown: message, quit, nothing displayed.
    Fresh();
    // Showing the 0x0 set raises the dialog with kTextEmptyDisplaySet, requests quit and leaves
    // window 0's set null.
    Run("LAYER name=\"zero/\" width=0 height=0 order=3\nWINDOW layer=\"zero/\"\n");
    ASSERT_FALSE(hl::Dialogs().empty());
    EXPECT_EQ(hl::Dialogs().back().text, vm::kTextEmptyDisplaySet.sjis);
    EXPECT_TRUE(base::QuitRequested());
    EXPECT_EQ(graphics::g_layers.windowSets[0], nullptr);
}

// ---- menus --------------------------------------------------------------------------

TEST_F(WindowCommands, MenuBarShowsTheChildrenOfTheNode) {
    // The bar is built from the children of file/, so File itself is not an item: one menu holds
    // Open with id 100 and no submenu. The stored menu path carries the tree root M0 and drops the
    // trailing slash.
    Run("MENU path=\"file/\" caption=\"File\" order=1\n"
        "MENU path=\"file/open\" caption=\"Open\" order=1 value=100\n"
        "WINDOW menu=\"file/\"\n");
    EXPECT_TRUE(NothingReported()) << runtime::g_errorReport.message;
    const std::vector<platform::MenuDesc>* bar = Bar(main);
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(bar->size(), 1u);
    ASSERT_EQ((*bar)[0].items.size(), 1u);
    EXPECT_EQ((*bar)[0].items[0].caption, "Open");
    EXPECT_EQ((*bar)[0].items[0].id, 100u);
    EXPECT_EQ((*bar)[0].items[0].submenu, -1);
    EXPECT_STREQ(g_windows.records[0].menuPath, "M0/file");
    // The player picks it: the id reaches the scripts as the last menu command.
    platform::PostWindowMessage(main, platform::kWmCommand, 100, 0);
    // The command is posted, so the id is only expected in Sys(132) after the queue is drained.
    shell::DrainMessages();
    EXPECT_EQ(Sys(132), 100);
    // An empty path takes the bar away.
    Run("WINDOW menu=\"\"\n");
    EXPECT_EQ(hl::WindowExtras(main).menuBar, nullptr);
    // Taking the bar away is expected to free its menu set, leaving no live menu sets.
    EXPECT_EQ(hl::LiveMenuSets(), 0);
    Run("WINDOW menu=\"none/\"\n");
    EXPECT_TRUE(Reported(runtime::kErrObjectMissing, std::string("WINDOW"), std::string("none/")));
}

// Items are sorted by order: A (order clamped to 1), B (2), the separator (4), then Sub (6), with
// the hidden item (5) dropped. The bar holds two menus: the top menu, plus Sub's menu at index 1.
TEST_F(WindowCommands, BuiltMenusOrderSeparatorsChecksAndSubmenus) {
    // Order 3 minus 5 stays at least 1; a folder without caption is a
    // separator even with children; hidden items are left out.
    Run("MENU path=\"bar/\" caption=\"Bar\" order=1\n"
        "MENU path=\"bar/b\" caption=\"B\" order=2 value=2 checked=1\n"
        "MENU path=\"bar/a\" caption=\"A\" order=3 value=0x100000001 enabled=0\n"
        "MENU path=\"bar/a\" order-=5\n"
        "MENU path=\"bar/sep/\" caption=\"\" order=4\n"
        "MENU path=\"bar/sep/x\" caption=\"X\" order=1\n"
        "MENU path=\"bar/hid\" caption=\"H\" order=5 shown=0\n"
        "MENU path=\"bar/sub/\" caption=\"Sub\" order=6\n"
        "MENU path=\"bar/sub/y\" caption=\"Y\" order=1 value=7\n"
        "MENU_INFO to=$n path=\"bar/a\" order=1\n"
        "WINDOW menu=\"bar/\"\n");
    EXPECT_TRUE(NothingReported()) << runtime::g_errorReport.message;
    EXPECT_EQ(Int("n"), 1);
    const std::vector<platform::MenuDesc>* bar = Bar(main);
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(bar->size(), 2u);
    const auto& items = (*bar)[0].items;
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0].caption, "A");
    // 0x100000001 keeps only its low 32 bits, which is 1.
    EXPECT_EQ(items[0].id, 1u);  // the low 32 bits
    EXPECT_TRUE(items[0].grayed);
    EXPECT_EQ(items[1].caption, "B");
    EXPECT_TRUE(items[1].checked);
    EXPECT_FALSE(items[1].grayed);
    EXPECT_TRUE(items[2].separator);
    // The captionless folder becomes a grayed separator with no submenu, even though it holds the
    // child X.
    EXPECT_TRUE(items[2].grayed);
    EXPECT_EQ(items[2].submenu, -1);
    EXPECT_EQ(items[3].caption, "Sub");
    EXPECT_EQ(items[3].submenu, 1);
    ASSERT_EQ((*bar)[1].items.size(), 1u);
    EXPECT_EQ((*bar)[1].items[0].id, 7u);
}

TEST_F(WindowCommands, MenuNodeErrorsAndQueries) {
    // Each of the first three cases creates a new menu node and is refused: first for the missing
    // caption, then for the missing order, then for the negative order.
    Run("MENU path=\"a\" order=1\n");
    EXPECT_TRUE(Reported(runtime::kErrNewMenuNoCaption, std::string("MENU"), std::string("a")));
    Fresh();
    Run("MENU path=\"a\" caption=\"A\"\n");
    EXPECT_TRUE(Reported(runtime::kErrNewObjectNoOrder, std::string("MENU")));
    Fresh();
    Run("MENU path=\"a\" caption=\"A\" order=-1\n");
    EXPECT_TRUE(Reported(runtime::kErrNewObjectNoOrder, std::string("MENU")));
    // A caption past 260 bytes is cut before a character that would not fit.
    Fresh();
    // 259 bytes plus a 2-byte character is 261 bytes; past 260, the character is dropped and 259
    // 'c's remain.
    const std::string longCaption = std::string(259, 'c') + "\x82\xA0";
    Run("MENU path=\"f/\" caption=\"F\" order=1 value=9\n"
        "MENU path=\"f/x\" caption=\"" + longCaption + "\" order=1\n"
        "MENU_INFO to=$s path=\"f/x\" caption=1\n"
        "MENU_INFO to=$n path=\"f/\" value=1\n"
        "MENU_INFO to=$r path=\"f/\" enabled=1\n"
        "MENU_DELETE path=\"f/\"\n");
    EXPECT_TRUE(NothingReported()) << runtime::g_errorReport.message;
    EXPECT_EQ(Str("s"), std::string(259, 'c'));
    EXPECT_EQ(Int("n"), 9);
    // The enabled flag of f/ reads back as 256 into the real destination.
    EXPECT_EQ(Real("r"), 256.0);
    EXPECT_EQ(runtime::FindNode(runtime::g_objectTrees[runtime::kMenuTree].root, "M0/f", true), nullptr);
    // After MENU_DELETE of the folder, its child is gone too, so exists reads 0.
    Run("MENU_INFO to=$n path=\"f/x\" exists=1\n");
    EXPECT_EQ(Int("n"), 0);
}

TEST(MenuBuilding, TableOverflowStopsAtTheSpareSlot) {
    // Not a fixture test, so the object trees are set up here and reset at the end. The release
    // hook is installed so ResetObjectTrees can hand each MenuRecord made below to
    // ReleaseMenuNode.
    ASSERT_TRUE(runtime::InitObjectTrees());
    runtime::ObjectTree& tree = runtime::g_objectTrees[runtime::kMenuTree];
    tree.releaseRecord = runtime::ReleaseMenuNode;
    // A chain of nested folders, each with a caption: one menu each.
    std::string path = "M0";
    // 140 nested captioned folders ask for 140 menus.
    for (int depth = 0; depth < 140; ++depth) {
        path += "/d";
        ObjectNode* n = runtime::CreateNode(tree.root, path, true, 1);
        ASSERT_NE(n, nullptr);
        auto* m = new runtime::MenuRecord;
        m->caption[0] = 'd';
        n->record = m;
    }
    ObjectNode* top = runtime::FindNode(tree.root, "M0", true);
    runtime::MenuBuild build;
    // BuildMenuBar returns -1 when the table overflows. The slots stay within kMenuTableSlots, and
    // the counter stops at 128.
    EXPECT_EQ(runtime::BuildMenuBar(&build, top), -1);
    EXPECT_LE(build.slots.size(), size_t(runtime::kMenuTableSlots));
    EXPECT_EQ(build.counter, 128);
    // The same build is reused for a pop-up; its first slot's first item is expected to read
    // MENUSET.
    runtime::BuildPopupMenu(&build, top);
    EXPECT_EQ(build.slots[0].items[0].caption, "MENUSET");
    runtime::ResetObjectTrees();
}

TEST_F(WindowCommands, PopupMenusAnsweredByThePlayer) {
    // The pop-up is expected at the cursor, so x is 300 below.
    hl::SetCursorPos(300, 200);
    Run("MENU path=\"p/\" caption=\"P\" order=1\n"
        "MENU path=\"p/one\" caption=\"One\" order=1 value=11\n"
        "MENU path=\"p/two\" caption=\"Two\" order=2 value=12\n"
        "MENUSET path=\"p/\" show=0\n");
    // With show=0 nothing is pending, so no pop-up is shown.
    hooks::ShowPendingPopupMenu();
    EXPECT_TRUE(hl::Popups().empty());
    // The answer picks by caption: id 0 with the path Two, which resolves to item Two's value 12.
    hl::QueuePopupAnswer({0, "Two"});
    Run("MENUSET path=\"p/\" show=1\n");
    hooks::ShowPendingPopupMenu();
    ASSERT_EQ(hl::Popups().size(), 1u);
    EXPECT_EQ(hl::Popups()[0].x, 300);
    EXPECT_EQ(hl::Popups()[0].chosen, 12u);
    EXPECT_EQ(hl::Popups()[0].slots[0].items[0].caption, "MENUSET");
    shell::DrainMessages();
    EXPECT_EQ(Sys(132), 12);
    // Dismissed: id 0. The tray icon's right click asks for the tray menu.
    Run("TRAYICON show=1 menu=\"p/\"\n");
    // This answer picks by id, 11. The tray notification is sent with id 123, the id the tray icon
    // is registered with in TrayIconSizeErrorFallsBackToTheProgramIcon.
    hl::QueuePopupAnswer({11, ""});
    platform::SendWindowMessage(main, platform::kWmTrayNotify, 123, platform::kWmRButtonUp);
    hooks::ShowPendingPopupMenu();
    ASSERT_EQ(hl::Popups().size(), 2u);
    EXPECT_EQ(hl::Popups()[1].chosen, 11u);
    shell::DrainMessages();
    EXPECT_EQ(Sys(132), 11);
}

TEST_F(WindowCommands, FullScreenMenuBarWindow) {
    // The bar window is created hidden and kept in g_menus.fullScreenBarWindow.
    ASSERT_TRUE(shell::CreateMenuBarWindow());
    platform::WindowHandle bar = runtime::g_menus.fullScreenBarWindow;
    EXPECT_EQ(hl::WindowClassName(bar), "qvMncl");
    EXPECT_FALSE(hl::WindowVisible(bar));
    Run("MENU path=\"m/\" caption=\"M\" order=1\nMENU path=\"m/x\" caption=\"X\" order=1 value=5\n"
        "WINDOW menu=\"m/\"\n");
    ASSERT_NE(Bar(main), nullptr);
    // Switching to full screen moves the existing bar off window 0 and onto the bar window.
    ASSERT_EQ(shell::SetDisplayMode(1), 1);
    // In full screen the bar moves to its own window, shown while the mouse is in its band.
    EXPECT_EQ(hl::WindowExtras(main).menuBar, nullptr);
    ASSERT_NE(Bar(bar), nullptr);
    // Screen coordinates of window 0's client origin; y + 5 is inside the band at the top, and y +
    // 200 is outside it.
    int ox = 0, oy = 0;
    platform::ClientToScreen(main, &ox, &oy);
    hl::SetCursorPos(ox + 50, oy + 5);
    hooks::UpdateMenuBar();
    EXPECT_TRUE(hl::WindowVisible(bar));
    EXPECT_EQ(runtime::g_input.menuBarShown, 1);
    hl::SetCursorPos(ox + 50, oy + 200);
    hooks::UpdateMenuBar();
    EXPECT_FALSE(hl::WindowVisible(bar));
    // Its commands reach the scripts; its close command is swallowed.
    platform::SendWindowMessage(bar, platform::kWmCommand, 5, 0);
    EXPECT_EQ(Sys(132), 5);
    platform::SendWindowMessage(bar, platform::kWmSysCommand, platform::kScClose, 0);
    shell::DrainMessages();
    // After the close command is drained, the bar window handle is unchanged.
    EXPECT_EQ(runtime::g_menus.fullScreenBarWindow, bar);
    // A new bar in full screen goes to the bar's window too.
    Run("WINDOW menu=\"m/\"\n");
    EXPECT_NE(Bar(bar), nullptr);
    // Returning to window mode moves the bar back to window 0. With the cursor in the band, the
    // bar window is expected to stay hidden.
    ASSERT_EQ(shell::SetDisplayMode(0), 1);
    EXPECT_NE(Bar(main), nullptr);
    EXPECT_EQ(hl::WindowExtras(bar).menuBar, nullptr);
    hl::SetCursorPos(ox + 50, oy + 5);
    hooks::UpdateMenuBar();
    EXPECT_FALSE(hl::WindowVisible(bar));
    // Window 0 takes its menu-bar window with it.
    platform::DestroyWindow(main);
    // Destroying window 0 clears fullScreenBarWindow and leaves no headless windows, so the bar
    // window goes with it.
    EXPECT_EQ(runtime::g_menus.fullScreenBarWindow, nullptr);
    EXPECT_EQ(hl::Windows().size(), 0u);
}

// ---- cursor and tray icon -------------------------------------------------------------

TEST_F(WindowCommands, SystemCursorShapes) {
    // Pairs of requested and expected shape: 14 and -3 both come out as 0, while 1, 3 and 13 are
    // kept. Runs accumulate on one engine, each CURSOR replacing the last.
    const std::pair<int, int> cases[] = {{0, 0}, {14, 0}, {-3, 0}, {1, 1}, {3, 3}, {13, 13}};
    for (auto [asked, shape] : cases) {
        Run("CURSOR shape=" + std::to_string(asked) + "\n");
        const hl::CursorRecord c = hl::CurrentCursor();
        EXPECT_FALSE(c.colour);
        EXPECT_EQ(c.shape, shape) << asked;
        EXPECT_EQ(hl::WindowExtras(main).cursor, platform::SystemCursor(shape));
    }
}

TEST_F(WindowCommands, ColourCursorFromALayer) {
    // Pixel (x, y) holds 0x80000000 | y << 8 | x, so each pixel's value names its own position.
    MakeLayer("arrow", 3, 2, [](int x, int y) { return uint32_t(0x80000000u | (y << 8) | x); });
    // The second CURSOR names a layer that does not exist; no error is expected, and the arrow
    // cursor stays.
    Run("CURSOR hot_x=2 hot_y=1 layer=\"arrow\"\nCURSOR layer=\"missing\"\n");
    EXPECT_TRUE(NothingReported()) << runtime::g_errorReport.message;
    const hl::CursorRecord c = hl::CurrentCursor();
    ASSERT_TRUE(c.colour);
    EXPECT_EQ(c.width, 3);
    EXPECT_EQ(c.height, 2);
    EXPECT_EQ(c.hotX, 2);
    EXPECT_EQ(c.hotY, 1);
    ASSERT_EQ(c.pixels.size(), 6u);
    // Pixels are row-major with width 3, so index 5 is 1*3 + 2, pixel (2, 1): 0x80000102.
    EXPECT_EQ(c.pixels[5], 0x80000102u);
    // A new layer cursor replaces the old one.
    Run("CURSOR layer=\"arrow\"\n");
    // A single live colour cursor after the second layer cursor means the first one was freed.
    EXPECT_EQ(hl::LiveColourCursors(), 1);
}

TEST_F(WindowCommands, CursorPositionScaledToTheWindow) {
    // The view is twice the game's width and height, 10 pixels in.
    runtime::DisplayState& d = g_windows.display;
    // 1600x1200 is twice the 800x600 game.
    d.view = {1600, 1200};
    d.viewOffset = {10, 0};
    Run("CURSOR x=100 y=50\n");
    int x = 0, y = 0;
    platform::GetCursorPos(&x, &y);
    platform::ScreenToClient(main, &x, &y);
    // x = 100 * 2 + 10 = 210, and y = 50 * 2 + 0 = 100, in window 0's client coordinates.
    EXPECT_EQ(x, 210);
    EXPECT_EQ(y, 100);
    EXPECT_EQ(graphics::ScaleCursorCoordinate(7, 0, 100, 0), 7);  // no game size: unscaled
}

TEST_F(WindowCommands, CursorVisibilityAndSwitches) {
    // switch1 and switch3 map to revealOnMove and revealOnWheel; revealOnButtons, left unset,
    // stays 1.
    Run("CURSOR visibility=0 hide_delay=900 switch1=0 switch3=0\n");
    EXPECT_EQ(runtime::g_input.cursorShown, 0);
    EXPECT_EQ(runtime::g_input.cursorRequest, runtime::kCursorHide);
    EXPECT_EQ(runtime::g_input.autoHide, 0);
    EXPECT_EQ(runtime::g_input.hideDelay, 900u);
    EXPECT_EQ(g_windows.records[0].revealOnMove, 0);
    EXPECT_EQ(g_windows.records[0].revealOnButtons, 1);
    EXPECT_EQ(g_windows.records[0].revealOnWheel, 0);
    // Showing the cursor again also turns autoHide back on.
    Run("CURSOR visibility=1\n");
    EXPECT_EQ(runtime::g_input.cursorShown, 1);
    EXPECT_EQ(runtime::g_input.cursorRequest, runtime::kCursorShow);
    EXPECT_EQ(runtime::g_input.autoHide, 1);
}

TEST_F(WindowCommands, TrayIconSizeErrorFallsBackToTheProgramIcon) {
    // big is 32x32 and is refused as a tray icon; small is 16x16 and accepted.
    MakeLayer("big", 32, 32, [](int, int) { return 0xFFFFFFFFu; });
    MakeLayer("small", 16, 16, [](int x, int) { return uint32_t(0xFF000000u | x); });
    // The tip is cut at 63 bytes, before a character that would not fit.
    const std::string tip = std::string(62, 't') + "\x82\xA0";
    // 62 bytes plus a 2-byte character is 64; past 63, the character is dropped. The refused layer
    // brings up the error dialog, but the icon is still shown, using the program icon.
    Run("TRAYICON show=1 layer=\"big\" tip=\"" + tip + "\"\n");
    ASSERT_FALSE(hl::Dialogs().empty());
    EXPECT_EQ(hl::Dialogs().back().text, "ICON ERR.\r\n" + testutil::Sjis("レイヤサイズが 16x16 ではありません。"));
    hl::TrayRecord t = hl::Tray();
    EXPECT_TRUE(t.shown);
    EXPECT_TRUE(t.programIcon);
    EXPECT_EQ(t.tip, std::string(62, 't'));
    // The icon is registered on window 0 with id 123, the id the tray notification in
    // PopupMenusAnsweredByThePlayer carries.
    EXPECT_EQ(t.id, 123u);
    EXPECT_EQ(t.message, 0x40Au);
    EXPECT_EQ(t.window, main);
    Run("TRAYICON show=1 layer=\"small\"\n");
    t = hl::Tray();
    EXPECT_FALSE(t.programIcon);
    EXPECT_EQ(t.iconWidth, 16);
    EXPECT_EQ(t.iconPixels[3], 0xFF000003u);
    // Showing again while shown modifies the existing icon rather than adding a second: one add,
    // one modify. Pixel 3 of the first row is 0xFF000000 | 3.
    EXPECT_EQ(t.adds, 1);
    EXPECT_EQ(t.modifies, 1);
    Run("TRAYICON show=0\n");
    EXPECT_FALSE(hl::Tray().shown);
    // Hiding the icon also frees its colour icon.
    EXPECT_EQ(hl::LiveColourIcons(), 0);
    // Window 0's end takes the icon away too.
    Run("TRAYICON show=1\n");
    EXPECT_TRUE(hl::Tray().shown);
    platform::DestroyWindow(main);
    EXPECT_FALSE(hl::Tray().shown);
}

TEST(HeadlessScript, MenuChoicesAndPopupAnswers) {
    shell::HeadlessScript s;
    std::string error;
    // popup takes an id or path plus a name, and the trailing spaces after the path are dropped;
    // popup none gives id 0 and no path. Numbered lines are events: menu with an id fills values,
    // menu path fills names, and # starts a comment.
    ASSERT_TRUE(shell::ParseHeadlessScript("popup 12\npopup path ファイル/開く  \npopup none\n"
                                           "5 menu 100\n6 menu path Edit/Copy # comment\n",
                                           &s, &error))
        << error;
    ASSERT_EQ(s.popups.size(), 3u);
    EXPECT_EQ(s.popups[0].id, 12u);
    // The path is kept as Shift JIS bytes, not as the UTF-8 written in the script.
    EXPECT_EQ(s.popups[1].path, testutil::Sjis("ファイル/開く"));
    EXPECT_EQ(s.popups[2].id, 0u);
    EXPECT_TRUE(s.popups[2].path.empty());
    ASSERT_EQ(s.events.size(), 2u);
    EXPECT_EQ(s.events[0].values, std::vector<int64_t>{100});
    EXPECT_EQ(s.events[1].names, std::vector<std::string>{"Edit/Copy"});
    // Each line is rejected: a missing argument, a zero id (id 0 is written as none), or a
    // non-number where an id is needed.
    for (const char* bad : {"popup\n", "popup 0\n", "popup x\n", "popup path\n", "1 menu\n", "1 menu x\n",
                            "1 menu path\n"}) {
        // A new HeadlessScript for each bad line, so no line is parsed into entries left by
        // another.
        shell::HeadlessScript t;
        EXPECT_FALSE(shell::ParseHeadlessScript(bad, &t, &error)) << bad;
    }
}

TEST(WindowTexts, ShiftJisMatchesTheOriginals) {
    // Each entry's stored Shift JIS bytes must equal the conversion of its UTF-8 text, so changing
    // one side alone fails here.
    for (const vm::WindowText& t : vm::kWindowTexts) EXPECT_EQ(testutil::Sjis(t.utf8), t.sjis) << t.utf8;
}

}  // namespace
