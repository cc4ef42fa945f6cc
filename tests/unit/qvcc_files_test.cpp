// qvcc_files_test.cpp -- every compiled file pinned against its layout: scripts, list, header, labels, variables, commands, errors, configuration.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "base/command_ids.h"
#include "base/hash.h"
#include "base/qbn_format.h"
#include "qvcc/project.h"
#include "qvcc_test_util.h"

namespace {

using qvtest::Bytes;
using qvtest::U16;
using qvtest::U32;

TEST(QvccFormat, ScriptKeyScramblingAndPackedCounts) {
    // The key is the CRC-32 of the word, most significant byte first; the CRC of
    // "123456789" is the published check value 0xCBF43926.
    base::ScriptKey k = base::MakeScriptKey("123456789");
    // The four key bytes are the CRC, most significant byte first.
    EXPECT_EQ(Bytes({k.b[0], k.b[1], k.b[2], k.b[3]}), Bytes({0xCB, 0xF4, 0x39, 0x26}));
    // Byte i is XOR-ed with key byte i mod 4, from the start of each section.
    base::ScriptKey fixed{{0x12, 0x34, 0x56, 0x78}};
    uint8_t data[6] = {0x00, 0xFF, 0x56, 0x01, 0x02, 0x03};
    // Worked example: byte 1 is 0xFF ^ 0x34 = 0xCB, and byte 2 is 0x56 ^ 0x56 = 0. Byte 4 wraps
    // back to key byte 0: 0x02 ^ 0x12 = 0x10.
    base::ScrambleSection(data, 6, fixed);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), 6), Bytes({0x12, 0xCB, 0x00, 0x79, 0x10, 0x37}));
    // Integer count bits 3-7, string count bits 9-13, real count (bits 0-2) x 4 + bits 14-15.
    struct Case {
        int ints, reals, strings;
        uint16_t word;
    } cases[] = {
        {1, 0, 0, 0x0008}, {16, 0, 0, 0x0080}, {0, 0, 1, 0x0200}, {0, 0, 16, 0x2000},
        {0, 1, 0, 0x4000}, {0, 3, 0, 0xC000}, {0, 4, 0, 0x0001}, {0, 16, 0, 0x0004}, {2, 5, 3, 0x4611},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(base::PackCounts({c.ints, c.reals, c.strings}), c.word) << c.ints << " " << c.reals << " " << c.strings;
        // Unpacking must give back every count it was packed from.
        auto back = base::UnpackCounts(c.word);
        EXPECT_EQ(back.ints, c.ints);
        EXPECT_EQ(back.reals, c.reals);
        EXPECT_EQ(back.strings, c.strings);
    }
}

TEST(QvccFiles, ScriptFileByteForByte) {
    auto r = qvtest::Compile({{"a.orv", "@SYSTEM_START\n    GOTO @SYSTEM_START\n"}});
    ASSERT_TRUE(r.ok) << r.Messages();
    base::ScriptKey key{{0xA1, 0x02, 0xB3, 0x04}};
    // A fixed key makes every scrambled byte predictable.
    std::string f = qvcc::WriteScriptFile(r.prog.scripts[0], key);
    // Expression: "M", operand length 14, quote, SYSTEM_START, quote.
    std::string expr = "M" + Bytes({14, 0}) + "\"SYSTEM_START\"";
    // The command record: the GOTO number, then 1 for its single argument, then two zero bytes.
    std::string cmd = Bytes({base::kCmdGoto, 1, 0, 0});
    // The argument record carries the label parameter id. The 17 is the length of the expression
    // it refers to.
    std::string arg = Bytes({base::param::kGotoLabel, 0, 3, 0, 17, 0, 0, 0, 0, 0, 0, 0});
    // The line record holds 2, the source line of the GOTO.
    std::string line = Bytes({2, 0, 0, 0});
    // The key index restarts at 0 for each section, because each section is scrambled on its own.
    auto scr = [&](std::string s) {
        for (size_t i = 0; i < s.size(); ++i) s[i] = char(uint8_t(s[i]) ^ key.b[i % 4]);
        return s;
    };
    // The first four bytes are copied from the output and not checked. They are followed by 555
    // little-endian, then six 32-bit values: the command count 1, the byte sizes of the command
    // (4), argument (12), expression (17) and line (4) sections, and 0.
    std::string want = f.substr(0, 4) + Bytes({0x2B, 0x02, 0, 0}) +   // tag (not read), version 555
                       Bytes({1, 0, 0, 0, 4, 0, 0, 0, 12, 0, 0, 0, 17, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0}) +
                       scr(cmd) + scr(arg) + scr(expr) + scr(line);
    EXPECT_EQ(f, want);
}

TEST(QvccFiles, IfElseIfElseAndLoopTargets) {
    auto r = qvtest::Compile({{"a.orv",
                               "global int $x\n"
                               "@SYSTEM_START\n"      // line 2
                               "IF $x == 1\n"         // 0 IF
                               "  $x = 2\n"           // 1 LET
                               "ELSE_IF $x == 2\n"    // 2 ELSE, 3 ELSE_IF
                               "  $x = 3\n"           // 4 LET
                               "ELSE\n"               // 5 ELSE
                               "  $x = 4\n"           // 6 LET
                               "END_IF\n"             // 7 END_IF
                               "LOOP 3\n"             // 8 LOOP
                               "  IF $x\n"            // 9 IF
                               "    BREAK\n"          // 10 BREAK
                               "  END_IF\n"           // 11 END_IF
                               "  CONTINUE\n"         // 12 CONTINUE
                               "LOOP_END\n"           // 13 LOOP_END
                               "LOOP\n"               // 14 LOOP (no count: until BREAK)
                               "  IF $x\n"            // 15 IF
                               "    BLOCK_EXIT\n"     // 16 BLOCK_EXIT
                               "  END_IF\n"           // 17
                               "  BREAK 1\n"          // 18
                               "LOOP_END\n"           // 19
                               "END\n"}});            // 20
    ASSERT_TRUE(r.ok) << r.Messages();
    base::ScriptKey key = base::MakeScriptKey();
    // The script is written and read back through the file format, so the targets checked below
    // are the ones stored on disk.
    auto cmds = qvtest::ReadScriptFile(qvcc::WriteScriptFile(r.prog.scripts[0], key), key.b);
    std::vector<int> numbers;
    for (auto& c : cmds) numbers.push_back(c.number);
    using namespace base;
    // ELSE_IF compiles to two commands, an ELSE followed by an ELSE_IF. This is why the ELSE_IF on
    // one source line takes indexes 2 and 3.
    EXPECT_EQ(numbers, (std::vector<int>{kCmdIf, kCmdLet, kCmdElse, kCmdElseIf, kCmdLet, kCmdElse, kCmdLet, kCmdEndIf,
                                         kCmdLoop, kCmdIf, kCmdBreak, kCmdEndIf, kCmdContinue, kCmdLoopEnd, kCmdLoop,
                                         kCmdIf, kCmdBlockExit, kCmdEndIf, kCmdBreak, kCmdLoopEnd, kCmdEnd}));
    // IF: second record = false target (the ELSE_IF), third = END_IF.
    ASSERT_EQ(cmds[0].args.size(), 3u);
    // Branch targets are stored as command indexes in the argument's length field: the IF's false
    // target is 3 (the ELSE_IF) and its end is 7 (the END_IF).
    EXPECT_EQ(cmds[0].args[1].length, 3u);
    EXPECT_EQ(cmds[0].args[2].length, 7u);
    // ELSE_IF false target: the first command after the ELSE.
    EXPECT_EQ(cmds[3].args[1].length, 6u);
    // An IF without ELSE has both targets on its own END_IF, index 11.
    EXPECT_EQ(cmds[9].args[2].length, 11u);
    EXPECT_EQ(cmds[9].args[1].length, 11u);
    // LOOP: second record = its LOOP_END; a LOOP without count runs with -1.
    EXPECT_EQ(cmds[8].args[1].length, 13u);
    // The loop count is an ordinary literal argument; a missing count is stored as the one-byte
    // -1.
    EXPECT_EQ(cmds[8].args[0].code, "B" + Bytes({1, 0, 3}));
    EXPECT_EQ(cmds[14].args[0].code, "B" + Bytes({1, 0, 0xFF}));
    EXPECT_EQ(cmds[14].args[1].length, 19u);
    // BREAK 1 stores its depth as a literal.
    EXPECT_EQ(cmds[18].args[0].code, "B" + Bytes({1, 0, 1}));
    EXPECT_EQ(cmds[0].line, 3u);
    EXPECT_EQ(cmds[20].line, 22u);
}

TEST(QvccFiles, GosubAndReturnPackTheirValuesByKind) {
    auto r = qvtest::Compile({{"a.orv",
                               "@SYSTEM_START\n"
                               "GOSUB @sub(1, 2.5, \"s\", 3)\n"
                               "GOSUB @sub\n"
                               "END\n"
                               "@sub\n"
                               "RETURN \"r\", 7, 1.25\n"}});
    ASSERT_TRUE(r.ok) << r.Messages();
    const auto& c = r.prog.scripts[0].commands;
    // GOSUB, GOSUB, END and RETURN; the @sub label adds no command.
    ASSERT_EQ(c.size(), 4u);
    EXPECT_EQ(c[0].number, base::kCmdGosub);
    // The values 1 and 3 are integers, 2.5 is real and "s" is a string, so the packed counts are
    // {2, 1, 1}.
    EXPECT_EQ(c[0].packed, base::PackCounts({2, 1, 1}));
    std::vector<int> ids;
    for (auto& a : c[0].args) ids.push_back(a.id);
    namespace param = base::param;
    // The label comes first, then the values in source order. Each value's id is numbered within
    // its own kind, so the second integer is Int2.
    EXPECT_EQ(ids, (std::vector<int>{param::kGosubLabel, param::kGosubInt1, param::kGosubReal1, param::kGosubStr1,
                                     param::kGosubInt2}));
    EXPECT_EQ(c[1].args.size(), 1u);                       // only the label
    EXPECT_EQ(c[1].packed, 0);
    EXPECT_EQ(c[3].number, base::kCmdReturn);
    ids.clear();
    for (auto& a : c[3].args) ids.push_back(a.id);
    EXPECT_EQ(ids, (std::vector<int>{param::kReturnStr1, param::kReturnInt1, param::kReturnReal1}));
    EXPECT_EQ(c[3].packed, base::PackCounts({1, 1, 1}));
}

TEST(QvccFiles, LabelTableBucketsAndRecords) {
    // Enough labels that several top bytes occur; two scripts, nested depths.
    std::string a = "@SYSTEM_START\n";
    // Twelve labels, each followed by its own GOTO. With SYSTEM_START, deep and other there are 15
    // labels in all.
    for (int i = 0; i < 12; ++i) a += "@l" + std::to_string(i) + "\nGOTO @l" + std::to_string(i) + "\n";
    a += "IF 1\nLOOP 2\n@deep\nGOTO @deep\nLOOP_END\nEND_IF\nEND\n";
    auto r = qvtest::Compile({{"a.orv", a}, {"b.orv", "@other\nGOTO @other\n"}});
    ASSERT_TRUE(r.ok) << r.Messages();
    std::string f = qvcc::WriteLabels(r.prog);
    // The record count is at offset 8. It is followed by 256 bucket entries of 4 bytes each,
    // starting at offset 12.
    uint32_t n = U32(f, 8);
    ASSERT_EQ(n, 15u);
    struct Rec {
        std::string name;
        uint32_t hash, target;
        uint16_t script;
        int8_t ifd, loopd;
    };
    std::vector<Rec> recs;
    // 12 + 4 × 256 = 1036, where the label records begin.
    size_t at = 1036;
    for (uint32_t i = 0; i < n; ++i) {
        uint8_t len = uint8_t(f[at]);
        // Record layout: a length byte, the name, then the hash (u32), target (u32), script (u16),
        // IF depth and LOOP depth, 13 + len bytes in all.
        Rec rec{f.substr(at + 1, len), U32(f, at + 1 + len), U32(f, at + 5 + len), U16(f, at + 9 + len),
                int8_t(f[at + 11 + len]), int8_t(f[at + 12 + len])};
        recs.push_back(rec);
        at += 13 + len;
    }
    // The records must end exactly at the end of the file.
    EXPECT_EQ(at, f.size());
    std::map<std::string, Rec> byName;
    for (size_t i = 0; i < recs.size(); ++i) {
        EXPECT_EQ(recs[i].hash, base::MurmurHash2(recs[i].name)) << recs[i].name;
        // Records are ordered by the top byte of their hash; order within one top byte is not
        // checked.
        if (i) EXPECT_LE(recs[i - 1].hash >> 24, recs[i].hash >> 24) << "labels grouped by top byte";
        byName[recs[i].name] = recs[i];
    }
    // Bucket b: the first label whose top byte is b, or of the next non-empty bucket.
    for (uint32_t b = 0; b < 256; ++b) {
        uint32_t want = 0;
        while (want < n && (recs[want].hash >> 24) < b) ++want;
        EXPECT_EQ(U32(f, 12 + 4 * b), want) << "bucket " << b;
    }
    EXPECT_EQ(byName["SYSTEM_START"].target, 0u);
    // Label l_i sits just before the i-th GOTO, which is command i, so l3 targets 3.
    EXPECT_EQ(byName["l3"].target, 3u);
    // Commands 0-11 are the GOTOs, 12 is the IF and 13 the LOOP, so @deep targets 14 at IF depth 1
    // and LOOP depth 1.
    EXPECT_EQ(byName["deep"].target, 14u);
    EXPECT_EQ(byName["deep"].ifd, 1);
    EXPECT_EQ(byName["deep"].loopd, 1);
    // @other is in the second file compiled, script 1, and targets that script's first command.
    EXPECT_EQ(byName["other"].script, 1);
    EXPECT_EQ(byName["other"].target, 0u);
}

TEST(QvccFiles, ScriptListVariableHeaderAndDefinitions) {
    std::string a = "global group 2 int $score[2][3] = -5\n"
                    "keep real $ratio = 0.25\n"
                    "str $name = \"名前\"\n"
                    "@SYSTEM_START\nEND\n";
    auto r = qvtest::Compile({{"main.orv", a}, {"sub\\b.orv", "int $local = 9\n@x\nGOTO @SYSTEM_START\n"}});
    ASSERT_TRUE(r.ok) << r.Messages();
    // The game value is set after compiling, so WriteVarHeader takes it from the configuration
    // when it writes.
    r.prog.config.gameValue = 77;

    std::string list = qvcc::WriteScriptList(r.prog);
    // List layout: the count at offset 8, then one entry per script: index (u32), name length
    // (u32), name, 16 zero bytes, and the CRC-32 of the source text.
    EXPECT_EQ(U32(list, 8), 2u);
    EXPECT_EQ(U32(list, 12), 0u);
    EXPECT_EQ(U32(list, 16), 8u);
    EXPECT_EQ(list.substr(20, 8), "main.orv");
    EXPECT_EQ(list.substr(28, 16), std::string(16, '\0'));
    EXPECT_EQ(U32(list, 44), base::Crc32(a));
    EXPECT_EQ(U32(list, 48), 1u);
    // The second entry starts at 48, and its name keeps the backslash exactly as given.
    EXPECT_EQ(list.substr(56, 9), "sub\\b.orv");
    // 56 bytes up to the second name, then its 9 name bytes, 16 zero bytes and the 4-byte CRC.
    EXPECT_EQ(list.size(), 56u + 9 + 16 + 4);

    std::string hdr = qvcc::WriteVarHeader(r.prog);
    ASSERT_EQ(hdr.size(), 16u);
    EXPECT_EQ(U32(hdr, 4), 555u);
    // The fourth user variable is $local from the second file, so the highest number is 1003.
    EXPECT_EQ(U32(hdr, 8), 1003u);   // four user variables: 1000..1003
    EXPECT_EQ(U32(hdr, 12), 77u);

    std::string v = qvcc::WriteVarDefs(r.prog);
    // The definition count is a u16 at offset 8, and definitions begin at offset 10.
    size_t count = U16(v, 8);
    std::map<int, std::string> defs;   // variable number -> definition bytes
    size_t at = 10;
    for (size_t i = 0; i < count; ++i) {
        size_t start = at;
        // In each definition, byte 6 is the type and byte 7 the number of dimensions. Four bytes
        // per dimension follow, then the value: for type 3 a u16 length and that many bytes,
        // otherwise 8 bytes.
        int type = uint8_t(v[at + 6]), dims = uint8_t(v[at + 7]);
        at += 8 + 4 * size_t(dims);
        at += type == 3 ? 2 + U16(v, at) : 8;
        // Definitions are keyed by the u16 variable number at offset 4.
        defs[U16(v, start + 4)] = v.substr(start, at - start);
    }
    EXPECT_EQ(at, v.size());
    // Type 1 with two dimensions of sizes 2 and 3. The initial value -5 is 64-bit two's
    // complement, little-endian.
    EXPECT_EQ(defs[1000], Bytes({1, 2, 0, 0, 0xE8, 0x03, 1, 2, 2, 0, 0, 0, 3, 0, 0, 0,
                                 0xFB, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    // Type 2 with no dimensions. 0.25 is the IEEE double 0x3FD0000000000000, little-endian.
    EXPECT_EQ(defs[1001], Bytes({3, 1, 0, 0, 0xE9, 0x03, 2, 0, 0, 0, 0, 0, 0, 0, 0xD0, 0x3F}));
    // A string initial value is string-expression byte code: "M" and the quoted text.
    EXPECT_EQ(defs[1002], Bytes({2, 1, 0, 0, 0xEA, 0x03, 3, 0, 9, 0, 'M', 6, 0, '"', 0x96, 0xBC, 0x91, 0x4F, '"'}));
    EXPECT_EQ(defs[1003], Bytes({2, 1, 1, 0, 0xEB, 0x03, 1, 0, 9, 0, 0, 0, 0, 0, 0, 0}));
    // System variables are defined too (never reset): 14 is a list of 8192 strings, 10 is pi.
    EXPECT_EQ(defs[14].substr(0, 12), Bytes({3, 1, 0, 0, 14, 0, 3, 1, 0x00, 0x20, 0, 0}));
    EXPECT_EQ(defs[10].substr(0, 8), Bytes({3, 1, 0, 0, 10, 0, 2, 0}));
}

TEST(QvccFiles, ConfigurationFromTheProjectFile) {
    qvcc::ConfigOut cfg;
    std::string data;
    qvcc::Diagnostics d;
    // The parser fills cfg and reports problems into d; on failure the diagnostics are printed.
    ASSERT_TRUE(qvcc::ParseProjectFile("title = テスト\nwidth = 1024\nheight = 768\nvisible = 0\n"
                                       "image_order = webp png\nsound_order = wav\nthreaded = 1\ndebug = 1\n"
                                       "sound = 2\nresizable = 1\nframe = 0\ncache_unpacked = 1\ncache_packed = 1\n",
                                       "p", cfg, data, d))
        << qvcc::FormatDiagnostics(d);
    std::string f = qvcc::WriteConfig(cfg);
    // Width is at offset 16, height at 20 and the visible flag at 24, each a u32.
    EXPECT_EQ(U32(f, 16), 1024u);
    EXPECT_EQ(U32(f, 20), 768u);
    EXPECT_EQ(U32(f, 24), 0u);
    EXPECT_EQ(f.substr(28, 8), Bytes({6, 1, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(f.substr(36, 4), Bytes({2, 0, 0, 0}));
    EXPECT_EQ(U32(f, 40), 1u);
    EXPECT_EQ(U32(f, 44), 1u);
    EXPECT_EQ(U32(f, 48), 2u);
    EXPECT_EQ(U32(f, 52), 1u);
    EXPECT_EQ(U32(f, 56), 0u);
    EXPECT_EQ(U32(f, 64), 1u);
    EXPECT_EQ(U32(f, 68), 1u);
    EXPECT_EQ(U16(f, 76), 6u);
    // The title is stored as Shift-JIS with its u16 byte length, 6, at offset 76.
    EXPECT_EQ(f.substr(78), Bytes({0x83, 0x65, 0x83, 0x58, 0x83, 0x67}));

    // The engine refuses these; the compiler reports them instead.
    const char* bad[] = {"width = 127\n", "width = 0\nheight = 600\n", "threaded = 2\n", "sound = 3\n",
                         "image_order = tga\n", "colour = 1\n"};
    // Each bad text must be refused: an out-of-range value, an unknown image type, or an unknown
    // key.
    for (const char* text : bad) {
        qvcc::Diagnostics e;
        qvcc::ConfigOut c2;
        EXPECT_FALSE(qvcc::ParseProjectFile(text, "p", c2, data, e)) << text;
    }
    qvcc::Diagnostics e;
    qvcc::ConfigOut c2;
    // A 129-byte title is refused and a 128-byte title is accepted.
    EXPECT_FALSE(qvcc::ParseProjectFile("title = " + std::string(129, 'x') + "\n", "p", c2, data, e));
    qvcc::Diagnostics fresh;
    // Width and height both 0 are accepted together, while width 0 with height 600 is in the
    // refused list.
    EXPECT_TRUE(qvcc::ParseProjectFile("title = " + std::string(128, 'x') + "\nwidth = 0\nheight = 0\n", "p", c2, data, fresh));
}

TEST(QvccFiles, CommandDefinitionsFileAndCatalogue) {
    const auto& t = qvcc::BuiltinCommands();
    std::string err;
    qvcc::CommandTable parsed;
    // The text form of the built-in table must parse.
    ASSERT_TRUE(qvcc::ParseCommandTable(qvcc::BuiltinCommandsText(), parsed, err)) << err;
    const std::map<int, std::string> catalogue = {
        {1, "LAYER"}, {2, "IMAGE_PROCESS"}, {3, "LAYER_DELETE"}, {4, "LAYER_INFO"}, {5, "CLIP_SET"}, {6, "CLIP_GET"},
        {7, "CSV_READ"}, {8, "CSV_COUNT"}, {10, "MESSAGE_BOX"}, {11, "ELSE_IF"}, {12, "EMOTE"}, {13, "END"},
        {14, "ERROR_CHECK"}, {15, "RESERVED_15"}, {20, "FILE"}, {21, "FILE_FIND"}, {22, "FLASH_OPEN"},
        {23, "FLASH_CLOSE"}, {24, "FLASH_INFO"}, {25, "VAR_REAL"}, {26, "TEXT_STYLE"}, {27, "TEXT_INFO"},
        {28, "FRAMERATE"}, {42, "GOTO"}, {43, "GOSUB"}, {44, "IF"}, {45, "ELSE"}, {46, "BLOCK_EXIT"},
        {47, "BLOCK_REPEAT"}, {48, "END_IF"}, {49, "INPUT_MODE"}, {50, "VAR_INT"}, {52, "LABEL_EXISTS"}, {53, "LET"},
        {54, "LOAD"}, {55, "LOOP"}, {56, "BREAK"}, {57, "CONTINUE"}, {58, "LOOP_END"}, {60, "MATH"},
        {61, "PERSPECTIVE"}, {62, "MENU"}, {63, "MENUSET"}, {64, "MENU_DELETE"}, {65, "MENU_INFO"},
        {66, "RESERVED_66"}, {67, "RESERVED_67"}, {68, "RESERVED_68"}, {69, "CURSOR"}, {70, "MOVIE_PLAY"},
        {71, "MOVIE_STOP"}, {72, "MOVIE_INFO"}, {73, "OGV_PLAY"}, {74, "OGV_CLOSE"}, {75, "OGV_INFO"},
        {76, "RESERVED_76"}, {78, "REG_READ"}, {79, "RETURN"}, {81, "TEXT_END"}, {86, "SAVE"}, {87, "MEMSAVE_CLEAR"},
        {88, "RESERVED_88"}, {89, "SOUND"}, {90, "SOUND_DELETE"}, {91, "SOUND_INFO"}, {92, "VAR_STR"},
        {93, "ENGINE_SET"}, {94, "SCRIPT_LIST"}, {95, "THREAD"}, {96, "THREAD_END"}, {97, "THREAD_INFO"},
        {98, "TEXTFILE_READ"}, {99, "RESERVED_99"}, {100, "TRAYICON"}, {101, "RESERVED_101"}, {102, "VAR_EDIT"},
        {103, "VAR_INFO"}, {104, "WAIT"}, {105, "WINDOW"}, {106, "WINDOW_HIDE"}, {107, "WINDOW_INFO"}, {108, "TEXT"},
        {109, "LAYER_FRAMES"}, {110, "LAYER_FRAMES_FREE"}, {111, "LAYER_FRAMES_INFO"}, {112, "TEXT_VALUE"}, {116, "DEBUG"}};
    const std::set<int> unassigned = {16, 17, 18, 19, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 59, 85, 113, 114, 115, 117, 118, 119, 120};
    // Every slot is checked for callability, but names only for catalogued slots. A slot is
    // callable exactly when it is not in the unassigned set.
    for (int s = 0; s < base::kCommandCount; ++s) {
        const auto& c = t.commands[size_t(s)];
        if (catalogue.count(s)) EXPECT_EQ(c.name, catalogue.at(s)) << s;
        EXPECT_EQ(c.callable, !unassigned.count(s)) << s;
        // The written file stores the parameter count in one byte.
        EXPECT_LE(c.params.size(), 100u) << c.name;
    }
    // Results come back through the reference an evaluated argument leaves, so a
    // destination is never an unevaluated parameter.
    for (const auto& c : t.commands)
        for (const auto& p : c.params)
            if (p.name == "to" || p.name == "result" || p.name == "var" || p.name == "names")
                EXPECT_TRUE(p.type != base::kTypeUnevaluated || (p.name == "var" && c.name.rfind("VAR_", 0) == 0))
                    << c.name << " " << p.name;
    // The window number of the window commands is held to 0..3 by its class.
    EXPECT_EQ(t.commands[base::kCmdWindow].params[base::param::kWindowWindow].rangeClass, 28);

    // The file: N, definitions (name, P, P x (name, type, class)), 37 texts, 256 key indexes.
    std::string f = qvcc::WriteCommands(t);
    // The command count is at offset 8, and definitions start at offset 16.
    EXPECT_EQ(U32(f, 8), 121u);
    size_t at = 16;
    // Reads the NUL-terminated string at 'at' and moves past its NUL.
    auto str = [&] {
        size_t z = f.find('\0', at);
        std::string s = f.substr(at, z - at);
        at = z + 1;
        return s;
    };
    for (int s = 0; s < 121; ++s) {
        EXPECT_EQ(str(), t.commands[size_t(s)].name);
        int p = uint8_t(f[at++]);
        ASSERT_EQ(size_t(p), t.commands[size_t(s)].params.size());
        for (int k = 0; k < p; ++k) {
            std::string name = str();
            const auto& def = t.commands[size_t(s)].params[size_t(k)];
            // A parameter with an empty name is written as "-".
            EXPECT_EQ(name, def.name.empty() ? "-" : def.name);
            EXPECT_EQ(uint8_t(f[at]), def.type);
            EXPECT_EQ(uint8_t(f[at + 1]), def.rangeClass);
            at += 2;
        }
        if (s == base::kCmdLayer) EXPECT_EQ(p, base::param::kLayerUserB + 1);   // LAYER: ids 0..user_b
    }
    // 37 texts follow the definitions, and none may be empty.
    for (int k = 0; k < 37; ++k) EXPECT_FALSE(str().empty()) << "file-error text " << k;
    // Exactly 256 bytes remain: the key index table.
    ASSERT_EQ(f.size() - at, 256u);
    EXPECT_EQ(uint8_t(f[at + 0]), 0x00);   // entry 0: any key
    EXPECT_EQ(uint8_t(f[at + 9]), 0x0D);   // entry 9: enter, read as $key.enter = system variable 156
}

// The numbers and ids generated into base/command_ids.h are the slots and ids
// of the table the compiler embeds: first and last slots, names with digits,
// ERROR_CHECK's upper-case parameters, the ends of numbered runs.
TEST(QvccFiles, GeneratedIdsAgreeWithTheCompilersTable) {
    const qvcc::CommandTable& t = qvcc::BuiltinCommands();
    const struct {
        int number;
        const char* name;
    } commands[] = {{base::kCmdNop0, "NOP_0"},         {base::kCmdLayer, "LAYER"},
                    {base::kCmdElseIf, "ELSE_IF"},     {base::kCmdReserved15, "RESERVED_15"},
                    {base::kCmdFramerate, "FRAMERATE"}, {base::kCmdLoopEnd, "LOOP_END"},
                    {base::kCmdThreadInfo, "THREAD_INFO"}, {base::kCmdDebug, "DEBUG"}};
    // Each generated command number must be the slot where Find locates that name.
    for (const auto& c : commands) EXPECT_EQ(t.Find(c.name), c.number) << c.name;
    const struct {
        int command;
        const char* name;
        int id;
    } params[] = {{base::kCmdLayer, "name", base::param::kLayerName},
                  {base::kCmdLayer, "user_b", base::param::kLayerUserB},
                  {base::kCmdErrorCheck, "THREAD_INFO", base::param::kErrorCheckThreadInfo},
                  {base::kCmdGosub, "str16", base::param::kGosubStr16},
                  {base::kCmdThread, "run_now", base::param::kThreadRunNow},
                  {base::kCmdDebug, "str3", base::param::kDebugStr3}};
    // Each generated parameter id must be the index FindParam returns for that name within its
    // command.
    for (const auto& p : params)
        EXPECT_EQ(qvcc::CommandTable::FindParam(t.commands[size_t(p.command)], p.name), p.id) << p.name;
}

TEST(QvccFiles, ErrorTextsCoverEveryCodeWithItsArguments) {
    std::vector<qvcc::ErrorText> texts;
    std::string err;
    ASSERT_TRUE(qvcc::ParseErrorTexts(qvcc::BuiltinErrorTextsSource(), texts, err)) << err;
    std::map<uint32_t, std::string> byCode;
    // Texts are keyed by code; a repeated code would keep the last text.
    for (auto& e : texts) byCode[e.code] = e.text;
    // Codes with the conversions their arguments need, in the order the engine passes them.
    const std::pair<uint32_t, const char*> expected[] = {
        {100010, ""}, {100030, "ss"}, {100090, "s"}, {100091, "s"}, {100220, "s"}, {100230, "s"}, {100240, "s"},
        {100242, "s"}, {100243, "s"}, {100260, "ss"}, {100310, "sddsdd"}, {101000, "ssI64ddd"}, {101010, "ssI64dd"},
        {101020, "ssI64d"}, {101030, "ssI64d"}, {101100, "d"}, {101110, ""}, {101140, ""}, {101150, ""},
        {101210, "ssI64dd"}, {101220, "ssI64d"}, {101230, "ss"}, {101240, "ssI64dd"}, {101250, "ss"}, {101293, "ss"},
        {101300, "sss"}, {101310, "ssI64d"}, {101320, "s"}, {101330, "ssI64d"}, {101400, "ss"}, {101420, "s"},
        {101450, "ss"}, {101600, "ssd"}, {102130, "ss"}, {104010, "s"}, {104030, "s"}, {104060, "s"}, {104100, "ss"},
        {104120, "s"}, {104130, "d"}, {104140, "d"}, {104150, "s"}, {105000, ""}, {106010, "s"}, {107010, ""},
        {107020, ""}, {108010, ""}, {108120, ""}, {108180, "s"}, {108200, ""}, {108210, ""}, {108220, ""}, {108230, ""}, {120010, ""}, {120020, ""}, {120110, ""}, {120120, ""}, {160010, ""},
        {900030, ""}, {900040, "s"}, {900050, ""}, {900060, "ss"}, {900070, ""}, {901000, ""}, {901020, ""}, {901030, ""}, {901040, "s"},
    };
    // For each code, the conversions are collected in order. "%%" is a literal percent and is
    // skipped, "%I64d" counts as I64d, and any other "%x" counts as x. So "ssI64ddd" is s, s,
    // I64d, d, d, d.
    for (auto& [code, convs] : expected) {
        ASSERT_TRUE(byCode.count(code)) << code;
        std::string got;
        const std::string& t = byCode[code];
        // The bound i + 1 < size leaves a '%' at the very end unread.
        for (size_t i = 0; i + 1 < t.size(); ++i) {
            if (t[i] != '%') continue;
            if (t[i + 1] == '%') { ++i; continue; }
            if (t.compare(i + 1, 4, "I64d") == 0) { got += "I64d"; i += 4; }
            else got += t[i + 1];
        }
        EXPECT_EQ(got, convs) << code;
    }
    std::string f = qvcc::WriteErrorTexts(texts);
    // The file's count at offset 8 equals the number of texts parsed, and the first code is at
    // offset 16.
    EXPECT_EQ(U32(f, 8), texts.size());
    EXPECT_LE(texts.size(), 256u);
    EXPECT_EQ(U32(f, 16), texts[0].code);
}

// The hello sample, compiled through the command-line driver, read back file by file.
TEST(QvccFiles, HelloProjectBuildsEveryFile) {
    namespace fs = std::filesystem;
    fs::path project = fs::path(QV_SOURCE_DIR) / "games" / "hello";
    // The output directory is cleared before the build and removed at the end.
    fs::path out = fs::temp_directory_path() / "qvcc_hello_test";
    fs::remove_all(out);
    std::string report;
    // A return value of 0 means the build succeeded; otherwise the driver's report is printed.
    ASSERT_EQ(qvcc::BuildProject(project.string(), out.string(), report), 0) << report;
    // A missing file reads as an empty string, so the emptiness check below also catches files
    // that were not written.
    auto read = [&](const char* name) {
        std::ifstream f(out / "qvbin" / name, std::ios::binary);
        std::stringstream ss;
        ss << f.rdbuf();
        return ss.str();
    };
    for (const char* name : {"qvc.qbn", "qve.qbn", "qvt_list.qbn", "qvt.qbn", "qvl.qbn", "qvv.qbn", "qvcfg.qbn",
                             "qvt00000.qbn", "qvt00001.qbn"})
        EXPECT_FALSE(read(name).empty()) << name;
    std::string list = read("qvt_list.qbn");
    EXPECT_EQ(U32(list, 8), 2u);
    // The name length at offset 16 decides how much of the first list entry is compared.
    EXPECT_EQ(list.substr(20, U32(list, 16)), "scripts\\main.orv");
    // The same 555 appears at offset 4 as in the variable header written directly above.
    EXPECT_EQ(U32(read("qvt.qbn"), 4), 555u);
    std::string cfg = read("qvcfg.qbn");
    EXPECT_EQ(U32(cfg, 16), 640u);
    EXPECT_EQ(U32(cfg, 20), 480u);
    EXPECT_EQ(cfg.substr(78), Bytes({0x83, 0x6E, 0x83, 0x8D, 0x81, 0x5B}));   // ハロー
    // The entry script: a LOOP around two LETs, a GOSUB with a string and an integer, IF blocks, END.
    base::ScriptKey key = base::MakeScriptKey();
    // The default key is the one the driver scrambled with, so the reader recovers the commands.
    auto cmds = qvtest::ReadScriptFile(read("qvt00000.qbn"), key.b);
    std::vector<int> numbers;
    for (auto& c : cmds) numbers.push_back(c.number);
    using namespace base;
    EXPECT_EQ(numbers, (std::vector<int>{kCmdLoop, kCmdLet, kCmdLet, kCmdLoopEnd, kCmdGosub, kCmdIf, kCmdText, kCmdElse,
                                         kCmdElseIf, kCmdText, kCmdElse, kCmdText, kCmdEndIf, kCmdTextEnd, kCmdEnd}));
    // The GOSUB passes one integer and one string.
    EXPECT_EQ(cmds[4].packed, base::PackCounts({1, 0, 1}));
    // A TEXT argument holds its text as plain bytes rather than expression byte code.
    EXPECT_EQ(cmds[6].args[0].code, "ok");   // TEXT carries its text as it stands
    std::string labels = read("qvl.qbn");
    // The sample defines two labels.
    EXPECT_EQ(U32(labels, 8), 2u);
    fs::remove_all(out);
}

}  // namespace
