// fuzz_decode_bmp.cpp -- arbitrary bytes through the engine's bmp decoder.
#define QV_FUZZ_KIND graphics::kKindBmp
#include "fuzz_decoder.h"
