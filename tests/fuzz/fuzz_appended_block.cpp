// fuzz_appended_block.cpp -- an executable's appended block and screen-saver
// preview from arbitrary bytes: the first 4 bytes are the "QV_RES" value,
// the rest is the executable file.
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "base/engine_state.h"
#include "platform/headless/headless.h"
#include "shell/engine_reset.h"
#include "shell/startup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    static const std::string path = "/tmp/quvine-fuzz-exe-" + std::to_string(getpid());
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data + 4, 1, size - 4, f);
    std::fclose(f);

    namespace hl = platform::headless;
    shell::ResetEngine();
    hl::Reset();
    hl::GetConfig().modulePath = path;
    hl::GetConfig().qvResource.assign(data, data + 4);
    shell::ComputePaths(path, &base::g_engine.paths);
    base::g_engine.paths.modulePath = path;  // keep the real case for the file system
    if (shell::InspectAppendedBlock() == 1 && base::g_engine.screenSaverMode) {
        const char* argv[] = {"x", "/p", "1"};
        shell::ScreenSaverCheckEnds(3, argv);
    }
    return 0;
}
