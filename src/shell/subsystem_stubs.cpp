// subsystem_stubs.cpp -- stand-ins for the subsystem calls of start-up, the
// frame and shutdown whose subsystems are not written yet. Each does what
// keeps an empty game running: succeed, find nothing, draw nothing.
#include <cstring>

#include "base/engine_state.h"
#include "shell/message.h"
#include "shell/subsystem_hooks.h"

namespace shell {
StartupSettings g_settings;
}

namespace hooks {

int ReadSettingsFile() { return 0; }
int ChooseSaveFolder() { return 0; }
void InstallPixelPrimitives() {}
void BuildNameLengthTable() {}
void BuildScriptKey() {}
void ShowLicenseNotices() { ReportErrorCode(100000, "License Information"); }
void ReportErrorCode(int code, const char* name) {
    shell::EngineMessage(nullptr, "%s\r\n\r\n%d", name ? name : "", code);
}
void SetFullScreenDepth(int) {}
void SetWindowRecordTitle(const char*) {}
void ResizeGameScreen(int width, int height) {
    shell::g_settings.width = width;
    shell::g_settings.height = height;
}
int MountPackArchives() { return 0; }
int RunCompilerBridge() {
    // Without the development bridge the game's compiled files are read
    // loose from the game folder.
    base::g_engine.paths.dataFolder = base::g_engine.paths.gameFolder;
    return 0;
}
void InitErrorTextBuffer() {}
void BuildBlendTables() {}
int CreateWindowRecords() { return 0; }
int ReadEngineConfiguration() { return 0; }
void ApplyInitialWindowSizes() {}
int AllocateFrameBuffer(int, int) { return 0; }
void CreateMenuBarWindow() {}
int SetUpRendererAndTrees() { return 0; }
int OpenSoundDevice() { return 0; }
void CountJoysticks() {}
bool FindFileInSources(const char*) { return false; }
bool LoadEmoteDriver() { return false; }
void LoadWebpDll() {}
void SystemInformationProbe() {}
int StartScripts() { return 0; }
void StartPixelWorkers() {}
int StartSoundThread() { return 0; }
void ClearMemorySaveSlots() {}
int RendererCheck() { return 0; }

void SampleInput() {}
void AdvanceEmotePlayers(uint32_t) {}
void RequestFullRedrawIfEmoteChanged() {}
void PlayMovieFrame() {}
void ProcessInputFrame() {}
int RunInterpreterPass() { return 0; }
void ApplyLayerChanges() {}
int ComposeWindows() { return 0; }
void UpdateMenuBar() {}
int PresentWindows() { return 0; }
void ShowPendingPopupMenu() {}
bool DrawingWithheld() { return false; }
bool EmoteLoaded() { return false; }

void StopPixelWorkers() {}
void ShutDownEmote() {}
void ReleaseRenderer() {}
void ReleaseMoviesAndSound() {}
void DestroyMenus() {}
void LeaveFullScreen() {}
void ReleaseTextObjects() {}
void FreeScriptFiles() {}
void ReleaseFlashHost() {}
void FreeAddOnDlls() {}

}  // namespace hooks
