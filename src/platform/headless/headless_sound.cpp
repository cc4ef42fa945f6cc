// headless_sound.cpp -- the headless sound device: looping PCM buffers mixed
// in software, on the platform's clock, into 44100 Hz 16-bit stereo, the way
// the system's mixer applies volume, pan and frequency. Whatever was played
// up to a moment is mixed lazily the next time anyone touches the device, so
// a buffer's old contents are always heard before a write replaces them.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/headless/headless.h"
#include "platform/sound.h"
#include "platform/time.h"

namespace platform {

// Once its device is closed, device is null and the buffer is no longer mixed. Volume is in
// hundredths of a decibel (0 full, -10000 silent). Frequency starts at the format's rate.
struct SoundBuffer {
    SoundDevice* device;
    PcmFormat format;
    std::vector<uint8_t> bytes;
    bool playing = false;
    double frame = 0;  // the play position in frames, fractional
    int32_t volume = 0, pan = 0;
    uint32_t frequency;
};

// Owns no buffers: CloseSoundDevice only detaches them. mixed counts stereo frames, and heard
// holds left and right samples interleaved, from origin on.
struct SoundDevice {
    std::vector<SoundBuffer*> buffers;
    uint32_t openTime = 0;
    int64_t mixed = 0;   // output samples mixed since the device opened
    int64_t origin = 0;  // the output sample that is sample 0 of what is kept
    std::vector<int16_t> heard;
    bool keep = false;   // what was heard is kept (for the file or the tests)
};

namespace {

// Guards every device and buffer field, including in MixUntilNow.
std::recursive_mutex g_mixLock;
// The last device opened, which the test functions at the end use.
SoundDevice* g_device = nullptr;

// Hundredths of a decibel to an amplitude: 10^(h/2000). Example: -600 gives about 0.501; -10000
// and below are silence.
double Gain(int32_t hundredths) {
    if (hundredths <= -10000) return 0;
    return std::pow(10.0, hundredths / 2000.0);
}

// One frame of a buffer as two floats (a mono frame feeds both sides).
void ReadFrame(const SoundBuffer& b, size_t frame, float* left, float* right) {
    const uint8_t* p = b.bytes.data() + frame * b.format.blockAlign;
    auto sample = [&](int ch) -> float {
        // An 8-bit sample is unsigned and centred on 128. A 16-bit sample is copied out with
        // memcpy, since the frame need not be aligned.
        if (b.format.bits == 8) return (float(p[ch]) - 128.0f) / 128.0f;
        int16_t v;
        std::memcpy(&v, p + 2 * ch, 2);
        return float(v) / 32768.0f;
    };
    *left = sample(0);
    *right = b.format.channels >= 2 ? sample(1) : *left;
}

// Mixes every playing buffer from the last mixed sample up to the time now.
void MixUntilNow(SoundDevice* d) {
    // Output frames due for the milliseconds since the device opened. The uint32_t cast keeps the
    // difference right across a wrap of the millisecond clock. Example: 250 ms gives 11025 frames
    // at 44100 Hz.
    const int64_t until = int64_t(uint32_t(TimeGetTime() - d->openTime)) * headless::kMixRate / 1000;
    for (; d->mixed < until; ++d->mixed) {
        float outL = 0, outR = 0;
        for (SoundBuffer* b : d->buffers) {
            if (!b->playing || b->bytes.empty() || b->format.blockAlign == 0) continue;
            const size_t frames = b->bytes.size() / b->format.blockAlign;
            if (frames == 0) continue;
            // Interpolates between frame i and the next, wrapping to frame 0 because the buffer
            // loops. Example: position 10.25 takes 3/4 of frame 10 and 1/4 of frame 11.
            const size_t i = size_t(b->frame) % frames;
            const float t = float(b->frame - std::floor(b->frame));
            float l0, r0, l1, r1;
            ReadFrame(*b, i, &l0, &r0);
            ReadFrame(*b, (i + 1) % frames, &l1, &r1);
            const double g = Gain(b->volume);
            // Pan lowers only the far side. Example: pan +1000 scales the left by about 0.316 and
            // leaves the right full.
            const double gl = g * (b->pan > 0 ? Gain(-b->pan) : 1.0);
            const double gr = g * (b->pan < 0 ? Gain(b->pan) : 1.0);
            outL += float((l0 + (l1 - l0) * t) * gl);
            outR += float((r0 + (r1 - r0) * t) * gr);
            // Example: a 22050 Hz buffer moves half a frame per output frame at 44100 Hz.
            b->frame += double(b->frequency) / headless::kMixRate;
            if (b->frame >= double(frames)) b->frame = std::fmod(b->frame, double(frames));
        }
        // The position moves on even when nothing is kept, so the timing of later output is the
        // same either way.
        if (d->mixed >= d->origin && d->keep) {
            auto clip = [](float v) { return int16_t(std::lround(std::clamp(v * 32768.0f, -32768.0f, 32767.0f))); };
            d->heard.push_back(clip(outL));
            d->heard.push_back(clip(outR));
        }
    }
}

// A 44-byte header for 16-bit stereo PCM at the mix rate (4 bytes per frame), then the samples.
// Every value goes out in the machine's byte order.
void WriteWav(const std::string& path, const std::vector<int16_t>& samples) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    const uint32_t dataBytes = uint32_t(samples.size() * 2);
    auto u32 = [&](uint32_t v) { std::fwrite(&v, 4, 1, f); };
    auto u16 = [&](uint16_t v) { std::fwrite(&v, 2, 1, f); };
    std::fwrite("RIFF", 1, 4, f);
    u32(36 + dataBytes);
    std::fwrite("WAVEfmt ", 1, 8, f);
    u32(16);
    u16(1);
    u16(2);
    u32(headless::kMixRate);
    u32(headless::kMixRate * 4);
    u16(4);
    u16(16);
    std::fwrite("data", 1, 4, f);
    u32(dataBytes);
    std::fwrite(samples.data(), 2, samples.size(), f);
    std::fclose(f);
}

}  // namespace

SoundOpenResult OpenSoundDevice(WindowHandle, SoundDevice** out) {
    *out = nullptr;
    // The configured result decides the outcome; on failure out stays null.
    const auto result = SoundOpenResult(headless::GetConfig().soundOpenResult);
    if (result != kSoundOpened) return result;
    std::lock_guard g(g_mixLock);
    auto* d = new SoundDevice;
    d->openTime = TimeGetTime();
    // Sound is kept when the tests ask for it or a WAV file is to be written.
    d->keep = headless::GetConfig().keepSound || !headless::GetConfig().soundOut.empty();
    g_device = d;
    *out = d;
    return kSoundOpened;
}

void CloseSoundDevice(SoundDevice* d) {
    if (!d) return;
    std::lock_guard g(g_mixLock);
    // Mixing up to now first puts everything played before the close into the file.
    MixUntilNow(d);
    const std::string& path = headless::GetConfig().soundOut;
    if (!path.empty()) WriteWav(path, d->heard);
    // Detached buffers stay valid: Touch skips mixing for them, and ReleaseSoundBuffer only
    // deletes them.
    for (SoundBuffer* b : d->buffers) b->device = nullptr;
    if (g_device == d) g_device = nullptr;
    delete d;
}

SoundBuffer* CreateSoundBuffer(SoundDevice* d, const PcmFormat& f, uint32_t bytes) {
    if (!d || f.blockAlign == 0 || f.rate == 0 || (f.bits != 8 && f.bits != 16) || f.channels == 0 ||
        f.channels > 2 || bytes == 0)
        return nullptr;
    std::lock_guard g(g_mixLock);
    // Mixing before the buffer joins keeps it out of the time already past.
    MixUntilNow(d);
    // Filled with silence (128 for 8-bit, 0 for 16-bit), stopped at frame 0, at full volume,
    // centred, at its own rate.
    auto* b = new SoundBuffer{d, f, std::vector<uint8_t>(bytes, f.bits == 8 ? 128 : 0), false, 0, 0, 0, f.rate};
    d->buffers.push_back(b);
    return b;
}

void ReleaseSoundBuffer(SoundBuffer* b) {
    if (!b) return;
    std::lock_guard g(g_mixLock);
    if (b->device) {
        MixUntilNow(b->device);
        std::erase(b->device->buffers, b);
    }
    delete b;
}

// Every call first brings the mix up to the present.
static SoundBuffer* Touch(SoundBuffer* b) {
    // A detached buffer is returned without mixing, so calls on it still succeed.
    if (b && b->device) MixUntilNow(b->device);
    return b;
}

bool PlaySoundBuffer(SoundBuffer* b) {
    std::lock_guard g(g_mixLock);
    if (!Touch(b)) return false;
    b->playing = true;
    return true;
}

bool StopSoundBuffer(SoundBuffer* b) {
    std::lock_guard g(g_mixLock);
    if (!Touch(b)) return false;
    b->playing = false;
    return true;
}

bool SoundBufferCursors(SoundBuffer* b, uint32_t* play, uint32_t* write) {
    std::lock_guard g(g_mixLock);
    if (!Touch(b)) return false;
    const uint32_t size = uint32_t(b->bytes.size());
    // Example: frame 100.7 with blockAlign 4 gives byte 400.
    const uint32_t p = uint32_t(b->frame) * b->format.blockAlign % size;
    // The mixer reads a little ahead of the play position.
    const uint32_t lead = b->format.rate / 100 * b->format.blockAlign;
    if (play) *play = p;
    // Example: at 44100 Hz with blockAlign 4, the write cursor is 1764 bytes ahead while playing.
    // A stopped buffer has both cursors equal.
    if (write) *write = b->playing ? (p + lead) % size : p;
    return true;
}

// The write wraps: bytes past the end continue at the start. Example: with size 1000, offset 900
// and n 300, 100 bytes go to 900 and 200 to 0.
bool WriteSoundBuffer(SoundBuffer* b, uint32_t offset, const void* data, uint32_t n) {
    std::lock_guard g(g_mixLock);
    if (!Touch(b) || n > b->bytes.size() || offset >= b->bytes.size()) return false;
    const uint32_t first = std::min<uint32_t>(n, uint32_t(b->bytes.size()) - offset);
    std::memcpy(b->bytes.data() + offset, data, first);
    std::memcpy(b->bytes.data(), static_cast<const uint8_t*>(data) + first, n - first);
    return true;
}

// Unlike a write, a read does not wrap: it returns the bytes taken up to the end, or -1.
int ReadSoundBuffer(SoundBuffer* b, uint32_t offset, void* out, uint32_t n) {
    std::lock_guard g(g_mixLock);
    if (!Touch(b) || offset >= b->bytes.size()) return -1;
    const uint32_t got = std::min<uint32_t>(n, uint32_t(b->bytes.size()) - offset);
    std::memcpy(out, b->bytes.data() + offset, got);
    return int(got);
}

bool SetSoundBufferVolume(SoundBuffer* b, int32_t v) {
    std::lock_guard g(g_mixLock);
    if (!Touch(b) || v < -10000 || v > 0) return false;
    b->volume = v;
    return true;
}

bool SetSoundBufferPan(SoundBuffer* b, int32_t pan) {
    std::lock_guard g(g_mixLock);
    if (!Touch(b) || pan < -10000 || pan > 10000) return false;
    b->pan = pan;
    return true;
}

bool SetSoundBufferFrequency(SoundBuffer* b, uint32_t hz) {
    std::lock_guard g(g_mixLock);
    if (!Touch(b) || hz < 100 || hz > 200000) return false;
    b->frequency = hz;
    return true;
}

// Returns 1 without touching its arguments.
int ConvertToPcm(const uint8_t*, uint32_t, const uint8_t*, uint32_t, std::vector<uint8_t>*, PcmFormat*) { return 1; }

namespace headless {

// Mixes up to now, then starts the record afresh, so SoundOutput covers only what is heard after
// the mark.
void MarkSoundOrigin() {
    std::lock_guard g(g_mixLock);
    if (!g_device) return;
    MixUntilNow(g_device);
    g_device->origin = g_device->mixed;
    g_device->heard.clear();
}

// A copy of the kept samples, left and right interleaved, mixed up to this moment.
std::vector<int16_t> SoundOutput() {
    std::lock_guard g(g_mixLock);
    if (!g_device) return {};
    MixUntilNow(g_device);
    return g_device->heard;
}

int LiveSoundBuffers() {
    std::lock_guard g(g_mixLock);
    return g_device ? int(g_device->buffers.size()) : 0;
}

}  // namespace headless
}  // namespace platform
