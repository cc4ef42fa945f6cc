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

PacerState g_pacer;
ClockState g_clocks;
Interlock g_interlock;
bool g_threadedMode = false;
bool g_debugMode = false;
std::atomic<uint8_t> g_exitConfirmationPause{0};
FrameHook g_frameHook = nullptr;
uintptr_t g_lastWParam = 0;

static uint64_t g_debugCommandCount = 0;
static uint8_t g_cornerMask = 0;
static platform::Thread g_scriptThread;

void ResetMainLoopState() {
    g_pacer.frameRate = 60;
    g_pacer.frameSkip = 1;
    g_pacer.accumulator = g_pacer.referenceTime = g_pacer.currentFrameTime = 0;
    g_pacer.skipDrawing = g_pacer.firstFrameDone = false;
    g_pacer.frameCounter = g_pacer.passCounter = 0;
    g_pacer.anotherPass = 0;
    g_clocks = ClockState{};
    g_interlock.pacerWaiting = 0;
    g_interlock.workerIdle = 1;
    g_interlock.windowProcBusy = 0;
    g_threadedMode = g_debugMode = false;
    g_exitConfirmationPause = 0;
    g_frameHook = nullptr;
    g_lastWParam = 0;
    g_debugCommandCount = 0;
    g_cornerMask = 0;
}

uint32_t FramePeriodStep(int32_t frameRate) {
    if (frameRate < 1) frameRate = 1;
    return static_cast<uint32_t>((1000u * 65536u) / static_cast<uint32_t>(frameRate));
}

// ---- message pump -----------------------------------------------------------

static bool ScriptThreadRunning() {
    std::lock_guard g(base::EngineLock());
    return base::g_engine.scriptThreadState == base::kThreadRunning;
}

bool DrainMessages() {
    while (platform::PeekMessagePending()) {
        // While the script thread runs frames, messages wait until it sleeps
        // in the pacer and the pixel workers are idle. Once it has ended,
        // the main thread drains freely, so the closing messages get through.
        if (g_threadedMode && !(g_interlock.pacerWaiting.load() && g_interlock.workerIdle.load()) &&
            ScriptThreadRunning())
            break;
        if (!platform::GetAndDispatchMessage(&g_lastWParam)) {
            base::g_engine.running = 0;
            return false;
        }
    }
    return true;
}

void MainLoop() {
    if (!DrainMessages()) return;
    while (base::g_engine.running.load()) {
        if (base::QuitRequested()) {
            platform::Sleep(1);
        } else {
            hooks::SampleInput();
            if (g_threadedMode) platform::Sleep(1);
            else if (RunFrame() != 0) RequestQuit();
        }
        if (!DrainMessages()) break;
    }
}

// ---- one frame --------------------------------------------------------------

int RunFrame() {
    ++g_pacer.frameCounter;
    if (g_frameHook) g_frameHook(g_pacer.frameCounter);
    if (g_exitConfirmationPause.load()) return 0;
    if (base::QuitRequested()) return 1;
    hooks::PlayMovieFrame();
    hooks::ProcessInputFrame();
    UpdateActivity();
    do {
        g_pacer.anotherPass = 0;
        ++g_pacer.passCounter;
        hooks::RunInterpreterPass();
        if (base::QuitRequested()) return 1;
    } while (g_pacer.anotherPass.load() != 0);
    hooks::ApplyLayerChanges();
    bool draw = !g_pacer.skipDrawing && !hooks::DrawingWithheld();
    if (draw && hooks::ComposeWindows() != 0) return 1;
    if (!g_pacer.firstFrameDone) {
        g_pacer.firstFrameDone = true;
        if (g_settings.showMode == 1 && g_mainWindow) platform::ShowWindow(g_mainWindow, platform::kSwShow);
    }
    int skip = Pace();
    hooks::RequestFullRedrawIfEmoteChanged();
    hooks::UpdateMenuBar();
    if (draw && hooks::PresentWindows() != 0) return 1;
    hooks::ShowPendingPopupMenu();
    g_pacer.skipDrawing = skip != 0;
    return base::QuitRequested() ? 1 : 0;
}

// ---- pacing -----------------------------------------------------------------

int Pace() {
    PacerState& p = g_pacer;
    uint32_t step = FramePeriodStep(p.frameRate);
    uint32_t now = platform::TimeGetTime();
    p.currentFrameTime = now;
    p.accumulator = (p.accumulator & 0xFFFF) + step;
    uint32_t period = p.accumulator >> 16;
    uint32_t elapsed = now - p.referenceTime;
    if (hooks::EmoteLoaded()) hooks::AdvanceEmotePlayers(elapsed);
    g_interlock.pacerWaiting = 1;
    int result;
    if (elapsed < period) {
        platform::Sleep(period - elapsed);
        p.referenceTime += period;
        p.currentFrameTime = platform::TimeGetTime();
        result = 0;
    } else {
        uint32_t late = elapsed - period;
        if (late >= 250) late = 0;
        result = (late >= 3 * period && p.frameSkip != 0) ? 1 : 0;
        p.referenceTime = p.currentFrameTime = now + late;
    }
    if (g_threadedMode)
        while (g_interlock.windowProcBusy.load()) platform::Sleep(0);
    g_interlock.pacerWaiting = 0;
    return result;
}

// ---- suspension and clocks ----------------------------------------------------

// Suspension and the debug pause work alike, each on its own flag and start
// time: the pause's length is added to every running clock and to the total.
static void StartPause(bool* paused, uint64_t* start) {
    std::lock_guard g(base::EngineLock());
    if (*paused) return;
    *paused = true;
    *start = platform::TimeGetTime();
}

static void EndPause(bool* paused, uint64_t* start) {
    std::lock_guard g(base::EngineLock());
    if (!*paused) return;
    *paused = false;
    uint32_t d = platform::TimeGetTime() - static_cast<uint32_t>(*start);
    for (int k = 0; k < 4; ++k)
        if (g_clocks.run[k] == 1) g_clocks.base[k] += d;
    g_clocks.pausedTotal += d;
    *start = 0;
}

void Suspend() { StartPause(&g_clocks.suspended, &g_clocks.suspensionStart); }
void Resume() { EndPause(&g_clocks.suspended, &g_clocks.suspensionStart); }
void DebugPause() { StartPause(&g_clocks.debugPaused, &g_clocks.debugPauseStart); }
void DebugResume() { EndPause(&g_clocks.debugPaused, &g_clocks.debugPauseStart); }

uint32_t UnpausedTime() {
    std::lock_guard g(base::EngineLock());
    const uint32_t now = platform::TimeGetTime();
    uint32_t paused = g_clocks.pausedTotal;
    if (g_clocks.suspended) paused += now - static_cast<uint32_t>(g_clocks.suspensionStart);
    if (g_clocks.debugPaused) paused += now - static_cast<uint32_t>(g_clocks.debugPauseStart);
    return now - paused;
}

static void UpdateSuspension() {
    if (g_clocks.backgroundRun) {
        std::lock_guard g(base::EngineLock());
        g_clocks.suspended = false;
        return;
    }
    bool active = MainWindowActive();
    if (!active && !g_clocks.suspended) Suspend();
    else if (active && g_clocks.suspended) Resume();
}

void UpdateActivity() { UpdateSuspension(); }

uint32_t ReadClock(int k) {
    uint32_t now = g_clocks.run[k] ? platform::TimeGetTime() : static_cast<uint32_t>(g_clocks.stopTime[k]);
    return now - g_clocks.base[k];
}

void SetClockRunSwitch(int k, uint8_t value) {
    uint8_t old = g_clocks.run[k];
    if (old == value) return;
    uint32_t now = platform::TimeGetTime();
    if (old == 1 && value == 0) {
        g_clocks.stopTime[k] = now;
    } else if (old == 0 && value == 1) {
        g_clocks.base[k] += now - static_cast<uint32_t>(g_clocks.stopTime[k]);
        g_clocks.stopTime[k] = 0;
    }
    g_clocks.run[k] = value;
}

void ResetClocks(uint32_t now) {
    for (int k = 0; k < 4; ++k) g_clocks.base[k] = now;
}

bool CommandsSuspended() { return !g_clocks.backgroundRun && g_clocks.suspended; }

int RunSuspensionAware(CommandHandler direct) {
    while (g_clocks.suspended) {
        UpdateSuspension();
        DrainMessages();
        if (!base::g_engine.running.load() || base::QuitRequested()) return 1;
        if (!g_clocks.suspended) break;
        platform::Sleep(10);
    }
    return direct();
}

// ---- the corner escape ----------------------------------------------------------

void CornerEscapeAfterCommand() {
    if (!g_debugMode) return;
    if (++g_debugCommandCount % 1024 != 0) return;
    int x, y;
    platform::GetCursorPos(&x, &y);
    const auto& m = base::g_engine.machine;
    int w = m.desktopWidth, h = m.desktopHeight;
    if (x <= 8 && y <= 8) g_cornerMask |= 1;
    else if (x <= 8 && y >= h - 9) g_cornerMask |= 2;
    else if (x >= w - 9 && y <= 8) g_cornerMask |= 4;
    else if (x >= w - 9 && y >= h - 9) g_cornerMask |= 8;
    if (g_cornerMask != 15) return;
    g_cornerMask = 0;
    int answer = platform::ShowMessageBox(g_mainWindow, kTextCornerEscape.sjis, kTextDebugCaption.sjis,
                                          platform::kMbIconInformation | platform::kMbYesNo);
    if (answer == platform::kIdYes) base::SetQuitFlag();
}

// ---- threaded mode ----------------------------------------------------------------

static void ScriptThreadMain(void*) {
    {
        std::lock_guard g(base::EngineLock());
        base::g_engine.scriptThreadState = base::kThreadRunning;
    }
    while (RunFrame() == 0) {
    }
    RequestQuit();
    std::lock_guard g(base::EngineLock());
    base::g_engine.scriptThreadState = base::kScriptThreadEnded;
}

bool StartScriptThread() {
    {
        std::lock_guard g(base::EngineLock());
        base::g_engine.scriptThreadState = base::kThreadRunning;
    }
    if (!platform::StartThread(g_scriptThread, ScriptThreadMain, nullptr)) {
        std::lock_guard g(base::EngineLock());
        base::g_engine.scriptThreadState = base::kThreadNeverStarted;
        return false;
    }
    return true;
}

void JoinScriptThread() { platform::JoinThread(g_scriptThread); }

}  // namespace shell
