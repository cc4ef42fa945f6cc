// fuzz_decode_webp.cpp -- arbitrary bytes through the engine's webp decoder.
#define QV_FUZZ_KIND graphics::kKindWebp
#include "fuzz_decoder.h"
