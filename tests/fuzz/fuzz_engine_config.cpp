// fuzz_engine_config.cpp -- the compiled engine configuration and the settings values from arbitrary bytes: nothing is read past the image, and an accepted configuration keeps its ranges and its title bound.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/bytes.h"
#include "shell/engine_config.h"
#include "shell/engine_reset.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An exact-size copy: a read past the end is a sanitizer report.
    std::vector<uint8_t> image(data, data + size);
    runtime::EngineConfiguration c;
    const int32_t r = shell::ParseEngineConfiguration(image.empty() ? nullptr : image.data(), image.size(), 1920, 1080, &c);
    if (r == 0) {
        const size_t titleLength = std::strlen(c.title);
        const bool desktop = c.width == 1920 && c.height == 1080;
        const bool inRange = c.width >= shell::kMinScreenWidth && c.width <= shell::kMaxScreenWidth &&
                             c.height >= shell::kMinScreenHeight && c.height <= shell::kMaxScreenHeight;
        if (titleLength == 0 || titleLength > base::kMaxTitleBytes || !(desktop || inRange) || c.threadedMode > 1)
            std::abort();
    } else if (r != runtime::kErrConfigDamaged && r != runtime::kErrConfigTitleTooLong) {
        std::abort();
    }

    // The same bytes as a settings file: its first 128 bytes, the rest 0.
    uint8_t bytes[runtime::kSettingsValues * 4] = {};
    std::memcpy(bytes, data, size < sizeof bytes ? size : sizeof bytes);
    uint32_t d[runtime::kSettingsValues];
    for (int i = 0; i < runtime::kSettingsValues; ++i) d[i] = base::ReadU32LE(bytes + 4 * i);
    shell::ResetEngine();
    shell::ApplySettingsValues(d);
    const auto& p = runtime::g_playerSettings;
    if (p.filterSwitch > 1 || p.qualityLevel > 3 || p.fullScreenScaling > 3 || (p.textureDepth != 16 && p.textureDepth != 32))
        std::abort();
    return 0;
}
