// engine_commands.h -- FRAMERATE and ENGINE_SET, the commands of the main
// loop. They take their parameters as present/value pairs; the interpreter
// fills them from a command's argument slots.
#pragma once
#include <cstdint>

namespace shell {

struct OptionalArg {
    bool present = false;
    int64_t value = 0;
};

// FRAMERATE: 1 frame rate (at least 1; smaller values are taken as 1),
// 2 frame-skip switch.
int CmdFrameRate(OptionalArg rate, OptionalArg frameSkip);

// ENGINE_SET: p[1] screen-saver block, p[2] background-run switch (only
// while the main window is active), p[3]/p[4] game screen width and height
// (applied when both are above 0), p[5]..p[8] run switches of clocks 0..3.
int CmdEngineSet(const OptionalArg (&p)[9]);

}  // namespace shell
