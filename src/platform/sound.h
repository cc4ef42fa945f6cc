// sound.h -- the sound device: one output device and its looping PCM
// buffers, and the system's converter of compressed WAV formats. Windows
// plays through DirectSound; the headless platform mixes the buffers in
// software on its clock and can keep what a player would have heard.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/ui.h"

namespace platform {

struct SoundDevice;
struct SoundBuffer;

// A PCM format as the device takes it.
struct PcmFormat {
    uint16_t channels = 0;
    uint32_t rate = 0;
    uint32_t averageBytesPerSecond = 0;
    uint16_t blockAlign = 0;
    uint16_t bits = 0;
};

// Outcome of opening the device: the failures of the creation call the
// engine tells apart, any other failure, and a refused cooperative level.
enum SoundOpenResult : int {
    kSoundOpened = 0,
    kSoundNoAggregation,
    kSoundOutOfMemory,
    kSoundInvalidArgument,
    kSoundAllocated,
    kSoundNoDriver,
    kSoundOtherFailure,
    kSoundLevelRefused,
};

// Opens the default device bound to the window at priority level.
SoundOpenResult OpenSoundDevice(WindowHandle window, SoundDevice** out);
// Back to the normal level, then released.
void CloseSoundDevice(SoundDevice* device);

// A buffer of `bytes` bytes (software mixed, with volume, pan and frequency
// control, heard also when the window is inactive). Null on failure.
SoundBuffer* CreateSoundBuffer(SoundDevice* device, const PcmFormat& format, uint32_t bytes);
void ReleaseSoundBuffer(SoundBuffer* buffer);
bool PlaySoundBuffer(SoundBuffer* buffer);  // looping, from the current position
bool StopSoundBuffer(SoundBuffer* buffer);  // the position stays
bool SoundBufferCursors(SoundBuffer* buffer, uint32_t* play, uint32_t* write);
// Locks n bytes at offset (wrapping at the end), copies them in, unlocks.
bool WriteSoundBuffer(SoundBuffer* buffer, uint32_t offset, const void* data, uint32_t n);
// Locks n bytes at offset and copies out what the lock gave; -1 on failure.
int ReadSoundBuffer(SoundBuffer* buffer, uint32_t offset, void* out, uint32_t n);
bool SetSoundBufferVolume(SoundBuffer* buffer, int32_t hundredthsOfDecibel);  // -10000..0
bool SetSoundBufferPan(SoundBuffer* buffer, int32_t pan);                     // -10000..10000
bool SetSoundBufferFrequency(SoundBuffer* buffer, uint32_t hz);

// Converts WAV data in a compressed format (the whole "fmt " block as
// stored) to PCM with the system's converter, in one call. 0 with the PCM
// bytes and format; 1 when this system has no converter (the caller decodes
// what it can itself); otherwise the negative error number of the step that
// failed.
int ConvertToPcm(const uint8_t* formatBlock, uint32_t formatSize, const uint8_t* data, uint32_t size,
                 std::vector<uint8_t>* out, PcmFormat* outFormat);

}  // namespace platform
