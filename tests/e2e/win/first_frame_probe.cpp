// first_frame_probe.cpp -- the engine's own start-up, run to its first frame
// and ended there. It reports two times counted from the creation of this
// process (as the system records it): when main() is reached, which is
// wine's (or Windows') own start of the program, and when the first frame
// begins. It is quvine.exe with a frame hook; "-n" stops at main().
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

void OnFrame(uint64_t frame) {
    if (frame != 1) return;
    g_firstFrameMs = MsSinceCreation();
    shell::RequestQuit();
}

}  // namespace

int main(int argc, char** argv) {
    std::printf("main reached %.1f ms after process creation\n", MsSinceCreation());
    if (argc > 1 && argv[1][0] == '-') return 0;
    runtime::g_frame.frameHook = OnFrame;
    int code = shell::EngineMain(argc, argv);
    std::printf("first frame %.1f ms after process creation\n", g_firstFrameMs);
    return g_firstFrameMs < 0 ? 1 : code;
}
