// bench_input.cpp -- the input work of one frame: sampling the keyboard, the
// mouse position of the four windows and 16 joysticks, then running every
// processed key index (the mouse, the 117 keys, index 0, 16 × 36 joystick
// indexes) through the counter state machine and the cursor hiding. The
// yardstick beside it is the bare state machine over plain arrays, without
// sampling: the floor of what processing the same indexes can cost.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>

#include "platform/headless/headless.h"
#include "runtime/frame_state.h"
#include "runtime/input.h"
#include "runtime/settings.h"
#include "shell/engine_reset.h"
#include "shell/main_window.h"
#include "shell/subsystem_hooks.h"

namespace {

namespace hl = platform::headless;

void SetUpEngine() {
    shell::ResetEngine();
    hl::Reset();
    runtime::g_settings.width = 800;
    runtime::g_settings.height = 600;
    hooks::CreateWindowRecords();
    hooks::ApplyInitialWindowSizes();
    shell::CreateMainWindow("bench-input", "b", 800, 600, true);
    hl::SetJoystickDevices(16);
    runtime::CountJoysticks();
    const int64_t on = 1;
    runtime::SetInputSwitches(nullptr, &on, nullptr);
    // Some keys and buttons held, so both branches of the machine run.
    for (int vk : {0x41, 0x0D, 0x25, 1}) hl::SetKeyDown(vk, true);
    for (int j = 0; j < 16; ++j) hl::SetJoystick(j, uint32_t(j * 4000), 0x7FFF, 0x5555u << (j % 2));
}

void BM_InputFrame(benchmark::State& state) {
    SetUpEngine();
    for (auto _ : state) {
        hooks::SampleInput();
        hooks::ProcessInputFrame();
        benchmark::DoNotOptimize(runtime::g_input.frames[0x41]);
    }
    state.counters["keys"] = 7 + runtime::kScannedKeyCount + 1 + 16 * runtime::kJoystickStride;
    shell::ResetEngine();
}
BENCHMARK(BM_InputFrame);

// The processing alone, without the platform's sampling calls.
void BM_InputProcessOnly(benchmark::State& state) {
    SetUpEngine();
    hooks::SampleInput();
    for (auto _ : state) {
        runtime::ProcessInput(0, 0);
        benchmark::DoNotOptimize(runtime::g_input.frames[0x41]);
    }
    shell::ResetEngine();
}
BENCHMARK(BM_InputProcessOnly);

// Yardstick: the bare state machine over the same number of indexes.
void BM_BareCounters(benchmark::State& state) {
    constexpr int n = 7 + runtime::kScannedKeyCount + 1 + 16 * runtime::kJoystickStride;
    static uint8_t down[n];
    static int8_t st[n];
    static int64_t frames[n], presses[n];
    for (int i = 0; i < n; i += 3) down[i] = 0x80;
    for (auto _ : state) {
        for (int i = 0; i < n; ++i) {
            const bool d = down[i] & 0x80;
            if (st[i] == 2) {
                if (d) ++frames[i];
                else frames[i] = -1, st[i] = 0;
            } else if (d) {
                frames[i] = 1, st[i] = 2, ++presses[i];
            } else {
                --frames[i];
            }
        }
        benchmark::DoNotOptimize(frames);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_BareCounters);

}  // namespace

BENCHMARK_MAIN();
