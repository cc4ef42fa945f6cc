// headless.h -- control of the headless platform: the machine the engine
// believes it runs on, the virtual clock, and the record of what a player
// would have seen (message boxes, programs started, windows brought to the
// front). Used by the headless engine's options and by tests.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system.h"
#include "platform/ui.h"

namespace platform::headless {

// A font family of the headless machine: what enumeration reports, and the
// font file FreeType draws it from.
struct FontFace {
    std::string faceName;    // Shift-JIS
    bool japanese = true;    // reported under the Japanese script name
    uint8_t pitchAndFamily = 0;
    std::string file;        // a TrueType/OpenType file
};
// The default families: the Japanese system faces mapped to Debian's IPA
// fonts, and the IPA faces under their English and Japanese names
// (docs/fonts.md).
std::vector<FontFace> DefaultFontFaces();

struct Config {
    std::string modulePath = "/quvine/quvine.exe";  // what ModuleFileName() answers
    bool hasQvResource = true;
    std::vector<unsigned char> qvResource;  // empty: the module file's length, as a built program has
    bool osBuildKnown = true;
    uint32_t osBuild = 9600;
    int processors = 2;
    DesktopMetrics desktop{1280, 720, 32, 60};
    MemoryStatus memory{uint64_t(4) << 30, uint64_t(3) << 30, 25};
    std::string appDataFolder = "/tmp/quvine-appdata";
    std::string documentsFolder = "/tmp/quvine-documents";
    bool folderWritable = true;   // false: CanWriteInFolder fails (read-only game folder)
    bool virtualClock = false;    // true: TimeGetTime only moves through Sleep and AdvanceClock
    uint32_t clockStart = 1000;
    int defaultAnswer = 0;        // 0: the first button of each box
    std::vector<std::string> missingDlls;  // names LoadDll refuses, upper-case ignored
    bool echoDialogs = false;     // also print each message box to standard error
    int errorDialogEditPresses = 0;  // the error dialog's edit button is pressed this often before quit
    int soundOpenResult = 0;      // what opening the sound device answers (a platform::SoundOpenResult)
    std::string soundOut;         // when set, what was heard is written there as a WAV file when the device closes
    bool keepSound = false;       // keep what was heard for SoundOutput (also kept when soundOut is set)
    bool inputDialogFails = false;   // true: the text-input dialog cannot be shown
    // Programs associated with file endings (".txt" -> a program path), for FindAssociatedProgram.
    std::vector<std::pair<std::string, std::string>> associations;
    std::vector<DisplayModeInfo> displayModes;  // the monitor's modes; empty: only the desktop's
    bool refuseDisplayChange = false;           // ChangeDisplayMode fails
    // The monitors, the first the primary one; empty: one monitor the size of
    // the desktop on the display device "\\.\DISPLAY1". A display-mode
    // change resizes the monitor the window is on from its top-left corner
    // and, as the system does, pushes windows back inside it.
    struct Monitor {
        WindowRect rect;
        WindowRect work;
        std::string device;
    };
    std::vector<Monitor> monitors;
    // The display devices in the system's order; empty: the monitors' devices.
    std::vector<std::string> displayDevices;
    std::vector<FontFace> fonts = DefaultFontFaces();  // the installed font families, in enumeration order
};

// The configuration; change it before the engine starts.
Config& GetConfig();
// The engine's Shift-JIS text as UTF-8, for the lines printed on standard error.
std::string ForLog(std::string_view sjis);
// Forgets every record, window, mutex and queued answer, and restores the default configuration.
void Reset();

// A message box, or a text-input dialog (input true: `initial` is the
// field's first text and `typed` what the player left in it).
struct DialogRecord {
    bool captionNull;
    std::string caption;
    std::string text;
    uint32_t flags;
    int answer;
    bool input = false;
    std::string initial;
    std::string typed;
};
const std::vector<DialogRecord>& Dialogs();
// Answers for the next message boxes, in order.
void QueueDialogAnswer(int answer);
// Texts the player types into the next input dialogs, in order; a dialog
// with none queued is confirmed with its first text unchanged.
void QueueTypedText(const std::string& text);

// The clipboard's text; a null clipboard holds no text.
void SetClipboard(const std::string* text);
bool ClipboardHasText();
std::string ClipboardText();

// The registry: values by root, subkey and value name ("" the default
// value). The root is a RegistryRoot; subkeys compare ignoring ASCII case.
void SetRegistryValue(int root, const std::string& subkey, const std::string& name, const std::string& value);
// Reads registry values from text, one a line ("#" starts a comment):
//   [HKEY_CURRENT_USER\Software\Maker\Game]   the key of the lines below
//   Name=value                                  a value ("@=value" the default value)
// Values are raw bytes up to the line end. False with a message naming the
// line on a bad line.
bool LoadRegistryText(const std::string& text, std::string* error);

// What the error dialog showed: the title, the text (CR LF line ends), which
// buttons existed and which was the default, and how often edit was pressed.
struct ErrorDialogRecord {
    WindowHandle owner;
    std::string title;
    std::string text;
    bool editPresent;
    bool editEnabled;
    int defaultButton;  // kIdcErrorEdit or kIdcErrorQuit
    int editPresses;
};
const std::vector<ErrorDialogRecord>& ErrorDialogs();

struct LaunchRecord {
    std::string program;
    std::vector<std::string> args;
    bool throughShell;
};
const std::vector<LaunchRecord>& Launches();
// Class names passed to BringWindowToFront that found a window.
const std::vector<std::string>& WindowsBroughtToFront();

// Pretends another process holds the named mutex.
void HoldMutexElsewhere(const std::string& name);
// True while some holder in this process has the named mutex open.
bool MutexOpen(const std::string& name);

// A support DLL linked into the program, served by LoadDll under its name.
struct BuiltinDll {
    const char* name;
    std::vector<std::pair<int, void*>> ordinals;
    std::vector<std::pair<std::string, void*>> exports;
};
void RegisterBuiltinDll(const BuiltinDll& dll);

// Virtual clock.
void AdvanceClock(uint32_t ms);
void SetClock(uint32_t now);

// The software sound device: 44100 Hz, 16-bit stereo, mixed on the
// platform's clock. Sample 0 of the output is the moment of the last
// MarkSoundOrigin (the device's opening until then); what played before is
// dropped.
inline constexpr uint32_t kMixRate = 44100;
void MarkSoundOrigin();
// What was heard so far (interleaved left, right), mixed up to now.
std::vector<int16_t> SoundOutput();
// Sound buffers currently alive on the device.
int LiveSoundBuffers();

// Windows: activity and minimised state as a script sets them.
void SetWindowActive(WindowHandle w, bool active);
void SetWindowIconic(WindowHandle w, bool iconic);
void SetCursorPos(int x, int y);
// Live windows in creation order.
std::vector<WindowHandle> Windows();
std::string WindowClassName(WindowHandle w);
bool WindowVisible(WindowHandle w);
// The items put at the top of the window's system menu, and whether the
// window is maximised.
std::vector<std::pair<uint32_t, std::string>> SystemMenuItems(WindowHandle w);
bool WindowMaximised(WindowHandle w);
// The display's current size (the desktop's unless a mode was changed).
void DisplaySize(int* width, int* height);
// Screen position of the window's client area's top-left corner.
bool WindowClientOrigin(WindowHandle w, int* x, int* y);
// What the last presents left on a window's client area: pixels 0x00RRGGBB
// (the unused byte cleared), rows top first; empty before the first present.
// The image has the client size of the latest present.
struct PresentedImage {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    uint64_t presents = 0;  // PresentPixels calls so far
};
PresentedImage WindowImage(WindowHandle w);

// Input devices. Keys by virtual-key code (mouse buttons 1, 2, 4 included);
// joystick devices the driver reports (0 or less: no driver); each
// joystick's reading, and whether it can be read now (an unplugged one
// cannot).
void SetKeyDown(int vk, bool down);
bool KeyDown(int vk);
void SetJoystickDevices(int count);
void SetJoystick(int id, uint32_t x, uint32_t y, uint32_t buttons);
void SetJoystickReadable(int id, bool readable);
// A drop of files for WM_DROPFILES: its handle, valid until FinishDrop.
struct DroppedFile {
    std::string name;
    bool folder;
};
uintptr_t MakeDrop(std::vector<DroppedFile> files);
bool DropPending(uintptr_t drop);

// What scripts changed on windows beyond their geometry: title, z-order,
// flashes, shape, menu bar.
struct WindowShapeRecord {
    bool set = false;
    int width = 0, height = 0;
    std::vector<WindowRect> rects;
};
struct WindowExtrasRecord {
    std::string title;
    int lastOrder = -1;           // the last WindowOrder asked for, -1 none
    WindowHandle orderAfter = nullptr;
    bool topmost = false;
    int flashes = 0;              // FlashTaskbarButton calls
    uint32_t flashCount = 0, flashTimeout = 0;
    int foregroundCalls = 0;
    int iconRestores = 0;
    WindowShapeRecord shape;
    MenuHandle menuBar = nullptr;
    void* cursor = nullptr;       // the class cursor (a CursorHandle)
};
WindowExtrasRecord WindowExtras(WindowHandle w);
std::string WindowTitle(WindowHandle w);

// Menu sets made by CreateMenuSet and not yet destroyed; their slots.
int LiveMenuSets();
const std::vector<MenuDesc>* MenuSetSlots(MenuHandle m);
// The id of the item a caption path names ("File/Open", captions in
// Shift-JIS joined by "/"), looked up from the menu in `slot`; false when
// no item has that path.
bool FindMenuItem(const std::vector<MenuDesc>& slots, int slot, const std::string& path, uint32_t* id);
// Whether some item of the menu in `slot` or of a menu it opens has the id.
bool MenuHasItem(const std::vector<MenuDesc>& slots, int slot, uint32_t id);

// Pop-up menus: the player's answers, in order (an id, or a caption path
// inside the menu shown; neither: dismissed), and what was shown.
struct PopupAnswer {
    uint32_t id = 0;
    std::string path;  // Shift-JIS; used when not empty
};
void QueuePopupAnswer(const PopupAnswer& answer);
struct PopupRecord {
    int x, y;
    std::vector<MenuDesc> slots;
    uint32_t chosen;
};
const std::vector<PopupRecord>& Popups();

// Cursors: system shapes are small numbers (SystemCursor's), colour cursors
// records of their pixels.
struct CursorRecord {
    bool colour = false;
    int shape = 0;  // a system shape (0 the arrow)
    int width = 0, height = 0, hotX = 0, hotY = 0;
    std::vector<uint32_t> pixels;
};
// The cursor a handle stands for (a default record for null).
CursorRecord CursorOf(void* cursor);
// The current cursor, set by SetWindowCursor.
CursorRecord CurrentCursor();
// Colour cursors and icons alive.
int LiveColourCursors();
int LiveColourIcons();

// The notification-area icon.
struct TrayRecord {
    bool shown = false;
    bool programIcon = false;  // the program's icon rather than one made from pixels
    int iconWidth = 0, iconHeight = 0;
    std::vector<uint32_t> iconPixels;
    std::string tip;
    WindowHandle window = nullptr;
    uint32_t id = 0, message = 0;
    int adds = 0, modifies = 0, deletes = 0;
};
TrayRecord Tray();

}  // namespace platform::headless
