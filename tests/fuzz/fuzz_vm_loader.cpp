// fuzz_vm_loader.cpp -- arbitrary bytes as a compiled script, a label table,
// a script list, variable and command definitions, a stored thread position,
// or expression byte code evaluated in every mode: the loaders refuse what
// they cannot check, and the evaluator never reads or writes outside its
// tables.
#include <cstdint>
#include <string>
#include <vector>

#include "base/engine_state.h"
#include "platform/headless/headless.h"
#include "qvcc/writers.h"
#include "runtime/error_report.h"
#include "shell/engine_reset.h"
#include "vm/command_table.h"
#include "vm/data_file.h"
#include "vm/expr.h"
#include "vm/interpreter.h"
#include "vm/labels.h"
#include "vm/script_file.h"
#include "vm/threads.h"
#include "vm/variables.h"

namespace {

const uint8_t* g_data;
size_t g_size;

int ReadFuzzInput(const char*, std::vector<uint8_t>* out) {
    out->assign(g_data, g_data + g_size);
    return 0;
}

// 0..999 are the system variables' numbers; the run's own start at 1000.
constexpr size_t kVariables = 1100;

// Between runs the engine holds what the set-up built once: the command
// definitions of the compiler's table and a table of kVariables variables.
// Rebuilding them cost more than the rest of a run, so the reset at a run's
// end takes them out, resets the whole engine, and puts them back.
vm::CommandDefs g_keptDefs;
std::vector<vm::Variable> g_keptRecords;

// Puts the engine back as the set-up left it. Everything a run allocated is
// freed by its own end: libFuzzer runs an input a second time (and may scan
// the heap for leaks) when a run leaves more allocations than it frees, and
// no run sees what an earlier one left. Of the variable table only the
// records a run created or changed are put back: those with elements, a
// type or a category.
void ResetEngineForRun() {
    std::swap(g_keptDefs, vm::g_commandDefs);
    std::swap(g_keptRecords, vm::g_variables.records);
    for (vm::Variable& v : g_keptRecords)
        if (v.count != 0 || v.type != base::kVarNone || v.category != 0) v = vm::Variable{};
    shell::ResetEngine();
    platform::headless::Reset();  // the error dialogs the run reported
    std::swap(g_keptDefs, vm::g_commandDefs);
    std::swap(g_keptRecords, vm::g_variables.records);
    if (vm::g_variables.records.size() != kVariables) vm::ResetVariables(kVariables);
    vm::BuildCommandTable();
    vm::g_dataFileReader = ReadFuzzInput;
}

void CreateRunVariables() {
    const uint32_t dims[] = {3, 4};
    vm::CreateVariable(1000, base::kVarInt, 2, dims, 1, 0, {});
    vm::CreateVariable(1001, base::kVarReal, 1, dims, 0, 1.5, {});
    vm::CreateVariable(1002, base::kVarStr, 1, dims + 1, 0, 0, "text");
}

}  // namespace

// The set-up, once: the compiler's command definitions, the command table,
// the variable table, and files read from the input.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    shell::ResetEngine();
    const std::string cmds = qvcc::WriteCommands(qvcc::BuiltinCommands());
    vm::ParseCommandDefs(std::vector<uint8_t>(cmds.begin(), cmds.end()), &vm::g_commandDefs);
    vm::ResetVariables(kVariables);
    ResetEngineForRun();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    CreateRunVariables();
    g_data = data + 1;
    g_size = size - 1;
    const std::vector<uint8_t> bytes(g_data, g_data + g_size);
    switch (data[0] % 7) {
        case 0: {   // a script of a one-script list, with one label into it
            vm::FreeScripts();
            vm::g_scriptList.names.assign(1, "main");
            vm::g_scriptList.hasName.assign(1, 1);
            vm::g_scriptList.values.assign(1, 0);
            vm::g_scriptList.files.resize(1);
            vm::g_labels.labels.push_back({"start", base::LabelHash("start"), 3, 0, 0, 0});
            vm::LoadScript(0);
            vm::FreeScripts();
            break;
        }
        case 1: {
            vm::LabelTable t;
            if (vm::ParseLabelTable(bytes, 4, &t) == 0) {
                vm::g_labels = t;
                vm::FindLabel("start");
                vm::FindLabel(std::string_view(reinterpret_cast<const char*>(g_data), g_size < 40 ? g_size : 40));
            }
            break;
        }
        case 2: {
            vm::ScriptList l;
            vm::ParseScriptList(bytes, &l);
            break;
        }
        case 3:
            if (vm::SetVarDefs(bytes) == 0) {
                vm::CreateGlobalVariables();
                vm::CreateScriptVariables(0);
            }
            break;
        case 4: {
            vm::CommandDefs d;
            vm::ParseCommandDefs(bytes, &d);
            break;
        }
        case 5: {   // a stored thread position, as a save file may bring it back
            vm::FreeScripts();
            vm::g_scriptList.names = {"main.orv", "sub.orv"};
            vm::ScriptThread t;
            if (vm::ReadThreadPosition(std::string_view(reinterpret_cast<const char*>(g_data), g_size), &t) >= 0) {
                // Whatever was accepted writes back the same way.
                const std::string again = vm::WriteThreadPosition(t);
                if (vm::ReadThreadPosition(again, &t) != int64_t(again.size())) __builtin_trap();
            }
            vm::FreeScripts();
            break;
        }
        default: {   // expression byte code in every kind, and as a declaration
            static char out[vm::kStringBufferSize];
            const uint32_t n = uint32_t(g_size < 0xFFFFFFFF ? g_size : 0xFFFFFFFF);
            for (uint8_t kind = 1; kind <= 4; ++kind) {
                vm::EvalInt(kind, g_data, n);
                vm::EvalReal(kind, g_data, n);
                vm::EvalString(kind, g_data, n, out);
            }
            vm::g_eval.declaration = true;
            vm::EvalInt(base::kEvalInt, g_data, n);
            vm::g_eval.declaration = false;
            vm::g_eval.constantMode = true;
            vm::EvalString(base::kEvalStrInt, g_data, n, out);
            vm::g_eval.constantMode = false;
            break;
        }
    }
    ResetEngineForRun();
    return 0;
}
