// command_table.cpp -- reading the command definitions and filling the
// CommandTable.
#include "vm/command_table.h"

#include <cstring>
#include <iterator>

#include "base/bytes.h"
#include "runtime/error_report.h"
#include "vm/command_catalogue.h"
#include "vm/data_file.h"

namespace vm {

// Filled by LoadCommandDefs; CommandName and FindParamDef read it, and both answer "no definition"
// for command numbers at or past its size.
CommandDefs g_commandDefs;
CommandHandler g_commandTable[base::kCommandCount];

void ResetCommandTable() {
    g_commandDefs = CommandDefs{};
    // Every slot goes back to null, so BuildCommandTable must run again before any command is
    // dispatched.
    for (CommandHandler& h : g_commandTable) h = nullptr;
}

namespace {

// Reads a zero-terminated string at *at; false when it runs past the end.
bool ReadCString(const std::vector<uint8_t>& image, size_t* at, std::string* out) {
    // Guards the &image[*at] below, which would be out of range at the end of the image.
    if (*at >= image.size()) return false;
    // Searches only the rest of the image, so a string whose terminator is missing counts as
    // damage.
    const void* end = std::memchr(&image[*at], 0, image.size() - *at);
    if (!end) return false;
    const size_t len = size_t(static_cast<const uint8_t*>(end) - &image[*at]);
    out->assign(reinterpret_cast<const char*>(&image[*at]), len);
    *at += len + 1;
    return true;
}

}  // namespace

int ParseCommandDefs(const std::vector<uint8_t>& image, CommandDefs* out) {
    out->commands.clear();
    out->fileErrorTexts.clear();
    // The header is 16 bytes; only the little-endian command count at offset 8 is read from it.
    if (image.size() < 16) return runtime::kErrDamagedData;
    const uint32_t n = base::ReadU32LE(&image[8]);
    // A count below kCommandCount is accepted; commands past it then have no definition, and
    // CommandName gives "" for them.
    if (n > uint32_t(base::kCommandCount)) return runtime::kErrDamagedData;
    size_t at = 16;
    out->commands.resize(n);
    for (CommandDef& c : out->commands) {
        // At least one byte must follow the name, for the parameter count read next.
        if (!ReadCString(image, &at, &c.name) || at >= image.size()) return runtime::kErrDamagedData;
        const uint8_t count = image[at++];
        c.params.resize(count);
        for (ParamDef& p : c.params) {
            if (!ReadCString(image, &at, &p.name) || image.size() - at < 2) return runtime::kErrDamagedData;
            p.type = image[at];
            p.rangeClass = image[at + 1];
            at += 2;
            // Checked after both bytes are stored; on failure *out is left partly filled.
            if (p.type > base::kTypeUnevaluated || p.rangeClass >= base::kRangeClassCount) return runtime::kErrDamagedData;
        }
    }
    // The file error texts follow the last command, one terminated string each.
    out->fileErrorTexts.resize(base::kFileErrorTextCount);
    for (std::string& t : out->fileErrorTexts)
        if (!ReadCString(image, &at, &t)) return runtime::kErrDamagedData;
    // Bytes after the key table are ignored.
    if (image.size() - at < base::kKeyTableSize) return runtime::kErrDamagedData;
    std::memcpy(out->keyTable, &image[at], base::kKeyTableSize);
    return 0;
}

bool LoadCommandDefs() {
    std::vector<uint8_t> image;
    if (!LoadCompiledFile(base::kCommandFile, &image)) return false;
    const int code = ParseCommandDefs(image, &g_commandDefs);
    if (code == 0) return true;
    runtime::ReportErrorPlain(code, true);
    return false;
}

const char* CommandName(int command) {
    if (command < 0 || size_t(command) >= g_commandDefs.commands.size()) return "";
    return g_commandDefs.commands[size_t(command)].name.c_str();
}

int CmdUnassigned() {
    runtime::ReportErrorPlain(runtime::kErrUnassignedCommand, true);
    // -1 ends the thread's turn after the report.
    return -1;
}

int CmdNothing() { return 0; }

// Registered by the files that implement commands (see command_slots.cpp).
void InstallCommandHandlers(CommandHandler* table);

void BuildCommandTable() {
    // Named slots default to CmdNotBuilt and unnamed ones to CmdUnassigned; InstallCommandHandlers
    // runs afterwards so its rows overwrite those defaults.
    for (int slot = 0; slot < base::kCommandCount; ++slot)
        g_commandTable[slot] = kCatalogue[slot].name ? CmdNotBuilt : CmdUnassigned;
    InstallCommandHandlers(g_commandTable);
}

}  // namespace vm
