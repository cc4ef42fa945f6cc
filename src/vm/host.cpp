// host.cpp -- the installed host table and its plain entries.
#include "vm/host.h"

namespace vm {

namespace {

int RunDirect(CommandRunner handler) { return handler(); }
void NothingAfterCommand() {}
int IgnoreEngineSet(const OptionalArg (&)[kEngineSetParams]) { return 0; }
bool NoWindow(int, const char*, const char*, int, int) { return false; }
int KeepDisplayMode(int) { return 0; }

// The fallback table. Each entry runs the command at once or does nothing, and both InstallHost
// and ResetHost take their entries from it.
constexpr Host kPlainHost = {RunDirect, NothingAfterCommand, IgnoreEngineSet, NoWindow, KeepDisplayMode};

}  // namespace

Host g_host = kPlainHost;

// Takes the entries one by one, so a table with only some entries set can be installed. A null
// entry in `host` falls back to the plain one, which keeps g_host free of null pointers.
void InstallHost(const Host& host) {
    g_host.runSuspensionAware = host.runSuspensionAware ? host.runSuspensionAware : kPlainHost.runSuspensionAware;
    g_host.afterCommand = host.afterCommand ? host.afterCommand : kPlainHost.afterCommand;
    g_host.engineSet = host.engineSet ? host.engineSet : kPlainHost.engineSet;
    g_host.openWindow = host.openWindow ? host.openWindow : kPlainHost.openWindow;
    g_host.setDisplayMode = host.setDisplayMode ? host.setDisplayMode : kPlainHost.setDisplayMode;
}

// Puts back every plain entry, dropping whatever InstallHost set.
void ResetHost() { g_host = kPlainHost; }

}  // namespace vm
