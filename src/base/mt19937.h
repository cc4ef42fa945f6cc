// mt19937.h -- the engine's Mersenne-Twister generator (MT19937, 32-bit).
// Plain record plus free functions so that its state can be saved and
// restored byte for byte with the rest of the engine state.
#pragma once
#include <cstdint>

namespace base {

struct Mt19937 {
    uint32_t state[624];
    int index;  // next word to hand out; 624 means "regenerate first"
};

void MtSeed(Mt19937& mt, uint32_t seed);
uint32_t MtNext(Mt19937& mt);

}  // namespace base
