// fuzz_sound_sources.cpp -- the WAV walk, the ADPCM decoders and the Ogg
// Vorbis open path on damaged files: every input is opened as the sound
// thread opens a loaded file, then seeked and refilled a few halves. The
// first byte picks the shape: the bytes as they are (WAV, or Ogg when they
// start with "OggS"), a well-formed RIFF frame around a fuzzed "fmt " and
// "data", or the bytes as an Ogg stream.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "audio/sound.h"
#include "audio/sound_source.h"
#include "runtime/settings.h"
#include "shell/engine_reset.h"

namespace {

void Put32(std::vector<uint8_t>* v, uint32_t x) {
    for (int i = 0; i < 4; ++i) v->push_back(uint8_t(x >> (8 * i)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        shell::ResetEngine();
        runtime::g_settings.soundMode = 1;
        return true;
    }();
    (void)ready;
    if (size < 4) return 0;
    const int shape = data[0] % 3;
    const int32_t seekTo = int32_t(int8_t(data[1])) * 40;
    data += 2;
    size -= 2;
    std::vector<uint8_t> image;
    audio::SourceKind kind = audio::kSourceWav;
    if (shape == 1) {
        // RIFF, WAVE, a "fmt " of the first up to 50 bytes, "data" of the rest.
        const size_t fmt = std::min<size_t>(size, 14 + data[0] % 37);
        image.insert(image.end(), {'R', 'I', 'F', 'F'});
        Put32(&image, uint32_t(4 + 8 + fmt + (fmt & 1) + 8 + (size - fmt)));
        image.insert(image.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
        Put32(&image, uint32_t(fmt));
        image.insert(image.end(), data, data + fmt);
        if (fmt & 1) image.push_back(0);
        image.insert(image.end(), {'d', 'a', 't', 'a'});
        Put32(&image, uint32_t(size - fmt));
        image.insert(image.end(), data + fmt, data + size);
    } else {
        image.assign(data, data + size);
        if (shape == 2 || (size >= 4 && std::memcmp(data, "OggS", 4) == 0)) kind = audio::kSourceOgg;
    }
    audio::SoundState s;
    s.image = static_cast<uint8_t*>(std::malloc(image.size()));
    std::memcpy(s.image, image.data(), image.size());
    s.imageSize = uint32_t(image.size());
    s.sourceKind = kind;
    s.frequency = 256;
    if (audio::OpenSoundDecoder(&s) == 0 && audio::SeekSound(&s, seekTo) == 0) {
        s.loopStart = seekTo;
        for (int i = 0; i < 4 && audio::FillSoundHalf(&s) == 0; ++i) s.writeOffset = s.bufferSize / 2 - s.writeOffset;
    }
    audio::ReleaseSoundBuffers(&s);
    audio::FreeSoundImage(&s);
    return 0;
}
