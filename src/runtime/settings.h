// settings.h -- the settings every part of the engine reads: the start-up
// settings, the player's settings file "qvcfg.dat" and the compiled engine
// configuration "qvbin\\qvcfg.qbn". The shell reads the files into them
// (shell/engine_config.h); everything else only reads them.
#pragma once
#include <cstddef>
#include <cstdint>

#include "base/qbn_format.h"

namespace runtime {

// Settings read from "qvcfg.dat" and the compiled configuration, as far as
// start-up and the main loop need them.
struct StartupSettings {
    bool singleWorkerThread = false;   // the settings file limits the pixel workers to one
    bool disableComposition = false;   // turn desktop composition off while running
    int soundMode = 1;                 // 0 none, 1 optional, 2 required
    bool threadedMode = false;         // frames run on a script thread of their own
    bool debugMode = false;            // developer corner escape and checks
    int movieMode = 1;                 // movie playback path (settings file d0)
    int width = 800, height = 600;     // game screen size
    char title[130] = "quvine";
    uint8_t showMode = 0;              // 1: show the main window after the first frame
};
extern StartupSettings g_settings;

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

// ---- the engine configuration "qvbin\\qvcfg.qbn" -------------------------------------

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

// Puts the three records back to their values at process load.
void ResetSettings();

}  // namespace runtime
