// fuzz_headless_script.cpp -- the headless engine's session-script parser.
#include <cstdint>
#include <string>

#include "shell/headless_script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    shell::HeadlessScript script;
    std::string error;
    // The explicit size keeps zero bytes in the text; the result and error are dropped, so only a
    // crash or sanitizer report counts.
    shell::ParseHeadlessScript(std::string(reinterpret_cast<const char*>(data), size), &script, &error);
    return 0;
}
