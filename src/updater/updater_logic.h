// updater_logic.h -- the update run as plain steps over a table of system calls, so that the same code runs on Windows and under test.
#pragma once
#include <cstdint>
#include <string>

namespace updater {

// Message-box flags and answers (the values of the Windows API).
inline constexpr unsigned kMbOk = 0x0;
inline constexpr unsigned kMbYesNo = 0x4;
inline constexpr unsigned kMbIconError = 0x10;
inline constexpr unsigned kMbIconInformation = 0x40;
inline constexpr int kIdOk = 1;
inline constexpr int kIdYes = 6;
inline constexpr int kIdNo = 7;

// How ReadInstallFolder ended.
enum class RegistryResult { kOk, kNoKey, kNoValue };

// The system as the updater sees it. Paths are Shift-JIS, relative ones from
// the current folder.
struct UpdaterOs {
    // Creates a named mutex without owning it; null on failure. *existed
    // tells whether someone held it already.
    void* (*createMutex)(const char* name, bool* existed);
    // Releases and closes a mutex from createMutex.
    void (*closeMutex)(void* mutex);
    // Reads the install folder from the registry (string value, at most 260 bytes).
    RegistryResult (*readInstallFolder)(std::string* folder);
    // True when the file or folder exists.
    bool (*exists)(const std::string& path);
    // True when a top-level window of this class exists.
    bool (*windowExists)(const char* className);
    // Shows a message box without owner; returns the button pressed.
    int (*messageBox)(const char* text, const char* caption, unsigned flags);
    // Copies a file, overwriting the target.
    bool (*copyFile)(const std::string& from, const std::string& to);
    // Puts `from` in the place of `to` in one step, replacing it.
    bool (*replaceFile)(const std::string& from, const std::string& to);
    bool (*deleteFile)(const std::string& path);
    bool (*isReadOnly)(const std::string& path);
    // Size of a file, -1 when it cannot be read.
    int64_t (*fileSize)(const std::string& path);
};

// The engine's instance name for an executable path: ASCII capitals made
// small, then every "\\" turned into ":" (double-byte characters skipped).
std::string InstanceNameFor(const std::string& executablePath);

// Copies `from` over `to` without ever leaving a half-written `to`: the copy
// goes to a temporary name beside the target and replaces it only when it is
// complete. A read-only target is refused before anything is written.
bool SafeCopy(const UpdaterOs& os, const std::string& from, const std::string& to);

// The whole program: mutex, checks, confirmations, copies, result message.
// Returns the exit code (always 0).
int RunUpdater(const UpdaterOs& os);

}  // namespace updater
