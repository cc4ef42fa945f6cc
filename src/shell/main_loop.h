// main_loop.h -- the frame-driven main loop: message pumping, one frame per
// turn, frame pacing in 16.16 fixed-point milliseconds with frame skip,
// suspension while the game window is inactive, the four engine clocks,
// threaded mode and the developer's corner escape.
#pragma once
#include <atomic>
#include <cstdint>

namespace shell {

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

extern bool g_threadedMode;
extern bool g_debugMode;
// The exit confirmation is on screen: frames pause.
extern std::atomic<uint8_t> g_exitConfirmationPause;

// Called at the start of every frame with the frame number (headless runner).
using FrameHook = void (*)(uint64_t frame);
extern FrameHook g_frameHook;

// The 16.16 step of one period: 1000 * 65536 / rate. A rate of 0 or below
// is treated as 1.
uint32_t FramePeriodStep(int32_t frameRate);

// Paces the end of a frame; returns 1 when the next frame must skip drawing.
int Pace();
// One frame; nonzero when the engine must end.
int RunFrame();
// The main loop; returns when the running flag is 0.
void MainLoop();
// Drains the message queue; false when WM_QUIT was retrieved (the running
// flag is then 0).
bool DrainMessages();
// wParam of the last message retrieved.
extern uintptr_t g_lastWParam;

// Suspension and the debug pause, under EngineLock.
void Suspend();
void Resume();
void DebugPause();
void DebugResume();
// The once-a-frame activity and suspension update.
void UpdateActivity();

// The millisecond clock less the time spent suspended or in the debug pause.
uint32_t UnpausedTime();
// Clock k as scripts read it, in milliseconds.
uint32_t ReadClock(int k);
// Sets clock k's run switch: 1 -> 0 stops it, 0 -> 1 restarts it.
void SetClockRunSwitch(int k, uint8_t value);
void ResetClocks(uint32_t now);

// Runs a command handler, waiting while the engine is suspended. Returns 1
// without running it when the engine ends meanwhile.
using CommandHandler = int (*)();
int RunSuspensionAware(CommandHandler direct);
// True when commands must go through RunSuspensionAware.
bool CommandsSuspended();

// After every command of a thread in debug mode.
void CornerEscapeAfterCommand();

// Threaded mode: frames on a script thread of their own.
bool StartScriptThread();
// Waits for the script thread to end (after its state byte says so).
void JoinScriptThread();

// Puts the loop's state back as at process load (tests, restart).
void ResetMainLoopState();

}  // namespace shell
