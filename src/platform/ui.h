// ui.h -- windows, the message queue and message boxes as the engine sees
// them. Message numbers and style bits carry their Win32 values so that the
// engine's window procedures are written once, in portable code, and the
// headless platform can play the same messages without a screen.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

using WindowHandle = void*;

// Window messages (Win32 values).
enum : uint32_t {
    kWmCreate = 0x0001,
    kWmDestroy = 0x0002,
    kWmMove = 0x0003,
    kWmSize = 0x0005,
    kWmActivate = 0x0006,
    kWmPaint = 0x000F,
    kWmClose = 0x0010,
    kWmQuit = 0x0012,
    kWmEraseBkgnd = 0x0014,
    kWmActivateApp = 0x001C,
    kWmGetMinMaxInfo = 0x0024,
    kWmWindowPosChanged = 0x0047,
    kWmNcLButtonDown = 0x00A1,
    kWmNcLButtonUp = 0x00A2,
    kWmNcLButtonDblClk = 0x00A3,
    kWmKeyDown = 0x0100,
    kWmKeyUp = 0x0101,
    kWmSysKeyDown = 0x0104,
    kWmCommand = 0x0111,
    kWmSysCommand = 0x0112,
    kWmMouseMove = 0x0200,
    kWmLButtonDown = 0x0201,
    kWmLButtonUp = 0x0202,
    kWmLButtonDblClk = 0x0203,
    kWmRButtonDown = 0x0204,
    kWmRButtonUp = 0x0205,
    kWmMButtonDown = 0x0207,
    kWmMButtonUp = 0x0208,
    kWmMouseWheel = 0x020A,
    kWmSizing = 0x0214,
    kWmExitSizeMove = 0x0232,
    kWmDropFiles = 0x0233,
    kWmUser = 0x0400,
    kWmTrayNotify = 0x040A,  // the tray icon's callback message
};

// WM_SYSCOMMAND commands (wParam & 0xFFF0), WM_SIZE kinds, hit-test codes.
enum : uint32_t {
    kScMinimize = 0xF020,
    kScMaximize = 0xF030,
    kScClose = 0xF060,
    kScRestore = 0xF120,
    kScScreenSave = 0xF140,
};
enum : uint32_t { kSizeRestored = 0, kSizeMinimized = 1, kSizeMaximized = 2 };
enum : uint32_t { kHtCaption = 2 };
enum : uint8_t { kVkF10 = 0x79, kVkMenu = 0x12, kVkLButton = 1, kVkRButton = 2, kVkMButton = 4 };

// The MINMAXINFO of WM_GETMINMAXINFO (points as x, y pairs).
struct MinMaxInfo {
    int32_t reserved[2], maxSize[2], maxPosition[2], minTrack[2], maxTrack[2];
};
// The RECT of WM_SIZING.
struct WindowRect {
    int32_t left, top, right, bottom;
};

// Window styles (Win32 values).
enum : uint32_t {
    kWsOverlappedWindow = 0x00CF0000,
    kWsPopup = 0x80000000,
    kWsChild = 0x40000000,
    kWsVisible = 0x10000000,
    kWsCaption = 0x00C00000,
    kWsSysMenu = 0x00080000,
    kWsThickFrame = 0x00040000,
    kWsMinimizeBox = 0x00020000,
    kWsMaximizeBox = 0x00010000,
    kWsClipSiblings = 0x04000000,
    kWsClipChildren = 0x02000000,
};

// Extended styles.
enum : uint32_t { kWsExTopmost = 0x00000008, kWsExToolWindow = 0x00000080 };

// ShowWindow commands.
enum : int { kSwHide = 0, kSwShowNormal = 1, kSwShow = 5, kSwMinimize = 6, kSwRestore = 9 };

// Message box buttons, icons and answers (Win32 values).
enum : uint32_t {
    kMbOk = 0x0,
    kMbOkCancel = 0x1,
    kMbYesNoCancel = 0x3,
    kMbYesNo = 0x4,
    kMbIconError = 0x10,
    kMbIconQuestion = 0x20,
    kMbIconWarning = 0x30,
    kMbIconInformation = 0x40,
    kMbDefButton2 = 0x100,
    kMbDefButton3 = 0x200,
    kMbSystemModal = 0x1000,
};
enum : int { kIdOk = 1, kIdCancel = 2, kIdYes = 6, kIdNo = 7 };

using WindowProcFn = intptr_t (*)(WindowHandle w, uint32_t msg, uintptr_t wp, intptr_t lp);

struct WindowClassDesc {
    const char* name;
    WindowProcFn proc;
    int iconResource;  // 0 for the default icon
    bool blackBackground;
};
bool RegisterWindowClass(const WindowClassDesc& desc);

struct WindowDesc {
    const char* className;
    const char* title;
    uint32_t style;
    uint32_t exStyle;
    int x, y, width, height;  // width and height of the client area
    WindowHandle parent;
};
WindowHandle MakeWindow(const WindowDesc& desc);
void DestroyWindow(WindowHandle w);
void ShowWindow(WindowHandle w, int command);
bool IsIconic(WindowHandle w);
bool IsForegroundWindow(WindowHandle w);
intptr_t DefaultWindowProc(WindowHandle w, uint32_t msg, uintptr_t wp, intptr_t lp);
void PostWindowMessage(WindowHandle w, uint32_t msg, uintptr_t wp, intptr_t lp);
intptr_t SendWindowMessage(WindowHandle w, uint32_t msg, uintptr_t wp, intptr_t lp);
void PostQuitMessage(int exitCode);

// True when a message is waiting (PeekMessage without removal).
bool PeekMessagePending();
// Retrieves and dispatches one message, waiting for one when none is
// pending. Returns false when the message was WM_QUIT; *wparam receives the
// wParam of every message retrieved.
bool GetAndDispatchMessage(uintptr_t* wparam);

// Finds a top-level window of the class; restores it when minimised and
// brings it to the front. False when no such window exists.
bool BringWindowToFront(const char* className);

// Shows a message box and waits for the answer (kIdOk, kIdYes, ...). A null
// caption means the system default caption; an empty one shows no caption.
int ShowMessageBox(WindowHandle owner, const char* text, const char* caption, uint32_t flags);

// The text-input dialog (IDD_QVI): the caption as its title, the text above
// an edit field that starts with `initial`, and an OK button, the only way
// to close it (no Cancel; Escape and the Close item do nothing). With
// limit > 0 the field takes at most that many bytes. Modal; the answer is
// the field's text, at most kInputAnswerCap - 1 bytes. False when the dialog
// cannot be shown.
struct InputDialogDesc {
    WindowHandle owner;
    const char* caption;
    const char* text;
    const char* initial;
    int64_t limit;
};
inline constexpr size_t kInputAnswerCap = 4096;
enum : int { kIdcInputEdit = 1000, kIdcInputText = 1001 };
bool ShowInputDialog(const InputDialogDesc& desc, std::string* answer);

// The clipboard's text (CF_TEXT). SetClipboardText replaces the clipboard's
// contents: 0 when done, kClipboardNoMemory when the text's memory could not
// be had, kClipboardBusy when the clipboard could not be opened.
// GetClipboardText gives the text up to its terminator, at most `cap` bytes,
// but a double-byte character whose first byte is byte `cap` comes whole
// (cap + 1 bytes); false when the clipboard holds no text.
enum : int { kClipboardNoMemory = -1, kClipboardBusy = 1 };
int SetClipboardText(std::string_view text);
bool GetClipboardText(std::string* out, size_t cap);

// The error dialog (IDD_QVE): a read-only multi-line text, the edit button
// 1033 and the quit button 1034. Modal; returns when the quit button closes
// it. The edit button calls onEdit(context) and leaves the dialog open.
// Without the edit button only the quit button exists and is the default;
// with it, the edit button is the default when enabled.
struct ErrorDialogDesc {
    WindowHandle owner;      // null before the main window exists
    const char* title;
    const char* text;        // lines end in CR LF
    bool editButton;         // false: button 1033 is removed
    bool editEnabled;        // button 1033 can be pressed
    void (*onEdit)(void* context);
    void* context;
};
enum : int { kIdcErrorText = 1032, kIdcErrorEdit = 1033, kIdcErrorQuit = 1034 };
void ShowErrorDialog(const ErrorDialogDesc& desc);

// Window geometry. Outer rectangle in screen coordinates; the client
// area's size; moving and sizing by the outer rectangle; the frame's extra
// width and height around a client area for a style; the desktop's work
// area. False when the window does not exist.
bool GetWindowRect(WindowHandle w, WindowRect* out);
bool GetClientSize(WindowHandle w, int* width, int* height);
void MoveWindow(WindowHandle w, int x, int y, int width, int height);
void FrameSizeForStyle(uint32_t style, uint32_t exStyle, int* frameW, int* frameH);
bool GetWorkArea(WindowRect* out);
uint32_t GetWindowStyle(WindowHandle w);
// Sets the style and applies the new frame at once: the outer rectangle
// stays, the client area follows (WM_SIZE).
void SetWindowStyle(WindowHandle w, uint32_t style);
// Sets the style bits only; the frame follows at the window's next move or
// size, as when the system's own maximise or restore comes next.
void SetWindowStyleBits(WindowHandle w, uint32_t style);

// Display modes of the monitor a window is on. ListDisplayModes fills at
// most `max` entries and returns how many it found; ChangeDisplayMode
// switches it to a mode (false when refused); RestoreDisplayMode puts the
// registry's mode back.
struct DisplayModeInfo {
    int32_t width, height, bits;
};
int ListDisplayModes(WindowHandle w, DisplayModeInfo* out, int max);
// The monitor holding a screen point, or the one nearest to it: its
// rectangle, its work area and the name of its display device. Without
// monitors to ask, the primary screen and the desktop's work area with no
// device name. False when not even that is known.
struct MonitorInfo {
    WindowRect rect;
    WindowRect work;
    std::string device;
};
bool MonitorAt(int x, int y, MonitorInfo* out);
// The names of the system's display devices, in the system's order.
std::vector<std::string> DisplayDeviceNames();
bool ChangeDisplayMode(WindowHandle w, int width, int height, int bits);
void RestoreDisplayMode();
// Puts the cursor at a screen position.
void MoveCursorTo(int x, int y);

// The top-level windows of the whole desktop (every program's), front to
// back, and what the system keeps of their places: the show state and the
// rectangles of the minimised, maximised and normal positions.
std::vector<WindowHandle> TopLevelWindows();
bool IsWindowVisible(WindowHandle w);
// The window's class name ("" when it does not exist).
std::string WindowClassOf(WindowHandle w);
// The length of the window's caption text as its own procedure answers;
// -1 when it does not answer within `timeoutMs` (a hung program).
int CaptionLength(WindowHandle w, uint32_t timeoutMs);
struct WindowPlacement {
    uint32_t flags = 0;
    uint32_t showCommand = 0;
    int32_t minX = 0, minY = 0, maxX = 0, maxY = 0;
    WindowRect normal{};
};
bool GetWindowPlacement(WindowHandle w, WindowPlacement* out);
bool SetWindowPlacement(WindowHandle w, const WindowPlacement& p);

// Re-applies the window's frame and puts it at the top of the z-order (or,
// with `notTopmost`, below the topmost windows) without moving, sizing or
// activating it.
void ApplyFrameAndOrder(WindowHandle w, bool notTopmost);

// Puts an item (and a separator under it) at the top of the window's system
// menu; accepts files dropped on the window.
void InsertSystemMenuItem(WindowHandle w, uint32_t id, const char* text);
void AcceptDroppedFiles(WindowHandle w);

// Cursor position in screen coordinates.
void GetCursorPos(int* x, int* y);
// ShowCursor: returns the new display count.
int ShowCursor(bool show);

// One-time user-interface set-up: common controls.
void InitCommonControls();
// Detaches the input-method context from a window.
void DetachInputMethod(WindowHandle w);

// Window pixels: part of a 32-bit image (bytes blue, green, red, unused;
// rows top first, `stride` bytes apart) stretched onto a rectangle of a
// window's client area, halftone where the sizes differ. The source is the
// rectangle (sx, sy, sw, sh) of the image, the destination (dx, dy, dw, dh).
struct ImageView {
    const uint8_t* pixels;
    int width, height;
    size_t stride;
};
void PresentPixels(WindowHandle w, const ImageView& image, int sx, int sy, int sw, int sh, int dx, int dy, int dw, int dh);

// Screen-saver preview: a child window of `parent` that shows a bottom-up
// 24-bit picture unscaled at 0,0 until the parent closes it. `rows` holds
// height rows of `stride` bytes. Returns when the preview has ended.
void RunScreenSaverPreview(intptr_t parent, int width, int height, const unsigned char* rows, int stride);

// ---- windows that scripts open and change --------------------------------------

// Replaces the window's title (WM_SETTEXT).
void SetWindowTitle(WindowHandle w, const char* title);
// Moves the window's top-left corner without sizing it, changing its place in
// the z-order or activating it; the frame is applied again.
void MoveWindowTopLeft(WindowHandle w, int x, int y);
// Places in the z-order, without moving, sizing or activating.
enum WindowOrder : int {
    kOrderTopmost = 1,     // above every window that is not topmost
    kOrderNotTopmost = 4,  // no longer topmost
    kOrderTop = 0,         // top of its group
    kOrderBottom = 2,      // bottom
    kOrderBehind = 3,      // directly behind `after`
};
void SetWindowOrder(WindowHandle w, int order, WindowHandle after);
// Flashes the taskbar button `count` times (timeout in ms, 0 the cursor's
// blink rate); nothing where the system cannot.
void FlashTaskbarButton(WindowHandle w, uint32_t count, uint32_t timeout);
void SetForegroundWindow(WindowHandle w);
// Restores a minimised window (OpenIcon).
void RestoreIcon(WindowHandle w);
// Repaints the whole window now.
void RedrawWholeWindow(WindowHandle w);
// The window's shape: the union of the rectangles (left, top, right,
// bottom in window coordinates); bounds are the shape's width and height.
// An empty list makes a window with no visible area. False when the system
// refused the region.
bool SetWindowShape(WindowHandle w, const std::vector<WindowRect>& rects, int width, int height);
// The height of a one-line menu bar.
int MenuBarHeight();
// The frame's extra width and height of the window as it is now: its style,
// extended style and menu bar (a bar takes its height from the window, not
// from the client area; the headless window keeps its bar outside).
void WindowFrameSize(WindowHandle w, int* frameW, int* frameH);
// Client coordinates to screen coordinates; false when the window does not exist.
bool ClientToScreen(WindowHandle w, int* x, int* y);

// ---- menus ------------------------------------------------------------------------

// One item of a menu. `submenu` is the slot of the menu it opens, -1 none.
struct MenuItemDesc {
    std::string caption;  // Shift-JIS; ignored for a separator
    uint32_t id = 0;
    bool separator = false;
    bool grayed = false;
    bool checked = false;
    int submenu = -1;
};
struct MenuDesc {
    std::vector<MenuItemDesc> items;
};
// A built set of menus, slot 0 the top one; items open menus of the same set.
using MenuHandle = void*;
// Makes the menus of every slot; null when the system refused one (what was
// made is freed again).
MenuHandle CreateMenuSet(const std::vector<MenuDesc>& slots);
// Frees a set no window shows any more; null does nothing.
void DestroyMenuSet(MenuHandle m);
// Shows slot 0 of the set as the window's menu bar; null removes the bar.
void SetWindowMenuBar(WindowHandle w, MenuHandle m);
// Shows the menu the first item of slot 0 opens as a pop-up menu at a screen
// position and waits for the player: the chosen item's id, 0 when none.
uint32_t TrackPopupMenu(WindowHandle owner, MenuHandle m, int x, int y);

// ---- cursors and icons --------------------------------------------------------------

using CursorHandle = void*;
using IconHandle = void*;
// The system's cursor shapes by the scripts' numbers: 1 I-beam, 2 wait,
// 3 cross, 4 up arrow, 5 NW-SE, 6 NE-SW, 7 W-E, 8 N-S, 9 all directions,
// 10 no, 11 hand, 12 starting, 13 help, anything else the arrow.
CursorHandle SystemCursor(int shape);
// A colour cursor or icon from top-down 32-bit pixels (blue, green, red,
// alpha). Null on failure, with *failure 1 when the picture could not be
// made and 2 when the cursor or icon could not.
enum : int { kIconPictureFailed = 1, kIconMakeFailed = 2 };
CursorHandle CreateColourCursor(const uint32_t* pixels, int width, int height, int hotX, int hotY, int* failure);
IconHandle CreateColourIcon(const uint32_t* pixels, int width, int height, int* failure);
void DestroyColourCursor(CursorHandle c);
void DestroyColourIcon(IconHandle i);
// Makes a cursor the window class's cursor and the current one.
void SetWindowCursor(WindowHandle w, CursorHandle c);
// The program's icon resource.
IconHandle ProgramIcon(int resource);

// The notification-area icon of a window: add, modify or delete, with its
// callback message and tip (at most 63 bytes are shown). False when refused.
enum TrayOperation : int { kTrayAdd = 0, kTrayModify = 1, kTrayDelete = 2 };
bool NotifyTrayIcon(int operation, WindowHandle w, uint32_t id, uint32_t callbackMessage, IconHandle icon,
                    const char* tip);

}  // namespace platform
