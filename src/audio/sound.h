// sound.h -- sound objects, the request ring and the sound thread. Scripts
// never touch the device: the sound commands post requests into a ring of
// 1024 entries, and the sound thread drains it, runs fades, tracks play
// positions and loop counts, and refills each playing sound's one-second
// device buffer half a second at a time from its decoder (sound_source.*).
// Every sound is a node of the sound tree: script names live under the
// folder "S0", the keep-alive sound is "ROOT" beside it, and folders scale
// the volume of everything beneath them.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/sound.h"
#include "platform/thread.h"
#include "platform/ui.h"
#include "runtime/object_tree.h"

namespace audio {

enum SoundStateCode : int8_t {
    kSoundIdle = 0,
    kSoundLoaded = 1,
    kSoundFading = 2,     // fading towards the fade target (fade in)
    kSoundPlaying = 3,
    kSoundFadingOut = 4,  // fading to 0, then released
};

enum SourceKind : int8_t { kSourceNone = 0, kSourceOgg = 1, kSourceWav = 2 };
enum PcmOrigin : int8_t { kPcmInPlace = 0, kPcmFromOgg = 1, kPcmConverted = 2 };

// The node order that marks the built-in silent sound.
inline constexpr int64_t kSilentSoundOrder = 999999999;
inline constexpr uint32_t kCarryBytes = 4096;  // decoding chunk, and the most carried past a half
inline constexpr size_t kSoundNameCap = 261;

// One sound object or folder (folders use only volume, enabled and paused).
struct SoundState {
    char fileName[kSoundNameCap] = {};
    int8_t sourceKind = kSourceNone;
    int8_t enabled = 1;
    int8_t pcmOrigin = kPcmInPlace;
    std::atomic<int8_t> state{kSoundIdle};  // polled without the lock by the waiting command
    int8_t paused = 0;
    std::atomic<int32_t> playCountLimit{0};  // written by the command without the lock
    int32_t passesDone = 0;
    int32_t loopsLeft = 0;       // 0 endless, 1 this is the last pass
    int64_t playedBytes = 0;
    int64_t length = 0;          // ms
    int32_t start = 0;           // ms
    int32_t loopStart = 0;       // ms
    uint32_t pauseTime = 0;      // 0: not paused by the engine
    int32_t loopEnd = 0;         // ms
    int32_t pendingLoopStart = 0;
    int32_t pendingLoopEnd = 0;
    int32_t pan = 256;
    int32_t frequency = 0;
    int32_t volume = 256;
    int32_t fadeFrom = 0;
    int32_t fadeTarget = 256;
    int32_t previousTarget = 256;
    int32_t fadeDuration = 0;
    int32_t fadeRate = 0;        // volume change per ms x 1024
    uint32_t fadeStartTime = 0;
    uint32_t fadeEndTime = 0;
    uint8_t* image = nullptr;    // the whole sound file, or the converted PCM (std::malloc)
    uint8_t* work = nullptr;     // half the device buffer plus kCarryBytes
    uint8_t* carry = nullptr;    // kCarryBytes
    uint32_t writeOffset = 0;
    uint32_t lastCursor = 0;
    int64_t decodedPosition = 0;  // output bytes, negative while leading silence is pending
    int8_t nextHalf = 1;
    int64_t decoderPosition = 0;  // Ogg: PCM sample; WAV: byte offset into the PCM data
    int32_t carryCount = 0;
    int64_t pendingSilence = 0;
    int64_t bytesPerSecond = 0;
    platform::SoundBuffer* buffer = nullptr;
    int64_t imageReadPosition = 0;
    uint32_t imageSize = 0;
    const uint8_t* pcm = nullptr;
    uint32_t pcmSize = 0;
    uint32_t bufferSize = 0;
    platform::PcmFormat format;
};

enum SoundRequestKind : uint8_t {
    kReqLoad = 1,
    kReqPlay = 2,
    kReqPause = 3,
    kReqFadeStop = 4,
    kReqSetVolume = 5,
    kReqSetTarget = 6,
    kReqSetLoops = 7,
    kReqSetLoopEnd = 8,
    kReqSetStart = 9,
    kReqSetLoopStart = 10,
    kReqSetPan = 11,
    kReqSetFrequency = 12,
    kReqNop = 13,
    kReqStop = 14,
};

inline constexpr int kRingSize = 1024;

// Five parallel arrays; the write index belongs to the posting side, the
// read index to the sound thread. Guarded by EngineLock, except the done
// flags, which the posting side polls without it.
struct SoundRequestRing {
    runtime::ObjectNode* target[kRingSize] = {};
    uint8_t kind[kRingSize] = {};
    std::string name[kRingSize];
    int32_t parameter[kRingSize] = {};
    std::atomic<int32_t> done[kRingSize] = {};
    int write = 0;
    int read = 0;
};

struct SoundSystem {
    platform::SoundDevice* device = nullptr;
    platform::WindowHandle window = nullptr;
    std::unique_ptr<SoundRequestRing> ring;
    platform::Thread thread;
    bool threadStarted = false;
    bool soundSuspended = false;   // the whole tree is paused for suspension
    runtime::ObjectNode* keepAlive = nullptr;
    int fatalError = 0;            // the error the thread ended on (positive), 0 none
};
extern SoundSystem g_sound;

// ---- start-up and shutdown ----------------------------------------------------------

// Opens the device for the window. 0 when opened; nonzero when not (after
// the message box its failure calls for).
int OpenSoundDevice(platform::WindowHandle window);
// Gives the sound tree (made when missing) its records, creates the ring,
// starts the thread and, with a device, the keep-alive sound. Nonzero after
// a report when something could not be made.
int StartSound();
// Asks the thread to end, waits for it, releases the device.
void StopSound();
// Back to the values at process load (stops the thread first).
void ResetSound();

// ---- requests -----------------------------------------------------------------------

// Posts a request; waits while the ring is full. The entry index, or -1 when
// the sound thread has ended (or the engine quits) before there was room.
int PostSoundRequest(runtime::ObjectNode* target, uint8_t kind, int32_t parameter, const char* name = nullptr);
// Polls the entry's done flag every 1 ms; gives up once the thread has ended
// or the engine quits. False then.
bool WaitSoundRequest(int index);
// Polls until the object's state reads idle (same give-up rule).
bool WaitSoundIdle(runtime::ObjectNode* node);
bool SoundThreadAlive();

// ---- objects ------------------------------------------------------------------------

SoundState* StateOf(const runtime::ObjectNode* node);
// Creates a node with a fresh SoundState; null after a report.
runtime::ObjectNode* CreateSoundObject(const char* name, bool folder);
// Posts a stop, waits for it and unlinks the node (a folder with all it holds).
void DeleteSoundObject(runtime::ObjectNode* node);

// ---- arithmetic the device settings use -------------------------------------------------

// Volume 0..256 to hundredths of a decibel (-10000..0).
int32_t DeviceVolume(int32_t level);
// Pan 0..512 (256 centre; outside is centre) to -10000..10000.
int32_t DevicePan(int32_t pan);
// Frequency 0..512 (256 the stored rate; outside is 256) to hertz.
uint32_t DeviceFrequency(uint32_t rate, int32_t frequency);
// The folder value of a node, 0..256.
int32_t FolderValue(const runtime::ObjectNode* node);
// The level a volume gives a sound beneath its folders.
int32_t SoundLevel(const runtime::ObjectNode* node, int32_t volume);
// Level of the first or second channel at the play position; -1 when unknown.
int ChannelLevel(const SoundState* s, int channel);

// ---- the thread's steps, for tests that run ticks by hand -----------------------------

// One tick after the wait: suspension, requests, fades, positions, refills.
// A negative result is the fatal error number.
int SoundTick();
// The message the thread shows for a fatal error number (Shift-JIS).
std::string SoundErrorMessage(int error);

}  // namespace audio
