// command_line.cpp -- Windows command-line quoting that survives a round trip
// through the system's argument parser, Shift-JIS characters included.
#include "platform/win32/command_line.h"

namespace platform::win32 {

void AppendQuotedArgument(std::string& line, const std::string& arg, LeadBytePredicate isLead) {
    bool needsQuotes = arg.empty() || arg.find_first_of(" \t\n\v\"") != std::string::npos;
    if (!needsQuotes) {
        line += arg;
        return;
    }
    line += '"';
    size_t i = 0;
    while (i < arg.size()) {
        auto c = static_cast<unsigned char>(arg[i]);
        if (isLead && isLead(c) && i + 1 < arg.size()) {
            // A double-byte character: its trail byte may be 0x5C but is no backslash.
            line.append(arg, i, 2);
            i += 2;
            continue;
        }
        if (c != '\\') {
            if (c == '"') line += '\\';
            line += static_cast<char>(c);
            ++i;
            continue;
        }
        // A run of backslashes means itself unless a quote follows it.
        size_t run = 0;
        while (i + run < arg.size() && arg[i + run] == '\\') ++run;
        bool beforeQuote = i + run == arg.size() || arg[i + run] == '"';
        line.append(beforeQuote ? run * 2 : run, '\\');
        i += run;
    }
    line += '"';
}

std::string BuildCommandLine(const std::string& program, const std::vector<std::string>& args,
                             LeadBytePredicate isLead) {
    std::string line = "\"" + program + "\"";
    for (const auto& a : args) {
        line += ' ';
        AppendQuotedArgument(line, a, isLead);
    }
    return line;
}

}  // namespace platform::win32
