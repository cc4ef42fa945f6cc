// first_frame_probe.cpp -- the engine's own start-up, run to its first frame
// and ended there, reporting the time from the creation of this process to
// the first frame (as the system records the creation time). It is quvine.exe
// with a frame hook; the benchmark runs it beside a program that does nothing
// to tell the engine's share from wine's own start.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdint>
#include <cstdio>

#include "shell/main_loop.h"
#include "shell/startup.h"

namespace {

uint64_t FileTimeTo100ns(const FILETIME& ft) { return (uint64_t(ft.dwHighDateTime) << 32) | ft.dwLowDateTime; }

double g_firstFrameMs = -1;

void OnFrame(uint64_t frame) {
    if (frame != 1) return;
    FILETIME creation, exit, kernel, user, now;
    GetProcessTimes(GetCurrentProcess(), &creation, &exit, &kernel, &user);
    GetSystemTimeAsFileTime(&now);
    g_firstFrameMs = double(FileTimeTo100ns(now) - FileTimeTo100ns(creation)) / 10000.0;
    shell::RequestQuit();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && argv[1][0] == '-') return 0;  // "-n": the do-nothing baseline
    shell::g_frameHook = OnFrame;
    int code = shell::EngineMain(argc, argv);
    std::printf("first frame %.1f ms after process creation\n", g_firstFrameMs);
    return g_firstFrameMs < 0 ? 1 : code;
}
