// frame_state.h -- what the frame loop, the interpreter and the subsystems
// share about time: the pacer's rate and counters, the four script clocks
// with the paused time, the words shared between threads in threaded mode,
// and the debug-mode switch. The loop that drives them (message pump,
// pacing, suspension) belongs to the shell.
#pragma once
#include <atomic>
#include <cstdint>

namespace runtime {

struct PacerState {
    int32_t frameRate = 60;       // frames per second (FRAMERATE)
    int32_t frameSkip = 1;        // nonzero: a late frame skips the next frame's drawing
    uint32_t accumulator = 0;     // 16.16 ms; only the low 16 bits carry over
    uint32_t referenceTime = 0;   // the time the current frame is measured from
    uint32_t currentFrameTime = 0;
    bool skipDrawing = false;     // the pacer's verdict on the previous frame
    bool firstFrameDone = false;
    uint64_t frameCounter = 0;
    uint64_t passCounter = 0;
    std::atomic<uint64_t> anotherPass{0};  // the interpreter asks for one more pass
};
extern PacerState g_pacer;

struct ClockState {
    bool suspended = false;
    uint64_t suspensionStart = 0;
    bool debugPaused = false;
    uint64_t debugPauseStart = 0;
    uint8_t backgroundRun = 1;     // nonzero: never suspend
    uint8_t screenSaverBlock = 1;  // nonzero: keep the system screen saver away
    uint32_t base[4] = {};
    uint8_t run[4] = {1, 1, 1, 1};
    uint64_t stopTime[4] = {};
    uint32_t pausedTotal = 0;      // milliseconds spent suspended or in the debug pause, ended pauses
};
extern ClockState g_clocks;

// Plain words shared by the main thread, the script thread and the pixel
// workers in threaded mode.
struct Interlock {
    std::atomic<uint32_t> pacerWaiting{0};
    std::atomic<uint32_t> workerIdle{1};
    std::atomic<uint32_t> windowProcBusy{0};
};
extern Interlock g_interlock;

// Called at the start of every frame with the frame number (headless runner).
using FrameHook = void (*)(uint64_t frame);

// How frames run.
struct FrameModes {
    bool threadedMode = false;
    // Debug mode: the developer's corner escape runs after script commands.
    // Set it with SetDebugMode, which also tells the interpreter.
    bool debugMode = false;
    // The exit confirmation is on screen: frames pause.
    std::atomic<uint8_t> exitConfirmationPause{0};
    FrameHook frameHook = nullptr;
};
extern FrameModes g_frame;
void SetDebugMode(bool on);

// The 16.16 step of one period: 1000 * 65536 / rate. A rate of 0 or below
// is treated as 1.
uint32_t FramePeriodStep(int32_t frameRate);

// The millisecond clock less the time spent suspended or in the debug pause.
uint32_t UnpausedTime();
// Clock k as scripts read it, in milliseconds.
uint32_t ReadClock(int k);
// Sets clock k's run switch: 1 -> 0 stops it, 0 -> 1 restarts it.
void SetClockRunSwitch(int k, uint8_t value);
void ResetClocks(uint32_t now);

// Puts the pacer, the clocks, the interlock words and the frame modes back
// to their values at process load.
void ResetFrameState();

}  // namespace runtime
