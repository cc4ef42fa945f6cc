// window_records.h -- the engine's four window records and the display
// state of the main window: sizes (game, client, view, desktop), the view
// layout, full-screen and maximise bookkeeping, and the processor frame
// buffer. The shell's window procedure and display-mode code change them;
// the input sampling, the interpreter's system variables and the renderer
// read them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/object_tree.h"
#include "runtime/window_math.h"

namespace runtime {

inline constexpr int kWindowCount = 4;
inline constexpr int kWindowTitleBytes = 263;
inline constexpr int kMenuPathBytes = 256;

// Close modes of a window record.
enum CloseMode : uint8_t { kCloseReport = 0, kCloseAsk = 1, kCloseQuit = 2, kCloseThisWindow = 3 };

// The header processor drawing hands to the system with the window's pixels.
struct BitmapHeader {
    uint32_t size = 40;
    int32_t width = 0, height = 0;  // height positive: rows bottom-up
    uint16_t planes = 1, bitCount = 32;
};

struct WindowRecord {
    int32_t index = 0;
    int32_t x = 0, y = 0;                // position set by scripts
    int32_t width = 0, height = 0;       // window 0: game screen size; others: content size
    int32_t opacity = 256;
    uint8_t visible = 1;
    uint8_t classRegistered = 0;
    uint8_t closeMode = kCloseAsk;
    uint8_t maximiseAllowed = 0;
    uint8_t minimiseAllowed = 1;
    char title[kWindowTitleBytes] = {};
    ObjectNode* displayedLayerSet = nullptr;  // the layer set shown; none at first
    ObjectNode* presentedLayerSet = nullptr;  // the renderer's reference
    char menuPath[kMenuPathBytes] = {};       // the menu bar's menu node; empty: none
    uint8_t redrawPending = 0;
    uint32_t reserved[25] = {100};
    int32_t redrawRect[4] = {};               // left, top, right, bottom of the last presentation
    void* handle = nullptr;                   // the window; null while it does not exist
    int8_t exists = -1;                       // -1 before creation and after WM_CLOSE, 1 while it exists
    uint8_t active = 0;
    int32_t mouseX = 0, mouseY = 0;           // game coordinates (window 0) or client coordinates
    uint8_t farOutside = 0;
    uint8_t revealOnMove = 1, revealOnButtons = 1, revealOnWheel = 1;
    uint8_t cursorTimerRunning = 0;
    uint32_t cursorTimerStart = 0;
    BitmapHeader bitmap;
    // Caption drag by layer: the layer whose painted pixels drag the window (none: no drag).
    ObjectNode* dragLayer = nullptr;
};

struct DisplayState {
    Size game;                 // game screen size (window 0's width and height)
    Size client;               // window 0's client area, or the display mode's size in full screen
    Size view;                 // size the game image is drawn at
    Size viewOffset;           // where the view starts in the client area
    uint8_t layout = kLayoutUnscaled;
    Size desktop;              // the monitor window 0 is on
    Rect monitor;              // left, top, right, bottom of that monitor
    int32_t displayDevice = 0; // display-device number of that monitor
    uint8_t fullScreen = 0;
    uint8_t maximised = 0;
    int32_t fullScreenDepth = 32;
    Size savedClient, savedView;           // kept while in full screen
    Size maximiseClient, maximiseView;     // kept while maximised
    Size frame;                // the frame's extra width and height for the current style
    Size oldFrame;             // the frame before the sizing border was added or removed
    uint8_t styleChanged = 0, restorePending = 0, rendererReset = 0;
    int scalingMode = kScaleFit;
    uint8_t changeResolution = 1;
    uint8_t resizable = 0;
    std::vector<uint8_t> frameBuffer;      // processor drawing of window 0
};

// Whether a click at (x, y) in a record's game coordinates lies on a painted
// pixel of its drag layer; installed by the layer subsystem (none: never).
using DragLayerHitFn = bool (*)(const WindowRecord& record, int32_t x, int32_t y);

struct WindowRecords {
    WindowRecord records[kWindowCount];
    DisplayState display;
    // The names of the last files dropped on a window (folders end in a
    // backslash). Changed and read under EngineLock.
    std::vector<std::string> droppedFiles;
    DragLayerHitFn dragLayerHit = nullptr;
    // Set by the developer's DEBUG switch: frames stop while the player drags
    // a caption.
    uint8_t suspendWhileDragging = 0;
};
extern WindowRecords g_windows;

// Sets the four records to their values after start-up's initialisation:
// indexes, sizes (window 0 the game size), window 0's maximise switch,
// redraw rectangles and bitmap headers.
void InitWindowRecords(int32_t gameW, int32_t gameH, uint8_t window0Visible);

// Recomputes the view for the current client size and reallocates the frame
// buffer when the view size changed. Returns 0, or the error code of a
// refused buffer (100010 view too large, 104030 no memory); the caller
// reports it. The view offset follows.
int ComputeView(int32_t gameW, int32_t gameH, int32_t clientW, int32_t clientH);
// Window 0 is on a monitor (left, top, right, bottom) of a display device:
// the rectangle is kept and its size becomes the desktop size. When the
// device number differs from the one seen before while the graphics device
// draws (`deviceInUse`) for a plain window (windowed, not maximised), the
// renderer is asked to reset; true then.
bool NoteMonitor(Rect monitor, int32_t deviceNumber, bool deviceInUse);
// Reallocates the frame buffer for a size; 0 or the error code as above.
int AllocateViewFrameBuffer(Size view);

// Puts the records back to their values at process load.
void ResetWindowRecords();

}  // namespace runtime
