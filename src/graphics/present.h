// present.h -- putting each window's composed layer set on the screen on
// the processor: unscaled, only the area composed this frame is copied;
// scaled, the whole image is first scaled into a work buffer on the worker
// pool (nearest pixel, or bilinear with the smoothing switch) and that is
// copied. Hidden windows and invisible sets are painted black once.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "graphics/layer.h"

namespace graphics {

struct PresentState {
    bool smoothing = true;                 // bilinear scaling (else nearest pixel)
    bool blackPainted[kWindowCount] = {};  // the window shows the black of a hidden set
    std::vector<uint8_t> workBuffers[kWindowCount];  // scaled images of the windows
};
extern PresentState g_present;
void ResetPresentState();

// Scales a whole 32-bit image (rows top first) into another of its own size
// on the worker pool; bilinear uses 8-bit weights between the four nearest
// source pixels, both sample grids centred.
void ScaleImage(const uint8_t* src, int srcW, int srcH, size_t srcStride, uint8_t* dst, int dstW, int dstH,
                size_t dstStride, bool bilinear);

// Presents window 0..3 (nothing for a window that does not exist).
void PresentWindow(int window);
// The frame's presentation: every window, then the frame's dirty and
// present marks are cleared. Always 0 (the engine goes on).
int PresentWindows();

}  // namespace graphics
