// mt19937.cpp -- MT19937 seeding (multiplier 1812433253) and generation.
#include "base/mt19937.h"

namespace base {

void MtSeed(Mt19937& mt, uint32_t seed) {
    mt.state[0] = seed;
    // Each word is derived from the one before it; the added i keeps a zero seed from filling the
    // state with zeros.
    for (int i = 1; i < 624; ++i) {
        uint32_t prev = mt.state[i - 1];
        mt.state[i] = 1812433253u * (prev ^ (prev >> 30)) + static_cast<uint32_t>(i);
    }
    // Setting the index to 624 makes the first MtNext regenerate the whole state before it hands
    // out a word.
    mt.index = 624;
}

static void Regenerate(Mt19937& mt) {
    for (int i = 0; i < 624; ++i) {
        uint32_t y = (mt.state[i] & 0x80000000u) | (mt.state[(i + 1) % 624] & 0x7fffffffu);
        uint32_t v = mt.state[(i + 397) % 624] ^ (y >> 1);
        if (y & 1) v ^= 0x9908b0dfu;
        mt.state[i] = v;
    }
    mt.index = 0;
}

uint32_t MtNext(Mt19937& mt) {
    // A negative index also regenerates, so a restored record with an out-of-range index still
    // yields words.
    if (mt.index >= 624 || mt.index < 0) Regenerate(mt);
    uint32_t y = mt.state[mt.index++];
    y ^= y >> 11;
    y ^= (y << 7) & 0x9d2c5680u;
    y ^= (y << 15) & 0xefc60000u;
    y ^= y >> 18;
    return y;
}

}  // namespace base
