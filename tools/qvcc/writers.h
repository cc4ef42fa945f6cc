// writers.h -- byte images of every compiled file in "qvbin", built from the in-memory program.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "qvcc/command_table.h"
#include "qvcc/program.h"

namespace qvcc {

std::string WriteScriptFile(const ScriptOut& s, const base::ScriptKey& key);
std::string WriteScriptList(const Program& p);
std::string WriteVarHeader(const Program& p);
std::string WriteLabels(const Program& p);      // labels must already be grouped by hash top byte
std::string WriteVarDefs(const Program& p);
std::string WriteConfig(const ConfigOut& c);
// "qvc.qbn": command definitions, the 37 file-error texts, the key table.
std::string WriteCommands(const CommandTable& t);

struct ErrorText {
    uint32_t code;
    std::string text;   // Shift-JIS printf format
};
// Parses the error-text source (UTF-8 lines "CODE<TAB or blanks>text" with \n
// escapes, '#' comments). Returns false with `error` set on a malformed line.
bool ParseErrorTexts(std::string_view utf8, std::vector<ErrorText>& out, std::string& error);
std::string WriteErrorTexts(const std::vector<ErrorText>& texts);
std::string_view BuiltinErrorTextsSource();   // errors.txt, embedded at build time

// Every file of the qvbin folder, named as the engine asks for it.
std::vector<OutFile> WriteAll(const Program& p, const CommandTable& t);

}  // namespace qvcc
