// fuzz_appended_block.cpp -- an executable's appended block and screen-saver
// preview from arbitrary bytes: the first 4 bytes are the "QV_RES" value,
// the rest is the executable file.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "base/engine_state.h"
#include "platform/headless/headless.h"
#include "shell/engine_reset.h"
#include "shell/startup.h"

namespace {

namespace hl = platform::headless;

// The executable the engine opens by path. It is an in-memory file, rewritten
// for each input, so a run never waits on the disk; a temporary file stands
// in where the system has no in-memory files.
int g_exeFd = -1;
std::string g_exePath;

// The engine and the headless machine as a run starts them. A run resets
// them when it ends, so that what it recorded (message boxes, windows) is
// freed within the run: libFuzzer runs an input a second time, and may scan
// the heap for leaks, when a run leaves more allocations than it frees.
void ResetForRun() {
    shell::ResetEngine();
    hl::Reset();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    g_exeFd = memfd_create("quvine-fuzz-exe", 0);
    if (g_exeFd >= 0) {
        g_exePath = "/proc/self/fd/" + std::to_string(g_exeFd);
    } else {
        g_exePath = "/tmp/quvine-fuzz-exe-" + std::to_string(getpid());
        g_exeFd = open(g_exePath.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    }
    ResetForRun();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4 || g_exeFd < 0) return 0;
    const size_t length = size - 4;
    if (ftruncate(g_exeFd, off_t(length)) != 0 ||
        (length && pwrite(g_exeFd, data + 4, length, 0) != ssize_t(length)))
        return 0;

    hl::GetConfig().modulePath = g_exePath;
    hl::GetConfig().qvResource.assign(data, data + 4);
    shell::ComputePaths(g_exePath, &base::g_engine.paths);
    base::g_engine.paths.modulePath = g_exePath;  // keep the real case for the file system
    if (shell::InspectAppendedBlock() == 1 && base::g_engine.screenSaverMode) {
        const char* argv[] = {"x", "/p", "1"};
        shell::ScreenSaverCheckEnds(3, argv);
    }
    ResetForRun();
    return 0;
}
