// fuzz_decode_gif.cpp -- arbitrary bytes through the engine's gif decoder.
#define QV_FUZZ_KIND graphics::kKindGif
#include "fuzz_decoder.h"
