// window_math.h -- the arithmetic of the engine's windows: the main window
// keeping the game's aspect while the player sizes it, its smallest and
// largest track sizes, the view the game image is drawn at for each scaling
// mode, the full-screen display-mode choice, and the mapping of mouse
// positions into game coordinates. Pure functions over plain numbers; the
// window procedure gathers the numbers from its messages and calls them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace runtime {

struct Size {
    int32_t w = 0, h = 0;
};
// Same layout as the system's RECT.
struct Rect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// The edge or corner being dragged (WMSZ_* values of WM_SIZING).
enum SizingEdge : int {
    kSizeLeft = 1,
    kSizeRight = 2,
    kSizeTop = 3,
    kSizeTopLeft = 4,
    kSizeTopRight = 5,
    kSizeBottom = 6,
    kSizeBottomLeft = 7,
    kSizeBottomRight = 8,
};

// Width over height of the game; 1.0 when either is 0 or less, so no caller
// divides by zero or by an aspect of 0.
double GameAspect(int32_t gameW, int32_t gameH);

// Adjusts the proposed window rectangle of a sizing drag so that its client
// area (the rectangle less the frame sizes) keeps the game's aspect.
void ApplySizingAspect(int edge, Rect* r, int32_t frameW, int32_t frameH, int32_t gameW, int32_t gameH);

// The smallest and largest window sizes the player may drag the main window
// to: a quarter of the game's smaller side, and the largest size of the
// game's aspect inside the desktop.
struct TrackSizes {
    Size minTrack, maxTrack;
};
TrackSizes MinMaxTrackSizes(int32_t gameW, int32_t gameH, int32_t desktopW, int32_t desktopH, int32_t frameW,
                            int32_t frameH);

// The client size the main window is fitted to after the system sized it to
// (clientW, clientH): limited to the desktop, then the side that breaks the
// aspect follows the other. A size of 0 or less comes back unchanged.
Size FitClientToAspect(int32_t gameW, int32_t gameH, int32_t clientW, int32_t clientH, int32_t desktopW,
                       int32_t desktopH);

// Scaling modes of the settings file and the view layouts.
enum ScalingMode : int { kScaleNone = 0, kScaleFit = 1, kScaleFill = 2, kScaleStretch = 3 };
enum ViewLayout : uint8_t { kLayoutUnscaled = 0, kLayoutFitWidth = 1, kLayoutFitHeight = 2, kLayoutStretched = 3 };

struct View {
    Size size;
    uint8_t layout = kLayoutUnscaled;
};
// The size and layout the game image is drawn at inside a client area.
// `fit` forces the fitting rule whatever the mode (the main window maximised
// while windowed). Views larger than the desktop become half the desktop,
// except in fill mode.
View ComputeViewSize(int mode, bool fit, int32_t gameW, int32_t gameH, int32_t clientW, int32_t clientH,
                     int32_t desktopW, int32_t desktopH);

// Where the view sits in the client area.
inline Size ViewOffset(Size client, Size view) { return {(client.w - view.w) / 2, (client.h - view.h) / 2}; }

// The processor frame buffer for a view: width × 4 × (height + 1) + 4 bytes.
// Refused (false) for a side of 0 or less or above kMaxViewSide.
inline constexpr int32_t kMaxViewSide = 8192;
bool FrameBufferBytes(Size view, uint64_t* bytes);

struct DisplayMode {
    int32_t width = 0, height = 0, bits = 0;
};
// The full-screen size: with `changeResolution`, the smallest listed mode of
// the desktop's shape (width × 1000 / height, integers), at least the game's
// size, at `depth` bits per pixel; otherwise, or when none fits, the desktop.
Size ChooseFullScreenSize(const DisplayMode* modes, size_t count, bool changeResolution, int32_t desktopW,
                          int32_t desktopH, int32_t gameW, int32_t gameH, int32_t depth);

// The number of a display device: where its name stands among the
// system's display devices (compared byte for byte), 0 when it is not
// among them.
int32_t DisplayDeviceNumber(std::string_view device, const std::vector<std::string>& devices);

// A client-area point of window 0 in game coordinates: less the view offset,
// scaled by game size over view size (a view side of 0 leaves that axis
// unscaled).
struct Point {
    int32_t x = 0, y = 0;
};
Point ClientToGame(Point client, Size viewOffset, Size view, Size game);

// Whether a mouse position (in the record's coordinates) is far outside the
// record's area: outside it and beyond the margins the view offset makes in
// those coordinates.
bool FarOutside(Point p, Size record, Size viewOffset, Size view);

}  // namespace runtime
