// arguments.h -- the argument slots every command handler reads, the
// parameter map, argument evaluation and the range classes.
#pragma once
#include <cstdint>
#include <memory>
#include <string_view>

#include "vm/expr.h"

namespace vm {

struct ArgSlot {
    uint8_t id, kind, op;
    uint32_t length, offset;
    int64_t value;                 // integer parameters
    std::unique_ptr<char[]> text;  // string parameters: kStringBufferSize bytes, kept
    uint32_t textLength;
    const uint8_t* code;           // expression bytes (every parameter; unevaluated ones read only this)
    int32_t refVar;                // the variable the expression named
    int64_t refElement;
    bool refWhole;
};

// Positions 1..255 (an argument count is one byte); the map gives the
// position of each parameter id, 0 when the script left it out. Ids are a
// byte, so the map has 256 entries.
struct ArgSlots {
    ArgSlot slot[256];
    uint8_t map[256];
    uint32_t count;
};
extern ArgSlots g_args;
// Back to the values at process load: no slots in use, no text buffers.
void ResetArguments();

// Evaluates the current command's arguments as command `command` defines
// them, checking each against its range class. False after reporting.
// With plainStrings every string parameter is evaluated as a plain string,
// whatever its kind byte says (GOSUB keeps a label number there).
bool EvaluateArguments(int command, bool plainStrings = false);

inline bool ArgPresent(int id) { return g_args.map[uint8_t(id)] != 0; }
inline const ArgSlot& Arg(int id) { return g_args.slot[g_args.map[uint8_t(id)]]; }
inline int64_t ArgInt(int id, int64_t absent = 0) { return ArgPresent(id) ? Arg(id).value : absent; }
inline std::string_view ArgText(int id) {
    if (!ArgPresent(id)) return {};
    const ArgSlot& s = Arg(id);
    return s.text ? std::string_view(s.text.get(), s.textLength) : std::string_view();
}

// Checks a value against range class k (1..28) for the error message's
// command and parameter names; reports and returns false outside.
bool CheckRange(int rangeClass, int64_t v, const char* command, const char* param);

}  // namespace vm
