// main_loop.cpp -- message pump, frames, pacing, suspension and clocks.
#include "shell/main_loop.h"

#include <mutex>

#include "base/engine_state.h"
#include "platform/thread.h"
#include "platform/time.h"
#include "platform/ui.h"
#include "shell/main_window.h"
#include "shell/startup.h"
#include "shell/subsystem_hooks.h"
#include "shell/texts.h"

namespace shell {

MainLoopState g_mainLoop;

void ResetMainLoopState() {
    // The quit flag rises before the join so that the script thread's RunFrame returns nonzero and
    // its loop ends; only after the join is the whole state, the thread object included,
    // overwritten.
    if (g_mainLoop.scriptThread.impl.joinable()) {
        base::SetQuitFlag();
        JoinScriptThread();
    }
    g_mainLoop = MainLoopState{};
}

// ---- message pump -----------------------------------------------------------

static bool ScriptThreadRunning() {
    // The state byte is read under EngineLock because the script thread writes it under the same
    // lock.
    std::lock_guard g(base::EngineLock());
    return base::g_engine.scriptThreadState == base::kThreadRunning;
}

// Returns false only when the quit message was retrieved. When the threaded-mode check breaks the
// loop, it returns true with messages still queued, so callers simply try again on their next
// turn.
bool DrainMessages() {
    while (platform::PeekMessagePending()) {
        // While the script thread runs frames, messages wait until it sleeps
        // in the pacer and the pixel workers are idle. Once it has ended,
        // the main thread drains freely, so the closing messages get through.
        if (runtime::g_frame.threadedMode && !(runtime::g_interlock.pacerWaiting.load() && runtime::g_interlock.workerIdle.load()) &&
            ScriptThreadRunning())
            break;
        // lastWParam receives the message's wParam; a zero running flag is what ends MainLoop and
        // RunSuspensionAware.
        if (!platform::GetAndDispatchMessage(&g_mainLoop.lastWParam)) {
            base::g_engine.running = 0;
            return false;
        }
    }
    return true;
}

void MainLoop() {
    if (!DrainMessages()) return;
    // In threaded mode this thread only samples input and pumps messages once per millisecond
    // while the script thread runs the frames. While a quit is requested it just sleeps and pumps
    // until the quit message clears the running flag.
    while (base::g_engine.running.load()) {
        if (base::QuitRequested()) {
            platform::Sleep(1);
        } else {
            hooks::SampleInput();
            if (runtime::g_frame.threadedMode) platform::Sleep(1);
            else if (RunFrame() != 0) RequestQuit();
        }
        if (!DrainMessages()) break;
    }
}

// ---- one frame --------------------------------------------------------------

int RunFrame() {
    // The counter and the frame hook advance even while the close confirmation is up, so the hook
    // sees every turn.
    ++runtime::g_pacer.frameCounter;
    if (runtime::g_frame.frameHook) runtime::g_frame.frameHook(runtime::g_pacer.frameCounter);
    if (runtime::g_frame.exitConfirmationPause.load()) return 0;
    if (base::QuitRequested()) return 1;
    hooks::PlayMovieFrame();
    hooks::ProcessInputFrame();
    UpdateActivity();
    // A pass that sets anotherPass asks for one more. The flag is cleared before each pass so that
    // only the latest pass decides.
    do {
        runtime::g_pacer.anotherPass = 0;
        ++runtime::g_pacer.passCounter;
        hooks::RunInterpreterPass();
        if (base::QuitRequested()) return 1;
    } while (runtime::g_pacer.anotherPass.load() != 0);
    hooks::ApplyLayerChanges();
    // Drawing is decided once, so composing and presenting are either both done or both skipped.
    bool draw = !runtime::g_pacer.skipDrawing && !hooks::DrawingWithheld();
    if (draw && hooks::ComposeWindows() != 0) return 1;
    if (!runtime::g_pacer.firstFrameDone) {
        runtime::g_pacer.firstFrameDone = true;
        if (runtime::g_settings.showMode == 1 && g_mainWindow.handle) platform::ShowWindow(g_mainWindow.handle, platform::kSwShow);
    }
    // Pace runs between composing and presenting. Its result only takes effect on the next frame,
    // through skipDrawing.
    int skip = Pace();
    hooks::RequestFullRedrawIfEmoteChanged();
    hooks::UpdateMenuBar();
    if (draw && hooks::PresentWindows() != 0) return 1;
    hooks::ShowPendingPopupMenu();
    runtime::g_pacer.skipDrawing = skip != 0;
    return base::QuitRequested() ? 1 : 0;
}

// ---- pacing -----------------------------------------------------------------

int Pace() {
    runtime::PacerState& p = runtime::g_pacer;
    // Periods are 16.16 fixed-point milliseconds.
    uint32_t step = runtime::FramePeriodStep(p.frameRate);
    uint32_t now = platform::TimeGetTime();
    p.currentFrameTime = now;
    // The fractional low half carries over, so the periods average out to the exact rate. For
    // example, a step of 0x108000 (16.5 ms) gives periods of 16, 17, 16, 17 ms.
    p.accumulator = (p.accumulator & 0xFFFF) + step;
    uint32_t period = p.accumulator >> 16;
    // Unsigned subtraction keeps elapsed right across a wrap of the millisecond timer.
    uint32_t elapsed = now - p.referenceTime;
    if (hooks::EmoteLoaded()) hooks::AdvanceEmotePlayers(elapsed);
    // While this is set, together with workerIdle, DrainMessages on the main thread may dispatch
    // messages.
    runtime::g_interlock.pacerWaiting = 1;
    int result;
    if (elapsed < period) {
        platform::Sleep(period - elapsed);
        // The reference moves forward by exactly one period, not to the time after waking, so
        // oversleeping does not shift the schedule.
        p.referenceTime += period;
        p.currentFrameTime = platform::TimeGetTime();
        result = 0;
    } else {
        uint32_t late = elapsed - period;
        // A lateness of 250 ms or more counts as zero, so a long stall does not cause drawing to
        // be skipped.
        if (late >= 250) late = 0;
        // The next frame skips drawing only when frame skip is on and the frame is at least three
        // periods late. With a period of 16 and an elapsed time of 70, late is 54, which is at
        // least 48, so drawing is skipped.
        result = (late >= 3 * period && p.frameSkip != 0) ? 1 : 0;
        p.referenceTime = p.currentFrameTime = now + late;
    }
    // In threaded mode the pacer stays waiting until the window procedure returns, so the frame
    // does not resume while EngineWindowProc is changing shared state.
    if (runtime::g_frame.threadedMode)
        while (runtime::g_interlock.windowProcBusy.load()) platform::Sleep(0);
    runtime::g_interlock.pacerWaiting = 0;
    return result;
}

// ---- suspension and clocks ----------------------------------------------------

// Suspension and the debug pause work alike, each on its own flag and start
// time: the pause's length is added to every running clock and to the total.
static void StartPause(bool* paused, uint64_t* start) {
    std::lock_guard g(base::EngineLock());
    // A second start is ignored, so the pause keeps its first start time.
    if (*paused) return;
    *paused = true;
    *start = platform::TimeGetTime();
}

static void EndPause(bool* paused, uint64_t* start) {
    std::lock_guard g(base::EngineLock());
    if (!*paused) return;
    *paused = false;
    // The start is truncated to 32 bits to match TimeGetTime, and the subtraction wraps correctly.
    uint32_t d = platform::TimeGetTime() - static_cast<uint32_t>(*start);
    // Only clocks marked as running (run[k] == 1) have their base moved forward by the pause, so
    // their elapsed time leaves it out. A 500 ms pause adds 500 to each running base and to the
    // total.
    for (int k = 0; k < 4; ++k)
        if (runtime::g_clocks.run[k] == 1) runtime::g_clocks.base[k] += d;
    runtime::g_clocks.pausedTotal += d;
    *start = 0;
}

// The interpreter looks at the suspension only while its attention bit is
// up, so the bit rises before the flag and falls after it.
void Suspend() {
    base::RaiseAttention(base::kAttentionSuspended);
    StartPause(&runtime::g_clocks.suspended, &runtime::g_clocks.suspensionStart);
}
void Resume() {
    EndPause(&runtime::g_clocks.suspended, &runtime::g_clocks.suspensionStart);
    base::ClearAttention(base::kAttentionSuspended);
}
void DebugPause() { StartPause(&runtime::g_clocks.debugPaused, &runtime::g_clocks.debugPauseStart); }
void DebugResume() { EndPause(&runtime::g_clocks.debugPaused, &runtime::g_clocks.debugPauseStart); }

static void UpdateSuspension() {
    // With backgroundRun, the flag and the attention bit are cleared directly rather than through
    // Resume.
    if (runtime::g_clocks.backgroundRun) {
        std::lock_guard g(base::EngineLock());
        runtime::g_clocks.suspended = false;
        base::ClearAttention(base::kAttentionSuspended);
        return;
    }
    bool active = MainWindowActive();
    // Suspend and Resume run only when activity changes, not on every frame.
    if (!active && !runtime::g_clocks.suspended) Suspend();
    else if (active && runtime::g_clocks.suspended) Resume();
}

void UpdateActivity() { UpdateSuspension(); }

bool CommandsSuspended() { return !runtime::g_clocks.backgroundRun && runtime::g_clocks.suspended; }

int RunSuspensionAware(CommandHandler direct) {
    // Each turn updates suspension from the window's activity and pumps messages, then polls again
    // after 10 ms. The second check avoids sleeping once the engine has resumed.
    while (runtime::g_clocks.suspended) {
        UpdateSuspension();
        DrainMessages();
        if (!base::g_engine.running.load() || base::QuitRequested()) return 1;
        if (!runtime::g_clocks.suspended) break;
        platform::Sleep(10);
    }
    return direct();
}

// ---- the corner escape ----------------------------------------------------------

void CornerEscapeAfterCommand() {
    if (!runtime::g_frame.debugMode) return;
    // The counter keeps the cursor lookup down to one command in every 1024.
    if (++g_mainLoop.debugCommandCount % 1024 != 0) return;
    int x, y;
    platform::GetCursorPos(&x, &y);
    const auto& m = base::g_engine.machine;
    int w = m.desktopWidth, h = m.desktopHeight;
    // Each corner is a 9-pixel band at the desktop's edges. On a desktop 1920 wide, the right-hand
    // corners need x >= 1911. The bits collect across checks until all four corners have been
    // visited, giving 15.
    if (x <= 8 && y <= 8) g_mainLoop.cornerMask |= 1;
    else if (x <= 8 && y >= h - 9) g_mainLoop.cornerMask |= 2;
    else if (x >= w - 9 && y <= 8) g_mainLoop.cornerMask |= 4;
    else if (x >= w - 9 && y >= h - 9) g_mainLoop.cornerMask |= 8;
    if (g_mainLoop.cornerMask != 15) return;
    // The mask is cleared before the question, so another visit to all four corners is needed to
    // ask again.
    g_mainLoop.cornerMask = 0;
    int answer = platform::ShowMessageBox(g_mainWindow.handle, kTextCornerEscape.sjis, kTextDebugCaption.sjis,
                                          platform::kMbIconInformation | platform::kMbYesNo);
    if (answer == platform::kIdYes) base::SetQuitFlag();
}

// ---- threaded mode ----------------------------------------------------------------

static void ScriptThreadMain(void*) {
    {
        std::lock_guard g(base::EngineLock());
        base::g_engine.scriptThreadState = base::kThreadRunning;
    }
    // Frames run until one reports that the engine must end.
    while (RunFrame() == 0) {
    }
    RequestQuit();
    std::lock_guard g(base::EngineLock());
    // The ended state lets DrainMessages drain messages freely, so the closing messages get
    // through.
    base::g_engine.scriptThreadState = base::kScriptThreadEnded;
}

bool StartScriptThread() {
    {
        std::lock_guard g(base::EngineLock());
        // The state is set before the thread starts, so DrainMessages holds messages back from the
        // first moment.
        base::g_engine.scriptThreadState = base::kThreadRunning;
    }
    if (!platform::StartThread(g_mainLoop.scriptThread, ScriptThreadMain, nullptr)) {
        std::lock_guard g(base::EngineLock());
        // On failure the state records that the thread never ran, so DrainMessages does not hold
        // messages back.
        base::g_engine.scriptThreadState = base::kThreadNeverStarted;
        return false;
    }
    return true;
}

void JoinScriptThread() { platform::JoinThread(g_mainLoop.scriptThread); }

}  // namespace shell
