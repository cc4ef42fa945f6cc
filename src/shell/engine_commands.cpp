// engine_commands.cpp -- ENGINE_SET and the interpreter's host table.
#include "shell/engine_commands.h"

#include "shell/main_loop.h"
#include "shell/main_window.h"
#include "shell/subsystem_hooks.h"

namespace shell {

int CmdEngineSet(const vm::OptionalArg (&p)[9]) {
    if (p[1].present) runtime::g_clocks.screenSaverBlock = static_cast<uint8_t>(p[1].value);
    if (p[2].present && MainWindowActive()) runtime::g_clocks.backgroundRun = static_cast<uint8_t>(p[2].value);
    if (p[3].present && p[4].present && p[3].value > 0 && p[4].value > 0)
        hooks::ResizeGameScreen(static_cast<int>(p[3].value), static_cast<int>(p[4].value));
    for (int k = 0; k < 4; ++k)
        if (p[5 + k].present) runtime::SetClockRunSwitch(k, p[5 + k].value != 0 ? 1 : 0);
    return 0;
}

void InstallVmHost() {
    vm::Host host{};
    host.runSuspensionAware = RunSuspensionAware;
    host.afterCommand = CornerEscapeAfterCommand;
    host.engineSet = CmdEngineSet;
    vm::InstallHost(host);
}

}  // namespace shell
