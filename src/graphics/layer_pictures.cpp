// layer_pictures.cpp -- window shapes, cursor and icon pixels, caption-drag
// hits and cursor scaling from layers.
#include "graphics/layer_pictures.h"

#include <cstring>

namespace graphics {

bool ShapeRectangles(const Layer* l, std::vector<platform::WindowRect>* out) {
    out->clear();
    if (!l || !l->storedPixels || l->width <= 0 || l->height <= 0) return false;
    const int32_t w = l->width;
    // The bottom row never belongs to the shape.
    for (int32_t y = 0; y + 1 < l->height; ++y) {
        const uint32_t* row = PixelRow(l, y);
        int32_t x = 0;
        while (x < w) {
            while (x < w && row[x] == 0xFF000000u) ++x;
            if (x >= w) break;
            const int32_t x0 = x;
            while (x < w && row[x] != 0xFF000000u) ++x;
            // Checked before each push, so the list stops at 1999 rectangles; a shape that needs
            // more returns empty.
            if (out->size() + 1 >= size_t(kMaxShapeRectangles)) {
                out->clear();
                return false;
            }
            out->push_back({x0, y, x, y + 1});
        }
    }
    return true;
}

bool PictureFromLayer(const Layer* l, std::vector<uint32_t>* out) {
    if (!l || !l->displayPixels || l->width <= 0 || l->height <= 0) return false;
    // Only width x height words are copied, so the buffer's spare row and pixel stay out.
    const size_t n = size_t(l->width) * size_t(l->height);
    out->resize(n);
    std::memcpy(out->data(), l->displayPixels, n * 4);
    return true;
}

bool DragLayerHit(const runtime::ObjectNode* dragLayer, int64_t x, int64_t y) {
    const Layer* l = LayerOf(dragLayer);
    if (!l || !l->storedPixels || x < 0 || y < 0 || x >= l->width || y >= l->height) return false;
    int64_t x0 = 0, y0 = 0;
    // Each ancestor with a record adds its position: a layer at (10,5) in a set at (100,0) is
    // placed at (110,5).
    for (const runtime::ObjectNode* n = dragLayer; n && n->parent; n = n->parent)
        if (const Layer* a = LayerOf(n)) {
            x0 += a->x;
            y0 += a->y;
        }
    if (x < x0 || y < y0 || x > x0 + l->width - 1 || y > y0 + l->height - 1) return false;
    return (PixelRow(l, y - y0)[x - x0] & 0x00FFFFFFu) != 0;
}

int64_t ScaleCursorCoordinate(int64_t v, int64_t offset, int64_t destination, int64_t canvas) {
    if (canvas <= 0) return v + offset;
    // Multiplied before dividing, with the integer division truncating: v 320, destination 1280,
    // canvas 640 and offset 8 give 648.
    return v * destination / canvas + offset;
}

}  // namespace graphics
