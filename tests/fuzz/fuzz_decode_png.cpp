// fuzz_decode_png.cpp -- arbitrary bytes through the engine's png decoder.
#define QV_FUZZ_KIND graphics::kKindPng
#include "fuzz_decoder.h"
