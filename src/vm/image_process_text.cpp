// image_process_text.cpp -- the text selectors of IMAGE_PROCESS. Until the
// text styles and glyphs exist they leave the layer as it is.
#include "vm/image_process_text.h"

namespace vm {

int ImageProcessText(const ImageProcessTextCall&) { return 0; }
void ResetImageProcessTextFace() {}

}  // namespace vm
