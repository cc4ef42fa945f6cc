// variables.cpp -- variable records, creation from definitions and by
// command, element reads and the output-parameter stores.
#include "vm/variables.h"

#include <cstring>
#include <new>

#include "base/bytes.h"
#include "base/engine_state.h"
#include "runtime/error_report.h"
#include "vm/data_file.h"
#include "vm/expr.h"

namespace vm {

// The one table every command and getter reads; `ResetVariables` and `ResetVariableState` rebuild
// it.
VariableState g_variables;

namespace {

// One definition, read from the checked image.
struct VarDef {
    // Record layout: byte 0 scope, 1 category, 2..3 script, 4..5 variable number, 6 type, 7
    // dimension count. Then come 4 bytes per dimension and the initial value, all little-endian.
    uint8_t scope, category, type, dimCount;
    uint16_t script, number;
    uint32_t dims[base::kMaxDimensions];
    const uint8_t* init;   // 8 bytes, or a 16-bit length and byte code
    size_t size;           // bytes of the whole record
};

// Reads the definition at `at`; false when it runs past the end or is malformed.
bool ReadDef(const std::vector<uint8_t>& image, size_t at, VarDef* d) {
    // Callers advance `at` only by the sizes of records that fitted, so `at` never passes the end,
    // and at the end `left` is 0 and the read fails.
    const size_t left = image.size() - at;
    if (left < 8) return false;
    const uint8_t* p = &image[at];
    d->scope = p[0];
    d->category = p[1];
    d->script = base::ReadU16LE(p + 2);
    d->number = base::ReadU16LE(p + 4);
    d->type = p[6];
    d->dimCount = p[7];
    if (d->type < base::kVarInt || d->type > base::kVarStr || d->dimCount > base::kMaxDimensions) return false;
    size_t need = 8 + 4 * size_t(d->dimCount);
    if (left < need) return false;
    // Dimensions beyond the count are zeroed so later copies see no stale sizes.
    for (int j = 0; j < base::kMaxDimensions; ++j) d->dims[j] = j < d->dimCount ? base::ReadU32LE(p + 8 + 4 * j) : 0;
    d->init = p + need;
    if (d->type == base::kVarStr) {
        if (left < need + 2) return false;
        // A string's initial value is a 16-bit length followed by that many bytes of byte code;
        // numbers always take 8 bytes.
        need += 2 + base::ReadU16LE(p + need);
    } else {
        need += 8;
    }
    if (left < need) return false;
    d->size = need;
    return true;
}

int ApplyDef(const VarDef& d) {
    if (!VariableExists(d.number)) {
        runtime::ReportErrorPlain(runtime::kErrVariableBeyondTable, true);
        return -1;
    }
    // The category is set before creation, so it stays even when creation fails.
    g_variables.records[d.number].category = d.category;
    if (d.type == base::kVarStr) {
        static char text[kStringBufferSize];
        // The string's byte code is evaluated into a static buffer, so the text exists only until
        // the next evaluation. `CreateVariable` copies it into each element.
        const uint32_t len = EvalString(base::kEvalStrInt, d.init + 2, base::ReadU16LE(d.init), text);
        return CreateVariable(d.number, d.type, d.dimCount, d.dims, 0, 0, std::string_view(text, len));
    }
    // The same 8 bytes are read both as a little-endian integer and as a double; `CreateVariable`
    // uses whichever matches the type.
    int64_t i = int64_t(uint64_t(base::ReadU32LE(d.init)) | uint64_t(base::ReadU32LE(d.init + 4)) << 32);
    double r;
    std::memcpy(&r, d.init, 8);
    return CreateVariable(d.number, d.type, d.dimCount, d.dims, i, r, {});
}

// Applies every definition the filter accepts.
template <typename Filter>
int ApplyDefs(Filter accept) {
    // Fewer than 10 bytes, as when definitions failed to load and were emptied, means there is
    // nothing to apply and counts as success.
    if (g_variables.defs.size() < 10) return 0;
    const uint16_t count = base::ReadU16LE(&g_variables.defs[8]);
    size_t at = 10;
    for (uint16_t k = 0; k < count; ++k) {
        VarDef d;
        if (!ReadDef(g_variables.defs, at, &d)) return -1;   // checked at load; cannot happen
        // Stops at the first definition that fails; those applied earlier stay applied.
        if (accept(d) && ApplyDef(d) != 0) return -1;
        at += d.size;
    }
    return 0;
}

}  // namespace

int64_t ElementCount(uint8_t dimCount, const uint32_t* dims) {
    // No dimensions gives 1, a single element.
    int64_t n = 1;
    for (int j = 0; j < dimCount; ++j) {
        if (dims[j] == 0) return 0;
        // Checked before multiplying so the product cannot wrap. For example, dims 2000 and 3000
        // fail because 2000 > 4,000,000 / 3000 = 1333.
        if (n > base::kMaxElements / int64_t(dims[j])) return -1;
        n *= int64_t(dims[j]);
    }
    return n;
}

int CreateVariable(int32_t number, uint8_t type, uint8_t dimCount, const uint32_t* dims, int64_t i, double r,
                   std::string_view s) {
    if (!VariableExists(number)) {
        runtime::ReportError(runtime::kErrNoSuchVariable, true);
        return -1;
    }
    Variable& v = g_variables.records[size_t(number)];
    const int64_t count = ElementCount(dimCount, dims);
    if (count < 0) {
        runtime::ReportError(runtime::kErrTooManyElements, true, int32_t(base::kMaxElements));
        return -1;
    }
    if (count == 0) {
        runtime::ReportError(runtime::kErrNoElements, true);
        return -1;
    }
    std::vector<int64_t> ints;
    std::vector<double> reals;
    std::vector<std::string> strs;
    // All allocation happens in the locals before any field of the record changes.
    try {
        if (type == base::kVarInt) ints.assign(size_t(count), i);
        else if (type == base::kVarReal) reals.assign(size_t(count), r);
        else strs.assign(size_t(count), std::string(s));
    } catch (const std::bad_alloc&) {
        runtime::ReportErrorPlain(runtime::kErrOutOfMemory, true);
        return -1;
    }
    // Storage of the other types is dropped with the old type.
    v.ints = std::move(ints);
    v.reals = std::move(reals);
    v.strs = std::move(strs);
    v.type = type;
    v.count = count;
    v.dimCount = dimCount;
    for (int j = 0; j < base::kMaxDimensions; ++j) v.dims[j] = j < dimCount ? dims[j] : 0;
    return 0;
}

int CheckVarDefs(const std::vector<uint8_t>& image) {
    // Unlike `ApplyDefs`, a too-short image here is damaged data. Bytes after the last counted
    // record are not examined.
    if (image.size() < 10) return runtime::kErrDamagedData;
    const uint16_t count = base::ReadU16LE(&image[8]);
    size_t at = 10;
    for (uint16_t k = 0; k < count; ++k) {
        VarDef d;
        if (!ReadDef(image, at, &d)) return runtime::kErrDamagedData;
        at += d.size;
    }
    return 0;
}

int SetVarDefs(std::vector<uint8_t> image) {
    const int code = CheckVarDefs(image);
    // A failed image is replaced by an empty one, so later apply calls create nothing instead of
    // reading damaged records.
    g_variables.defs = code == 0 ? std::move(image) : std::vector<uint8_t>();
    return code;
}

bool LoadVarDefs() {
    std::vector<uint8_t> image;
    // A failed file load returns false without a report here.
    if (!LoadCompiledFile(base::kVarDefFile, &image)) return false;
    const int code = SetVarDefs(std::move(image));
    if (code == 0) return true;
    runtime::ReportErrorPlain(code, true, base::kVarDefFile);
    return false;
}

int CreateGlobalVariables() {
    return ApplyDefs([](const VarDef& d) { return d.scope == base::kScopeGlobal || d.scope == base::kScopeKeep; });
}

int RecreateGlobalVariables(const bool (&selected)[4][4]) {
    return ApplyDefs([&selected](const VarDef& d) {
        // The range checks keep both indexes inside the 4-by-4 table before it is read.
        return d.scope == base::kScopeGlobal && d.type >= 1 && d.type <= 3 && d.category >= 1 && d.category <= 4 &&
               selected[d.type][d.category - 1];
    });
}

int CreateScriptVariables(uint32_t script) {
    return ApplyDefs([script](const VarDef& d) { return d.scope == base::kScopeScript && d.script == script; });
}

int ReadVariable(int32_t number, int64_t element, SysValue* out) {
    *out = {base::kVarNone, 0, 0, {}};
    if (number < base::kFirstUserVariable) return g_systemGetters[number](number, element, out);
    if (!VariableExists(number)) {
        runtime::ReportError(runtime::kErrNoSuchVariable, true);
        return -1;
    }
    const Variable& v = g_variables.records[size_t(number)];
    out->type = v.type;
    // An out-of-range element is not an error: only the type is answered.
    if (element < 0 || element >= v.count) return 0;
    switch (v.type) {
        case base::kVarInt: out->i = v.ints[size_t(element)]; break;
        case base::kVarReal: out->r = v.reals[size_t(element)]; break;
        case base::kVarStr: out->s = v.strs[size_t(element)]; break;
        default: break;
    }
    return 0;
}

// The element storage a store writes, or null when the element lies outside.
static Variable* StoreTarget(int32_t number, int64_t element) {
    if (number < base::kFirstUserVariable || !VariableExists(number)) return nullptr;
    Variable& v = g_variables.records[size_t(number)];
    // A null target makes every store a silent success.
    return element < 0 || element >= v.count ? nullptr : &v;
}

int StoreInt(int32_t number, int64_t element, int64_t value) {
    Variable* v = StoreTarget(number, element);
    if (!v) return 0;
    if (v->type == base::kVarInt) v->ints[size_t(element)] = value;
    else if (v->type == base::kVarReal) v->reals[size_t(element)] = double(value);
    else return runtime::ReportError(runtime::kErrVariableType, true), -1;
    return 0;
}

int StoreReal(int32_t number, int64_t element, double value) {
    Variable* v = StoreTarget(number, element);
    if (!v) return 0;
    // A real stored into an integer variable goes through `TruncateReal`.
    if (v->type == base::kVarInt) v->ints[size_t(element)] = TruncateReal(value);
    else if (v->type == base::kVarReal) v->reals[size_t(element)] = value;
    else return runtime::ReportError(runtime::kErrVariableType, true), -1;
    return 0;
}

int StoreString(int32_t number, int64_t element, std::string_view value) {
    Variable* v = StoreTarget(number, element);
    if (!v) return 0;
    // Strings go only into string variables; numbers are never converted to text here.
    if (v->type != base::kVarStr) return runtime::ReportError(runtime::kErrVariableType, true), -1;
    v->strs[size_t(element)].assign(value);
    return 0;
}

void ResetVariables(size_t count) {
    g_variables.records.clear();
    // Every record restarts as an uncreated variable: no type and 0 elements.
    g_variables.records.resize(count);
}

void ResetVariableState() { g_variables = VariableState{}; }

}  // namespace vm
