// frame_state.cpp -- the pacer's and the clocks' shared state and the clock
// arithmetic.
#include "runtime/frame_state.h"

#include <mutex>

#include "base/engine_state.h"
#include "platform/time.h"

namespace runtime {

PacerState g_pacer;
ClockState g_clocks;
Interlock g_interlock;
FrameModes g_frame;

void SetDebugMode(bool on) {
    g_frame.debugMode = on;
    if (on) base::RaiseAttention(base::kAttentionDebug);
    else base::ClearAttention(base::kAttentionDebug);
}

// PacerState holds a std::atomic, so it cannot be assigned from PacerState{}; its fields are reset
// one by one. ClockState has no atomic and is replaced whole.
void ResetFrameState() {
    g_pacer.frameRate = 60;
    g_pacer.frameSkip = 1;
    g_pacer.accumulator = g_pacer.referenceTime = g_pacer.currentFrameTime = 0;
    g_pacer.skipDrawing = g_pacer.firstFrameDone = false;
    g_pacer.frameCounter = g_pacer.passCounter = 0;
    g_pacer.anotherPass = 0;
    g_clocks = ClockState{};
    base::ClearAttention(base::kAttentionSuspended);
    g_interlock.pacerWaiting = 0;
    g_interlock.workerIdle = 1;
    g_interlock.windowProcBusy = 0;
    g_frame.threadedMode = false;
    // Goes through SetDebugMode rather than the field so the debug attention flag is cleared as
    // well.
    SetDebugMode(false);
    g_frame.exitConfirmationPause = 0;
    g_frame.frameHook = nullptr;
}

// Example: rate 60 gives 65536000 / 60 = 1092266, which is 16 ms plus 43690/65536 of a ms in
// 16.16. The product 1000 * 65536 still fits in 32 bits.
uint32_t FramePeriodStep(int32_t frameRate) {
    if (frameRate < 1) frameRate = 1;
    return static_cast<uint32_t>((1000u * 65536u) / static_cast<uint32_t>(frameRate));
}

uint32_t UnpausedTime() {
    std::lock_guard g(base::EngineLock());
    const uint32_t now = platform::TimeGetTime();
    uint32_t paused = g_clocks.pausedTotal;
    // A pause still in progress counts from its start to now. Unsigned subtraction keeps the
    // result right when the millisecond counter wraps. When both pauses are on, both are added.
    if (g_clocks.suspended) paused += now - static_cast<uint32_t>(g_clocks.suspensionStart);
    if (g_clocks.debugPaused) paused += now - static_cast<uint32_t>(g_clocks.debugPauseStart);
    return now - paused;
}

uint32_t ReadClock(int k) {
    // A stopped clock stays at its stop time. Example: base 1000 and stopped at 5000 reads 4000
    // until it is restarted.
    uint32_t now = g_clocks.run[k] ? platform::TimeGetTime() : static_cast<uint32_t>(g_clocks.stopTime[k]);
    return now - g_clocks.base[k];
}

void SetClockRunSwitch(int k, uint8_t value) {
    uint8_t old = g_clocks.run[k];
    // Only a change from 1 to 0 or from 0 to 1 touches the times. Any other change only stores the
    // value.
    if (old == value) return;
    uint32_t now = platform::TimeGetTime();
    if (old == 1 && value == 0) {
        g_clocks.stopTime[k] = now;
    } else if (old == 0 && value == 1) {
        // Moves the base forward by the stopped span so the reading goes on from where it stopped.
        // Example: base 1000, stopped at 5000, restarted at 7000 gives base 3000, and the clock
        // reads 4000 at 7000.
        g_clocks.base[k] += now - static_cast<uint32_t>(g_clocks.stopTime[k]);
        g_clocks.stopTime[k] = 0;
    }
    g_clocks.run[k] = value;
}

// Changes only the bases: every running clock reads 0 at `now`.
void ResetClocks(uint32_t now) {
    for (int k = 0; k < 4; ++k) g_clocks.base[k] = now;
}

}  // namespace runtime
