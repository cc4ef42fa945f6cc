// fuzz_text_readers.cpp -- the readers of script-given texts and game files:
// MATH's formula reader, the CSV field scanner and counter, the text-line
// scanner, and the Shift-JIS substring, width and case conversions. The
// first byte picks the reader and its numbers; the rest is the text.
#include <cstdint>
#include <string>
#include <string_view>

#include "base/sjis_width.h"
#include "vm/commands_file.h"
#include "vm/commands_util.h"
#include "vm/var_edit.h"

namespace {

bool Sink(void* context, int64_t k, std::string_view text) {
    auto* total = static_cast<uint64_t*>(context);
    *total += uint64_t(k) + text.size();
    if (!text.empty()) *total += uint8_t(text.front()) + uint8_t(text.back());   // touch both ends
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t pick = data[0];
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    uint64_t total = 0;
    switch (pick % 5) {
        case 0:
            total += uint64_t(vm::FormulaValue(text));
            break;
        case 1: {
            const int64_t fields = vm::ScanCsvFields(text, Sink, &total);
            // Every scanned line holds at least the fields the counter gives it.
            if (vm::CountCsvFields(text) > fields) __builtin_trap();
            break;
        }
        case 2:
            vm::ScanTextLines(text, int64_t(pick >> 3), Sink, &total);
            break;
        case 3: {
            std::string out;
            const int64_t start = int64_t(pick >> 3) - 2, count = int64_t(pick & 7) - 1;
            vm::SjisSubstring(text, start, count, &out);
            vm::SjisDelete(text, start, count, &out);
            total += uint64_t(vm::SjisLength(text));
            break;
        }
        case 4: {
            const std::string full = base::ToFullWidth(text);
            total += base::ToHalfWidth(full).size() + base::UpperAllLetters(text).size() +
                     base::LowerAllLetters(text).size();
            break;
        }
    }
    volatile uint64_t sink = total;
    (void)sink;
    return 0;
}
