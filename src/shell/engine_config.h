// engine_config.h -- the two configuration files: the player's settings "qvcfg.dat" and the compiled engine configuration "qvbin\\qvcfg.qbn".
#pragma once
#include <cstddef>
#include <cstdint>

#include "base/qbn_format.h"

namespace shell {

// ---- the settings file "qvcfg.dat" --------------------------------------------------

inline constexpr const char* kSettingsFileName = "qvcfg.dat";
inline constexpr int kSettingsValues = 32;  // d0..d31, little-endian 32-bit

// Direct3D texture formats chosen by the 16-bit texture switch.
inline constexpr uint32_t kTextureFormatA8R8G8B8 = 21;
inline constexpr uint32_t kTextureFormatA4R4G4B4 = 26;

// The player's machine-dependent choices. Fields carry their defaults for a
// game folder without the file. (The worker limit and the composition
// switch live in StartupSettings, which start-up reads.)
struct PlayerSettings {
    bool fileRead = false;                // the file existed and was applied
    uint8_t storedD1 = 1;                 // d1: kept, no effect
    uint8_t mmxAllowed = 1;               // d2: MMX pixel routines allowed
    uint8_t sseAllowed = 1;               // d3: SSE pixel routines allowed
    uint8_t storedD5 = 0;                 // d5: kept, no effect
    uint8_t fullScreenKeepsDesktop = 0;   // d6: 0 switch the display mode, 1 keep the desktop's
    uint8_t fullScreenScaling = 1;        // d7 0,1,2,3 -> scaling mode 1,2,3,0
    uint8_t qualityLevel = 0;             // d8 0,1,2,3 -> (3,1) (2,1) (1,1) (0,0)
    uint8_t filterSwitch = 1;
    uint8_t titleDoubleClickToScripts = 0;  // d9
    uint8_t scriptSwitch121 = 0;          // d10: system variable 121
    uint8_t deviceSecondChoice = 0;       // d12: skip the preferred device configuration
    uint8_t textures16 = 0;               // d13: 16-bit textures
    uint8_t textureDepth = 0;             // 16 or 32 once the file is read; 0 unset
    uint32_t textureFormat = 0;           // kTextureFormat*; 0 unset
    uint8_t dither16 = 1;                 // d14: error diffusion when filling 16-bit textures
    uint8_t storedD15 = 0;                // d15: kept, no effect
    // Fixed assignments made when the file exists.
    int tileLimitWidth = 0;               // 512
    int tileLimitHeight = 0;              // 256
};
extern PlayerSettings g_playerSettings;

// Applies d0..d31 in the order d0, d22, d1..d10, d12, d13 (then the texture
// depth and format), d14, d15, then the fixed assignments. A value outside
// a setting's accepted ones leaves it as it is.
void ApplySettingsValues(const uint32_t (&d)[kSettingsValues]);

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

// ErrorCodes of a configuration that cannot be used.
inline constexpr int32_t kErrConfigTitleTooLong = 901000;
inline constexpr int32_t kErrConfigDamaged = 901020;  // a value out of range, or the file cut short

struct EngineConfiguration {
    int32_t width = 0, height = 0;   // game screen size (the desktop's for 0 x 0)
    uint8_t visible = 0;             // 1: the main window shows after the first frame
    uint8_t imageOrder[8] = {};
    uint8_t soundOrder[4] = {};
    uint8_t threadedMode = 0;
    uint8_t debugMode = 0;
    uint8_t soundMode = 0;           // 0 none, 1 when available, 2 required
    uint8_t resizable = 0;           // main window gets a sizing border
    uint8_t windowFrame = 0;         // 0 borderless pop-up, 1 framed (topmost as a screen saver), other framed
    uint8_t unused60 = 0;            // stored, used by nothing
    uint8_t unpackedCacheSwitch = 0;
    uint8_t packedCacheSwitch = 0;
    char title[base::kMaxTitleBytes + 1] = {};  // " " for an empty title
    int textureWidth = 0, textureHeight = 0;    // device texture size; 0 unset
};
extern EngineConfiguration g_engineConfig;

// Reads a configuration image into *out. Returns 0, kErrConfigDamaged for a
// file shorter than its fields or its title, a size out of range or a
// threaded mode other than 0 and 1, or kErrConfigTitleTooLong. Nothing is
// read past size.
int32_t ParseEngineConfiguration(const uint8_t* data, size_t size, int desktopWidth, int desktopHeight,
                                 EngineConfiguration* out);

// Device texture side for a screen side: 256, 512, 1024, 2048, else 4096.
int TextureSideFor(int side);

// Start-up step 21: reads "qvbin\\qvcfg.qbn" through the file lookup and
// hands its values to the lookup, start-up and the window. 0 on success, 1
// after reporting a configuration error, -1 when the file is missing or
// unreadable (the lookup has reported it).
int ReadEngineConfiguration();

// Back to the values at process load (tests, restart).
void ResetConfiguration();

}  // namespace shell
