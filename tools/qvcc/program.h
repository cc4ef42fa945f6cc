// program.h -- the compiled program in memory: scripts, labels, variables and configuration, before writing.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "base/qbn_format.h"

namespace qvcc {

struct ArgRec {
    uint8_t id = 0;
    uint8_t kind = 0;       // evaluator kind
    uint8_t op = 0;         // assignment operator
    uint32_t length = 0;    // expression length, or a jump target for control-flow records
    uint32_t offset = 0;    // offset in the expression section
};

struct CmdRec {
    uint8_t number = 0;
    uint16_t packed = 0;
    uint32_t line = 0;      // source line
    std::vector<ArgRec> args;
};

struct ScriptOut {
    std::string name;       // Shift-JIS, relative to the project folder, "\" separators
    std::string path;       // file path as given (for messages)
    std::vector<CmdRec> commands;
    std::string expr;       // expression section
    uint32_t listValue = 0; // the 32-bit value of the script list: CRC-32 of the source bytes
};

struct LabelOut {
    std::string name;       // Shift-JIS
    uint32_t hash = 0;
    uint32_t target = 0;
    uint16_t script = 0;
    int8_t ifDepth = 0;
    int8_t loopDepth = 0;
    // for diagnostics
    std::string file;
    int line = 0, column = 0;
    bool used = false;
};

struct VarInfo {
    std::string name;        // without the sigil, Shift-JIS
    int number = 0;
    uint8_t type = base::kVarInt;
    std::vector<uint32_t> dims;
    uint8_t scope = base::kScopeGlobal;
    uint8_t category = 1;
    int script = 0;          // scope 2
    bool system = false;
    bool writable = true;    // system variables: accepts LET
    bool accessor = false;   // 50, 51, 52, 70: the subscript is a reference
    int64_t initInt = 0;
    double initReal = 0;
    std::string initStr;     // Shift-JIS text
    std::string file;
    int line = 0;
};

struct ConfigOut {
    int32_t width = 800, height = 600;
    uint32_t visible = 1;
    uint8_t imageOrder[8] = {1, 2, 3, 4, 5, 6, 0, 0};
    uint8_t soundOrder[4] = {1, 2, 0, 0};
    uint32_t threaded = 0, debug = 0, soundMode = 1, resizable = 0, frame = 1;
    uint32_t cacheUnpacked = 0, cachePacked = 0;
    std::string title = "quvine";  // Shift-JIS
    uint32_t gameValue = 0;        // qvt.qbn offset 12 (system variable 124)
};

struct Program {
    std::vector<ScriptOut> scripts;
    std::vector<LabelOut> labels;
    std::vector<VarInfo> variables;   // system variables first, then user variables by number
    int highestVariable = base::kMinHighestVariable;
    ConfigOut config;
};

// One written file: its name as the engine asks for it ("qvbin\qvc.qbn") and its bytes.
struct OutFile {
    std::string name;
    std::string data;
};

}  // namespace qvcc
