// updater_config.h -- the build constants of one update: the game it updates, where the game records its folder, and the version it brings.
// Everything that changes from one game or patch to the next lives here.
#pragma once
#include "updater/updater_texts.h"

namespace updater {

// Only one updater runs at a time.
inline constexpr const char* kMutexName = "ORVANE_Updater";
// Under HKEY_CURRENT_USER; the value holds the install folder.
inline constexpr const char* kRegistryKey = "Software\\TAVRO\\velmoranth";
inline constexpr const char* kRegistryValue = "Dir";
// Shown in the messages.
inline constexpr FixedText kGameTitle = {"ソラミネ", "\x83\\\x83\x89\x83~\x83l"};
// The game's executable in the install folder (its path names the engine's instance).
inline constexpr const char* kGameExecutable = "velmoranth.exe";
// The version the patch brings.
inline constexpr const char* kVersionText = "1.01";

// What an install folder must hold.
inline constexpr const char* kInstallRequired[] = {"inst.ini", "pac"};
// What the patch folder (the current folder) must hold.
inline constexpr const char* kPatchRequired[] = {"data", "data\\inst.ini", "data\\pac\\qvbin.qpf", "data\\pac\\update1.qpf"};
// The copies, patch file to install-folder file, in this order.
struct CopyStep {
    const char* from;
    const char* to;
};
inline constexpr CopyStep kCopies[] = {
    {"data\\inst.ini", "inst.ini"},
    {"data\\pac\\qvbin.qpf", "pac\\qvbin.qpf"},
    {"data\\pac\\update1.qpf", "pac\\update1.qpf"},
};

}  // namespace updater
