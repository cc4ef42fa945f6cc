// sound.cpp -- the sound thread and what it runs each tick: suspension,
// the request ring, fades, play positions with loop counts, and refills of
// the device buffers; the sound objects of the tree; the device settings'
// arithmetic; start-up and shutdown.
#include "audio/sound.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include "audio/sound_source.h"
#include "audio/sound_texts.h"
#include "base/engine_state.h"
#include "platform/time.h"
#include "runtime/error_codes.h"
#include "runtime/error_report.h"
#include "runtime/frame_state.h"
#include "runtime/settings.h"

namespace audio {

// The one sound system the thread and the command side share; its fields are read and written
// under EngineLock, apart from the atomics noted in the header.
SoundSystem g_sound;

namespace {

using runtime::ObjectNode;

// Set by StopSound without the lock and read by the thread after each tick, so it is atomic;
// ResetSound and StartSound clear it.
std::atomic<bool> g_stopThread{false};

runtime::ObjectTree& Tree() { return runtime::g_objectTrees[runtime::kSoundTree]; }

// True for the anonymous root (no parent) and for its direct children such as "S0" and "ROOT";
// folder scaling stops at these nodes.
bool ParentIsRoot(const ObjectNode* n) { return !n->parent || !n->parent->parent; }

// Visits n and then its subtree, depth first, siblings in order. Stops at the
// first negative result and returns it.
template <typename F>
int Walk(ObjectNode* n, F&& f) {
    // A null node visits nothing and counts as success.
    if (!n) return 0;
    if (int e = f(n); e < 0) return e;
    for (ObjectNode* c = n->firstChild; c; c = c->next)
        if (int e = Walk(c, f); e < 0) return e;
    return 0;
}

// Every sound object of the tree (the anonymous root has no record).
template <typename F>
int ForEachSound(F&& f) {
    // Folders and nodes without a record are skipped, so f only ever sees sounds.
    return Walk(Tree().root, [&](ObjectNode* n) {
        SoundState* s = StateOf(n);
        return s && !n->folder ? f(n, s) : 0;
    });
}

// Without a device or buffer only the bookkeeping changes, so fades and positions still run with
// no device open.
void ApplyLevel(SoundState* s, int32_t level) {
    if (g_sound.device && s->buffer) platform::SetSoundBufferVolume(s->buffer, DeviceVolume(level));
}

// A volume applied to a sound uses its folders' values; applied to a
// folder, every sound beneath it gets its own folder value.
void ApplyVolume(ObjectNode* n, int32_t v) {
    // The v passed in is used only for a sound; a folder's new volume is already in its record
    // (kReqSetVolume stores it first), and each sound below is recomputed from the whole chain.
    if (!n->folder) {
        if (SoundState* s = StateOf(n)) ApplyLevel(s, SoundLevel(n, v));
        return;
    }
    // The folder itself is not visited, only its children and their subtrees; FolderValue(d) of a
    // sound includes its own volume, e.g. sound 128 under folder 128 under "S0" at 256 gives (128
    // * ((128 * 256) >> 8)) >> 8 = 64.
    for (ObjectNode* c = n->firstChild; c; c = c->next) Walk(c, [](ObjectNode* d) {
            SoundState* s = StateOf(d);
            if (s && !d->folder) ApplyLevel(s, FolderValue(d));
            return 0;
        });
}

void ApplyPan(SoundState* s) {
    if (g_sound.device && s->buffer) platform::SetSoundBufferPan(s->buffer, DevicePan(s->pan));
}

void ApplyFrequency(SoundState* s) {
    if (g_sound.device && s->buffer) platform::SetSoundBufferFrequency(s->buffer, DeviceFrequency(s->format.rate, s->frequency));
}

// Frees the device buffers and the file image, and rewinds start and loop start so a later play
// begins at 0.
void Release(SoundState* s) {
    ReleaseSoundBuffers(s);
    FreeSoundImage(s);
    s->start = 0;
    s->loopStart = 0;
}

// The sound is first set to volume 0 through its folders, so it is silent before its buffers go.
void MuteAndRelease(ObjectNode* n, SoundState* s) {
    ApplyLevel(s, SoundLevel(n, 0));
    Release(s);
    s->state = kSoundIdle;
}

// A sound is held by a pause when its script paused it or when the engine
// paused it with its folder or the tree (its buffers are then gone).
bool Held(const SoundState* s) { return s->paused || s->pauseTime != 0; }

// Each caller passes its own error numbers, so the message names where the read failed; 0 means
// the play cursor was written.
int64_t ReadPlayCursor(SoundState* s, uint32_t* cursor, int noBuffer, int failed) {
    if (!s->buffer) return noBuffer;
    uint32_t write = 0;
    if (!platform::SoundBufferCursors(s->buffer, cursor, &write)) return failed;
    return 0;
}

// Handles one wrap of the ring buffer: with bufferSize 1000, lastCursor 900 and cursor 100, the
// delta is -800 + 1000 = 200. A lap of a whole buffer or more between two reads cannot be seen.
int64_t BytesSinceLastCursor(const SoundState* s, uint32_t cursor) {
    int64_t delta = int64_t(cursor) - int64_t(s->lastCursor);
    if (cursor < s->lastCursor) delta += s->bufferSize;
    return delta;
}

// The first half after a (re)start, then play: shared by play and resume.
int StartBuffer(ObjectNode* n, SoundState* s) {
    // Start and loop end are both in milliseconds; a start at or past the loop end plays from the
    // beginning.
    if (s->start >= s->loopEnd) s->start = 0;
    if (int e = SeekSound(s, s->start)) return e;
    // Counting starts at the decoder's position after the seek, so TrackPositions measures from
    // where playback really begins.
    s->playedBytes = s->decodedPosition;
    // The first half (offset 0) is filled now; nextHalf 1 tells Refill the second half is due once
    // the write cursor is back in the first half.
    s->nextHalf = 1;
    s->writeOffset = 0;
    if (int e = FillSoundHalf(s)) return e;
    (void)n;
    return 0;
}

// ---- requests ------------------------------------------------------------------------

int RequestLoad(ObjectNode* n, SoundState* s, const std::string& name) {
    // A load on a busy sound only silences and frees it and returns 0; DrainRing then stops
    // without marking the entry done, so the same load runs again next tick on an idle sound.
    if (s->state != kSoundIdle) {
        MuteAndRelease(n, s);
        return 0;
    }
    // The name is truncated to kSoundNameCap - 1 characters.
    std::snprintf(s->fileName, sizeof s->fileName, "%s", name.c_str());
    s->loopsLeft = 0;
    s->nextHalf = 1;
    s->pan = 256;
    s->frequency = 256;
    s->start = s->loopStart = s->loopEnd = 0;
    s->playedBytes = 0;
    s->pendingLoopStart = s->pendingLoopEnd = 0;
    // A nonzero result is passed up; DrainRing treats only negative numbers as fatal.
    if (int e = LoadSoundImage(s, n->order)) return e;
    s->state = kSoundLoaded;
    return 1;
}

// The fade is in milliseconds and fadeRate is volume per ms times 1024: target 256 over 500 ms
// gives 256 * 1024 / 500 = 524, so after 250 ms the volume is 250 * 524 / 1024 = 127. A fade of 0
// reaches the target after 1 ms.
int RequestPlay(ObjectNode* n, SoundState* s, int32_t fade) {
    s->fadeDuration = fade;
    const uint32_t now = platform::TimeGetTime();
    const int8_t state = s->state;
    if (state == kSoundIdle || state == kSoundLoaded) {
        if (state == kSoundIdle) {
            // An idle sound with no file name (cleared by kReqStop) has nothing to play; the
            // request is done.
            if (s->fileName[0] == 0) return 1;
            s->start = 0;
            s->playedBytes = 0;
        }
        s->nextHalf = 1;
        s->lastCursor = 0;
        s->carryCount = 0;
        s->fadeStartTime = now;
        s->fadeEndTime = 0;
        s->pendingSilence = 0;
        // Release freed the image of an idle sound, so it is loaded again; a loaded sound still
        // holds its image.
        if (state == kSoundIdle)
            if (int e = LoadSoundImage(s, n->order)) return e;
        if (int e = StartBuffer(n, s)) return e;
        // Playback starts at volume 0; Fades raises it tick by tick.
        ApplyLevel(s, SoundLevel(n, 0));
        ApplyPan(s);
        if (g_sound.device) {
            if (!s->buffer) return -1;
            // SoundErrorMessage maps both 110 and 120 to the play error text.
            if (!platform::PlaySoundBuffer(s->buffer)) return state == kSoundIdle ? -110 : -120;
        }
        s->fadeFrom = 0;
        s->fadeRate = fade ? s->fadeTarget * 1024 / fade : s->fadeTarget * 1024;
        s->state = kSoundFading;
        return 1;
    }
    // Swapping gives fadeTarget the volume the fade-out started from; returning 0 leaves the
    // request in the ring, so next tick the now idle sound is played again from 0 and fades up to
    // that volume.
    if (state == kSoundFadingOut) {
        std::swap(s->fadeFrom, s->fadeTarget);
        MuteAndRelease(n, s);
        return 0;
    }
    // Fading or playing: a new fade from the present volume.
    s->fadeStartTime = now;
    s->fadeEndTime = 0;
    s->fadeFrom = s->volume;
    // While a fade is running the change is measured from the earlier target, otherwise from the
    // present volume.
    const int32_t change = s->fadeTarget - (state == kSoundFading ? s->previousTarget : s->volume);
    s->fadeRate = fade ? change * 1024 / fade : change * 1024;
    s->state = kSoundFading;
    return 1;
}

int RequestFadeStop(SoundState* s, int32_t fade) {
    const int8_t state = s->state;
    // Idle and loaded sounds (states below kSoundFading) have nothing to fade; the request is
    // simply done.
    if (state < kSoundFading) return 1;
    s->fadeDuration = fade;
    s->fadeStartTime = platform::TimeGetTime();
    s->fadeEndTime = 0;
    s->fadeFrom = s->volume;
    s->fadeTarget = 0;
    const int32_t from = state == kSoundFading ? s->previousTarget : s->volume;
    // Volume 256 over 1000 ms gives a rate of -262, so after 500 ms the volume is 256 - 127 = 129.
    s->fadeRate = fade ? -from * 1024 / fade : -from * 1024;
    s->state = kSoundFadingOut;
    return 1;
}

// Starts at n itself, so a node's own disabled or paused flag also blocks the resume.
bool AncestorsLetResume(const ObjectNode* n) {
    for (; n; n = n->parent) {
        const SoundState* s = StateOf(n);
        if (s && (s->enabled != 1 || s->paused)) return false;
    }
    return true;
}

// Pause (1) or resume (0) of one object, as the request and suspension do it.
int PauseOne(ObjectNode* n, SoundState* s, int value) {
    // Folders carry only flags, and idle or loaded sounds have no running buffer to pause.
    if (n->folder || s->state <= kSoundLoaded) return 0;
    if (value == 1) {
        if (s->pauseTime != 0) return 0;
        // While quitting, the sound is only silenced and marked idle; the buffers are freed when
        // the thread exits.
        if (base::QuitRequested()) {
            ApplyLevel(s, SoundLevel(n, 2));
            s->state = kSoundIdle;
            return 0;
        }
        uint32_t cursor = 0;
        // A failed cursor read is fatal only with a device open; without one the pause goes on.
        if (int64_t e = ReadPlayCursor(s, &cursor, -410, -420); e && g_sound.device) return int(e);
        // Bytes played since the last tick are added, so the resume position below is exact.
        if (s->buffer) s->playedBytes += BytesSinceLastCursor(s, cursor);
        ReleaseSoundBuffers(s);
        s->pauseTime = platform::TimeGetTime() | 1;  // never 0, which means "not paused"
        return 0;
    }
    // Only an engine pause (pauseTime set) is undone, and only when no node on the path up is
    // disabled or paused.
    if (s->pauseTime == 0 || !AncestorsLetResume(n)) return 0;
    s->nextHalf = 1;
    // The played bytes become a start in milliseconds: 441000 bytes at 176400 bytes per second
    // give 2500 ms.
    s->start = s->bytesPerSecond ? int32_t(s->playedBytes * 1000 / s->bytesPerSecond) : 0;
    s->playedBytes = 0;
    s->lastCursor = 0;
    s->carryCount = 0;
    s->pendingSilence = 0;
    // The decoder opens again on the kept image; converted PCM needs only its buffer.
    const int32_t loopEnd = s->loopEnd;
    int e = s->pcmOrigin == kPcmConverted
                ? CreateSoundBufferFor(s, s->format.channels, s->format.rate, s->format.averageBytesPerSecond,
                                       s->format.blockAlign, s->format.bits)
                : OpenSoundDecoder(s);
    if (e) return e;
    s->loopEnd = loopEnd;
    if ((e = StartBuffer(n, s))) return e;
    // For a sound this applies the fade target through its folders, since the buffers were
    // recreated at device defaults.
    ApplyVolume(n, s->fadeTarget);
    ApplyPan(s);
    ApplyFrequency(s);
    if (g_sound.device) {
        if (!s->buffer) return -430;
        if (!platform::PlaySoundBuffer(s->buffer)) return -440;
    }
    // Cleared only after every step succeeded; a failed resume returns early and the sound stays
    // marked as paused.
    s->pauseTime = 0;
    return 0;
}

// Stops at the first negative error in the subtree.
int PauseSubtree(ObjectNode* n, int value) {
    return Walk(n, [value](ObjectNode* d) {
        SoundState* s = StateOf(d);
        return s ? PauseOne(d, s, value) : 0;
    });
}

// Returns 1 when the entry is done, 0 to retry it next tick, or a negative fatal error. A target
// without a record is simply done.
int HandleRequest(int i) {
    SoundRequestRing& r = *g_sound.ring;
    ObjectNode* n = r.target[i];
    SoundState* s = StateOf(n);
    if (!s) return 1;
    const int32_t p = r.parameter[i];
    const bool idle = s->state == kSoundIdle;
    switch (r.kind[i]) {
        case kReqLoad: return RequestLoad(n, s, r.name[i]);
        case kReqPlay: return RequestPlay(n, s, p);
        case kReqPause:
            // The flag is stored before the walk, so on a resume AncestorsLetResume sees this node
            // as no longer paused.
            s->paused = int8_t(p);
            if (int e = PauseSubtree(n, p); e < 0) return e;
            return 1;
        case kReqFadeStop: return RequestFadeStop(s, p);
        case kReqSetVolume:
            // Volume, target and previous target become equal, so no fade is left pending.
            s->volume = s->fadeTarget = s->previousTarget = p;
            ApplyVolume(n, p);
            return 1;
        case kReqSetTarget:
            // The old target is kept because RequestPlay and RequestFadeStop measure a running
            // fade's change from it.
            s->previousTarget = s->fadeTarget;
            s->fadeTarget = p;
            return 1;
        case kReqSetLoops:
            if (!idle) s->loopsLeft = p;
            return 1;
        case kReqSetLoopEnd:
            // A loop end at or past the length is clamped to the length, capped to fit an int32.
            if (!idle) s->loopEnd = p >= s->length ? int32_t(std::min<int64_t>(s->length, INT32_MAX)) : p;
            return 1;
        case kReqSetStart:
            // A start past the end plays from the beginning.
            if (!idle) s->start = p < s->length ? p : 0;
            return 1;
        case kReqSetLoopStart:
            if (!idle) s->loopStart = p < s->length ? p : 0;
            return 1;
        case kReqSetPan:
            // The comma joins both steps under the idle check.
            if (!idle) s->pan = p, ApplyPan(s);
            return 1;
        case kReqSetFrequency:
            if (!idle) s->frequency = p, ApplyFrequency(s);
            return 1;
        case kReqStop:
            if (!idle) {
                // Clearing the name makes a later play on the idle sound return without loading
                // anything.
                s->fileName[0] = 0;
                MuteAndRelease(n, s);
            }
            return 1;
        default: return 1;
    }
}

// Entries with a null target are marked done unhandled. A result of 0 stops the drain with read
// still on that entry, so entries behind it wait and order is kept. The done flag is set before
// read moves on.
int DrainRing() {
    SoundRequestRing& r = *g_sound.ring;
    while (r.read != r.write) {
        const int i = r.read;
        if (r.target[i]) {
            const int result = HandleRequest(i);
            if (result < 0) return result;
            if (result == 0) break;
        }
        r.done[i].store(1);
        r.read = (i + 1) % kRingSize;
    }
    return 0;
}

// ---- the per-tick steps ----------------------------------------------------------------

void Fades() {
    const uint32_t now = platform::TimeGetTime();
    ForEachSound([&](ObjectNode* n, SoundState* s) {
        const int8_t state = s->state;
        if (state != kSoundFading && state != kSoundFadingOut) return 0;
        // While paused or suspended, the fade start moves forward by the time since pauseTime and
        // pauseTime becomes now, so paused time does not count toward the fade.
        if (s->paused || g_sound.soundSuspended) {
            s->fadeStartTime += now - s->pauseTime;
            s->pauseTime = now;
            return 0;
        }
        // The unsigned difference is read as signed; it is negative when the fade start lies ahead
        // of now.
        const int32_t elapsed = int32_t(now - s->fadeStartTime);
        if (state == kSoundFading && elapsed < 0) {
            // Until the fade-in starts, the sound is held at the level of volume 2.
            ApplyLevel(s, SoundLevel(n, 2));
            return 0;
        }
        int64_t v = int64_t(elapsed) * s->fadeRate / 1024 + s->fadeFrom;
        bool ended = false;
        // The end test follows the direction of the rate, so a fade ends at or past its target
        // either way.
        if (s->fadeRate < 0 ? v <= s->fadeTarget : v >= s->fadeTarget) {
            s->fadeEndTime = now;
            v = s->fadeTarget;
            ended = true;
        }
        ApplyLevel(s, SoundLevel(n, int32_t(v)));
        s->volume = int32_t(v);
        // A finished fade-in becomes playing; a finished fade-out resets the volume fields to 256
        // and frees the buffers, leaving the sound idle.
        if (ended) {
            s->fadeEndTime = 0;
            if (state == kSoundFading) {
                s->state = kSoundPlaying;
            } else {
                s->state = kSoundIdle;
                s->volume = 256;
                s->fadeFrom = 0;
                s->fadeTarget = 256;
                s->previousTarget = 256;
                Release(s);
            }
        }
        return 0;
    });
}

// Drops every active sound to the level of volume 2 and marks it idle without freeing buffers.
void QuitSilence() {
    ForEachSound([](ObjectNode* n, SoundState* s) {
        if (s->state != kSoundIdle) {
            ApplyLevel(s, SoundLevel(n, 2));
            s->state = kSoundIdle;
        }
        return 0;
    });
}

// A sound counts only while fading or playing, not held by a pause and not under suspension.
bool Sounding(const SoundState* s) {
    const int8_t state = s->state;
    return state >= kSoundFading && !Held(s) && !g_sound.soundSuspended;
}

int TrackPositions() {
    if (base::QuitRequested()) {
        QuitSilence();
        return 0;
    }
    return ForEachSound([](ObjectNode*, SoundState* s) -> int {
        if (!Sounding(s) || !g_sound.device) return 0;
        uint32_t cursor = 0;
        if (int64_t e = ReadPlayCursor(s, &cursor, -310, -320)) return int(e);
        // Run once per tick, so the cursor must not go round the one-second buffer between two
        // ticks.
        s->playedBytes += BytesSinceLastCursor(s, cursor);
        s->lastCursor = cursor;
        if (s->bytesPerSecond == 0) return 0;
        // Pending loop points take precedence over the stored ones and are cleared once the loop
        // end is reached.
        const bool pending = s->pendingLoopEnd != 0;
        const int64_t loopEnd = pending ? s->pendingLoopEnd : s->loopEnd;
        const int64_t loopStart = pending ? s->pendingLoopStart : s->loopStart;
        // Compared in milliseconds: 882000 bytes at 176400 bytes per second is 5000 ms, which
        // reaches a loop end of 5000.
        if (s->playedBytes * 1000 / s->bytesPerSecond < loopEnd) return 0;
        s->pendingLoopStart = s->pendingLoopEnd = 0;
        const int32_t passes = s->passesDone + 1;
        // Passes start at 1 here, so a limit of 0 never matches and the sound loops endlessly.
        if (passes == s->playCountLimit.load()) {
            s->playCountLimit = 0;
            s->passesDone = 0;
            s->playedBytes = 0;
            Release(s);
            s->state = kSoundIdle;
        } else {
            s->passesDone = passes;
            // Only the counted position moves back to the loop start: 1000 ms at 176400 bytes per
            // second gives 176400.
            s->playedBytes = loopStart * s->bytesPerSecond / 1000;
        }
        return 0;
    });
}

int Refill() {
    if (base::QuitRequested()) {
        QuitSilence();
        return 0;
    }
    return ForEachSound([](ObjectNode*, SoundState* s) -> int {
        if (!Sounding(s) || !g_sound.device) return 0;
        uint32_t play = 0, write = 0;
        if (!s->buffer) return -330;
        if (!platform::SoundBufferCursors(s->buffer, &play, &write)) return -340;
        // The buffer is refilled in two halves: with a bufferSize of 176400, each half is 88200
        // bytes.
        const uint32_t half = s->bufferSize / 2;
        // A half is filled once the write cursor has moved into the other half; otherwise nothing
        // is due this tick.
        if (s->nextHalf == 1 && write < half) {
            s->nextHalf = 2;
            s->writeOffset = half;
        } else if (s->nextHalf == 2 && write > half) {
            s->nextHalf = 1;
            s->writeOffset = 0;
        } else {
            return 0;
        }
        // Fills the half at writeOffset; a negative result ends the thread.
        return FillSoundHalf(s);
    });
}

// Engine suspension, or a window that is not in front (unless background running is on or there is
// no window), pauses the whole tree. Both must clear before it resumes. Only a change of state
// walks the tree.
void Suspension() {
    const bool engineSuspended = runtime::g_clocks.suspended;
    const bool backgroundRun = runtime::g_clocks.backgroundRun != 0;
    const bool active = backgroundRun || !g_sound.window || platform::IsForegroundWindow(g_sound.window);
    ObjectNode* root = Tree().root;
    if (!g_sound.soundSuspended && (engineSuspended || !active)) {
        g_sound.soundSuspended = true;
        PauseSubtree(root, 1);
    } else if (g_sound.soundSuspended && !engineSuspended && active) {
        g_sound.soundSuspended = false;
        PauseSubtree(root, 0);
    }
}

// While requests wait, the thread sleeps 3 ms instead of 20.
bool RingHasRequests() {
    std::lock_guard g(base::EngineLock());
    return g_sound.ring && g_sound.ring->read != g_sound.ring->write;
}

void ShowFatal(int error) {
    const std::string text = SoundErrorMessage(error);
    platform::ShowMessageBox(g_sound.window, text.c_str(), kSoundDebugCaption, platform::kMbOk);
    base::SetQuitFlag();
}

// Each tick runs under EngineLock. A fatal error, a quit or a stop request ends the loop; the
// thread then frees every sound and marks itself ended.
void SoundThreadMain(void*) {
    platform::WorkerBegin();
    for (;;) {
        platform::WorkerSleep(RingHasRequests() ? 3 : 20);
        std::unique_lock g(base::EngineLock());
        const int e = SoundTick();
        if (e < 0) {
            // The lock is released before the message box, so other threads can go on while the
            // box is open.
            g_sound.fatalError = -e;
            g.unlock();
            ShowFatal(-e);
            break;
        }
        if (base::QuitRequested() || g_stopThread.load()) break;
    }
    {
        std::lock_guard g(base::EngineLock());
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::lock_guard g(base::EngineLock());
    // Every sound loses its buffers and image and becomes idle.
    ForEachSound([](ObjectNode*, SoundState* s) {
        Release(s);
        s->state = kSoundIdle;
        return 0;
    });
    // From here PostSoundRequest, WaitSoundRequest and WaitSoundIdle give up, and StopSound stops
    // waiting.
    base::g_engine.soundThreadState = base::kSoundThreadEnded;
    platform::WorkerDone();
}

// The tree's hook for freeing a node: it frees the record's buffers and the record itself.
void ReleaseSoundRecord(ObjectNode* n) {
    SoundState* s = StateOf(n);
    if (!s) return;
    Release(s);
    delete s;
    n->record = nullptr;
}

}  // namespace

// ---- arithmetic ------------------------------------------------------------------------

int32_t DeviceVolume(int32_t level) {
    // Level 256 gives 0 and 128 gives trunc(4000 * log10(0.5)) = -1204; anything above 256 clamps
    // to 0.
    if (level <= 0) return -10000;
    return std::clamp(int32_t(std::trunc(4000.0 * std::log10(level / 256.0))), -10000, 0);
}

int32_t DevicePan(int32_t pan) {
    // Pan 128 and 384 both get c = 128 and attenuation -1204; the sign tells the side of the
    // centre (-1204 and +1204).
    if (pan < 0 || pan > 512) pan = 256;
    const int32_t c = pan <= 256 ? pan : 512 - pan;
    const int32_t attenuation = c == 0 ? -10000 : std::clamp(int32_t(std::trunc(4000.0 * std::log10(c / 256.0))), -10000, 0);
    return pan <= 256 ? attenuation : -attenuation;
}

uint32_t DeviceFrequency(uint32_t rate, int32_t frequency) {
    if (frequency < 0 || frequency > 512) frequency = 256;
    // At rate 44100, frequency 512 gives 44100 + 22050 = 66150, and 0 gives 22050.
    return uint32_t(int64_t(rate) + (int64_t(frequency - 256) * int64_t(rate / 2)) / 256);
}

// A disabled node counts as 0, so everything beneath it is silent.
int32_t FolderValue(const ObjectNode* n) {
    const SoundState* s = StateOf(n);
    const int32_t e = s && s->enabled == 1 ? s->volume : 0;
    if (ParentIsRoot(n)) return e;
    return (e * FolderValue(n->parent)) >> 8;
}

int32_t SoundLevel(const ObjectNode* n, int32_t volume) {
    // A sound whose parent is root keeps the volume unchanged; otherwise the volume is scaled by
    // the parent's chain.
    if (ParentIsRoot(n)) return volume;
    return (volume * FolderValue(n->parent)) >> 8;
}

// Reads one frame at the play cursor. 8-bit samples are unsigned around 128 (a byte of 200 gives
// 72); 16-bit samples are signed. Channel 1 reads the second channel only for stereo; any other
// case reads the first.
int ChannelLevel(const SoundState* s, int channel) {
    const platform::PcmFormat& f = s->format;
    if (!s->buffer || (f.channels != 1 && f.channels != 2) || (f.bits != 8 && f.bits != 16)) return -1;
    uint32_t play = 0, write = 0;
    if (!platform::SoundBufferCursors(s->buffer, &play, &write)) return -1;
    uint8_t frame[8] = {};
    if (platform::ReadSoundBuffer(s->buffer, play, frame, f.blockAlign) < int(f.blockAlign)) return -1;
    const int k = f.channels == 2 && channel == 1 ? 1 : 0;
    if (f.bits == 8) return std::abs(int(frame[k]) - 128);
    int16_t v;
    std::memcpy(&v, frame + 2 * k, 2);
    return std::abs(int(v));
}

// ---- objects -------------------------------------------------------------------------

SoundState* StateOf(const ObjectNode* node) { return node ? static_cast<SoundState*>(node->record) : nullptr; }

// The record is made first; if the node cannot be created, the record is deleted again.
ObjectNode* CreateSoundObject(const char* name, bool folder) {
    std::lock_guard g(base::EngineLock());
    auto* s = new (std::nothrow) SoundState;
    if (!s) {
        runtime::ReportError(runtime::kErrOutOfMemory, true);
        return nullptr;
    }
    ObjectNode* n = runtime::CreateByName(&Tree(), name, folder, 1);
    if (!n) {
        delete s;
        return nullptr;
    }
    n->record = s;
    return n;
}

// The stop is posted and awaited without the lock, since the sound thread needs the lock to handle
// it.
static void DeleteOne(ObjectNode* n) {
    const int i = PostSoundRequest(n, kReqStop, 0);
    if (i >= 0) WaitSoundRequest(i);
    WaitSoundIdle(n);
    std::lock_guard g(base::EngineLock());
    // The folder every script name lives in stays; only what it holds goes.
    if (n->parent && !ParentIsRoot(n)) runtime::FreeNode(n);
    else if (n->folder) runtime::FreeSubtree(n);
}

void DeleteSoundObject(ObjectNode* n) {
    if (n->folder) {
        // The next sibling is read before the child is deleted.
        for (ObjectNode *c = n->firstChild, *next; c; c = next) {
            next = c->next;
            DeleteSoundObject(c);
        }
    }
    DeleteOne(n);
}

// ---- requests ------------------------------------------------------------------------

bool SoundThreadAlive() {
    std::lock_guard g(base::EngineLock());
    return base::g_engine.soundThreadState == base::kThreadRunning;
}

// The ring is full when write + 1 equals read, so at most kRingSize - 1 entries wait. The done
// flag is cleared before write moves on, so a waiter never sees an old 1.
int PostSoundRequest(ObjectNode* target, uint8_t kind, int32_t parameter, const char* name) {
    for (;;) {
        int w;
        {
            std::lock_guard g(base::EngineLock());
            if (!g_sound.ring) return -1;
            SoundRequestRing& r = *g_sound.ring;
            w = r.write;
            // A full ring waits for the sound thread to take requests.
            if ((w + 1) % kRingSize != r.read) {
                r.target[w] = target;
                r.kind[w] = kind;
                r.name[w] = name ? name : "";
                r.parameter[w] = parameter;
                r.done[w].store(0);
                r.write = (w + 1) % kRingSize;
            } else {
                w = -1;
            }
        }
        if (w >= 0) {
            // The thread sleeps up to 20 ms between idle ticks: a caller
            // that waits for its request would wait that long.
            platform::WorkerWake();
            return w;
        }
        // With no thread to take requests, the wait would never end.
        if (!SoundThreadAlive() || base::QuitRequested()) return -1;
        platform::Sleep(1);
    }
}

bool WaitSoundRequest(int index) {
    if (index < 0 || !g_sound.ring) return false;
    // The atomic flag is polled without the lock; the index must be one PostSoundRequest returned.
    while (g_sound.ring->done[index].load() == 0) {
        if (!SoundThreadAlive() || base::QuitRequested()) return false;
        platform::Sleep(1);
    }
    return true;
}

// A node without a record counts as idle at once.
bool WaitSoundIdle(ObjectNode* node) {
    SoundState* s = StateOf(node);
    while (s && s->state.load() != kSoundIdle) {
        if (!SoundThreadAlive() || base::QuitRequested()) return false;
        platform::Sleep(1);
    }
    return true;
}

// ---- the thread ----------------------------------------------------------------------

int SoundTick() {
    // Suspension runs before the drain, so requests see the current pause state; a play drained
    // this tick begins its fade in the same tick, and positions are tracked before the refill.
    if (!g_sound.ring) return 0;
    Suspension();
    if (int e = DrainRing(); e < 0) return e;
    Fades();
    if (int e = TrackPositions(); e < 0) return e;
    return Refill();
}

// Expects the positive number the thread stores; unknown numbers get the internal-error text.
std::string SoundErrorMessage(int error) {
    const SoundText* t = &kTextInternal;
    switch (error) {
        case 90001: case 90002: t = &kTextOggDecode; break;
        case 3030: t = &kTextBufferWrite; break;
        case 3020: case 2020: t = &kTextOggSeek; break;
        case 3010: case 2010: t = &kTextOggOpen; break;
        case 1120: t = &kTextBufferCreate; break;
        case 1090: case 1070: t = &kTextBufferAlloc; break;
        case 1080: case 1060: t = &kTextBufferError; break;
        case 1050: t = &kTextOggInfo; break;
        case 1045: return kTextOggChained.sjis;
        case 1040: t = &kTextOggNotSeekable; break;
        case 1030: t = &kTextOggNotRecognised; break;
        case 1020: t = &kTextFileOpen; break;
        case 1010: case 430: case 410: case 330: case 310: case 1: t = &kTextNoBuffer; break;
        case 440: case 120: case 110: t = &kTextPlayError; break;
        case 420: case 340: case 320: t = &kTextPositionError; break;
        default: break;
    }
    char out[1024];
    // The chosen text is used as the format with the number; the message is cut at 1023 bytes.
    std::snprintf(out, sizeof out, t->sjis, error);
    return out;
}

// ---- start-up and shutdown ---------------------------------------------------------------

int OpenSoundDevice(platform::WindowHandle window) {
    // The window is kept even when the device fails, for the foreground check and message boxes.
    g_sound.window = window;
    platform::SoundDevice* d = nullptr;
    const platform::SoundOpenResult r = platform::OpenSoundDevice(window, &d);
    if (r == platform::kSoundOpened) {
        g_sound.device = d;
        return 0;
    }
    // A refused level is reported without a box, and the engine goes on without a device.
    if (r == platform::kSoundLevelRefused) {
        runtime::ReportErrorPlain(runtime::kErrSoundDevice, false);
        return 1;
    }
    const SoundText* text = nullptr;
    switch (r) {
        case platform::kSoundNoAggregation: text = &kTextNoAggregation; break;
        case platform::kSoundOutOfMemory: text = &kTextOutOfMemory; break;
        case platform::kSoundInvalidArgument: text = &kTextInvalidArgument; break;
        case platform::kSoundAllocated: text = &kTextAllocated; break;
        case platform::kSoundNoDriver: text = &kTextNoDriver; break;
        default: break;
    }
    // Only the known results get a box.
    if (text) platform::ShowMessageBox(window, text->sjis, kTextSoundInitCaption.sjis, platform::kMbOk | platform::kMbSystemModal);
    return 1;
}

int StartSound() {
    runtime::ObjectTree& tree = Tree();
    {
        std::lock_guard g(base::EngineLock());
        // The tree is made only when missing; its release hook is set each time.
        if (!tree.root && !runtime::InitObjectTree(runtime::kSoundTree)) return 1;
        tree.releaseRecord = ReleaseSoundRecord;
        ObjectNode* folder = runtime::FindNode(tree.root, "S0", true);
        if (!folder) return 1;
        // "S0" gets a record, so folder volume, enabled and pause apply to it.
        if (!folder->record) folder->record = new SoundState;
        // The ring exists before the keep-alive requests and before the thread.
        g_sound.ring = std::make_unique<SoundRequestRing>();
        g_stopThread = false;
    }
    // The keep-alive requests are in the ring before the thread first looks.
    if (runtime::g_settings.soundMode != 0 && g_sound.device) {
        ObjectNode* keep;
        {
            std::lock_guard g(base::EngineLock());
            keep = runtime::CreateNode(tree.root, "ROOT", false, kSilentSoundOrder);
            if (!keep) return 1;
            auto* s = new SoundState;
            // A one-space name, so RequestPlay's empty-name check does not skip it.
            std::snprintf(s->fileName, sizeof s->fileName, " ");
            s->sourceKind = kSourceWav;
            keep->record = s;
            g_sound.keepAlive = keep;
        }
        // The thread is not running yet, so these three are handled in this order on its first
        // tick.
        PostSoundRequest(keep, kReqSetVolume, 2);
        PostSoundRequest(keep, kReqLoad, 0, " ");
        PostSoundRequest(keep, kReqPlay, 0);
    }
    {
        std::lock_guard g(base::EngineLock());
        // Set before the start, so posting and waiting do not give up before the thread runs.
        base::g_engine.soundThreadState = base::kThreadRunning;
    }
    platform::WorkerAnnounce();
    // If the thread cannot start, WorkerBegin and WorkerDone are called here in its place after
    // WorkerAnnounce.
    if (!platform::StartThread(g_sound.thread, SoundThreadMain, nullptr)) {
        platform::WorkerBegin();
        platform::WorkerDone();
        std::lock_guard g(base::EngineLock());
        base::g_engine.soundThreadState = base::kSoundThreadEnded;
        return 1;
    }
    g_sound.threadStarted = true;
    return 0;
}

// The device is closed only after the thread has ended, so no tick touches a buffer being
// released.
void StopSound() {
    if (g_sound.threadStarted) {
        g_stopThread = true;
        for (;;) {
            {
                std::lock_guard g(base::EngineLock());
                if (base::g_engine.soundThreadState != base::kThreadRunning) break;
            }
            platform::Sleep(1);
        }
        platform::JoinThread(g_sound.thread);
        g_sound.threadStarted = false;
    }
    if (g_sound.device) {
        std::lock_guard g(base::EngineLock());
        ForEachSound([](ObjectNode*, SoundState* s) {
            ReleaseSoundBuffers(s);
            return 0;
        });
        platform::CloseSoundDevice(g_sound.device);
        g_sound.device = nullptr;
    }
}

// The ring is dropped only after StopSound has ended the thread.
void ResetSound() {
    StopSound();
    g_sound.ring.reset();
    g_sound.window = nullptr;
    g_sound.soundSuspended = false;
    g_sound.keepAlive = nullptr;
    g_sound.fatalError = 0;
    g_stopThread = false;
}

}  // namespace audio
