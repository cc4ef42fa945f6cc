// fuzz_error_texts.cpp -- an error-text file from arbitrary bytes: the table
// is loaded, and every text it holds is formatted as a report would, with a
// position header and a mix of string, 32-bit and 64-bit arguments.
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "vm/error_report.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vm::LoadErrorTexts(std::vector<uint8_t>(data, data + size));
    const vm::ErrorArg args[] = {vm::ToErrorArg("LAYER"), vm::ToErrorArg("bg/face"), vm::ToErrorArg(int64_t{-1} << 40),
                                 vm::ToErrorArg(7), vm::ToErrorArg(2.5)};
    const vm::ScriptPosition pos{"scene\\%s%n.txt", 12};
    // The codes named in the file (read back as the loader saw them).
    for (size_t off = 16; off + 4 <= size && off < 16 + 64 * 1024; off += 1 + (off % 7)) {
        vm::ErrorCode code = static_cast<vm::ErrorCode>(data[off] | data[off + 1] << 8 | data[off + 2] << 16 |
                                                        static_cast<uint32_t>(data[off + 3]) << 24);
        if (!vm::FindErrorText(code)) continue;
        for (size_t n = 0; n <= std::size(args); ++n) {
            std::string m = vm::BuildErrorMessage(code, &pos, std::span(args, n));
            if (m.size() >= vm::kErrorMessageCap && code != 100000) __builtin_trap();
        }
    }
    vm::ClearErrorTexts();
    return 0;
}
