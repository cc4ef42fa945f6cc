// script_file.h -- compiled scripts "qvbin\qvt%05d.qbn", the script list,
// the variable-table header, and loading a script with its checks.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "vm/command_table.h"

namespace vm {

// A loaded script. The unscrambled image stays for the life of the program;
// the arrays point into it. Everything here was checked when it loaded:
// command numbers are below 121, each command's arguments lie inside the
// argument section, every expression inside the expression section, every
// jump target at most K, and every parameter id has a definition.
struct ScriptFile {
    std::vector<uint8_t> image;
    uint32_t commandCount = 0;
    std::vector<CommandHandler> runners[2];   // 0: pause-aware runner, 1: the command's handler
    std::vector<uint8_t> numbers;             // command numbers
    std::vector<uint16_t> packed;
    std::vector<uint8_t> argCounts;
    std::vector<uint8_t*> args;               // first argument record of each command
    const uint8_t* expr = nullptr;
    uint32_t exprLength = 0;
    const uint8_t* lines = nullptr;           // K little-endian source line numbers
};

struct ScriptList {
    std::vector<std::string> names;           // by script number
    std::vector<uint8_t> hasName;
    std::vector<uint32_t> values;             // by record position
    std::vector<std::unique_ptr<ScriptFile>> files;
};
extern ScriptList g_scriptList;

// The variable-table header: V and the value handed to system variable 124.
struct VarHeader {
    int32_t highestVariable = 0;
    uint32_t gameValue = 0;
};
extern VarHeader g_varHeader;

// Parsers of file images (return 0 or an ErrorCode, report nothing).
int ParseScriptList(const std::vector<uint8_t>& image, ScriptList* out);
int ParseVarHeader(const std::vector<uint8_t>& image, VarHeader* out);
// Unscrambles and checks a script image and builds its arrays (no
// pre-resolution, no variables).
int ParseScriptFile(std::vector<uint8_t> image, ScriptFile* out);

// Start-up steps; each reports its failure.
bool LoadScriptList();
bool LoadVarHeader();   // also allocates the variable table

// Loads script n unless loaded: reads, checks, pre-resolves GOTO and GOSUB
// labels, creates the script's variables. Reports failures; null then.
ScriptFile* LoadScript(uint32_t n);

// Source line of command `index` of a script.
uint32_t ScriptLine(const ScriptFile& s, uint32_t index);
const char* ScriptName(uint32_t n);   // "" when unknown
inline uint32_t ScriptCount() { return uint32_t(g_scriptList.names.size()); }

// Forgets every loaded script and table, the label table too (tests, shutdown).
void FreeScripts();
// Back to the values at process load: no script list, no scripts, no header.
void ResetScriptFiles();

// The pause-aware runner of runner table 0 (interpreter.cpp).
int RunPauseAware();

}  // namespace vm
