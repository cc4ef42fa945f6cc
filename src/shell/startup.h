// startup.h -- the engine process from entry to exit: paths, instance
// control, the argument table, the appended block, the screen-saver check,
// the initialisation sequence, shutdown and restart.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "base/engine_state.h"
#include "platform/sync.h"

namespace shell {

// Paths derived from the executable's path: lower-cased, "\\" separators,
// game folder ending in one "\\", mutex names with ":" for "\\".
void ComputePaths(const std::string& moduleFileName, base::EnginePaths* out);

// Copies the run-time library's argument vector (argv[0] is the program)
// into the nine-entry table.
void FillArgumentTable(int argc, const char* const* argv, base::ArgumentTable* out);

// Windows generation code from the low 16 bits of the build number.
uint8_t WindowsGenerationFromBuild(uint32_t build);
// Graphics-runtime version as scripts read it: major*65536 + minor*256 + letter place.
uint32_t CombineDirectXVersion(int major, int minor, char letter);
// Version from the file version of the runtime's system DLL (0 when unknown).
uint32_t DirectXVersionFromFileVersion(const uint16_t v[4]);

// Pixel worker count: min(maximum, max(processors, 1)), maximum 4 or 1.
int WorkerThreadCount(int processors, bool singleWorker);

// The appended block: -1 the executable is broken ("QV_RES" missing), 0 an
// ordinary executable, 1 an appended-pack executable (modes set).
int InspectAppendedBlock();

// Screen-saver argument check: true when the process must end now.
bool ScreenSaverCheckEnds(int argc, const char* const* argv);

// The initialisation sequence; 0 when the main loop may run.
int InitialiseEngine(int argc, const char* const* argv);
// Shutdown in its fixed order; safe after a partial start-up.
void ShutdownEngine();
// Starts the executable again with no arguments.
void RestartEngine();

// Sets the quit flag and closes the main window without asking.
void RequestQuit();

// The whole process: returns the exit code.
int EngineMain(int argc, const char* const* argv);

// What start-up holds and learned, for shutdown and the rest of the shell.
struct StartupFacts {
    // The three mutex slots: start-up, instance, folder.
    platform::MutexHandle mutexSlots[3];
    bool zlbLoaded, pngLoaded, snpLoaded, tchLoaded;
    bool soundThreadStarted, scriptThreadStarted, workersStarted;
    bool emoteLoaded;
    uint32_t timerPeriod;
    bool timerRaised;
    base::ArgumentTable* args;
    uint16_t startTime[8];  // local time at start-up (year, month, weekday, day, h, m, s, ms)
    uint32_t previewSize;   // the screen-saver preview image's size, from the appended block
    bool oneTimeTablesBuilt;
};
extern StartupFacts g_startup;
void ReleaseMutexSlots();
// Releases the mutex slots and puts the record back as at process load.
void ResetStartupState();

}  // namespace shell
