// engine_config.cpp -- reads the settings file and the compiled engine configuration and hands their values to the rest of the engine.
#include "shell/engine_config.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

#include "base/bytes.h"
#include "base/engine_state.h"
#include "platform/file.h"
#include "resources/file_lookup.h"
#include "runtime/error_report.h"
#include "shell/subsystem_hooks.h"

namespace shell {


// ---- the settings file -------------------------------------------------------------------

namespace {

using ApplyFn = void (*)(uint32_t v);

// Each Apply function takes one raw value of the file and ignores it when out of its range, so a
// bad value keeps the setting's earlier state; this one accepts 0 and 1.
void ApplyMoviePath(uint32_t v) {
    if (v <= 1) runtime::g_settings.movieMode = static_cast<int>(v);
}
void ApplyComposition(uint32_t v) {
    if (v <= 1) runtime::g_settings.disableComposition = v == 1;
}
void ApplyStoredD1(uint32_t v) {
    if (v <= 1) runtime::g_playerSettings.storedD1 = static_cast<uint8_t>(v);
}
void ApplyMmx(uint32_t v) {
    if (v <= 1) runtime::g_playerSettings.mmxAllowed = static_cast<uint8_t>(v);
}
void ApplySse(uint32_t v) {
    if (v <= 1) runtime::g_playerSettings.sseAllowed = static_cast<uint8_t>(v);
}
void ApplyWorkers(uint32_t v) {
    // Only 0 changes anything: any other value leaves singleWorkerThread as it was, and it is
    // never set back to false here.
    if (v == 0) runtime::g_settings.singleWorkerThread = true;
}
void ApplyStoredD5(uint32_t v) {
    if (v <= 1) runtime::g_playerSettings.storedD5 = static_cast<uint8_t>(v);
}
void ApplyFullScreenMode(uint32_t v) {
    if (v <= 1) runtime::g_playerSettings.fullScreenKeepsDesktop = static_cast<uint8_t>(v);
}
void ApplyScaling(uint32_t v) {
    // The file's value picks a different mode number: 0 gives 1, 1 gives 2, 2 gives 3, 3 gives 0;
    // 4 and above are ignored.
    static constexpr uint8_t kMode[] = {1, 2, 3, 0};
    if (v < std::size(kMode)) runtime::g_playerSettings.fullScreenScaling = kMode[v];
}
void ApplyQuality(uint32_t v) {
    struct Pair {
        uint8_t level, filter;
    };
    // Value 0 gives level 3 with the filter on, value 3 gives level 0 with it off; 4 and above
    // change neither.
    static constexpr Pair kQuality[] = {{3, 1}, {2, 1}, {1, 1}, {0, 0}};
    if (v >= std::size(kQuality)) return;
    runtime::g_playerSettings.qualityLevel = kQuality[v].level;
    runtime::g_playerSettings.filterSwitch = kQuality[v].filter;
}
void ApplyTitleDoubleClick(uint32_t v) {
    if (v <= 1) runtime::g_playerSettings.titleDoubleClickToScripts = static_cast<uint8_t>(v);
}
void ApplyScriptSwitch(uint32_t v) {
    if (v <= 1) runtime::g_playerSettings.scriptSwitch121 = static_cast<uint8_t>(v);
}
void ApplyDeviceChoice(uint32_t v) {
    if (v <= 1) runtime::g_playerSettings.deviceSecondChoice = static_cast<uint8_t>(v);
}
void ApplyTextures16(uint32_t v) {
    if (v <= 1) runtime::g_playerSettings.textures16 = static_cast<uint8_t>(v);
    // The depth and format follow the switch as it now stands.
    runtime::g_playerSettings.textureDepth = runtime::g_playerSettings.textures16 ? 16 : 32;
    runtime::g_playerSettings.textureFormat = runtime::g_playerSettings.textures16 ? runtime::kTextureFormatA4R4G4B4 : runtime::kTextureFormatA8R8G8B8;
}
void ApplyDither(uint32_t v) {
    if (v <= 1) runtime::g_playerSettings.dither16 = static_cast<uint8_t>(v);
}
void ApplyStoredD15(uint32_t v) {
    if (v <= 2) runtime::g_playerSettings.storedD15 = static_cast<uint8_t>(v);
}

// The values in the order they are applied; d11, d16..d21 and d23..d31 are not read.
struct SettingRow {
    uint8_t index;
    ApplyFn apply;
};
// Rows run in this order, so d22 takes effect second, before d1; only d13's row touches more than
// one setting.
constexpr SettingRow kSettingRows[] = {
    {0, ApplyMoviePath},       {22, ApplyComposition}, {1, ApplyStoredD1},
    {2, ApplyMmx},             {3, ApplySse},          {4, ApplyWorkers},
    {5, ApplyStoredD5},        {6, ApplyFullScreenMode}, {7, ApplyScaling},
    {8, ApplyQuality},         {9, ApplyTitleDoubleClick}, {10, ApplyScriptSwitch},
    {12, ApplyDeviceChoice},   {13, ApplyTextures16},  {14, ApplyDither},
    {15, ApplyStoredD15},
};

}  // namespace

void ApplySettingsValues(const uint32_t (&d)[runtime::kSettingsValues]) {
    for (const SettingRow& row : kSettingRows) row.apply(d[row.index]);
    // Set after the rows, so no value of the file can change these limits or leave fileRead false.
    runtime::g_playerSettings.tileLimitWidth = 512;
    runtime::g_playerSettings.tileLimitHeight = 256;
    // The quality rows give only 0 or 1, so this bounds a filterSwitch kept from before when d8
    // was out of range.
    if (runtime::g_playerSettings.filterSwitch > 1) runtime::g_playerSettings.filterSwitch = 1;
    runtime::g_playerSettings.fileRead = true;
}

int ReadSettingsFile() {
    const std::string path = base::g_engine.paths.gameFolder + runtime::kSettingsFileName;
    std::FILE* f = platform::OpenFile(path, "rb");
    // Without the file nothing is applied at all, not even the fixed assignments of
    // ApplySettingsValues.
    if (!f) return 0;
    uint8_t bytes[runtime::kSettingsValues * 4] = {};
    size_t got = 0;
    // fread may return fewer bytes than asked; the loop reads until the buffer is full or a read
    // yields nothing, which covers both end of file and a read error.
    while (got < sizeof bytes) {
        size_t n = std::fread(bytes + got, 1, sizeof bytes - got, f);
        if (n == 0) break;
        got += n;
    }
    std::fclose(f);
    // Values the file does not reach stay 0.
    uint32_t d[runtime::kSettingsValues];
    // Bytes start zeroed, so a 10-byte file fills d0 and d1, gives d2 its two low bytes with the
    // rest 0, and leaves d3 onward 0.
    for (int i = 0; i < runtime::kSettingsValues; ++i) d[i] = base::ReadU32LE(bytes + 4 * i);
    ApplySettingsValues(d);
    return 0;
}

// ---- the engine configuration ----------------------------------------------------------

int TextureSideFor(int side) {
    // E.g. 800 gives 1024, 2048 gives 2048, 3000 gives 4096; any side of 256 or less, including 0,
    // gives 256.
    for (int t : {256, 512, 1024, 2048})
        if (side <= t) return t;
    return 4096;
}

int32_t ParseEngineConfiguration(const uint8_t* data, size_t size, int desktopWidth, int desktopHeight,
                                 runtime::EngineConfiguration* out) {
    // kConfigFixedSize equals kCfgTitle, so this keeps every fixed field up to the title length
    // inside the data.
    if (!data || size < base::kConfigFixedSize) return runtime::kErrConfigDamaged;
    const size_t titleLength = base::ReadU16LE(data + kCfgTitleLength);
    // size - kCfgTitle cannot wrap after the check above; the whole title must fit in the bytes
    // after offset 78.
    if (titleLength > size - kCfgTitle) return runtime::kErrConfigDamaged;

    runtime::EngineConfiguration c;
    std::memcpy(c.imageOrder, data + kCfgImageOrder, sizeof c.imageOrder);
    std::memcpy(c.soundOrder, data + kCfgSoundOrder, sizeof c.soundOrder);

    int32_t w = static_cast<int32_t>(base::ReadU32LE(data + kCfgWidth));
    int32_t h = static_cast<int32_t>(base::ReadU32LE(data + kCfgHeight));
    // Both 0 means the desktop size; a single 0, e.g. 0 by 480, fails the width minimum of 128 and
    // counts as damaged.
    if (w == 0 && h == 0) {
        w = desktopWidth;
        h = desktopHeight;
    } else if (w < kMinScreenWidth || w > kMaxScreenWidth || h < kMinScreenHeight || h > kMaxScreenHeight) {
        return runtime::kErrConfigDamaged;
    }
    c.width = w;
    c.height = h;
    c.visible = data[kCfgVisible];

    // The title up to its first zero byte; only as much as could be accepted
    // is copied, one byte more tells a title that is too long.
    const char* title = reinterpret_cast<const char*>(data + kCfgTitle);
    // At most kMaxTitleBytes + 1 bytes are scanned: finding no zero within them marks the title
    // too long, whatever titleLength says beyond that.
    const size_t copy = titleLength < base::kMaxTitleBytes + 1 ? titleLength : base::kMaxTitleBytes + 1;
    size_t n = 0;
    while (n < copy && title[n] != '\0') ++n;
    if (n > base::kMaxTitleBytes) return runtime::kErrConfigTitleTooLong;
    std::memcpy(c.title, title, n);
    c.title[n] = '\0';
    // An empty title, including one whose first byte is 0, becomes a single space.
    if (n == 0) std::strcpy(c.title, " ");

    const uint32_t threaded = base::ReadU32LE(data + kCfgThreaded);
    // Unlike the byte fields, the threaded field is read whole and must be exactly 0 or 1.
    if (threaded > 1) return runtime::kErrConfigDamaged;
    c.threadedMode = static_cast<uint8_t>(threaded);
    c.debugMode = data[kCfgDebug];
    c.soundMode = data[kCfgSoundMode];
    c.resizable = data[kCfgResizable];
    c.windowFrame = data[kCfgWindowFrame];
    c.unused60 = data[kCfgUnused60];
    c.unpackedCacheSwitch = data[kCfgUnpackedCache];
    c.packedCacheSwitch = data[kCfgPackedCache];
    *out = c;
    return 0;
}

int ReadEngineConfiguration() {
    resources::FileRequest request;
    if (resources::ReadDataFile(&request, base::kConfigFile) != 0) {
        std::free(request.data);
        return -1;
    }
    const auto& m = base::g_engine.machine;
    runtime::EngineConfiguration c;
    const int32_t error = ParseEngineConfiguration(request.data, request.size, m.desktopWidth, m.desktopHeight, &c);
    std::free(request.data);
    if (error != 0) {
        runtime::ReportErrorPlain(error, true);
        return 1;
    }

    // The texture size is chosen once; a size set earlier stays.
    c.textureWidth = runtime::g_engineConfig.textureWidth;
    c.textureHeight = runtime::g_engineConfig.textureHeight;
    if (c.textureWidth == 0 && c.textureHeight == 0) {
        c.textureWidth = TextureSideFor(c.width);
        c.textureHeight = TextureSideFor(c.height);
    }
    runtime::g_engineConfig = c;

    // The file lookup keeps its own copy of the search orders and cache switches, so they are
    // copied over separately.
    auto& lookup = resources::g_lookup.config;
    std::memcpy(lookup.imageOrder, c.imageOrder, sizeof lookup.imageOrder);
    std::memcpy(lookup.soundOrder, c.soundOrder, sizeof lookup.soundOrder);
    lookup.unpackedCacheSwitch = c.unpackedCacheSwitch;
    lookup.packedCacheSwitch = c.packedCacheSwitch;

    runtime::g_settings.width = c.width;
    runtime::g_settings.height = c.height;
    runtime::g_settings.showMode = c.visible;
    runtime::g_settings.threadedMode = c.threadedMode != 0;
    runtime::g_settings.debugMode = c.debugMode != 0;
    runtime::g_settings.soundMode = c.soundMode;
    std::memcpy(runtime::g_settings.title, c.title, sizeof c.title);
    return 0;
}

}  // namespace shell
