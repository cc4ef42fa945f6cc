// Tests of compiled-script loading: the script list, the variable-table
// header, the label table and lookup, unscrambling, pre-resolution of
// constant labels, and refusal of damaged files.
#include <cstring>
#include <functional>

#include "base/bytes.h"
#include "base/command_ids.h"
#include "vm_test_util.h"

namespace {

using vmtest::g_files;

class ScriptFiles : public vmtest::VmTest {
protected:
    // Unscrambles a script image, lets `edit` change the header and sections,
    // and scrambles it again.
    using Edit = std::function<void(uint8_t* header, uint8_t* cmd, uint8_t* arg, uint8_t* expr)>;
    static void EditScript(const char* name, const Edit& edit) {
        std::vector<uint8_t>& f = g_files.at(name);
        const base::ScriptKey key = base::MakeScriptKey();
        uint8_t* h = f.data();
        const uint32_t l1 = base::ReadU32LE(h + 12), l2 = base::ReadU32LE(h + 16), l3 = base::ReadU32LE(h + 20);
        uint8_t *cmd = h + 32, *arg = cmd + l1, *expr = arg + l2;
        base::ScrambleSection(cmd, l1, key);
        base::ScrambleSection(arg, l2, key);
        base::ScrambleSection(expr, l3, key);
        edit(h, cmd, arg, expr);
        base::ScrambleSection(cmd, l1, key);
        base::ScrambleSection(arg, l2, key);
        base::ScrambleSection(expr, l3, key);
    }
    static int32_t Label(const char* name) { return vm::FindLabel(name); }
};

constexpr const char* kScript0 = "qvbin\\qvt00000.qbn";

const char* kJumps =
    "global str $where = \"b\"\n"
    "@SYSTEM_START\n"
    "GOTO @b\n"          // 0: constant
    "GOTO $where\n"      // 1: read from a variable
    "GOSUB @b\n"         // 2: constant
    "GOSUB @SYSTEM_START\n"   // 3: label 0 stays for run time
    "@b\n"
    "END\n";

TEST_F(ScriptFiles, LoadsAndPreResolvesConstantLabels) {
    ASSERT_TRUE(LoadProgram({{"main.orv", kJumps}}));
    const int32_t b = Label("b");
    ASSERT_GT(b, 0);
    ASSERT_EQ(Label("SYSTEM_START"), 0);
    vm::ScriptFile* s = vm::LoadScript(0);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->commandCount, 5u);
    EXPECT_EQ(std::string(vm::ScriptName(0)), "main.orv");
    EXPECT_EQ(vm::ScriptLine(*s, 2), 5u);
    EXPECT_EQ(base::ReadU32LE(s->args[0] + 4), base::kGotoResolvedFlag + uint32_t(b));
    EXPECT_EQ(base::ReadU32LE(s->args[1] + 4) & base::kGotoResolvedMask, 0u);   // computed: left alone
    EXPECT_EQ(base::ReadU16LE(s->args[2] + 2), uint16_t(b));
    EXPECT_EQ(base::ReadU16LE(s->args[3] + 2), 0);
    EXPECT_EQ(s->runners[1][4], vm::g_commandTable[base::kCmdEnd]);
    EXPECT_EQ(s->runners[0][4], vm::RunPauseAware);
    // The script variable of its definitions exists, and the evaluator is back in normal mode.
    EXPECT_EQ(vm::g_variables.records[1000].type, base::kVarStr);
    EXPECT_FALSE(vm::g_eval.constantMode);
    EXPECT_TRUE(NothingReported());
}

TEST_F(ScriptFiles, AScriptIsReadOnce) {
    ASSERT_TRUE(LoadProgram({{"main.orv", kJumps}}));
    static int reads = 0;
    reads = 0;
    vm::g_dataFileReader = [](const char* name, std::vector<uint8_t>* out) {
        ++reads;
        return vmtest::ReadFromMemory(name, out);
    };
    vm::ScriptFile* first = vm::LoadScript(0);
    EXPECT_EQ(vm::LoadScript(0), first);
    EXPECT_EQ(reads, 1);
}

TEST_F(ScriptFiles, EmptyScriptLoads) {
    ASSERT_TRUE(LoadProgram({{"main.orv", kJumps}, {"other.orv", "int $n\n"}}));
    g_files["qvbin\\qvt00001.qbn"] = std::vector<uint8_t>(32, 0);
    vm::ScriptFile* s = vm::LoadScript(1);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->commandCount, 0u);
}

TEST_F(ScriptFiles, LabelLookup) {
    ASSERT_TRUE(LoadProgram({{"main.orv",
                              "@SYSTEM_START\n@Intro\nEND\n@intro\nEND\n@zz\nEND\n"}}));
    EXPECT_GE(Label("Intro"), 0);
    EXPECT_GE(Label("intro"), 0);
    EXPECT_NE(Label("Intro"), Label("intro"));   // case-sensitive
    EXPECT_EQ(Label("INTRO"), -1);
    EXPECT_EQ(Label(""), -1);
    // A bucket whose start is the last label, and one past the end.
    for (int32_t& start : vm::g_labels.bucketStart) start = int32_t(vm::g_labels.labels.size()) - 1;
    vm::g_labels.bucketStart[0] = 0;
    EXPECT_EQ(Label("nothing here"), -1);
    for (int32_t& start : vm::g_labels.bucketStart) start = int32_t(vm::g_labels.labels.size());
    EXPECT_EQ(Label("also absent"), -1);
}

// Each case damages one field of a valid script; every one is refused with
// a report instead of being followed.
TEST_F(ScriptFiles, DamagedScriptsAreRefused) {
    const char* source = "global int $x\n@SYSTEM_START\n$x = 1 + $x\nGOTO @SYSTEM_START\nEND\n";
    struct Case {
        const char* what;
        Edit edit;
    };
    const Case cases[] = {
        {"command number 121", [](uint8_t*, uint8_t* c, uint8_t*, uint8_t*) { c[0] = 121; }},
        {"argument count past the section", [](uint8_t*, uint8_t* c, uint8_t*, uint8_t*) { c[4 * 2 + 1] = 3; }},
        {"expression offset outside", [](uint8_t*, uint8_t*, uint8_t* a, uint8_t*) { base::WriteU32LE(a + 8, 1000); }},
        {"expression length outside", [](uint8_t*, uint8_t*, uint8_t* a, uint8_t*) { base::WriteU32LE(a + 4, 0xFFFFFFFF); }},
        {"parameter id without definition", [](uint8_t*, uint8_t*, uint8_t* a, uint8_t*) { a[0] = 99; }},
        {"command section shorter than K", [](uint8_t* h, uint8_t*, uint8_t*, uint8_t*) { base::WriteU32LE(h + 8, 1000); }},
        {"sections past the file", [](uint8_t* h, uint8_t*, uint8_t*, uint8_t*) { base::WriteU32LE(h + 24, 0x7FFFFFF0); }},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(LoadProgram({{"main.orv", source}}));
        EditScript(kScript0, c.edit);
        base::ResetEngineState();
        runtime::g_errorReport.message.clear();
        EXPECT_EQ(vm::LoadScript(0), nullptr) << c.what;
        EXPECT_TRUE(Reported(900000)) << c.what << ": " << runtime::g_errorReport.message;
        vm::FreeScripts();
    }
    // A file shorter than its header.
    ASSERT_TRUE(LoadProgram({{"main.orv", source}}));
    g_files[kScript0].resize(20);
    EXPECT_EQ(vm::LoadScript(0), nullptr);
    // A script number beyond the list, and a file that is missing.
    EXPECT_EQ(vm::LoadScript(7), nullptr);
    EXPECT_TRUE(Reported(901030));
    vm::FreeScripts();
    ASSERT_TRUE(LoadProgram({{"main.orv", source}}));
    g_files.erase(kScript0);
    EXPECT_EQ(vm::LoadScript(0), nullptr);
    EXPECT_TRUE(Reported(104060, kScript0));
}

TEST_F(ScriptFiles, JumpTargetsAndLabelTargetsStayInsideTheScript) {
    const char* source = "@SYSTEM_START\nIF 1 == 1\nEND\nEND_IF\n@last\nEND\n";
    ASSERT_TRUE(LoadProgram({{"main.orv", source}}));
    EditScript(kScript0, [](uint8_t*, uint8_t*, uint8_t* a, uint8_t*) { base::WriteU32LE(a + 12 + 4, 50); });
    EXPECT_EQ(vm::LoadScript(0), nullptr);
    EXPECT_TRUE(Reported(900000));
    vm::FreeScripts();
    base::ResetEngineState();
    ASSERT_TRUE(LoadProgram({{"main.orv", source}}));
    vm::g_labels.labels.back().target = 99;
    EXPECT_EQ(vm::LoadScript(0), nullptr);
    EXPECT_TRUE(Reported(900000));
}

TEST_F(ScriptFiles, DamagedTablesAreRefused) {
    // Variable-table header: version, and V below 999.
    std::vector<uint8_t> header(16, 0);
    base::WriteU32LE(&header[4], 554);
    base::WriteU32LE(&header[8], 1200);
    g_files[base::kVarHeaderFile] = header;
    EXPECT_FALSE(vm::LoadVarHeader());
    EXPECT_TRUE(Reported(105000));
    base::WriteU32LE(&header[4], 555);
    base::WriteU32LE(&header[8], 500);
    g_files[base::kVarHeaderFile] = header;
    EXPECT_FALSE(vm::LoadVarHeader());

    // Script list: a number not below S, and a name running past the end.
    vm::ScriptList list;
    std::vector<uint8_t> l(12 + 28, 0);
    base::WriteU32LE(&l[8], 1);
    base::WriteU32LE(&l[12], 1);
    EXPECT_EQ(vm::ParseScriptList(l, &list), 901030);
    base::WriteU32LE(&l[12], 0);
    base::WriteU32LE(&l[16], 9);
    EXPECT_EQ(vm::ParseScriptList(l, &list), 901030);
    base::WriteU32LE(&l[16], 0);
    EXPECT_EQ(vm::ParseScriptList(l, &list), 0);
    EXPECT_EQ(list.hasName[0], 1);

    // Label table: count beyond the records, script beyond the list, depth above 63.
    ASSERT_TRUE(LoadProgram({{"main.orv", "@SYSTEM_START\nEND\n"}}));
    std::vector<uint8_t> labels = g_files.at(base::kLabelFile);
    vm::LabelTable table;
    EXPECT_EQ(vm::ParseLabelTable(labels, 1, &table), 0);
    std::vector<uint8_t> bad = labels;
    base::WriteU32LE(&bad[8], 2);
    EXPECT_EQ(vm::ParseLabelTable(bad, 1, &table), 900000);
    EXPECT_EQ(vm::ParseLabelTable(labels, 0, &table), 900000);
    bad = labels;
    bad[bad.size() - 1] = 64;
    EXPECT_EQ(vm::ParseLabelTable(bad, 1, &table), 900000);
    bad = labels;
    base::WriteU32LE(&bad[12 + 4 * 7], uint32_t(-5));   // a negative bucket start finds nothing
    EXPECT_EQ(vm::ParseLabelTable(bad, 1, &table), 0);
    EXPECT_EQ(table.bucketStart[7], 1);

    // Variable definitions and command definitions cut short anywhere.
    std::vector<uint8_t> defs = g_files.at(base::kVarDefFile);
    EXPECT_EQ(vm::CheckVarDefs(defs), 0);
    for (size_t cut = 0; cut < defs.size(); cut += 97)
        EXPECT_EQ(vm::CheckVarDefs(std::vector<uint8_t>(defs.begin(), defs.begin() + long(cut))), 900000) << cut;
    std::vector<uint8_t> cmds = g_files.at(base::kCommandFile);
    vm::CommandDefs parsed;
    EXPECT_EQ(vm::ParseCommandDefs(cmds, &parsed), 0);
    EXPECT_EQ(parsed.commands.size(), 121u);
    for (size_t cut = 0; cut < cmds.size(); cut += 131)
        EXPECT_EQ(vm::ParseCommandDefs(std::vector<uint8_t>(cmds.begin(), cmds.begin() + long(cut)), &parsed), 900000);
}

TEST_F(ScriptFiles, DefinitionBeyondTheTable) {
    ASSERT_TRUE(LoadProgram({{"main.orv", "global int $a\n@SYSTEM_START\nEND\n"}}));
    vm::ResetVariables(1000);   // the table ends before $a
    EXPECT_EQ(vm::CreateGlobalVariables(), -1);
    EXPECT_TRUE(Reported(900070));
}

}  // namespace
