// wav.cpp -- RIFF WAVE images: the chunk walk, the decoders of the two ADPCM
// formats games ship (IMA and Microsoft), and the built-in silent WAV.
#include <algorithm>
#include <cstring>

#include "audio/sound_source.h"
#include "base/bytes.h"

namespace audio {

namespace {

// Little-endian reads assembled lowest byte first; callers make sure the bytes exist.
uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
int16_t S16(const uint8_t* p) { return int16_t(U16(p)); }
uint32_t U32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// Limits a sum to the signed 16-bit range before it is stored as a sample.
int16_t Clamp16(int v) { return int16_t(std::clamp(v, -32768, 32767)); }

// Appends a sample low byte first, the byte order WAV PCM uses.
void Put16(std::vector<uint8_t>* out, int16_t v) {
    out->push_back(uint8_t(v));
    out->push_back(uint8_t(uint16_t(v) >> 8));
}

}  // namespace

// Keeps the first "fmt " and first "data" chunk and stops once it has both. It then reads the
// format fields from the offsets the PCM format block uses: tag at 0, channels at 2, rate at 4,
// average bytes at 8, block align at 12, bits at 14.
int ParseWav(const uint8_t* image, uint32_t size, WavLayout* out) {
    *out = WavLayout{};
    if (size < 12 || std::memcmp(image, "RIFF", 4) != 0) return -10040;
    if (std::memcmp(image + 8, "WAVE", 4) != 0) return -10050;
    // The walk stays inside both the RIFF size and the image.
    const uint64_t end = std::min<uint64_t>(uint64_t(U32(image + 4)) + 8, size);
    bool haveFormat = false, haveData = false;
    for (uint64_t at = 12; at + 8 <= end && !(haveFormat && haveData);) {
        const uint8_t* chunk = image + at;
        const uint64_t payload = at + 8;
        const uint64_t chunkSize = U32(chunk + 4);
        // Cuts a chunk to what remains in the image. A data chunk at payload 44 that claims
        // 1000000 bytes in a 5000-byte image gets 4956.
        const uint32_t available = uint32_t(std::min<uint64_t>(chunkSize, size - payload));
        if (!haveFormat && std::memcmp(chunk, "fmt ", 4) == 0) {
            if (chunkSize < 14 || available < 14) return -10090;
            haveFormat = true;
            out->formatOffset = uint32_t(payload);
            out->formatSize = available;
        } else if (!haveData && std::memcmp(chunk, "data", 4) == 0) {
            haveData = true;
            out->dataOffset = uint32_t(payload);
            out->dataSize = available;
        }
        // Chunks are padded to an even size: a 15-byte chunk at 12 puts the next one at 12+8+15+1
        // = 36.
        at = payload + chunkSize + (chunkSize & 1);
    }
    if (!haveFormat) return -10060;
    if (!haveData) return -10080;
    const uint8_t* f = image + out->formatOffset;
    out->tag = U16(f);
    out->channels = U16(f + 2);
    out->rate = U32(f + 4);
    out->averageBytesPerSecond = U32(f + 8);
    out->blockAlign = U16(f + 12);
    // A format payload shorter than 16 bytes has no bits field, and 8 is assumed.
    out->bits = out->formatSize >= 16 ? U16(f + 14) : 8;
    // Nothing divides by these later: a format without them is refused.
    if (out->channels == 0 || out->rate == 0 || out->blockAlign == 0) return -10090;
    // PCM frames must fit the bytes per sample of every channel: 16-bit stereo needs a block align
    // of at least 4.
    if (out->tag == 1 && (out->bits == 0 || out->blockAlign < out->channels * ((out->bits + 7) / 8))) return -10090;
    return 0;
}

// ---- IMA ADPCM -----------------------------------------------------------------

namespace {

// Indexed by the channel's step index, which is kept from 0 to 88.
constexpr int kImaSteps[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
    130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
    544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
    2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
    9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
// Indexed by the whole 4-bit nibble.
constexpr int kImaIndexStep[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};

struct ImaChannel {
    int predictor;
    int index;
};

// The difference is step/8, plus step, step/2 and step/4 for nibble bits 2, 1 and 0; bit 3
// subtracts it. Step 16 with nibble 5 gives 2+16+4 = 22, added to the predictor.
int16_t ImaNibble(ImaChannel* c, int nibble) {
    const int step = kImaSteps[c->index];
    int diff = step >> 3;
    if (nibble & 4) diff += step;
    if (nibble & 2) diff += step >> 1;
    if (nibble & 1) diff += step >> 2;
    c->predictor = Clamp16(nibble & 8 ? c->predictor - diff : c->predictor + diff);
    c->index = std::clamp(c->index + kImaIndexStep[nibble], 0, 88);
    return int16_t(c->predictor);
}

// Each channel's header is 4 bytes: a signed predictor, then the step index at byte 2. The
// predictor is the block's first sample. Groups past samplesPerBlock still advance the state but
// are not kept, and a short block yields only the frames it holds. Channels must be 1 or 2 for the
// two-entry state array.
void DecodeImaBlock(const uint8_t* b, uint32_t n, int channels, uint32_t samplesPerBlock, std::vector<uint8_t>* out) {
    ImaChannel ch[2];
    for (int c = 0; c < channels; ++c) {
        ch[c].predictor = S16(b + 4 * c);
        ch[c].index = std::clamp(int(b[4 * c + 2]), 0, 88);
    }
    std::vector<int16_t> frames(size_t(samplesPerBlock) * channels, 0);
    for (int c = 0; c < channels; ++c) frames[size_t(c)] = int16_t(ch[c].predictor);
    uint32_t produced = 1;
    uint32_t at = 4 * uint32_t(channels);
    // Each channel's nibbles come in runs of 4 bytes (8 samples), channels in turn.
    while (produced < samplesPerBlock && at + 4 * uint32_t(channels) <= n) {
        for (int c = 0; c < channels; ++c) {
            for (uint32_t k = 0; k < 8; ++k) {
                const uint8_t byte = b[at + 4 * uint32_t(c) + k / 2];
                const int nibble = k & 1 ? byte >> 4 : byte & 15;
                const int16_t v = ImaNibble(&ch[c], nibble);
                if (produced + k < samplesPerBlock) frames[size_t(produced + k) * channels + size_t(c)] = v;
            }
        }
        produced += 8;
        at += 4 * uint32_t(channels);
    }
    produced = std::min(produced, samplesPerBlock);
    for (size_t i = 0; i < size_t(produced) * channels; ++i) Put16(out, frames[i]);
}

// ---- Microsoft ADPCM -----------------------------------------------------------

constexpr int kMsAdaptation[16] = {230, 230, 230, 230, 307, 409, 512, 614, 768, 614, 512, 409, 307, 230, 230, 230};
constexpr int kMsDefaultCoefficients[7][2] = {{256, 0}, {512, -256}, {0, 0}, {192, 64}, {240, 0}, {460, -208}, {392, -232}};

struct MsChannel {
    int c1, c2, delta, s1, s2;
};

// Maps the nibble to -8..7 and predicts from the two previous samples and the coefficients, scaled
// down by 256. It then adds nibble times the step, and adapts the step by the nibble's table
// entry, again scaled by 256.
int16_t MsNibble(MsChannel* c, int nibble) {
    const int signedNibble = nibble >= 8 ? nibble - 16 : nibble;
    int predicted = (c->s1 * c->c1 + c->s2 * c->c2) >> 8;
    predicted = Clamp16(predicted + signedNibble * c->delta);
    c->s2 = c->s1;
    c->s1 = predicted;
    // A damaged stream can grow the step without end; real ones stay far below the cap.
    c->delta = int(std::clamp<int64_t>((int64_t(kMsAdaptation[nibble]) * c->delta) >> 8, 16, int64_t(1) << 22));
    return int16_t(predicted);
}

}  // namespace

// Accepts only IMA (0x11) or Microsoft (2) with one or two channels and a rate, and a block longer
// than its header. The header is 4 bytes per channel for IMA and 7 for Microsoft.
int DecodeAdpcm(const uint8_t* fmt, uint32_t fmtSize, const uint8_t* data, uint32_t size, std::vector<uint8_t>* out,
                platform::PcmFormat* format) {
    if (fmtSize < 16) return -10200;
    const uint16_t tag = U16(fmt), channels = U16(fmt + 2), blockAlign = U16(fmt + 12);
    const uint32_t rate = U32(fmt + 4);
    if ((tag != 0x11 && tag != 2) || channels < 1 || channels > 2 || rate == 0) return -10200;
    const uint32_t header = (tag == 0x11 ? 4u : 7u) * channels;
    if (blockAlign <= header) return -10200;
    // Samples per block from the format's extra bytes, else from the block size.
    uint32_t perBlock = tag == 0x11 ? (blockAlign - header) * 2 / channels + 1 : (blockAlign - header) * 2 / channels + 2;
    if (fmtSize >= 20 && U16(fmt + 18) != 0) perBlock = std::min<uint32_t>(U16(fmt + 18), perBlock);
    int coefficients[256][2];
    int coefficientCount = 7;
    std::memcpy(coefficients, kMsDefaultCoefficients, sizeof kMsDefaultCoefficients);
    // Stored coefficient pairs overwrite the defaults from index 0, limited to 256 pairs and to
    // the format block's size. The usable count never drops below 7.
    if (tag == 2 && fmtSize >= 22) {
        const int stored = U16(fmt + 20);
        for (int i = 0; i < stored && i < 256 && 22u + 4u * uint32_t(i) + 4 <= fmtSize; ++i) {
            coefficients[i][0] = S16(fmt + 22 + 4 * i);
            coefficients[i][1] = S16(fmt + 24 + 4 * i);
            coefficientCount = std::max(coefficientCount, i + 1);
        }
    }
    out->clear();
    out->reserve(size_t(size / blockAlign + 1) * perBlock * channels * 2);
    // The last block is decoded, though short, as long as it is longer than its header.
    for (uint32_t at = 0; at + header < size; at += blockAlign) {
        const uint8_t* b = data + at;
        const uint32_t n = std::min<uint32_t>(blockAlign, size - at);
        if (tag == 0x11) {
            DecodeImaBlock(b, n, channels, perBlock, out);
            continue;
        }
        MsChannel ch[2];
        for (int c = 0; c < channels; ++c) {
            // A predictor number past the table uses the last pair.
            const int predictor = std::min<int>(b[c], coefficientCount - 1);
            ch[c].c1 = coefficients[predictor][0];
            ch[c].c2 = coefficients[predictor][1];
            // Microsoft header layout: one predictor byte per channel, then the 16-bit step, first
            // sample and second sample per channel.
            ch[c].delta = S16(b + channels + 2 * c);
            ch[c].s1 = S16(b + 3 * channels + 2 * c);
            ch[c].s2 = S16(b + 5 * channels + 2 * c);
        }
        // The two header samples are the block's first frames, the older one (s2) first.
        for (int c = 0; c < channels; ++c) Put16(out, int16_t(ch[c].s2));
        for (int c = 0; c < channels; ++c) Put16(out, int16_t(ch[c].s1));
        // Limited both by samples per block and by the nibbles the block actually holds. The high
        // nibble comes first, and channels alternate nibble by nibble.
        const uint32_t nibbles = std::min<uint32_t>((perBlock - 2) * channels, (n - header) * 2);
        for (uint32_t k = 0; k < nibbles; ++k) {
            const uint8_t byte = b[header + k / 2];
            const int nibble = k & 1 ? byte & 15 : byte >> 4;
            Put16(out, MsNibble(&ch[k % channels], nibble));
        }
    }
    *format = platform::PcmFormat{channels, rate, rate * 2u * channels, uint16_t(2 * channels), 16};
    return 0;
}

std::vector<uint8_t> SilentWav() {
    // A 44-byte header followed by 4000 bytes of 128, the 8-bit silence value FillSoundHalf also
    // uses.
    std::vector<uint8_t> w(4044, 128);
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) w[at + size_t(i)] = uint8_t(v >> (8 * i));
    };
    auto put16 = [&](size_t at, uint16_t v) {
        w[at] = uint8_t(v);
        w[at + 1] = uint8_t(v >> 8);
    };
    std::memcpy(w.data(), "RIFF", 4);
    // The RIFF size is the image less its first 8 bytes: 4044-8.
    put32(4, 4036);
    std::memcpy(w.data() + 8, "WAVEfmt ", 8);
    put32(16, 16);
    // Tag 1 (PCM), 1 channel, 8000 Hz, 8000 bytes per second, 1-byte frames, 8 bits. That makes
    // 4000 data bytes last 500 ms.
    put16(20, 1);
    put16(22, 1);
    put32(24, 8000);
    put32(28, 8000);
    put16(32, 1);
    put16(34, 8);
    std::memcpy(w.data() + 36, "data", 4);
    put32(40, 4000);
    return w;
}

}  // namespace audio
