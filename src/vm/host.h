// host.h -- what the interpreter asks of the program that hosts it. The
// virtual machine sits below the shell and never calls it directly: the
// shell installs this table at start-up. Until then every entry does the
// plain thing (run the command at once, nothing after a command, ENGINE_SET
// changes nothing), which is what tests of the interpreter alone want.
#pragma once
#include <cstdint>

#include "base/command_ids.h"

namespace vm {

// A parameter of a command that takes its parameters as present/value pairs.
struct OptionalArg {
    bool present = false;
    int64_t value = 0;
};

using CommandRunner = int (*)();

// ENGINE_SET's parameters by id, 0 through its last (clock3).
inline constexpr int kEngineSetParams = base::param::kEngineSetClock3 + 1;

struct Host {
    // Runs a command's handler, waiting first while the engine is suspended;
    // returns 1 without running it when the engine ends meanwhile.
    int (*runSuspensionAware)(CommandRunner handler);
    // After every command while debug mode is on (the corner escape).
    void (*afterCommand)();
    // ENGINE_SET: its parameters indexed by id (base::param::kEngineSet...).
    int (*engineSet)(const OptionalArg (&p)[kEngineSetParams]);
    // WINDOW: makes the window of record `index` (1..3, or 0) with a client
    // area of width x height, its class `className`, and shows it; false when
    // it cannot be made.
    bool (*openWindow)(int index, const char* className, const char* title, int width, int height);
    // WINDOW: window 0 full screen (1) or windowed (0); 1 when the mode changed.
    int (*setDisplayMode)(int fullScreen);
};

// The installed table; never holds a null entry.
extern Host g_host;
void InstallHost(const Host& host);
// Back to the plain entries.
void ResetHost();

}  // namespace vm
