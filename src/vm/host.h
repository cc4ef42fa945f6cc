// host.h -- what the interpreter asks of the program that hosts it. The
// virtual machine sits below the shell and never calls it directly: the
// shell installs this table at start-up. Until then every entry does the
// plain thing (run the command at once, nothing after a command, ENGINE_SET
// changes nothing), which is what tests of the interpreter alone want.
#pragma once
#include <cstdint>

namespace vm {

// A parameter of a command that takes its parameters as present/value pairs.
struct OptionalArg {
    bool present = false;
    int64_t value = 0;
};

using CommandRunner = int (*)();

struct Host {
    // Runs a command's handler, waiting first while the engine is suspended;
    // returns 1 without running it when the engine ends meanwhile.
    int (*runSuspensionAware)(CommandRunner handler);
    // After every command while debug mode is on (the corner escape).
    void (*afterCommand)();
    // ENGINE_SET: p[1] screen-saver block, p[2] background run, p[3]/p[4]
    // game screen size, p[5]..p[8] clock run switches.
    int (*engineSet)(const OptionalArg (&p)[9]);
};

// The installed table; never holds a null entry.
extern Host g_host;
void InstallHost(const Host& host);
// Back to the plain entries.
void ResetHost();

}  // namespace vm
