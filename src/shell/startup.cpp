// startup.cpp -- process entry, instance control, the initialisation
// sequence, shutdown and restart of the engine.
#include "shell/startup.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "base/bytes.h"
#include "base/sjis.h"
#include "platform/file.h"
#include "platform/system.h"
#include "platform/time.h"
#include "platform/ui.h"
#include "resources/file_lookup.h"
#include "runtime/error_codes.h"
#include "shell/engine_commands.h"
#include "shell/main_loop.h"
#include "shell/main_window.h"
#include "shell/message.h"
#include "shell/subsystem_hooks.h"
#include "shell/support_dlls.h"
#include "shell/texts.h"

namespace shell {

// Zero-initialised, with empty mutex slots and every started, loaded or raised flag false, so
// shutdown skips what a partial start-up never reached.
StartupFacts g_startup = {};

constexpr uint32_t kAppendedMagic = 0x52455651;  // "QVER" read little-endian

// ---- paths, arguments, machine facts -------------------------------------------

void ComputePaths(const std::string& moduleFileName, base::EnginePaths* out) {
    // The path is cut to kMaxPath bytes and lower-cased before the folder and the mutex names are
    // derived from it.
    std::string module = moduleFileName.substr(0, base::kMaxPath);
    base::AsciiLowerInPlace(module);
    out->modulePath = module;

    // Drive and folder, as _splitpath gives them: a "X:" drive, then
    // everything up to and including the last separator.
    std::string folder;
    // The later of the last backslash and the last slash ends the folder: "c:\games/x.exe" gives
    // "c:\games/", which becomes "c:\games\" below.
    size_t lastBack = base::FindLastSingleByte(module, '\\');
    size_t lastSlash = base::FindLastSingleByte(module, '/');
    size_t last = std::string::npos;
    if (lastBack != std::string::npos) last = lastBack;
    if (lastSlash != std::string::npos && (last == std::string::npos || lastSlash > last)) last = lastSlash;
    if (last != std::string::npos) folder = module.substr(0, last + 1);
    else if (module.size() >= 2 && module[1] == ':') folder = module.substr(0, 2);
    base::ReplaceSingleByte(folder, '/', '\\');
    if (!base::EndsWithSingleByte(folder, '\\')) folder += '\\';
    out->gameFolder = folder;

    // Named kernel objects treat a backslash as a namespace separator, so each becomes a colon:
    // "c:\g\x.exe" gives the instance name "c::g:x.exe".
    out->instanceName = module;
    base::ReplaceSingleByte(out->instanceName, '\\', ':');
    out->folderInstanceName = folder;
    base::ReplaceSingleByte(out->folderInstanceName, '\\', ':');
}

void FillArgumentTable(int argc, const char* const* argv, base::ArgumentTable* out) {
    // argv[0] is not counted and the count is clamped to 0..8. Entries 0 to count come from argv;
    // the rest, and any null, become "", so entry[1] is always a string. With argc 12, arguments
    // past the eighth are dropped.
    int count = argc - 1;
    if (count > 8) count = 8;
    if (count < 0) count = 0;
    out->count = count;
    for (int i = 0; i < base::kArgumentSlots; ++i)
        out->entry[i] = (i <= count && i < argc && argv[i]) ? argv[i] : "";
}

uint8_t WindowsGenerationFromBuild(uint32_t build) {
    struct Row {
        uint16_t build;
        uint8_t code;
    };
    static constexpr Row kRows[] = {
        {950, 1},   {1111, 2},  {1212, 3},  {1214, 4},  {1057, 12}, {1381, 13}, {1998, 20},
        {2222, 21}, {3000, 30}, {2195, 40}, {2211, 45}, {2223, 45}, {2239, 45}, {2247, 45},
        {2250, 45}, {2257, 45}, {2600, 50}, {3790, 60}, {5219, 65}, {5260, 65}, {5270, 65},
        {5381, 65}, {5384, 65}, {5536, 65}, {5568, 65}, {5600, 65}, {5743, 65}, {6000, 70},
        {6001, 70}, {6002, 70}, {6801, 80}, {7000, 80}, {7100, 80}, {7600, 80}, {8158, 90},
        {8250, 90}, {8375, 90}, {9200, 90}, {9374, 91}, {9600, 91},
    };
    // Only the low 16 bits are compared, and the first match wins. An unlisted build gives 255,
    // which callers exclude by name because it would pass their 'at least' tests.
    for (const Row& r : kRows)
        if (r.build == (build & 0xFFFF)) return r.code;
    return 255;
}

uint32_t CombineDirectXVersion(int major, int minor, char letter) {
    // Only a lower-case letter has a place, 'a' 1 to 'z' 26: (9, 0, 'c') gives 9*65536 + 3 =
    // 589827.
    uint32_t place = (letter >= 'a' && letter <= 'z') ? static_cast<uint32_t>(letter - 'a' + 1) : 0;
    return static_cast<uint32_t>(major) * 65536u + static_cast<uint32_t>(minor) * 256u + place;
}

// The runtime's system DLL carries 4.09.0000.0900 for 9.0, .0901 for 9.0a,
// .0902 for 9.0b and .0904 for 9.0c; from version 5 on the file version is
// the system's own and the runtime is 9.0c.
uint32_t DirectXVersionFromFileVersion(const uint16_t v[4]) {
    // Traces: {4, 9, 0, 904} gives 589827 (9.0c), {4, 9, 0, 900} gives 589824 and {4, 8, 0, 400}
    // gives 524288. Major 4 with minor 0, or a major below 4, gives 0.
    if (v[0] >= 5) return CombineDirectXVersion(9, 0, 'c');
    if (v[0] != 4 || v[1] == 0) return 0;
    char letter = 0;
    if (v[1] == 9) {
        if (v[3] >= 903) letter = 'c';
        else if (v[3] == 902) letter = 'b';
        else if (v[3] == 901) letter = 'a';
    }
    return CombineDirectXVersion(v[1], 0, letter);
}

int WorkerThreadCount(int processors, bool singleWorker) {
    int maximum = singleWorker ? 1 : 4;
    int n = processors < 1 ? 1 : processors;
    return n < maximum ? n : maximum;
}

static void ReadMachineFacts() {
    auto& m = base::g_engine.machine;
    uint32_t build = 0;
    // An unreadable build number is stored as 255, like an unlisted one.
    m.windowsGeneration = platform::GetOsBuildNumber(&build) ? WindowsGenerationFromBuild(build) : 255;
    int processors = platform::ProcessorCount();
    m.processorCount = static_cast<int8_t>(processors > 127 ? 127 : processors);
    m.workerThreads = WorkerThreadCount(m.processorCount, runtime::g_settings.singleWorkerThread);
    platform::DesktopMetrics d = platform::GetDesktopMetrics();
    m.desktopWidth = d.width;
    m.desktopHeight = d.height;
    m.desktopBits = d.bitsPerPixel;
    // A reported rate under 60, such as 0, is stored as -1.
    m.refreshRate = d.refreshRate < 60 ? -1 : d.refreshRate;
}

// ---- the appended block -------------------------------------------------------------

static bool ReadU32At(std::FILE* f, int64_t offset, uint32_t* value) {
    unsigned char b[4];
    if (!platform::SeekFile(f, offset, SEEK_SET) || std::fread(b, 1, 4, f) != 4) return false;
    *value = base::ReadU32LE(b);
    return true;
}

int InspectAppendedBlock() {
    auto& e = base::g_engine;
    std::vector<unsigned char> res;
    uint32_t blockOffset = 0;
    // Resource 201 of type "QV_RES" holds the block's offset in its first four bytes; a missing or
    // shorter resource leaves the offset 0.
    if (platform::ReadOwnResource("QV_RES", 201, &res) && res.size() >= 4) blockOffset = base::ReadU32LE(res.data());

    int64_t fileLength = 0;
    uint32_t packOffset = 0, previewSize = 0;
    bool headerRead = false;
    if (std::FILE* f = platform::OpenFile(e.paths.modulePath, "rb")) {
        uint32_t magic = 0;
        // The header is three little-endian words: the magic, the pack offset at +4 and the
        // preview size at +8; the preview picture itself starts at +16.
        if (blockOffset != 0 && ReadU32At(f, blockOffset, &magic) && magic == kAppendedMagic) {
            // A block cut short after its magic is not an appended block.
            headerRead = ReadU32At(f, int64_t(blockOffset) + 4, &packOffset) &&
                         ReadU32At(f, int64_t(blockOffset) + 8, &previewSize);
        }
        // A failed seek or a negative tell leaves the length 0, which makes the executable count
        // as ordinary below.
        if (platform::SeekFile(f, 0, SEEK_END)) fileLength = platform::TellFile(f);
        if (fileLength < 0) fileLength = 0;
        std::fclose(f);
    }

    if (blockOffset == 0) {
        EngineMessage(nullptr, "FS");
        return -1;
    }
    // Offset 4 means an ordinary executable even when a magic is found there, and an offset equal
    // to the file length leaves no room for a block.
    if (blockOffset == 4 || fileLength == 0 || fileLength == blockOffset) return 0;
    if (!headerRead) return 0;
    e.appendedBlockOffset = blockOffset;
    e.appendedPackOffset = packOffset;
    e.appendedPackMode = true;
    e.packedMode = true;
    if (previewSize != 0) {
        e.screenSaverMode = true;
        g_startup.previewSize = previewSize;
    }
    return 1;
}

// ---- the screen saver -----------------------------------------------------------------

static char OptionLetter(const char* arg) {
    // The letter after "/" or "-" is lower-cased: "/P", "-p" and "/p:123" all give 'p'; anything
    // shorter or unprefixed gives 0.
    if (!arg || std::strlen(arg) < 2 || (arg[0] != '/' && arg[0] != '-')) return 0;
    char c = arg[1];
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Reads the preview picture (a bottom-up 24-bit BMP file inside the
// appended block) and shows it in the parent window until it closes. Rows of
// a BMP are padded to 4 bytes; a picture whose rows do not fit in the stored
// size is not shown.
static void RunPreview(intptr_t parent) {
    const auto& e = base::g_engine;
    std::vector<unsigned char> bmp;
    // The size must cover the 14-byte file header and the 40-byte info header and be at most 64
    // MiB; a failed read leaves the buffer empty.
    if (g_startup.previewSize >= 54 && g_startup.previewSize <= 64u * 1024 * 1024) {
        if (std::FILE* f = platform::OpenFile(e.paths.modulePath, "rb")) {
            bmp.resize(g_startup.previewSize);
            if (!platform::SeekFile(f, int64_t(e.appendedBlockOffset) + 16, SEEK_SET) ||
                std::fread(bmp.data(), 1, bmp.size(), f) != bmp.size())
                bmp.clear();
            std::fclose(f);
        }
    }
    int width = 0, height = 0, stride = 0;
    const unsigned char* rows = nullptr;
    if (bmp.size() >= 54) {
        // Width, height and bit count sit at their fixed places in the BMP headers; rows are taken
        // to start at byte 54.
        int32_t w = static_cast<int32_t>(base::ReadU32LE(&bmp[18]));
        int32_t h = static_cast<int32_t>(base::ReadU32LE(&bmp[22]));
        uint16_t bits = base::ReadU16LE(&bmp[28]);
        if (bits == 24 && w > 0 && h > 0 && w <= 8192 && h <= 8192) {
            // Each row is padded to a multiple of 4: width 101 needs 303 bytes and takes 304, so a
            // 101 by 50 picture needs 54 + 304*50 = 15254 bytes.
            int64_t s = (int64_t(w) * 3 + 3) & ~int64_t(3);
            if (54 + s * h <= int64_t(bmp.size())) {
                width = w;
                height = h;
                stride = static_cast<int>(s);
                rows = &bmp[54];
            }
        }
    }
    // If any check fails the preview still runs, with width, height and stride 0 and no rows.
    platform::RunScreenSaverPreview(parent, width, height, rows, stride);
}

bool ScreenSaverCheckEnds(int argc, const char* const* argv) {
    // "/p <handle>" runs the preview and "/a <x>" ends at once. "/c" alone, "/c:1234" or no
    // argument shows the information box. Anything else, such as "/s", lets the engine start.
    char letter = argc >= 2 ? OptionLetter(argv[1]) : 0;
    if (argc == 3 && letter == 'p') {
        RunPreview(static_cast<intptr_t>(std::atol(argv[2])));
        return true;
    }
    if (argc == 3 && letter == 'a') return true;
    if ((argc == 2 && letter == 'c') || argc == 1) {
        platform::ShowMessageBox(nullptr, kTextScreenSaverInfo.sjis, kTextInfoCaption.sjis,
                                 platform::kMbOk | platform::kMbSystemModal);
        return true;
    }
    return false;
}

// ---- mutexes ----------------------------------------------------------------------------

void ReleaseMutexSlots() {
    // Runs on every exit path of EngineMain and again from ResetStartupState; slots already handed
    // off are null.
    for (auto& slot : g_startup.mutexSlots) {
        if (!slot) continue;
        platform::ReleaseNamedMutex(slot);
        platform::CloseNamedMutex(slot);
        slot = nullptr;  // a second release finds nothing to do
    }
}

// Creates a mutex slot; false (slot left empty) when it fails or existed.
static bool CreateSlot(int slot, const std::string& name) {
    bool existed = false;
    platform::MutexHandle h = platform::CreateNamedMutex(name.c_str(), &existed);
    // If the name already had a handle, this one is closed at once, so only the first creator
    // keeps the name open and this call fails.
    if (h && existed) {
        platform::CloseNamedMutex(h);
        h = nullptr;
    }
    g_startup.mutexSlots[slot] = h;
    return h != nullptr;
}

void RequestQuit() {
    // Mode 2 is stored before the close is posted, so the window procedure reads it when handling
    // the close.
    base::SetQuitFlag();
    g_mainWindow.closeMode = 2;
    if (g_mainWindow.handle) platform::PostWindowMessage(g_mainWindow.handle, platform::kWmClose, 0, 0);
}

// ---- the initialisation sequence ---------------------------------------------------------------

static void BuildOneTimeTables() {
    if (g_startup.oneTimeTablesBuilt) return;
    g_startup.oneTimeTablesBuilt = true;
    hooks::InitErrorTextBuffer();
    base::MtSeed(base::g_engine.random, platform::TimeGetTime());
    std::srand(static_cast<unsigned>(platform::UnixTime()));
    hooks::BuildBlendTables();
    uint16_t v[4];
    base::g_engine.machine.directXVersion =
        platform::GetSystemDllVersion("ddraw.dll", v) ? DirectXVersionFromFileVersion(v) : 0;
}

int InitialiseEngine(int argc, const char* const* argv) {
    auto& e = base::g_engine;
    // Every nonzero return ends start-up with 1, and EngineMain still calls ShutdownEngine
    // afterwards; this is why each later start step records a flag.
    FillArgumentTable(argc, argv, &e.args);
    if (hooks::ReadSettingsFile() != 0) return 1;
    if (hooks::ChooseSaveFolder() != 0) return 1;
    hooks::InstallPixelPrimitives();
    ReadMachineFacts();
    // Generation codes 1 to 19 are refused; the unknown code 255 is outside the range and passes.
    if (e.machine.windowsGeneration >= 1 && e.machine.windowsGeneration <= 19) {
        EngineMessage(kTextErrorCaption.sjis, "%s", kTextOldWindows.sjis);
        return 1;
    }
    hooks::BuildNameLengthTable();
    hooks::BuildScriptKey();
    // Both switches are matched ignoring ASCII case and end start-up after their action.
    if (base::EqualsIgnoreAsciiCase(e.args.entry[1], "/qvcfg")) {
        platform::ShellOpen(kTextSettingsProgram.sjis, "/qvcfg");
        return 1;
    }
    if (base::EqualsIgnoreAsciiCase(e.args.entry[1], "/info")) {
        hooks::ShowLicenseNotices();
        return 1;
    }
    LoadSupportDlls();
    if (hooks::MountPackArchives() != 0) return 1;
    if (!runtime::g_dlls.snp) return 1;
    if (!e.appendedPackMode) {
        // Only an executable without an appended pack takes the folder mutex. A second executable
        // in the same game folder fails here, calls BringWindowToFront with its instance name and
        // ends.
        if (!CreateSlot(2, e.paths.folderInstanceName)) {
            platform::BringWindowToFront(e.paths.instanceName.c_str());
            ReleaseMutexSlots();
            return 1;
        }
        // From here on the folder mutex alone guards the game folder.
        platform::MutexHandle instance = g_startup.mutexSlots[1];
        g_startup.mutexSlots[1] = nullptr;
        if (instance) {
            platform::ReleaseNamedMutex(instance);
            platform::CloseNamedMutex(instance);
        }
    }
    if (e.packedMode) {
        e.paths.dataFolder = e.paths.gameFolder;
    } else if (hooks::RunCompilerBridge() != 0) {
        return 1;
    }
    BuildOneTimeTables();
    e.gameFolderReadOnly = !platform::CanWriteInFolder(e.paths.dataFolder);
    platform::InitCommonControls();
    if (hooks::CreateWindowRecords() != 0) return 1;
    if (hooks::ReadEngineConfiguration() != 0) return 1;
    runtime::g_frame.threadedMode = runtime::g_settings.threadedMode;
    runtime::SetDebugMode(runtime::g_settings.debugMode);
    InstallVmHost();
    if (runtime::g_settings.disableComposition && e.machine.windowsGeneration >= 65 &&
        e.machine.windowsGeneration != 255)
        platform::DisableDesktopComposition();

    hooks::ApplyInitialWindowSizes();
    int w = runtime::g_settings.width, h = runtime::g_settings.height;
    // Either failure is reported through ReportErrorCode and start-up continues to the window;
    // widths above 8192 are not allocated at all.
    if (w > 8192) {
        EngineMessage("", kTextFrameBufferTooLarge.sjis, w, h);
        hooks::ReportErrorCode(runtime::kErrOutOfMemory, nullptr);
    } else if (hooks::AllocateFrameBuffer(w, h) != 0) {
        hooks::ReportErrorCode(runtime::kErrFileNoMemory, "");
    }
    hooks::SetWindowRecordTitle(runtime::g_settings.title);
    if (!CreateMainWindow(e.paths.instanceName.c_str(), runtime::g_settings.title, w, h, runtime::g_settings.showMode != 1)) {
        EngineMessage(kTextErrorCaption.sjis, "%s", kTextWindowNotCreated.sjis);
        return 1;
    }
    platform::ShowCursor(false);
    platform::ShowCursor(true);
    if (e.screenSaverMode) platform::DetachInputMethod(g_mainWindow.handle);
    // timerRaised records that the period was begun, so ShutdownEngine ends it only then and with
    // the same value.
    g_startup.timerPeriod = platform::TimerPeriodMin();
    platform::TimerBeginPeriod(g_startup.timerPeriod);
    g_startup.timerRaised = true;
    hooks::SetFullScreenDepth(e.machine.desktopBits);
    hooks::CreateMenuBarWindow();
    if (hooks::SetUpRendererAndTrees() != 0) return 1;
    // Sound mode 0 skips the device. On success any mode becomes 1. On failure, mode 2 ends
    // start-up, while mode 1 continues with sound off (mode 0).
    if (runtime::g_settings.soundMode != 0) {
        if (hooks::OpenSoundDevice() == 0) {
            runtime::g_settings.soundMode = 1;
        } else {
            bool required = runtime::g_settings.soundMode == 2;
            runtime::g_settings.soundMode = 0;
            if (required) return 1;
        }
    }
    hooks::CountJoysticks();
    runtime::g_pacer.currentFrameTime = 0;
    platform::LocalTime t = platform::GetLocalTime();
    uint16_t stamp[8] = {t.year, t.month, t.dayOfWeek, t.day, t.hour, t.minute, t.second, t.milliseconds};
    std::memcpy(g_startup.startTime, stamp, sizeof stamp);

    std::string d3dx = e.paths.gameFolder + "\\d3dx9_43.dll";
    bool d3dxFound = hooks::FindFileInSources(d3dx.c_str());
    // The emote driver loads on a known generation code of 65 or more, or whenever d3dx9_43.dll is
    // found in a file source; the probe and the renderer check need it loaded.
    if ((e.machine.windowsGeneration >= 65 && e.machine.windowsGeneration != 255) || d3dxFound)
        g_startup.emoteLoaded = hooks::LoadEmoteDriver();
    if (e.machine.windowsGeneration >= 80 && e.machine.windowsGeneration != 255) LoadGestureDll();
    hooks::LoadWebpDll();
    if (g_startup.emoteLoaded) hooks::SystemInformationProbe();
    if (hooks::StartScripts() != 0) {
        RequestQuit();
        return 1;
    }
    // Each started flag is set right after its start succeeds, so shutdown waits only for threads
    // that exist; the script thread starts only in threaded mode.
    hooks::StartPixelWorkers();
    g_startup.workersStarted = true;
    if (hooks::StartSoundThread() != 0) return 1;
    g_startup.soundThreadStarted = true;
    if (runtime::g_frame.threadedMode) {
        if (!StartScriptThread()) return 1;
        g_startup.scriptThreadStarted = true;
    }
    runtime::ResetClocks(platform::TimeGetTime());
    hooks::ClearMemorySaveSlots();
    if (g_startup.emoteLoaded) {
        // 1 shows a message and continues; -1 sets the quit flag and ends start-up.
        int r = hooks::RendererCheck();
        if (r == 1) {
            EngineMessage("", "%s", kTextGpuFallback.sjis);
        } else if (r == -1) {
            base::SetQuitFlag();
            return 1;
        }
    }
    return 0;
}

// ---- shutdown and restart ----------------------------------------------------------------------

static void WaitForThreadState(const int8_t& state, bool (*ended)(int8_t)) {
    // Polls under the engine lock every millisecond with no time limit, so it returns only once
    // the watched thread has written an ending state.
    for (;;) {
        {
            std::lock_guard g(base::EngineLock());
            if (ended(state)) return;
        }
        platform::Sleep(1);
    }
}

void ShutdownEngine() {
    auto& e = base::g_engine;
    // The quit flag goes up before the waits so that every thread leaves
    // its loop, however the engine came to end.
    base::SetQuitFlag();
    if (g_startup.soundThreadStarted)
        WaitForThreadState(e.soundThreadState, [](int8_t s) { return s != base::kThreadRunning; });
    if (g_startup.scriptThreadStarted) {
        WaitForThreadState(e.scriptThreadState, [](int8_t s) { return s == base::kScriptThreadEnded; });
        JoinScriptThread();
    }
    if (g_startup.workersStarted) hooks::StopPixelWorkers();
    if (g_startup.emoteLoaded) hooks::ShutDownEmote();
    if (g_startup.emoteLoaded) hooks::ReleaseRenderer();
    hooks::ReleaseMoviesAndSound();
    hooks::DestroyMenus();
    hooks::LeaveFullScreen();
    platform::ShowCursor(true);
    if (g_startup.timerRaised) platform::TimerEndPeriod(g_startup.timerPeriod);
    hooks::ReleaseTextObjects();
    hooks::FreeScriptFiles();
    resources::ClearPreloadCache();
    hooks::ReleaseFlashHost();
    FreeSupportDlls();
    hooks::FreeAddOnDlls();
    if (g_mainWindow.handle) {
        // A start-up that failed after creating the window leaves it open.
        platform::DestroyWindow(g_mainWindow.handle);
        g_mainWindow.handle = nullptr;
    }
}

void RestartEngine() { platform::StartProgram(base::g_engine.paths.modulePath, {}); }

// ---- the process -----------------------------------------------------------------------------------

int EngineMain(int argc, const char* const* argv) {
    auto& e = base::g_engine;
    // While another process is still starting, this one ends with exit code 0 and no message.
    if (!CreateSlot(0, "orvane1")) return 0;
    ComputePaths(platform::ModuleFileName(), &e.paths);
    e.paths.appDataFolder = platform::GetSpecialFolder(platform::SpecialFolder::AppData);
    e.paths.documentsFolder = platform::GetSpecialFolder(platform::SpecialFolder::Documents);
    // A second copy of the same executable path fails here, calls BringWindowToFront with its
    // instance name and exits with 0.
    if (!CreateSlot(1, e.paths.instanceName)) {
        platform::BringWindowToFront(e.paths.instanceName.c_str());
        ReleaseMutexSlots();
        return 0;
    }
    // Once the instance mutex is held the start-up mutex is released, so other starts are held
    // back only until here.
    platform::MutexHandle startup = g_startup.mutexSlots[0];
    g_startup.mutexSlots[0] = nullptr;
    platform::ReleaseNamedMutex(startup);
    platform::CloseNamedMutex(startup);

    platform::SetWorkingFolder(e.paths.gameFolder);
    if (InspectAppendedBlock() < 0) {
        ReleaseMutexSlots();
        return 0;
    }
    if (e.screenSaverMode && ScreenSaverCheckEnds(argc, argv)) {
        ReleaseMutexSlots();
        return 0;
    }
    platform::ComInitialize();
    // ShutdownEngine runs whether or not initialisation succeeded.
    if (InitialiseEngine(argc, argv) == 0) MainLoop();
    ShutdownEngine();
    platform::ComUninitialize();
    ReleaseMutexSlots();
    // The restart comes after the mutexes are released, so the new process can take the start-up
    // and instance mutexes.
    if (e.restart.load()) RestartEngine();
    return static_cast<int>(g_mainLoop.lastWParam);
}

void ResetStartupState() {
    ReleaseMutexSlots();
    g_startup = StartupFacts{};
}

}  // namespace shell
