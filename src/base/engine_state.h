// engine_state.h -- what exists exactly once per engine process: the paths it
// works from, the argument table, the machine facts, the mode flags, the
// process-state flags read by every loop, and EngineLock.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "base/mt19937.h"

namespace base {

// Paths are Shift-JIS, at most 260 bytes.
constexpr size_t kMaxPath = 260;

struct EnginePaths {
    std::string modulePath;          // executable path, ASCII lower-cased
    std::string gameFolder;          // drive + folder of modulePath, "\\" separators, ends in "\\"
    std::string instanceName;        // modulePath with "\\" -> ":" (instance mutex, main window class)
    std::string folderInstanceName;  // gameFolder with "\\" -> ":" (folder mutex)
    std::string dataFolder;          // where game data is read from
    std::string appDataFolder;       // per-user application data (not created)
    std::string documentsFolder;     // the user's documents (not created)
};

constexpr int kArgumentSlots = 9;

struct ArgumentTable {
    int count = 0;                   // min(arguments after the program, 8)
    std::string entry[kArgumentSlots];  // 0 = program, 1..count = arguments, rest empty
};

struct MachineFacts {
    uint8_t windowsGeneration = 255;  // code from the build number, 255 unknown
    int8_t processorCount = 1;
    int workerThreads = 1;            // min(max, max(processors, 1))
    int desktopWidth = 0, desktopHeight = 0, desktopBits = 0;
    int refreshRate = -1;             // below 60 Hz is stored as -1
    uint32_t directXVersion = 0;      // major*65536 + minor*256 + letter place
};

// A thread's life as seen by shutdown: -1 never started, 0 running, then the
// thread's own "ended" value (1 sound thread, 9 script thread).
constexpr int8_t kThreadNeverStarted = -1;
constexpr int8_t kThreadRunning = 0;
constexpr int8_t kSoundThreadEnded = 1;
constexpr int8_t kScriptThreadEnded = 9;

struct EngineState {
    EnginePaths paths;
    ArgumentTable args;
    MachineFacts machine;

    // Mode flags.
    bool appendedPackMode = false;
    bool packedMode = false;
    bool screenSaverMode = false;
    bool gameFolderReadOnly = false;
    uint32_t appendedBlockOffset = 0;  // "QV_RES": the executable's built length
    uint64_t appendedPackOffset = 0;   // pack offset relative to the appended block

    // Process-state flags, polled by every loop without the lock.
    std::atomic<uint8_t> running{1};
    std::atomic<uint8_t> quit{0};      // once set it is never cleared
    std::atomic<uint8_t> restart{0};
    // The attention word: nonzero when anything between two script commands
    // needs a look (kAttention* bits), so the interpreter's loop tests one
    // word per command instead of several flags.
    std::atomic<uint32_t> attention{0};
    // Written and read under EngineLock.
    int8_t soundThreadState = kThreadNeverStarted;
    int8_t scriptThreadState = kThreadNeverStarted;

    // The engine's random generator, seeded at start-up.
    Mt19937 random{};
};

extern EngineState g_engine;

// The one engine-wide lock. Recursive, like the critical section it stands for.
std::recursive_mutex& EngineLock();

// Bits of the attention word.
enum : uint32_t {
    kAttentionQuit = 1,        // the quit flag is up
    kAttentionSuspended = 2,   // the engine is suspended (commands may have to wait)
    kAttentionDebug = 4,       // debug mode: the corner escape follows every command
};
inline void RaiseAttention(uint32_t bits) { g_engine.attention.fetch_or(bits, std::memory_order_relaxed); }
inline void ClearAttention(uint32_t bits) { g_engine.attention.fetch_and(~bits, std::memory_order_relaxed); }

// Raises the quit flag. Nothing lowers it again during a run.
inline void SetQuitFlag() {
    g_engine.quit.store(1, std::memory_order_relaxed);
    RaiseAttention(kAttentionQuit);
}
inline bool QuitRequested() { return g_engine.quit.load(std::memory_order_relaxed) != 0; }

// Puts every field back to its value at process load (for tests and restart).
void ResetEngineState();

}  // namespace base
