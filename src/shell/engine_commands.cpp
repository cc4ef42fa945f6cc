// engine_commands.cpp -- ENGINE_SET and the interpreter's host table.
#include "shell/engine_commands.h"

#include "shell/main_loop.h"
#include "shell/main_window.h"
#include "shell/subsystem_hooks.h"
#include "runtime/window_records.h"

namespace shell {

// Each parameter acts only when present, so an ENGINE_SET that names one setting leaves the others
// alone; clock values are reduced to 0 or 1, and the result is always 0.
int CmdEngineSet(const vm::OptionalArg (&p)[vm::kEngineSetParams]) {
    namespace param = base::param;
    const vm::OptionalArg& saver = p[param::kEngineSetSaverBlock];
    const vm::OptionalArg& inactive = p[param::kEngineSetRunInactive];
    const vm::OptionalArg& width = p[param::kEngineSetWidth];
    const vm::OptionalArg& height = p[param::kEngineSetHeight];
    if (saver.present) runtime::g_clocks.screenSaverBlock = static_cast<uint8_t>(saver.value);
    if (inactive.present && MainWindowActive()) runtime::g_clocks.backgroundRun = static_cast<uint8_t>(inactive.value);
    // A width without a height, or any value of 0 or below, resizes nothing.
    if (width.present && height.present && width.value > 0 && height.value > 0)
        hooks::ResizeGameScreen(static_cast<int>(width.value), static_cast<int>(height.value));
    for (int k = 0; k < 4; ++k) {
        // The four clock ids are taken as consecutive from kEngineSetClock0.
        const vm::OptionalArg& clock = p[param::kEngineSetClock0 + k];
        if (clock.present) runtime::SetClockRunSwitch(k, clock.value != 0 ? 1 : 0);
    }
    return 0;
}

namespace {

// A window a script opens: made with its class and shown.
bool OpenScriptWindow(int index, const char* className, const char* title, int width, int height) {
    if (!CreateEngineWindow(index, className, title, width, height, true)) return false;
    // Window 0 is left as CreateEngineWindow made it; only the other windows are shown here.
    if (index > 0) platform::ShowWindow(runtime::g_windows.records[index].handle, platform::kSwShow);
    return true;
}

}  // namespace

void InstallVmHost() {
    // Entries not assigned below stay null from the value-initialising braces.
    vm::Host host{};
    host.runSuspensionAware = RunSuspensionAware;
    host.afterCommand = CornerEscapeAfterCommand;
    host.engineSet = CmdEngineSet;
    host.openWindow = OpenScriptWindow;
    host.setDisplayMode = SetDisplayMode;
    vm::InstallHost(host);
}

}  // namespace shell
