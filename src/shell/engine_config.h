// engine_config.h -- the two configuration files: the player's settings "qvcfg.dat" and the compiled engine configuration "qvbin\\qvcfg.qbn".
#pragma once
#include <cstddef>
#include <cstdint>

#include "base/qbn_format.h"
#include "runtime/error_codes.h"
#include "runtime/settings.h"

namespace shell {

// ---- the settings file "qvcfg.dat" --------------------------------------------------

// Applies d0..d31 in the order d0, d22, d1..d10, d12, d13 (then the texture
// depth and format), d14, d15, then the fixed assignments. A value outside
// a setting's accepted ones leaves it as it is.
void ApplySettingsValues(const uint32_t (&d)[runtime::kSettingsValues]);

// Reads GameFolder + "qvcfg.dat": without the file every setting keeps its
// default; a short file reads its missing values as 0. Never fails.
int ReadSettingsFile();

// ---- the engine configuration "qvbin\\qvcfg.qbn" -------------------------------------

// Offsets in the file (little-endian; the 16-byte header is not read).
enum ConfigOffset : size_t {
    kCfgWidth = 16,
    kCfgHeight = 20,
    kCfgVisible = 24,
    kCfgImageOrder = 28,      // 8 bytes
    kCfgSoundOrder = 36,      // 4 bytes
    kCfgThreaded = 40,
    kCfgDebug = 44,
    kCfgSoundMode = 48,
    kCfgResizable = 52,
    kCfgWindowFrame = 56,
    kCfgUnused60 = 60,
    kCfgUnpackedCache = 64,
    kCfgPackedCache = 68,
    kCfgTitleLength = 76,     // uint16
    kCfgTitle = 78,           // title bytes, no terminator
};
static_assert(kCfgTitle == base::kConfigFixedSize, "configuration layout out of step with the compiler's");

inline constexpr int kMinScreenWidth = 128, kMaxScreenWidth = 8192;
inline constexpr int kMinScreenHeight = 16, kMaxScreenHeight = 8192;

// Reads a configuration image into *out. Returns 0, runtime::kErrConfigDamaged
// for a file shorter than its fields or its title, a size out of range or a
// threaded mode other than 0 and 1, or runtime::kErrConfigTitleTooLong.
// Nothing is read past size.
int32_t ParseEngineConfiguration(const uint8_t* data, size_t size, int desktopWidth, int desktopHeight,
                                 runtime::EngineConfiguration* out);

// Device texture side for a screen side: 256, 512, 1024, 2048, else 4096.
int TextureSideFor(int side);

// Start-up step 21: reads "qvbin\\qvcfg.qbn" through the file lookup and
// hands its values to the lookup, start-up and the window. 0 on success, 1
// after reporting a configuration error, -1 when the file is missing or
// unreadable (the lookup has reported it).
int ReadEngineConfiguration();

}  // namespace shell
