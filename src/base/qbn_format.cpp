// qbn_format.cpp -- the script key, section scrambling, label hash and the GOSUB/RETURN count word.
#include "base/qbn_format.h"

#include "base/hash.h"

namespace base {

uint16_t PackCounts(PackedCounts c) {
    // Integer count bits 3-7, string count bits 9-13, real count split into
    // bits 0-2 (its upper three bits) and bits 14-15 (its lower two bits).
    unsigned w = (unsigned(c.ints) & 31u) << 3 | (unsigned(c.strings) & 31u) << 9 |
                 ((unsigned(c.reals) >> 2) & 7u) | (unsigned(c.reals) & 3u) << 14;
    return static_cast<uint16_t>(w);
}

PackedCounts UnpackCounts(uint16_t word) {
    PackedCounts c;
    c.ints = (word >> 3) & 31;
    c.strings = (word >> 9) & 31;
    c.reals = (word & 7) * 4 + ((word >> 14) & 3);
    return c;
}

ScriptKey MakeScriptKey(std::string_view titleWord) {
    uint32_t crc = Crc32(titleWord);
    return ScriptKey{{uint8_t(crc >> 24), uint8_t(crc >> 16), uint8_t(crc >> 8), uint8_t(crc)}};
}

void ScrambleSection(uint8_t* data, size_t len, const ScriptKey& key) {
    for (size_t i = 0; i < len; ++i) data[i] ^= key.b[i & 3];
}

uint32_t LabelHash(std::string_view name) { return MurmurHash2(name.data(), name.size(), 0); }

}  // namespace base
