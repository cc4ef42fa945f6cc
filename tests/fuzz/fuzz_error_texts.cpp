// fuzz_error_texts.cpp -- an error-text file from arbitrary bytes: the table
// is loaded, and every text it holds is formatted as a report would, with a
// position header and a mix of string, 32-bit and 64-bit arguments.
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "runtime/error_report.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    runtime::LoadErrorTexts(std::vector<uint8_t>(data, data + size));
    const runtime::ErrorArg args[] = {runtime::ToErrorArg("LAYER"), runtime::ToErrorArg("bg/face"), runtime::ToErrorArg(int64_t{-1} << 40),
                                 runtime::ToErrorArg(7), runtime::ToErrorArg(2.5)};
    const runtime::ScriptPosition pos{"scene\\%s%n.txt", 12};
    // The codes named in the file (read back as the loader saw them).
    for (size_t off = 16; off + 4 <= size && off < 16 + 64 * 1024; off += 1 + (off % 7)) {
        runtime::ErrorCode code = static_cast<runtime::ErrorCode>(data[off] | data[off + 1] << 8 | data[off + 2] << 16 |
                                                        static_cast<uint32_t>(data[off + 3]) << 24);
        if (!runtime::FindErrorText(code)) continue;
        for (size_t n = 0; n <= std::size(args); ++n) {
            std::string m = runtime::BuildErrorMessage(code, &pos, std::span(args, n));
            if (m.size() >= runtime::kErrorMessageCap && code != 100000) __builtin_trap();
        }
    }
    runtime::ClearErrorTexts();
    return 0;
}
