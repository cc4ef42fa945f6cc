// vm_test_util.h -- helpers for the virtual-machine tests: a fixture that
// resets the engine, hand-written expression byte code, and compiled
// programs served to the loader from memory.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/engine_state.h"
#include "platform/headless/headless.h"
#include "qvcc_test_util.h"
#include "runtime/error_report.h"
#include "runtime/object_tree.h"
#include "shell/engine_commands.h"
#include "shell/engine_reset.h"
#include "shell/main_loop.h"
#include "vm/command_table.h"
#include "vm/data_file.h"
#include "vm/expr.h"
#include "vm/interpreter.h"
#include "vm/labels.h"
#include "vm/script_file.h"
#include "vm/variables.h"

namespace vmtest {

// Files the loader reads, by engine name.
inline std::map<std::string, std::vector<uint8_t>> g_files;

inline int ReadFromMemory(const char* name, std::vector<uint8_t>* out) {
    auto it = g_files.find(name);
    if (it == g_files.end()) return runtime::kErrFileMissing;
    *out = it->second;
    return 0;
}

inline std::vector<uint8_t> ToBytes(const std::string& s) { return {s.begin(), s.end()}; }

// Expression byte code, written instruction by instruction.
struct Code {
    std::string b;
    Code& Instr(char op, const std::string& operand) {
        b += op;
        b += char(operand.size() & 0xFF);
        b += char(operand.size() >> 8);
        b += operand;
        return *this;
    }
    Code& Int(int64_t v) {
        std::string o(8, 0);
        std::memcpy(o.data(), &v, 8);
        return Instr('L', o);
    }
    Code& Real(double v) {
        std::string o(8, 0);
        std::memcpy(o.data(), &v, 8);
        return Instr('F', o);
    }
    Code& Str(const std::string& text, char quote = '"') { return Instr('M', quote + text + quote); }
    Code& Op(char op) { return Instr(op, ""); }
    Code& Var(char op, int number, char sigil = '$') {
        return Instr(op, std::string{sigil, char(number & 0xFF), char(number >> 8)});
    }
    const uint8_t* data() const { return reinterpret_cast<const uint8_t*>(b.data()); }
    uint32_t size() const { return uint32_t(b.size()); }
};

inline int64_t EvalI(const Code& c, uint8_t kind = base::kEvalInt) { return vm::EvalInt(kind, c.data(), c.size()); }
inline double EvalR(const Code& c, uint8_t kind = base::kEvalReal) { return vm::EvalReal(kind, c.data(), c.size()); }
inline std::string EvalS(const Code& c, uint8_t kind = base::kEvalStrInt) {
    static char out[vm::kStringBufferSize];
    const uint32_t n = vm::EvalString(kind, c.data(), c.size(), out);
    return std::string(out, n);
}

class VmTest : public ::testing::Test {
protected:
    void SetUp() override {
        shell::ResetEngine();
        platform::headless::Reset();
        vm::ResetVariables(1100);
        g_files.clear();
        vm::g_dataFileReader = ReadFromMemory;
        // The error texts, so that a report names its code's own text.
        std::vector<qvcc::ErrorText> texts;
        std::string error;
        qvcc::ParseErrorTexts(qvcc::BuiltinErrorTextsSource(), texts, error);
        runtime::LoadErrorTexts(ToBytes(qvcc::WriteErrorTexts(texts)));
        g_files[base::kCommandFile] = ToBytes(qvcc::WriteCommands(qvcc::BuiltinCommands()));
        ASSERT_TRUE(vm::LoadCommandDefs());
        vm::BuildCommandTable();
    }
    void TearDown() override { shell::ResetEngine(); }

    // Compiles sources (script 0, 1, ...) into the in-memory qvbin files
    // and runs the loading steps of start-up up to the label table.
    // `edit` may change the compiled program before its files are written.
    bool LoadProgram(std::vector<std::pair<std::string, std::string>> sources,
                     const std::function<void(qvcc::Program&)>& edit = {}) {
        compiled = qvtest::Compile(std::move(sources));
        qvtest::Result& r = compiled;
        EXPECT_TRUE(r.ok) << r.Messages();
        if (!r.ok) return false;
        if (edit) edit(r.prog);
        for (const qvcc::OutFile& f : qvcc::WriteAll(r.prog, qvcc::BuiltinCommands()))
            if (f.name != base::kCommandFile) g_files[f.name] = ToBytes(f.data);
        return vm::LoadVarHeader() && vm::LoadScriptList() && vm::LoadVarDefs() && vm::CreateGlobalVariables() == 0 &&
               vm::LoadLabelTable();
    }

    // The number of a variable of the last compiled program.
    int VarNumber(const std::string& name) const {
        for (const qvcc::VarInfo& v : compiled.prog.variables)
            if (v.name == name) return v.number;
        ADD_FAILURE() << "no variable " << name;
        return 0;
    }
    qvtest::Result compiled;

    // True when the last report was `code` with these arguments.
    template <typename... A>
    static bool Reported(runtime::ErrorCode code, const A&... a) {
        std::vector<runtime::ErrorArg> args = {runtime::ToErrorArg(a)...};
        const runtime::ErrorReportState& r = runtime::g_errorReport;
        const runtime::ScriptPosition at{r.sourceName.c_str(), r.line};
        return base::QuitRequested() && r.message == runtime::BuildErrorMessage(code, r.hasPosition ? &at : nullptr, args);
    }
    static bool NothingReported() { return runtime::g_errorReport.message.empty() && !base::QuitRequested(); }
};

// Whole programs: compiled, started as the engine starts them, run pass by pass.
class InterpreterTest : public VmTest {
protected:
    void SetUp() override {
        VmTest::SetUp();
        shell::InstallVmHost();
        ASSERT_TRUE(runtime::InitObjectTrees());
    }
    bool Start(const std::string& source) {
        return LoadProgram({{"main.orv", source}}) && vm::StartVirtualMachine();
    }
    bool Start(std::vector<std::pair<std::string, std::string>> sources,
               const std::function<void(qvcc::Program&)>& edit = {}) {
        return LoadProgram(std::move(sources), edit) && vm::StartVirtualMachine();
    }
    static runtime::ObjectNode* Root() { return runtime::g_objectTrees[runtime::kThreadTree].root; }
    static void Pass() {
        ++runtime::g_pacer.passCounter;
        vm::RunPass(Root());
    }
    // A frame's passes, as the main loop runs them: again while a re-run is asked for.
    static void Frame() {
        do {
            runtime::g_pacer.anotherPass = 0;
            ++runtime::g_pacer.passCounter;
            vm::RunPass(Root());
        } while (runtime::g_pacer.anotherPass.load() != 0 && !base::QuitRequested());
    }
    // A thread of order `order` starting at `label`.
    static vm::ScriptThread* AddThread(const char* name, int64_t order, const char* label) {
        runtime::ObjectNode* n = runtime::CreateNode(Root(), name, false, order);
        vm::ScriptThread* t = vm::AttachThread(n);
        const vm::LabelRecord& l = vm::g_labels.labels[size_t(vm::FindLabel(label))];
        EXPECT_TRUE(vm::BindThreadToScript(t, l.script));
        t->pc = l.target;
        return t;
    }
    int64_t Int(const char* name, int64_t element = 0) { return vm::g_variables.records[size_t(VarNumber(name))].ints[size_t(element)]; }
    double Real(const char* name) { return vm::g_variables.records[size_t(VarNumber(name))].reals[0]; }
    std::string Str(const char* name) { return vm::g_variables.records[size_t(VarNumber(name))].strs[0]; }
};

}  // namespace vmtest
