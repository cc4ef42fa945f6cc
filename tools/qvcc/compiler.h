// compiler.h -- compiling ORVANE sources into the in-memory program, and the whole project into qvbin files.
#pragma once
#include <string>
#include <vector>

#include "qvcc/command_table.h"
#include "qvcc/diagnostics.h"
#include "qvcc/program.h"
#include "qvcc/source_text.h"

namespace qvcc {

struct SourceFile {
    std::string path;    // shown in messages (UTF-8)
    std::string name;    // script-list name: relative path with "\" separators (UTF-8; converted on output)
    std::string bytes;   // file contents
};

struct CompileInput {
    std::vector<SourceFile> files;   // script numbers follow this order
    ConfigOut config;
};

// Compiles every file. Returns false when any error was reported; the
// diagnostics then hold every error found (compilation goes on after errors).
// `texts` receives the decoded sources (kept for the caret display).
bool CompileProgram(const CompileInput& in, const CommandTable& table, Program& out, Diagnostics& diag,
                    std::vector<SourceText>& texts);

}  // namespace qvcc
