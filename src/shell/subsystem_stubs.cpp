// subsystem_stubs.cpp -- stand-ins for the subsystem calls of start-up, the
// frame and shutdown whose subsystems are not written yet. Each does what
// keeps an empty game running: succeed, find nothing, draw nothing.
#include <cstring>

#include "audio/sound.h"
#include "base/engine_state.h"
#include "graphics/blend.h"
#include "graphics/compose.h"
#include "graphics/device.h"
#include "graphics/image_decode.h"
#include "graphics/layer.h"
#include "graphics/present.h"
#include "graphics/workers.h"
#include "platform/system.h"
#include "resources/file_lookup.h"
#include "resources/pack_archive.h"
#include "runtime/error_report.h"
#include "runtime/menus.h"
#include "runtime/settings.h"
#include "runtime/window_records.h"
#include "save/save_data.h"
#include "save/save_files.h"
#include "shell/engine_config.h"
#include "shell/main_window.h"
#include "shell/subsystem_hooks.h"
#include "text/text.h"
#include "vm/save_commands.h"
#include "vm/vm_hooks.h"

namespace hooks {

int ReadSettingsFile() { return shell::ReadSettingsFile(); }
int ChooseSaveFolder() { return save::ChooseSaveFolder(); }
// The blend rows and pixel operations: the vector set when the settings
// file's SSE switch allows it and the processor has one.
void InstallPixelPrimitives() { graphics::InitBlend(runtime::g_playerSettings.sseAllowed != 0); }
void BuildNameLengthTable() { resources::BuildNameLengthTable(); }
void BuildScriptKey() {}
void ShowLicenseNotices() {
    runtime::g_errorReport.developerMode = runtime::g_settings.debugMode;
    runtime::g_errorReport.owner = shell::g_mainWindow.handle;
    runtime::ShowLicenseNotices();
}
void ReportErrorCode(int code, const char* name) {
    // Start-up's reports come before any script runs: no position header.
    runtime::g_errorReport.developerMode = runtime::g_settings.debugMode;
    runtime::g_errorReport.owner = shell::g_mainWindow.handle;
    if (name)
        runtime::ReportErrorPlain(code, true, name);
    else
        runtime::ReportErrorPlain(code, true);
}
int MountPackArchives() { return resources::MountPackArchives(); }
int RunCompilerBridge() {
    // Without the development bridge the game's compiled files are read
    // loose from the game folder.
    base::g_engine.paths.dataFolder = base::g_engine.paths.gameFolder;
    return 0;
}
void InitErrorTextBuffer() {}
void BuildBlendTables() {}  // built with the pixel operations, once
int ReadEngineConfiguration() { return shell::ReadEngineConfiguration(); }
int SetUpRendererAndTrees() {
    // Save blocks of layer images go through the layer tree.
    vm::InstallLayerSaveHooks();
    graphics::g_present.smoothing = runtime::g_playerSettings.filterSwitch != 0;
    if (!runtime::InitMenuTree()) return 1;
    return graphics::InitLayerTree(runtime::g_settings.width, runtime::g_settings.height) ? 0 : 1;
}
int OpenSoundDevice() { return audio::OpenSoundDevice(shell::g_mainWindow.handle); }
bool FindFileInSources(const char* name) {
    resources::FileRequest request;
    return resources::FindFile(&request, name, false) > 0;
}
bool LoadEmoteDriver() {
    if (!graphics::LoadCharacterAnimationAddOn()) return false;
    // With the device in use full screen keeps the desktop's resolution.
    runtime::g_windows.display.changeResolution = 0;
    return true;
}
void LoadWebpDll() { graphics::LoadWebpLibrary(); }
void SystemInformationProbe() {}
int StartScripts() { return vm::StartScriptsStep(); }
void StartPixelWorkers() { graphics::StartWorkers(base::g_engine.machine.workerThreads); }
int StartSoundThread() { return audio::StartSound(); }
void ClearMemorySaveSlots() { save::ClearMemorySaves(); }
int RendererCheck() {
    // The player's settings: the drawing method's filter mode (vertex
    // format), the second device choice, the tile limits.
    graphics::g_deviceSettings.filterMode = runtime::g_playerSettings.qualityLevel;
    graphics::g_deviceSettings.skipHardware = runtime::g_playerSettings.deviceSecondChoice != 0;
    graphics::g_deviceSettings.tileWidthLimit = runtime::g_playerSettings.tileLimitWidth;
    graphics::g_deviceSettings.tileHeightLimit = runtime::g_playerSettings.tileLimitHeight;
    return graphics::StartDevice(shell::g_mainWindow.handle, runtime::g_settings.width, runtime::g_settings.height);
}

void AdvanceEmotePlayers(uint32_t) {}
void RequestFullRedrawIfEmoteChanged() {}
void PlayMovieFrame() {}
int RunInterpreterPass() { return vm::InterpreterPassStep(); }
void ApplyLayerChanges() { graphics::ApplyDeferredLayerChanges(); }
int ComposeWindows() { return graphics::ComposeWindows(); }
int PresentWindows() { return graphics::PresentWindows(); }
bool DrawingWithheld() { return false; }
bool EmoteLoaded() { return false; }

void StopPixelWorkers() { graphics::StopWorkers(); }
void ShutDownEmote() {}
void ReleaseRenderer() { graphics::FallBackToProcessor(); }
void ReleaseMoviesAndSound() { audio::StopSound(); }
void ReleaseTextObjects() { text::ReleaseTextObjects(); }
void FreeScriptFiles() { vm::FreeScriptsStep(); }
void ReleaseFlashHost() {}
void FreeAddOnDlls() {
    graphics::FreeWebpLibrary();
    graphics::FreeCharacterAnimationAddOn();
}

}  // namespace hooks
