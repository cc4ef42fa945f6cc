// variables.h -- the variable table: records, creation, the variable
// definitions of "qvbin\qvv.qbn", element reads, the output-parameter stores
// every command uses, and the system-variable getters.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/qbn_format.h"

namespace vm {

struct Variable {
    uint8_t category = 0;
    uint8_t type = base::kVarNone;
    uint8_t dimCount = 0;
    uint32_t dims[base::kMaxDimensions] = {};
    int64_t count = 0;                 // elements; 0 until created
    std::vector<int64_t> ints;
    std::vector<double> reals;
    std::vector<std::string> strs;
};
struct VariableState {
    // V+1 records, numbered 0..V; V is at least 999.
    std::vector<Variable> records;
    // The kept definition file "qvbin\qvv.qbn".
    std::vector<uint8_t> defs;
};
extern VariableState g_variables;

inline bool VariableExists(int64_t number) { return number >= 0 && uint64_t(number) < g_variables.records.size(); }

// Product of the first dimCount sizes, or -1 above 4,000,000 elements (the
// product never wraps).
int64_t ElementCount(uint8_t dimCount, const uint32_t* dims);

// Creates variable `number` with these dimensions, every element set to the
// value of its type. On ErrorCode 101100 (more than 4,000,000 elements),
// 101110 (none) or 100010 the variable keeps its old dimensions and storage,
// so its sizes always describe its elements. Returns 0 or -1.
int CreateVariable(int32_t number, uint8_t type, uint8_t dimCount, const uint32_t* dims, int64_t i, double r,
                   std::string_view s);

// ---- definitions -------------------------------------------------------------

// Checks a definition-file image record by record (every record inside the
// image, types 1..3, at most 8 dimensions). Returns 0 or 900000.
int CheckVarDefs(const std::vector<uint8_t>& image);
// Reads and keeps "qvbin\qvv.qbn".
bool LoadVarDefs();
// Uses the given image as the loaded definitions (tests).
int SetVarDefs(std::vector<uint8_t> image);
// Applies the global definitions (scopes 1 and 3), or those of scope 2 for
// script n. A number beyond the table is ErrorCode 900070. 0 or -1.
int CreateGlobalVariables();
int CreateScriptVariables(uint32_t script);
// Applies again every definition of scope 1 whose category (1..4) is
// selected for its type: selected[type][category - 1], type 1..3.
int RecreateGlobalVariables(const bool (&selected)[4][4]);

// ---- reading -----------------------------------------------------------------

// A value as a getter answers it.
struct SysValue {
    uint8_t type;          // base::VarType; kVarNone reads as 0
    int64_t i;
    double r;
    std::string_view s;
};
// Reads element `element` of any variable (system ones through their
// getters). An element outside the variable reads as 0, 0.0 or "". Returns
// 0, or -1 after reporting.
int ReadVariable(int32_t number, int64_t element, SysValue* out);

// System variable getter: fills out for the element; 0 or -1 after reporting.
using SysGetter = int (*)(int32_t number, int64_t element, SysValue* out);
extern const std::array<SysGetter, base::kFirstUserVariable> g_systemGetters;

// ---- output parameters ---------------------------------------------------------

// Stores into element `element` of `number`. An element outside the
// variable is ignored; a value of the wrong kind for the variable is
// ErrorCode 101140. Returns 0 or -1.
int StoreInt(int32_t number, int64_t element, int64_t v);
int StoreReal(int32_t number, int64_t element, double v);
int StoreString(int32_t number, int64_t element, std::string_view v);

// Back to an empty table of `count` records (start-up, tests); the
// definitions stay.
void ResetVariables(size_t count);
// Back to the values at process load: no records, no definitions.
void ResetVariableState();

}  // namespace vm
