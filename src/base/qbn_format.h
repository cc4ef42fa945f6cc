// qbn_format.h -- layouts and constants of the compiled data files in "qvbin", shared by the compiler and the engine.
// All numbers in these files are little-endian; strings are Shift-JIS bytes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace base {

// The format version every compiled file carries in its header, and the value
// the engine checks in "qvbin\qvt.qbn" (and exposes as system variable 108).
inline constexpr uint32_t kQbnVersion = 555;

// The word whose CRC-32 is the script key. One build setting for the whole
// tree: CMake cache variable QV_TITLE_WORD, passed as a compile definition.
#ifndef QV_TITLE_WORD
#define QV_TITLE_WORD "quvine"
#endif
inline constexpr std::string_view kTitleWord = QV_TITLE_WORD;

// File names inside the data folder (script files use kScriptFileFormat).
inline constexpr const char* kCommandFile = "qvbin\\qvc.qbn";
inline constexpr const char* kScriptFileFormat = "qvbin\\qvt%05d.qbn";
inline constexpr const char* kScriptListFile = "qvbin\\qvt_list.qbn";
inline constexpr const char* kVarHeaderFile = "qvbin\\qvt.qbn";
inline constexpr const char* kLabelFile = "qvbin\\qvl.qbn";
inline constexpr const char* kVarDefFile = "qvbin\\qvv.qbn";
inline constexpr const char* kErrorTextFile = "qvbin\\qve.qbn";
inline constexpr const char* kConfigFile = "qvbin\\qvcfg.qbn";

// Four-byte tags that open each file (the engine does not read them).
inline constexpr char kTagCommands[4] = {'Q', 'V', 'C', 0};
inline constexpr char kTagScript[4] = {'Q', 'V', 'T', 0};
inline constexpr char kTagScriptList[4] = {'Q', 'V', 'L', 'S'};
inline constexpr char kTagVarHeader[4] = {'Q', 'V', 'T', 'H'};
inline constexpr char kTagLabels[4] = {'Q', 'V', 'L', 0};
inline constexpr char kTagVarDefs[4] = {'Q', 'V', 'V', 0};
inline constexpr char kTagErrors[4] = {'Q', 'V', 'E', 0};
inline constexpr char kTagConfig[4] = {'Q', 'V', 'C', 'F'};

// ---- Compiled script file "qvt%05d.qbn" ----
inline constexpr size_t kScriptHeaderSize = 32;   // tag, version, K, L1..L4, reserved
inline constexpr size_t kCommandRecordSize = 4;   // command number, argument count, packed word
inline constexpr size_t kArgumentRecordSize = 12; // id, reserved, kind, operator, length, offset
inline constexpr size_t kLineRecordSize = 4;

inline constexpr int kCommandCount = 121;         // CommandTable slots 0..120
inline constexpr int kMaxParamId = 99;            // argument ids stay below 100

// Command numbers (kCmd...) and parameter ids (param::k...) are generated
// from the command table into "base/command_ids.h".

// Evaluator kinds (byte 2 of an argument record): which arithmetic runs the expression.
enum EvalKind : uint8_t {
    kEvalInt = 1,        // integer result
    kEvalReal = 2,       // real result
    kEvalStrInt = 3,     // string result, integer arithmetic
    kEvalStrReal = 4,    // string result, real arithmetic
};

// Assignment operators (byte 3 of an argument record); 5..8 only for LET.
enum AssignOp : uint8_t {
    kOpAssign = 0, kOpAdd = 1, kOpSub = 2, kOpMul = 3, kOpDiv = 4,
    kOpRem = 5, kOpAnd = 6, kOpOr = 7, kOpXor = 8,
};

// Value types of a parameter definition in "qvc.qbn".
enum ValueType : uint8_t { kTypeInt = 0, kTypeString = 1, kTypeUnevaluated = 2 };

inline constexpr int kRangeClassCount = 29;       // classes 0 (no check) .. 28

// A GOTO label argument whose length field has any of these bits set is pre-resolved.
inline constexpr uint32_t kGotoResolvedFlag = 0x10000000u;
inline constexpr uint32_t kGotoResolvedMask = 0xF0000000u;

// ---- Expression byte code: opcode, 16-bit operand length, operand ----
inline constexpr size_t kExprInstrHeader = 3;
inline constexpr size_t kMaxStringLiteral = 4095; // bytes of text in one "M" literal
inline constexpr int kEvalStackSlots = 1024;
inline constexpr int kEvalMaxStrings = 1023;
inline constexpr int kEvalMaxNesting = 128;
inline constexpr int kMaxDimensions = 8;

namespace op {
inline constexpr char kString = 'M', kInt8 = 'B', kInt16 = 'W', kInt32 = 'I', kInt64 = 'L', kReal = 'F';
inline constexpr char kVar = 'H', kArrayOpen = 'V', kArrayClose = ')', kWholeVar = 'v';
inline constexpr char kNeg = 'R', kToString = 's', kToNumber = 'i';
inline constexpr char kAdd = '+', kSub = '-', kMul = '*', kDiv = '/', kRem = '%';
inline constexpr char kEq = '=', kNe = '!', kGt = '>', kLt = '<', kGe = 'Z', kLe = 'S';
inline constexpr char kBitAnd = 'A', kBitOr = 'O', kBitXor = '^', kLogAnd = '&', kLogOr = '|', kSep = ',';
}  // namespace op

// Sigil bytes of variable operands: plain value, and the two reference forms.
inline constexpr char kSigilValue = '$';
inline constexpr char kSigilRef = '#';
inline constexpr char kSigilRefAlt = '`';

// ---- GOSUB / RETURN packed word: three 5-bit counts ----
struct PackedCounts {
    int ints = 0, reals = 0, strings = 0;
};
inline constexpr int kMaxCallValues = 16;          // frame slots per kind
uint16_t PackCounts(PackedCounts c);               // counts must be 0..16
PackedCounts UnpackCounts(uint16_t word);

// ---- Variables ----
inline constexpr int kFirstUserVariable = 1000;
inline constexpr int kMinHighestVariable = 999;    // V never below: system variables are indexed directly
inline constexpr int kMaxVariableNumber = 65535;   // numbers travel as 16-bit operands
inline constexpr int64_t kMaxElements = 4000000;
enum VarScope : uint8_t { kScopeGlobal = 1, kScopeScript = 2, kScopeKeep = 3 };
enum VarType : uint8_t { kVarNone = 0, kVarInt = 1, kVarReal = 2, kVarStr = 3 };

// ---- Label table "qvl.qbn" ----
inline constexpr size_t kLabelHeaderSize = 12 + 1024;
inline constexpr size_t kMaxLabelName = 255;
inline constexpr int kMaxBlockDepth = 63;          // IF, call and LOOP depths stay below 64

// ---- Error texts "qve.qbn" ----
inline constexpr int kMaxErrorTexts = 256;
// ---- Command definitions "qvc.qbn" ----
inline constexpr int kFileErrorTextCount = 37;
inline constexpr size_t kKeyTableSize = 256;

// ---- Configuration "qvcfg.qbn" ----
inline constexpr size_t kConfigFixedSize = 78;     // through the title length
inline constexpr size_t kMaxTitleBytes = 128;

// The four script-key bytes: the CRC-32 of the title word, most significant byte first.
struct ScriptKey {
    uint8_t b[4];
};
ScriptKey MakeScriptKey(std::string_view titleWord = kTitleWord);

// XORs byte i of a section with key byte i mod 4. Scrambling and unscrambling are the same.
void ScrambleSection(uint8_t* data, size_t len, const ScriptKey& key);

// Label lookup hash: MurmurHash2, seed 0.
uint32_t LabelHash(std::string_view name);

}  // namespace base
