// subsystem_hooks.h -- the calls start-up, the frame and shutdown make into
// subsystems that are still to be filled. Each is defined in
// subsystem_stubs.cpp until its subsystem provides it; docs/architecture.md
// lists which are still stubs.
#pragma once
#include <cstdint>

#include "runtime/settings.h"

namespace hooks {

int ReadSettingsFile();              // settings file "qvcfg.dat"
int ChooseSaveFolder();              // save-folder choice
void InstallPixelPrimitives();       // compositor primitive table
void BuildNameLengthTable();         // pack-archive name table
void BuildScriptKey();               // compiled-script key
void ShowLicenseNotices();
// Numbered error report (with an optional name shown in it).
void ReportErrorCode(int code, const char* name);
void SetFullScreenDepth(int bits);
void SetWindowRecordTitle(const char* title);
// New game screen size: window record 0, the window or full-screen buffer, the renderer.
void ResizeGameScreen(int width, int height);           // ErrorCode 100000 report ("/info")
int MountPackArchives();             // pack archives; nonzero: failed (message shown)
int RunCompilerBridge();             // development mode: compile and hand over; sets DataFolder
void InitErrorTextBuffer();          // "revnivuq"
void BuildBlendTables();             // compositor tables, operator table, path classes
int CreateWindowRecords();           // the four window records
int ReadEngineConfiguration();       // compiled configuration
void ApplyInitialWindowSizes();      // window records' sizes
int AllocateFrameBuffer(int width, int height);  // processor frame buffer of window 0
void CreateMenuBarWindow();
int SetUpRendererAndTrees();         // object trees, layer roots, renderer
int OpenSoundDevice();               // nonzero: no device
void CountJoysticks();
bool FindFileInSources(const char* name);  // any of the four file sources has it
bool LoadEmoteDriver();
void LoadWebpDll();
void SystemInformationProbe();
int StartScripts();                  // compiled data files and the first script thread
void StartPixelWorkers();
int StartSoundThread();
void ClearMemorySaveSlots();
int RendererCheck();                 // 0 fine, 1 fall back to processor drawing, -1 fatal

// Per frame.
void SampleInput();                  // main-loop turn, before the frame
void AdvanceEmotePlayers(uint32_t elapsed);  // pacer: add-on animation time
void RequestFullRedrawIfEmoteChanged();
void PlayMovieFrame();
void ProcessInputFrame();            // ends with the activity update
int RunInterpreterPass();            // every script thread gets its turn
void ApplyLayerChanges();
int ComposeWindows();                // nonzero: the engine must end
void UpdateMenuBar();
int PresentWindows();                // nonzero: the engine must end
void ShowPendingPopupMenu();
bool DrawingWithheld();
bool EmoteLoaded();

// Shutdown.
void StopPixelWorkers();
void ShutDownEmote();
void ReleaseRenderer();
void ReleaseMoviesAndSound();
void DestroyMenus();
void LeaveFullScreen();
void ReleaseTextObjects();
void FreeScriptFiles();
void ReleaseFlashHost();
void FreeAddOnDlls();

}  // namespace hooks
