// script_file.cpp -- reading, checking and unscrambling compiled scripts, the
// script list and the variable-table header; pre-resolving constant labels.
#include "vm/script_file.h"

#include <cstdio>

#include "base/bytes.h"
#include "base/command_ids.h"
#include "base/qbn_format.h"
#include "runtime/error_report.h"
#include "vm/data_file.h"
#include "vm/expr.h"
#include "vm/labels.h"
#include "vm/variables.h"

namespace vm {

// Shared by every loader below: ParseScriptList sizes `files` to the record count, and LoadScript
// caches each parsed script in `files[n]`, so a script number is valid only below that count.
ScriptList g_scriptList;
VarHeader g_varHeader;

namespace {

// Argument ids whose length field is a jump target within the script.
bool IsJumpTarget(uint8_t command, uint8_t id) {
    // For these argument ids the length field holds a command index, not an expression length, so
    // ParseScriptFile bounds it by K instead of checking it against the expression section.
    switch (command) {
        case base::kCmdIf: return id == base::param::kIfFalseTarget || id == base::param::kIfEndTarget;
        case base::kCmdElseIf: return id == base::param::kElseIfFalseTarget;
        case base::kCmdLoop: return id == base::param::kLoopEndTarget;
        default: return false;
    }
}

}  // namespace

// Layout: a 12-byte header with the record count at offset 8, then records of u32 number, u32 name
// length, the name bytes and a 20-byte tail. `out` is cleared first; a failure partway leaves the
// records already read.
int ParseScriptList(const std::vector<uint8_t>& image, ScriptList* out) {
    *out = ScriptList();
    if (image.size() < 12) return runtime::kErrScriptListDamaged;
    const uint32_t s = base::ReadU32LE(&image[8]);
    // A record takes at least 28 bytes.
    if (s > (image.size() - 12) / 28) return runtime::kErrScriptListDamaged;
    out->names.resize(s);
    out->hasName.assign(s, 0);
    out->values.assign(s, 0);
    out->files.resize(s);
    size_t at = 12;
    for (uint32_t i = 0; i < s; ++i) {
        // `at` never passes image.size(), because the check on the full record runs before `at`
        // advances, so these unsigned subtractions cannot wrap.
        if (image.size() - at < 8) return runtime::kErrScriptListDamaged;
        const uint32_t number = base::ReadU32LE(&image[at]);
        const uint32_t len = base::ReadU32LE(&image[at + 4]);
        // Names are stored by the record's own number, so a duplicate number overwrites an earlier
        // name, while `values` below is stored by record position i.
        if (number >= s) return runtime::kErrScriptListDamaged;
        // Widening to 64 bits keeps len + 20 from wrapping when len is near 2^32.
        if (image.size() - at - 8 < uint64_t(len) + 20) return runtime::kErrScriptListDamaged;
        out->names[number].assign(reinterpret_cast<const char*>(&image[at + 8]), len);
        out->hasName[number] = 1;
        // The stored value is the u32 at offset 16 of the 20-byte tail that follows the name.
        out->values[i] = base::ReadU32LE(&image[at + 8 + len + 16]);
        at += 8 + size_t(len) + 20;
    }
    return 0;
}

// Layout: the format version at offset 4, V at 8 and the game value at 12. On any failure `out` is
// left untouched.
int ParseVarHeader(const std::vector<uint8_t>& image, VarHeader* out) {
    if (image.size() < 16 || base::ReadU32LE(&image[4]) != base::kQbnVersion) return runtime::kErrCompiledFormat;
    const uint32_t v = base::ReadU32LE(&image[8]);
    // System variables are indexed without a check, and numbers travel as
    // 16-bit operands: V lies between 999 and 65535.
    if (v < uint32_t(base::kMinHighestVariable) || v > uint32_t(base::kMaxVariableNumber)) return runtime::kErrCompiledFormat;
    out->highestVariable = int32_t(v);
    out->gameValue = base::ReadU32LE(&image[12]);
    return 0;
}

// The header holds K at offset 8 and the lengths of the command, argument, expression and line
// sections at 12 to 24. The image is moved into `out`, and every pointer below points into that
// buffer.
int ParseScriptFile(std::vector<uint8_t> image, ScriptFile* out) {
    if (image.size() < base::kScriptHeaderSize) return runtime::kErrDamagedData;
    const uint32_t k = base::ReadU32LE(&image[8]);
    const uint64_t l1 = base::ReadU32LE(&image[12]), l2 = base::ReadU32LE(&image[16]),
                   l3 = base::ReadU32LE(&image[20]), l4 = base::ReadU32LE(&image[24]);
    // Products are taken in 64 bits, and each section must be at least large enough for K records.
    if (l1 < uint64_t(k) * base::kCommandRecordSize || l4 < uint64_t(k) * base::kLineRecordSize) return runtime::kErrDamagedData;
    // Four 32-bit lengths plus the header cannot overflow a 64-bit sum.
    if (base::kScriptHeaderSize + l1 + l2 + l3 + l4 > image.size()) return runtime::kErrDamagedData;
    out->image = std::move(image);
    uint8_t* cmd = out->image.data() + base::kScriptHeaderSize;
    uint8_t* arg = cmd + l1;
    uint8_t* expr = arg + l2;
    uint8_t* line = expr + l3;
    // All four sections are unscrambled in place with one key before any record in them is read.
    // The header itself is read as it stands.
    const base::ScriptKey key = base::MakeScriptKey();
    base::ScrambleSection(cmd, size_t(l1), key);
    base::ScrambleSection(arg, size_t(l2), key);
    base::ScrambleSection(expr, size_t(l3), key);
    base::ScrambleSection(line, size_t(l4), key);

    out->commandCount = k;
    out->expr = expr;
    out->exprLength = uint32_t(l3);
    out->lines = line;
    // Table 0 gives every command the pause-aware runner. Table 1 gives each command its own
    // handler from g_commandTable.
    out->runners[0].assign(k, RunPauseAware);
    out->runners[1].resize(k);
    out->numbers.resize(k);
    out->packed.resize(k);
    out->argCounts.resize(k);
    out->args.resize(k);
    uint64_t argAt = 0;
    for (uint32_t i = 0; i < k; ++i) {
        // Command records are read at a stride of 4 bytes: byte 0 is the command number, byte 1
        // the argument count, and bytes 2-3 the packed u16.
        const uint8_t number = cmd[4 * size_t(i)];
        const uint8_t count = cmd[4 * size_t(i) + 1];
        // This check must come before the number indexes g_commandTable below.
        if (number >= base::kCommandCount) return runtime::kErrDamagedData;
        // Each command's argument records follow those of the previous command, so argAt is the
        // running offset into the argument section.
        if (argAt + uint64_t(count) * base::kArgumentRecordSize > l2) return runtime::kErrDamagedData;
        out->numbers[i] = number;
        out->argCounts[i] = count;
        out->packed[i] = base::ReadU16LE(&cmd[4 * size_t(i) + 2]);
        if (number == base::kCmdGosub || number == base::kCmdReturn) {
            // A call level holds 16 values of each kind.
            const base::PackedCounts c = base::UnpackCounts(out->packed[i]);
            // For GOSUB and RETURN the packed field holds the integer, real and string counts, and
            // each is limited to kMaxCallValues.
            if (c.ints > base::kMaxCallValues || c.reals > base::kMaxCallValues || c.strings > base::kMaxCallValues)
                return runtime::kErrDamagedData;
        }
        out->args[i] = arg + argAt;
        out->runners[1][i] = g_commandTable[number];
        for (uint32_t a = 0; a < count; ++a) {
            // In an argument record, byte 0 is the parameter id, byte 2 the evaluation kind, the
            // u32 at 4 the length and the u32 at 8 the expression offset.
            const uint8_t* r = arg + argAt + a * base::kArgumentRecordSize;
            if (!FindParamDef(number, r[0])) return runtime::kErrDamagedData;
            const uint32_t len = base::ReadU32LE(r + 4), off = base::ReadU32LE(r + 8);
            if (IsJumpTarget(number, r[0])) {
                if (len > k) return runtime::kErrDamagedData;   // k itself ends the thread
            } else if (number != base::kCmdTextEnd && uint64_t(off) + len > l3) {
                return runtime::kErrDamagedData;
            }
        }
        argAt += uint64_t(count) * base::kArgumentRecordSize;
    }
    return 0;
}

namespace {

// Turns constant GOTO and GOSUB label names into label numbers, with the
// evaluator in constant mode so that names read from variables stay as
// they are.
void PreResolveLabels(ScriptFile& s) {
    // The static buffer receives each evaluated name, and the returned length bounds it.
    static char scratch[kStringBufferSize];
    g_eval.constantMode = true;
    for (uint32_t i = 0; i < s.commandCount; ++i) {
        const uint8_t number = s.numbers[i];
        // Only GOTO's first argument record is used; argCounts > 0 guarantees it exists.
        if (number == base::kCmdGoto && s.argCounts[i] > 0) {
            uint8_t* r = s.args[i];
            // The flag stays set once raised, so it is cleared before each evaluation.
            g_eval.notConstant = false;
            const uint32_t len = EvalString(r[2], s.expr + base::ReadU32LE(r + 8), base::ReadU32LE(r + 4), scratch);
            if (g_eval.notConstant) continue;
            const int32_t label = FindLabel(std::string_view(scratch, len));
            // From here the length field holds the flag plus the label number instead of a length.
            // Labels at or above the flag would not fit this encoding and stay for run time.
            if (label >= 0 && uint32_t(label) < base::kGotoResolvedFlag)
                base::WriteU32LE(r + 4, base::kGotoResolvedFlag + uint32_t(label));
        } else if (number == base::kCmdGosub) {
            for (uint32_t a = 0; a < s.argCounts[i]; ++a) {
                uint8_t* r = s.args[i] + a * base::kArgumentRecordSize;
                if (r[0] != base::param::kGosubLabel) continue;
                // Zero in bytes 2-3 means unresolved. These bytes are cleared first, so the
                // expression is evaluated as kEvalStrInt, and label 0 is never stored.
                r[2] = r[3] = 0;
                g_eval.notConstant = false;
                const uint32_t len =
                    EvalString(base::kEvalStrInt, s.expr + base::ReadU32LE(r + 8), base::ReadU32LE(r + 4), scratch);
                if (g_eval.notConstant) continue;
                // Bytes 2-3 hold 16 bits; larger label numbers stay for run time.
                const int32_t label = FindLabel(std::string_view(scratch, len));
                // Example: label 300 is stored as r[2] = 44 and r[3] = 1, since 300 = 256 + 44.
                if (label > 0 && label <= 0xFFFF) {
                    r[2] = uint8_t(label);
                    r[3] = uint8_t(label >> 8);
                }
            }
        }
    }
    // Constant mode is switched off again so that ordinary evaluation at run time does not run in
    // constant mode.
    g_eval.constantMode = false;
    g_eval.notConstant = false;
}

}  // namespace

bool LoadScriptList() {
    std::vector<uint8_t> image;
    if (!LoadCompiledFile(base::kScriptListFile, &image)) return false;
    const int code = ParseScriptList(image, &g_scriptList);
    if (code == 0) return true;
    runtime::ReportErrorPlain(code, true);
    return false;
}

bool LoadVarHeader() {
    std::vector<uint8_t> image;
    if (!LoadCompiledFile(base::kVarHeaderFile, &image)) return false;
    const int code = ParseVarHeader(image, &g_varHeader);
    if (code != 0) {
        runtime::ReportErrorPlain(code, true);
        return false;
    }
    // The table gets V + 1 entries so that numbers 0 through V exist; V = 999 gives 1000.
    ResetVariables(size_t(g_varHeader.highestVariable) + 1);
    return true;
}

ScriptFile* LoadScript(uint32_t n) {
    // `files` was sized by ParseScriptList, so a number at or beyond the list's count has no slot.
    if (n >= g_scriptList.files.size()) {
        runtime::ReportErrorPlain(runtime::kErrScriptListDamaged, true);
        return nullptr;
    }
    if (g_scriptList.files[n]) return g_scriptList.files[n].get();
    char name[32];
    std::snprintf(name, sizeof name, base::kScriptFileFormat, int(n));
    std::vector<uint8_t> image;
    if (!LoadCompiledFile(name, &image)) return nullptr;
    auto file = std::make_unique<ScriptFile>();
    const int code = ParseScriptFile(std::move(image), file.get());
    if (code != 0) {
        runtime::ReportErrorPlain(code, true, name);
        return nullptr;
    }
    // Labels standing in this script must point inside it.
    for (const LabelRecord& l : g_labels.labels)
        if (l.script == n && l.target > file->commandCount) {
            runtime::ReportErrorPlain(runtime::kErrDamagedData, true, name);
            return nullptr;
        }
    PreResolveLabels(*file);
    ScriptFile* s = file.get();
    // The file is cached before its variables are created, so if creation fails this call returns
    // null, yet the next LoadScript(n) returns the cached file.
    g_scriptList.files[n] = std::move(file);
    if (CreateScriptVariables(n) != 0) return nullptr;
    return s;
}

uint32_t ScriptLine(const ScriptFile& s, uint32_t index) {
    return index < s.commandCount ? base::ReadU32LE(s.lines + 4 * size_t(index)) : 0;
}

const char* ScriptName(uint32_t n) {
    return n < g_scriptList.names.size() ? g_scriptList.names[n].c_str() : "";
}

void FreeScripts() {
    ResetScriptFiles();
    ResetLabels();
}

void ResetScriptFiles() {
    // Dropping the list destroys every cached ScriptFile and its image, so every pointer that
    // LoadScript returned is left dangling.
    g_scriptList = ScriptList();
    g_varHeader = VarHeader();
}

}  // namespace vm
