// first_frame_probe.cpp -- the engine's own start-up, run through its first
// frame and ended there. It reports three times counted from the creation of
// this process (as the system records it): when main() is reached, which is
// wine's (or Windows') own start of the program, when the first frame
// begins, and when the second one begins, right after the first frame was
// presented. It is quvine.exe with a frame hook; "-n" stops at main().
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdint>
#include <cstdio>

#include "shell/main_loop.h"
#include "shell/startup.h"

namespace {

double MsSinceCreation() {
    FILETIME creation, exit, kernel, user, now;
    GetProcessTimes(GetCurrentProcess(), &creation, &exit, &kernel, &user);
    GetSystemTimeAsFileTime(&now);
    auto v = [](const FILETIME& ft) { return (uint64_t(ft.dwHighDateTime) << 32) | ft.dwLowDateTime; };
    return double(v(now) - v(creation)) / 10000.0;
}

double g_firstFrameMs = -1;
double g_presentedMs = -1;

void OnFrame(uint64_t frame) {
    if (frame == 1) g_firstFrameMs = MsSinceCreation();
    if (frame != 2) return;
    g_presentedMs = MsSinceCreation();
    shell::RequestQuit();
}

}  // namespace

int main(int argc, char** argv) {
    std::printf("main reached %.1f ms after process creation\n", MsSinceCreation());
    if (argc > 1 && argv[1][0] == '-') return 0;
    runtime::g_frame.frameHook = OnFrame;
    int code = shell::EngineMain(argc, argv);
    std::printf("first frame %.1f ms after process creation\n", g_firstFrameMs);
    std::printf("first frame presented %.1f ms after process creation\n", g_presentedMs);
    return g_presentedMs < 0 ? 1 : code;
}
