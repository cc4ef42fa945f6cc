// image_process_text.h -- the text selectors of IMAGE_PROCESS: choosing the
// text face, drawing a string into a layer glyph by glyph with the current
// text style, and resetting the face when no selector is given. The image
// command reads its parameters and hands them over here.
#pragma once
#include <cstdint>
#include <string_view>

#include "graphics/layer.h"
#include "runtime/object_tree.h"

namespace vm {

struct ImageProcessTextCall {
    runtime::ObjectNode* node;  // the source layer's node
    graphics::Layer* layer;     // its record
    bool chooseFace;            // selector 63 present
    bool draw;                  // selector 64 present
    int64_t amount;             // parameter 9
    std::string_view text;      // parameter 11 (Shift-JIS)
    int64_t left, top;          // parameters 12 and 13
};

// Selectors 63 and 64. Returns the command's result: 0, or -1 after a report.
int ImageProcessText(const ImageProcessTextCall& call);
// No selector present: back to the default text face.
void ResetImageProcessTextFace();

}  // namespace vm
