// fuzz_decode_jpeg.cpp -- arbitrary bytes through the engine's jpeg decoder.
#define QV_FUZZ_KIND graphics::kKindJpeg
#include "fuzz_decoder.h"
