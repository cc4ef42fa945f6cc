// layer_pictures.h -- what windows, cursors and the tray icon take from a
// layer: the rectangles of a window shape, the pixels of a colour cursor or
// icon, the test of a click on a caption-drag layer, and the scaling of a
// cursor position from game coordinates to a window's client area.
#pragma once
#include <cstdint>
#include <vector>

#include "graphics/layer.h"
#include "platform/ui.h"
#include "runtime/object_tree.h"

namespace graphics {

// A shape holds fewer rectangles than this.
inline constexpr int kMaxShapeRectangles = 2000;

// The rectangles of a window shape: for each row but the bottom one, each
// run of pixels that are not exactly opaque black (0xFF000000) becomes a
// one-row rectangle. False when the shape needs kMaxShapeRectangles or more
// (or the layer has no pixels).
bool ShapeRectangles(const Layer* l, std::vector<platform::WindowRect>* out);

// The layer's pixels as a cursor or icon takes them (blue, green, red,
// alpha; rows top first), into `out`, which keeps its memory between calls.
// False when the layer has no pixels.
bool PictureFromLayer(const Layer* l, std::vector<uint32_t>* out);

// Whether the game-coordinate point (x, y) of a window lies on a painted
// pixel of the drag layer: the layer's place is its position plus those of
// its ancestors below the tree's root; a pixel whose red, green or blue byte
// is not 0 is painted (alpha does not matter). Only clicks inside the
// layer's own width and height are tested.
bool DragLayerHit(const runtime::ObjectNode* dragLayer, int64_t x, int64_t y);

// A cursor coordinate in game pixels to client pixels: v scaled by
// destination / canvas (the view size over the game size), then moved by the
// view's offset in the client area; a canvas of 0 or less leaves v unscaled.
int64_t ScaleCursorCoordinate(int64_t v, int64_t offset, int64_t destination, int64_t canvas);

}  // namespace graphics
