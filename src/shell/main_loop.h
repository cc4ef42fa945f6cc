// main_loop.h -- the frame-driven main loop: message pumping, one frame per
// turn, frame pacing in 16.16 fixed-point milliseconds with frame skip,
// suspension while the game window is inactive, threaded mode and the
// developer's corner escape. The state they share with the rest of the
// engine is in runtime/frame_state.h.
#pragma once
#include <atomic>
#include <cstdint>

#include "platform/thread.h"
#include "runtime/frame_state.h"

namespace shell {

// Paces the end of a frame; returns 1 when the next frame must skip drawing.
int Pace();
// One frame; nonzero when the engine must end.
int RunFrame();
// The main loop; returns when the running flag is 0.
void MainLoop();
// Drains the message queue; false when WM_QUIT was retrieved (the running
// flag is then 0).
bool DrainMessages();

struct MainLoopState {
    uintptr_t lastWParam = 0;        // wParam of the last message retrieved
    uint64_t debugCommandCount = 0;  // commands run in debug mode; the corner is checked every 1024th
    uint8_t cornerMask = 0;          // corners the cursor has visited, one bit each
    platform::Thread scriptThread;   // threaded mode
};
extern MainLoopState g_mainLoop;

// Suspension and the debug pause, under EngineLock.
void Suspend();
void Resume();
void DebugPause();
void DebugResume();
// The once-a-frame activity and suspension update.
void UpdateActivity();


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

// Puts the loop's state back as at process load. A script thread still
// running is told to quit and joined first.
void ResetMainLoopState();

}  // namespace shell
