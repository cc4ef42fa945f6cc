// settings.cpp -- the engine's settings records.
#include "runtime/settings.h"

namespace runtime {

StartupSettings g_settings;
PlayerSettings g_playerSettings;
EngineConfiguration g_engineConfig;

void ResetSettings() {
    g_settings = StartupSettings{};
    g_playerSettings = PlayerSettings{};
    g_engineConfig = EngineConfiguration{};
}

}  // namespace runtime
