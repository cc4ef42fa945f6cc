// fuzz_decode_qcg.cpp -- arbitrary bytes through the engine's qcg decoder.
#define QV_FUZZ_KIND graphics::kKindQcg
// Both parts on the pixel workers, as on a machine with two or more cores.
#define QV_FUZZ_WORKERS 2
#include "fuzz_decoder.h"
