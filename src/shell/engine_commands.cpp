// engine_commands.cpp -- FRAMERATE and ENGINE_SET.
#include "shell/engine_commands.h"

#include "shell/main_loop.h"
#include "shell/main_window.h"
#include "shell/subsystem_hooks.h"

namespace shell {

int CmdFrameRate(OptionalArg rate, OptionalArg frameSkip) {
    if (rate.present) {
        // The period divides by the rate; a rate below 1 would divide by
        // zero or run backwards, so it is held at 1.
        int64_t r = rate.value < 1 ? 1 : rate.value;
        g_pacer.frameRate = static_cast<int32_t>(r > 0x7FFFFFFF ? 0x7FFFFFFF : r);
    }
    if (frameSkip.present) g_pacer.frameSkip = static_cast<int32_t>(frameSkip.value);
    return 0;
}

int CmdEngineSet(const OptionalArg (&p)[9]) {
    if (p[1].present) g_clocks.screenSaverBlock = static_cast<uint8_t>(p[1].value);
    if (p[2].present && MainWindowActive()) g_clocks.backgroundRun = static_cast<uint8_t>(p[2].value);
    if (p[3].present && p[4].present && p[3].value > 0 && p[4].value > 0)
        hooks::ResizeGameScreen(static_cast<int>(p[3].value), static_cast<int>(p[4].value));
    for (int k = 0; k < 4; ++k)
        if (p[5 + k].present) SetClockRunSwitch(k, p[5 + k].value != 0 ? 1 : 0);
    return 0;
}

}  // namespace shell
