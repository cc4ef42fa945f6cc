// sound_source.h -- turning a sound file into PCM for the sound thread. The
// file is read whole into memory when it loads and stays there until the
// sound is released; Ogg Vorbis is decoded from that image through
// libvorbisfile, opened afresh for every refill, and WAV PCM is used in
// place (other WAV formats are converted once at load). Every operation
// returns 0 or a negative error number the sound thread reports.
#pragma once
#include <cstdint>
#include <vector>

#include "audio/sound.h"

namespace audio {

// What the RIFF walk found in a WAV image.
struct WavLayout {
    uint32_t formatOffset = 0, formatSize = 0;  // the "fmt " payload
    uint32_t dataOffset = 0, dataSize = 0;      // the "data" payload, cut to the image
    uint16_t tag = 0, channels = 0, blockAlign = 0, bits = 0;
    uint32_t rate = 0, averageBytesPerSecond = 0;
};
// Walks the chunks of a RIFF WAVE image. 0, or the negative error number
// (not RIFF, not WAVE, no "fmt ", no "data", or a format that cannot be
// played: no channels, no rate, no block size).
int ParseWav(const uint8_t* image, uint32_t size, WavLayout* out);

// Decodes IMA ADPCM (tag 0x11) or Microsoft ADPCM (tag 2) data to 16-bit
// PCM. 0 with the samples and the PCM format; -10200 for another format or
// a format block that does not describe a usable stream.
int DecodeAdpcm(const uint8_t* formatBlock, uint32_t formatSize, const uint8_t* data, uint32_t size,
                std::vector<uint8_t>* out, platform::PcmFormat* format);

// The built-in silent WAV of the keep-alive sound (4044 bytes).
std::vector<uint8_t> SilentWav();

// Loads the file image (by name, or the silent WAV for kSilentSoundOrder),
// then opens the decoder.
int LoadSoundImage(SoundState* s, int64_t nodeOrder);
// Probes the image by source kind: length, loop end, format, and the
// one-second device buffer. Does nothing while the sound mode is 0.
int OpenSoundDecoder(SoundState* s);
// Sets the decoding point to t ms (negative: that much silence first).
int SeekSound(SoundState* s, int64_t t);
// Decodes the next half of the device buffer into the work buffer and writes
// it to the device buffer at the write offset.
int FillSoundHalf(SoundState* s);
// The one-second device buffer with the work and carry buffers.
int CreateSoundBufferFor(SoundState* s, uint16_t channels, uint32_t rate, uint32_t averageBytesPerSecond,
                         uint16_t blockAlign, uint16_t bits);
// Frees the work and carry buffers and the device buffer.
void ReleaseSoundBuffers(SoundState* s);
// Frees the file image as well.
void FreeSoundImage(SoundState* s);

// Probes an Ogg Vorbis image on its own (the fuzz target's entry): 0 or the
// negative error number, with the length in ms.
int ProbeOgg(const uint8_t* image, uint32_t size, int64_t* lengthMs, int* channels, int* rate, bool seekable = true);

}  // namespace audio
