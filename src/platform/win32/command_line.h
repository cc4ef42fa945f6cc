// command_line.h -- building a Windows command line from separate arguments,
// so that the started program's parser (CommandLineToArgvW or the C library's)
// gives back exactly the arguments that were passed.
#pragma once
#include <string>
#include <vector>

namespace platform::win32 {

// Tells whether a byte starts a double-byte character in the code page the
// command line will be read with. Trail bytes of such characters are never
// taken for '\\' or '"'.
using LeadBytePredicate = bool (*)(unsigned char c);

// Appends one argument, quoted when it is empty or holds a space, tab, line
// feed, vertical tab or '"'; inside quotes, backslashes are doubled only where
// they precede a '"' or the closing quote.
void AppendQuotedArgument(std::string& line, const std::string& arg, LeadBytePredicate isLead);

// "program" arg1 arg2 ...: the program is always quoted (it is read up to the
// next quote with no escapes), each argument as AppendQuotedArgument.
std::string BuildCommandLine(const std::string& program, const std::vector<std::string>& args,
                             LeadBytePredicate isLead);

}  // namespace platform::win32
