// save_test.cpp -- SAVE, LOAD and MEMSAVE_CLEAR from scripts: the save image
// and its merging, memory saves and their bundle, the shape checks, damaged
// and hostile files, the save folder, and that no failing step of a save
// ever leaves anything but the complete old or complete new file.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>

#include "base/bytes.h"
#include "graphics/layer.h"
#include "runtime/object_tree.h"
#include "runtime/support_dlls.h"
#include "save/save_data.h"
#include "save/save_files.h"
#include "save/save_texts.h"
#include "sjis_util.h"
#include "supportlibs/supportlibs.h"
#include "vm_test_util.h"

namespace {

namespace fs = std::filesystem;
using vmtest::InterpreterTest;

// Reads a whole file into bytes; the tests use it both for images they are about to compare and
// for files a save has just written.
std::vector<uint8_t> ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
// Truncates before writing, so a shorter damaged or cut image fully replaces a longer good one and
// nothing of the old tail remains.
void WriteFile(const fs::path& p, const std::vector<uint8_t>& b) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}
uint32_t U32(const std::vector<uint8_t>& b, size_t at) { return base::ReadU32LE(b.data() + at); }
// The offset table starts at byte 16 with one word per DNO from 1, so DNO 1 is at 16, DNO 2 at 20
// and DNO 1024 at 4108; the table ends at 4112, which is where the first record lies.
uint32_t TableEntry(const std::vector<uint8_t>& b, int dno) { return U32(b, 16 + 4 * size_t(dno - 1)); }

// The longest piece of a code's text between its conversions, to find the
// text in a formatted report.
std::string TextFragment(runtime::ErrorCode code) {
    // Splits the code's text on its conversions and keeps the longest literal piece; for "cannot
    // open %s: %lld" the pieces are "cannot open " and ": ", so the first is searched for in the
    // report.
    const std::string text = runtime::LookUpErrorText(code);
    // Flags, width and precision, then an optional length prefix, then the letter; "ll" is tried
    // before "l", so "%lld" is one conversion rather than "%l" followed by a literal "ld".
    static const std::regex conversion(R"(%[-+ #0-9.]*(I64|ll|l|h)?[a-zA-Z])");
    std::string best;
    for (std::sregex_token_iterator it(text.begin(), text.end(), conversion, -1), end; it != end; ++it)
        if (it->length() > std::ptrdiff_t(best.size())) best = *it;
    return best;
}

// Points the runtime's codec table at the linked compression functions so SAVE and LOAD can
// compress and expand blocks; Fresh repeats it after every new SetUp.
void BindCodecs() {
    runtime::g_dlls.zlbCompress = &QVZlb_Compress;
    runtime::g_dlls.zlbDecompress = &QVZlb_Decompress;
    runtime::g_dlls.snpCompressedLength = &QVSnp_CompressedLength;
    runtime::g_dlls.snpCompress = &QVSnp_Compress;
    runtime::g_dlls.snpUncompress = &QVSnp_Uncompress;
    runtime::g_dlls.snpUncompressedLength = &QVSnp_UncompressedLength;
}

class Save : public InterpreterTest {
protected:
    void SetUp() override {
        InterpreterTest::SetUp();
        BindCodecs();
        // The folder name carries the process id and the test name so concurrent runs and
        // different tests never share save files; remove_all first clears anything left by an
        // earlier run.
        dir = fs::temp_directory_path() /
              ("quvine-save-" + std::to_string(getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        save::g_save.folder = dir.string() + "\\";
    }
    void TearDown() override {
        // Layer hooks are global; clearing them keeps test hooks installed by one test from
        // reaching the next.
        save::g_layerHooks = {};
        InterpreterTest::TearDown();
        fs::remove_all(dir);
    }
    fs::path File(const std::string& name) const { return dir / name; }
    // A fresh engine over the same folder and files.
    void Fresh() {
        InterpreterTest::TearDown();
        InterpreterTest::SetUp();
        BindCodecs();
        save::g_save.folder = dir.string() + "\\";
    }

    // Runs a program's SYSTEM_START to its first WAIT; true when nothing was reported.
    bool Run(const std::string& declarations, const std::string& body) {
        // The trailing WAIT ends the body, so one Pass runs the body and then leaves the thread
        // waiting; the result is false when the program does not start or anything was reported.
        if (!Start(declarations + "@SYSTEM_START\n" + body + "WAIT frames=100\n")) return false;
        Pass();
        return NothingReported();
    }
    // Continues a started program at a label.
    bool RunAt(const char* label) {
        // Starts one more thread at a label of a program already started by Run or Start; the
        // labelled section must end in its own WAIT so that one Pass runs only it.
        AddThread(label, 1, label);
        Pass();
        return NothingReported();
    }
    std::vector<int64_t>& Ints(const char* name) { return vm::g_variables.records[size_t(VarNumber(name))].ints; }
    std::vector<std::string>& Strs(const char* name) { return vm::g_variables.records[size_t(VarNumber(name))].strs; }

    fs::path dir;
};

// ---- round trips and the file's layout ---------------------------------------------------

TEST_F(Save, EachTypeRoundTripsThroughAFileAndAMemorySave) {
    const char* decl =
        "global int $i[3]\nglobal real $r[2]\nglobal str $s[3]\nglobal int $n\n";
    // The first SAVE with file= writes block 1 at once; blocks 2 to 4 stay pending until the bare
    // SAVE file="one" merges them in. Blocks 1 and 3 are then staged again for memory save 7.
    ASSERT_TRUE(Run(decl,
                    "$i[0] = -5\n$i[1] = 1\n$i[2] = 9223372036854775807\n$r[0] = 2.5\n$r[1] = -0.125\n"
                    "$s[0] = \"\"\n$s[1] = \"abc\"\n$s[2] = \"xyz\"\n$n = 77\n"
                    "SAVE file=\"one\" block=1 var=$i\nSAVE block=2 var=$r\nSAVE block=3 var=$s\nSAVE block=4 var=$n\n"
                    "SAVE file=\"one\"\n"
                    "SAVE block=1 var=$i\nSAVE block=3 var=$s\nSAVE memory=7\n"
                    "$i[0] = 0\n$i[1] = 0\n$i[2] = 0\n$r[0] = 0\n$r[1] = 0\n$s[1] = \"\"\n$s[2] = \"\"\n$n = 0\n"
                    "LOAD file=\"one\" block=2 var=$r\nLOAD file=\"ONE.SD\" block=4 var=$n\nLOAD memory=7 block=1 var=$i\n"
                    "LOAD memory=7 block=3 var=$s\n"))
        << runtime::g_errorReport.message;
    EXPECT_EQ(Ints("i"), (std::vector<int64_t>{-5, 1, 9223372036854775807}));
    EXPECT_EQ(vm::g_variables.records[size_t(VarNumber("r"))].reals, (std::vector<double>{2.5, -0.125}));
    EXPECT_EQ(Strs("s"), (std::vector<std::string>{"", "abc", "xyz"}));
    EXPECT_EQ(Int("n"), 77);
    const std::vector<uint8_t> f = ReadFile(File("one.sd"));
    // A file always holds at least the 4112-byte header and table.
    ASSERT_GE(f.size(), 4112u);
    EXPECT_EQ(std::string(f.begin(), f.begin() + 4), "QVSD");
    EXPECT_EQ(U32(f, 4), 480u);
    EXPECT_EQ(U32(f, 8), 4u);
    // Word 12 equals the table's number of slots, 1024, the same count that puts the table's end
    // at 4112.
    EXPECT_EQ(U32(f, 12), 1024u);
    EXPECT_EQ(TableEntry(f, 1), 4112u);
    // A memory save always replaces its whole image: blocks 2 and 4 are not in it.
    EXPECT_EQ(TableEntry(save::g_save.memory[7].bytes, 2), 0u);
    EXPECT_EQ(U32(save::g_save.memory[7].bytes, 8), 2u);
}

// Saving DNO 3 into a file with 1 and 2 appends one record, count 3; saving 2
// again rewrites the file with record 2 replaced in its place, count unchanged.
TEST_F(Save, NewBlocksAppendAndAReplacedBlockKeepsItsPlace) {
    // Each labelled section saves one more time into m.sd; RunAt reaches them one by one so the
    // file can be inspected between saves.
    ASSERT_TRUE(Run("global int $a\nglobal int $b[4]\n",
                    "$a = 1\nSAVE block=1 var=$a\nSAVE file=\"m\" block=2 var=$a\nWAIT frames=100\n"
                    "@third\n$a = 3\nSAVE file=\"m\" block=3 var=$a\nWAIT frames=100\n"
                    "@again\n$b[3] = 4\nSAVE file=\"m\" block=2 var=$b\nWAIT frames=100\n"));
    const std::vector<uint8_t> two = ReadFile(File("m.sd"));
    ASSERT_EQ(U32(two, 8), 2u);
    // Two blocks pending in one save: the second record follows the first, 4 + its length on.
    const uint32_t firstLength = U32(two, 4112 + 4 + 4) + 12;
    EXPECT_EQ(TableEntry(two, 2) - TableEntry(two, 1), 4 + firstLength);

    ASSERT_TRUE(RunAt("third"));
    const std::vector<uint8_t> three = ReadFile(File("m.sd"));
    EXPECT_EQ(U32(three, 8), 3u);
    // The new record starts exactly where the old file ended.
    EXPECT_EQ(TableEntry(three, 3), two.size());
    EXPECT_TRUE(std::equal(two.begin() + 4112, two.end(), three.begin() + 4112)) << "old records moved";

    // $b has four elements where $a had one, so record 2 grows; it keeps its offset and record 3
    // is moved after it.
    ASSERT_TRUE(RunAt("again"));
    const std::vector<uint8_t> replaced = ReadFile(File("m.sd"));
    EXPECT_EQ(U32(replaced, 8), 3u);
    EXPECT_EQ(TableEntry(replaced, 1), 4112u);
    EXPECT_EQ(TableEntry(replaced, 2), TableEntry(three, 2));
    EXPECT_GT(TableEntry(replaced, 3), TableEntry(three, 3)) << "record 2 grew in place, record 3 follows it";
    // Each record begins with its own DNO word, so a table entry can be checked against the record
    // it points to.
    EXPECT_EQ(U32(replaced, TableEntry(replaced, 3)), 3u);
    EXPECT_EQ(U32(replaced, TableEntry(replaced, 2)), 2u);
    // Every block still loads.
    Fresh();
    // A record saved from a scalar loads into a single element such as $x[0], leaving the other
    // elements untouched.
    ASSERT_TRUE(Start("global int $a\nglobal int $b[4]\nglobal int $x[3]\n@SYSTEM_START\n"
                      "LOAD file=\"m\" block=1 var=$x[0]\nLOAD file=\"m\" block=3 var=$x[2]\nLOAD file=\"m\" block=2 var=$b\n"
                      "WAIT frames=100\n"));
    Pass();
    ASSERT_TRUE(NothingReported()) << runtime::g_errorReport.message;
    EXPECT_EQ(Ints("x"), (std::vector<int64_t>{1, 0, 3}));
    EXPECT_EQ(Ints("b"), (std::vector<int64_t>{0, 0, 0, 4}));
}

// A block of n payload bytes under a kind-0 header, its bytes drawn from seed.
std::vector<uint8_t> TestBlock(size_t n, uint32_t seed) {
    // The header records stored and expanded length both as n. The byte pattern depends on the
    // seed, so a block placed under the wrong DNO fails the comparison; for i = 0 and seed 1 the
    // byte is (7919 >> 3) = 989, stored as 221.
    std::vector<uint8_t> b(save::kBlockHeaderSize + n);
    save::WriteBlockHeader(b.data(), {save::kBlockVariable, 1, 1000, uint32_t(n), uint32_t(n)});
    for (size_t i = 0; i < n; ++i) b[save::kBlockHeaderSize + i] = uint8_t((i * 131 + seed * 7919) >> 3);
    return b;
}

// The file a save writes is, byte for byte, the image its old file and
// pending blocks make, whether the blocks are gathered into one write or
// written where they lie; and every block is found by its table entry.
TEST_F(Save, TheWrittenFileIsTheImageOfItsBlocks) {
    using Blocks = std::vector<std::pair<int, size_t>>;   // DNO, payload bytes
    // The cases choose sizes around this piece so that records land on, across and past piece
    // boundaries.
    const size_t piece = save::kWritePiece;
    struct Case {
        const char* what;
        Blocks old, pending;
    };
    // In the second case 4112 + 4 + 12 + payload equals one piece exactly, so the first record
    // fills the first piece to its last byte.
    const Case cases[] = {
        {"new file, small blocks", {}, {{1, 3}, {2, 0}, {7, 40}}},
        {"new file, a block filling a write piece", {}, {{1, piece - 4112 - 4 - 12}, {2, 5}}},
        {"new file, blocks over several pieces", {}, {{1, 10}, {2, 3 * piece + 17}, {3, 9}, {4, piece}}},
        {"append after a large block", {{1, 2 * piece + 1}}, {{3, 20}, {2, piece - 16}}},
        {"rewrite keeping large and small records", {{1, 5}, {2, piece + 3}, {3, 8}}, {{2, 1}, {9, 2 * piece}}},
        {"rewrite of the only record", {{1, 4 * piece}}, {{1, 4 * piece + 1}}},
        // Old files over 1 MiB are read only in the parts the merge uses.
        {"large file: append", {{1, 1500000}, {2, 3}}, {{5, 11}}},
        {"large file: rewrite of the only record", {{1, 1500000}}, {{1, 7}}},
        {"large file: rewrite keeping records around it", {{1, 5}, {2, 1200000}, {3, 8}, {4, 300000}}, {{2, 10}}},
        {"large file: rewrite keeping the large record", {{1, 1200000}, {2, 4}}, {{2, 3 * piece}, {6, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Index 0 is unused; slots 1 to kBlockCount correspond to DNOs.
        std::array<std::vector<uint8_t>, save::kBlockCount + 1> oldBlocks{};
        for (const auto& [dno, n] : c.old) oldBlocks[size_t(dno)] = TestBlock(n, uint32_t(dno));
        std::vector<uint8_t> old;
        int32_t bad = 0;
        fs::remove(File("w.sd"));
        if (!c.old.empty()) {
            // An empty old image builds a file from the old blocks alone, which is then written to
            // disk as the file the save merges into.
            ASSERT_EQ(save::BuildFileImage({}, oldBlocks, &old, &bad), 0);
            WriteFile(File("w.sd"), old);
        }
        // Pending blocks of the previous case would otherwise join this one's save.
        save::ClearPending();
        std::array<std::vector<uint8_t>, save::kBlockCount + 1> expectBlocks = oldBlocks;
        for (const auto& [dno, n] : c.pending) {
            save::g_save.pending[size_t(dno)] = TestBlock(n, uint32_t(dno) + 100);
            expectBlocks[size_t(dno)] = save::g_save.pending[size_t(dno)];
        }
        std::vector<uint8_t> expected;
        // The expected bytes come from the in-memory merge of the same old file and pending
        // blocks; the writer on disk, which may gather blocks or read large old files in parts,
        // must produce exactly this image.
        ASSERT_EQ(save::BuildFileImage(old, save::g_save.pending, &expected, &bad), 0);
        std::string path;
        ASSERT_EQ(save::SaveFilePath("w", &path), 0);
        ASSERT_EQ(save::WritePendingToFile(path), 0) << runtime::g_errorReport.message;
        const std::vector<uint8_t> f = ReadFile(File("w.sd"));
        EXPECT_TRUE(f == expected) << "file " << f.size() << " bytes, image " << expected.size();
        uint32_t count = 0;
        // Every slot is checked: an absent block must have a zero entry, a present one must start
        // after the table, lie inside the file, begin with its DNO and be followed by its exact
        // block bytes.
        for (int dno = 1; dno <= save::kBlockCount; ++dno) {
            const std::vector<uint8_t>& b = expectBlocks[size_t(dno)];
            if (b.empty()) {
                EXPECT_EQ(TableEntry(f, dno), 0u) << dno;
                continue;
            }
            ++count;
            const uint32_t at = TableEntry(f, dno);
            ASSERT_TRUE(at >= 4112 && at + 4 + b.size() <= f.size()) << dno;
            EXPECT_EQ(U32(f, at), uint32_t(dno));
            EXPECT_TRUE(std::equal(b.begin(), b.end(), f.begin() + at + 4)) << dno;
        }
        // The count at offset 8 equals the number of present blocks, old and new together, with
        // replaced ones counted once.
        EXPECT_EQ(U32(f, 8), count);
    }
}

// Strings of every length, and runs of them longer or shorter than a
// typical save's, come back as they were, over targets of the same lengths
// and of other lengths.
TEST_F(Save, StringsOfAnyLengthRoundTrip) {
    const std::string longest(4096, 'L');
    // Each string uses characters 'A' + i + n, so no two strings of different lengths are alike
    // and a swapped element shows.
    std::vector<std::string> shortOnes;   // every length 0..20, no two bytes alike
    for (size_t n = 0; n <= 20; ++n) {
        shortOnes.emplace_back();
        for (size_t i = 0; i < n; ++i) shortOnes.back() += char('A' + i + n);
    }
    struct Case {
        const char* what;
        std::vector<std::string> values;
    };
    const Case cases[] = {
        {"every short length", shortOnes},
        {"mixed lengths", {"", "a", std::string(15, 'b'), std::string(16, 'c'), std::string(17, 'd'), longest, ""}},
        {"all empty", std::vector<std::string>(1000, "")},
        {"all long (the buffer grows while copying)", std::vector<std::string>(300, longest)},
        {"one", {"\x82\xa0 shift-jis"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> source = c.values;
        uint32_t dims[1] = {uint32_t(source.size())};
        // A one-dimensional view over source's strings only; the integer and real pointers are
        // null.
        const save::VariableView from{3, 1, dims, int64_t(source.size()), nullptr, nullptr, &source};
        for (const bool sameLengths : {true, false}) {
            save::ClearPending();
            // The variable is staged as block 1 and written into memory save 3, from where
            // LoadBlock reads it back.
            ASSERT_EQ(save::StageVariable(1, 1000, from, true, 0), 0);
            ASSERT_EQ(save::WritePendingToMemory(3), 0);
            std::vector<std::string> target;
            // Targets of the same lengths must be overwritten in place; targets two characters
            // longer must be resized by the load.
            for (const std::string& v : c.values) target.push_back(sameLengths ? std::string(v.size(), '?') : v + "??");
            save::VariableView to = from;
            to.strs = &target;
            save::LoadRequest r;
            r.dno = 1;
            r.memory = 3;
            r.variable = to;
            ASSERT_EQ(save::LoadBlock(r), 0) << runtime::g_errorReport.message;
            EXPECT_EQ(target, c.values) << (sameLengths ? "same lengths" : "other lengths");
        }
        std::vector<uint8_t> direct;
        ASSERT_TRUE(save::SerialiseVariable(from, true, 0, &direct));
        // Serialised without compression: type, dimension count, one size and the data length take
        // 16 bytes, then a length word and the bytes of each string; the mixed case gives 16 + 7 *
        // 4 + 4145 = 4189.
        size_t bytes = 12 + 4;
        for (const std::string& v : c.values) bytes += 4 + v.size();
        EXPECT_EQ(direct.size(), bytes);
    }
}

TEST_F(Save, OneStringElementRestoresThatElementOnly) {
    // $s[1] is saved alone and loaded into $s[2], so only $s[2] changes; the result is a, b, kept.
    ASSERT_TRUE(Run("global str $s[3]\n",
                    "$s[1] = \"kept\"\nSAVE file=\"e\" block=5 var=$s[1]\n$s[0] = \"a\"\n$s[1] = \"b\"\n$s[2] = \"c\"\n"
                    "LOAD file=\"e\" block=5 var=$s[2]\n"))
        << runtime::g_errorReport.message;
    EXPECT_EQ(Strs("s"), (std::vector<std::string>{"a", "b", "kept"}));
}

// A set of variables: the largest class and type among the selectors.
TEST_F(Save, ASetHoldsTheVariablesOfTheLargestClassAndType) {
    // The selectors name groups 1 and 2; only group 2, the larger, is saved, and only its int
    // variables.
    ASSERT_TRUE(Run("global group 2 int $p[2]\nglobal group 2 int $q\nglobal group 1 int $other\nglobal group 2 real $r\n",
                    "$p[1] = 5\n$q = 6\n$other = 7\n$r = 1.5\n"
                    "SAVE file=\"set\" block=9 int_group1 int_group2\n"
                    "$p[1] = 0\n$q = 0\n$other = 0\n$r = 0\nLOAD file=\"set\" block=9\n"))
        << runtime::g_errorReport.message;
    EXPECT_EQ(Ints("p")[1], 5);
    EXPECT_EQ(Int("q"), 6);
    // $other belongs to group 1, so it is not in the set and keeps the 0 set before LOAD.
    EXPECT_EQ(Int("other"), 0);
    // $r is real, so an int set leaves it at 0.
    EXPECT_EQ(Real("r"), 0);
}

// ---- checks of arguments and shapes ------------------------------------------------------

TEST_F(Save, ShapeAndKindMismatchesAreRefusedAndChangeNothing) {
    // The source is always int $src[2][3]; each case loads it into a target of another shape, kind
    // or into a layer.
    struct Case {
        const char* target;   // declared as $t
        const char* load;     // LOAD arguments after block=1
        runtime::ErrorCode code;
    } cases[] = {
        {"int $t[2][4]", "var=$t", runtime::kErrSaveDimensionSize},
        {"int $t[8]", "var=$t", runtime::kErrSaveDimensionCount},
        {"int $t[4]", "var=$t[1]", runtime::kErrSaveDimensionCount},
        {"str $t[2][3]", "var=$t", runtime::kErrSaveVariableType},
        {"int $t[2][3]", "layer=\"bg\"", runtime::kErrSaveNotImage},
        {"int $t[2][3]", "var=$t", runtime::ErrorCode(0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.target) + " " + c.load);
        // Fresh twice per case: once to save the file, once to load it into a new engine where
        // only the file is shared.
        Fresh();
        ASSERT_TRUE(Run(std::string("global int $src[2][3]\nglobal ") + c.target + "\n",
                        "$src[1][2] = 12\nSAVE file=\"shape\" block=1 var=$src\n"));
        Fresh();
        ASSERT_TRUE(Start(std::string("global int $src[2][3]\nglobal ") + c.target + "\n@SYSTEM_START\nLOAD file=\"shape\" block=1 " +
                          c.load + "\nWAIT frames=100\n"));
        // Snapshot taken before Pass so the comparison shows whether a refused LOAD resized or
        // wrote into $t.
        const vm::Variable before = vm::g_variables.records[size_t(VarNumber("t"))];
        Pass();
        const vm::Variable& after = vm::g_variables.records[size_t(VarNumber("t"))];
        if (c.code == 0) {
            EXPECT_TRUE(NothingReported()) << runtime::g_errorReport.message;
            // Row-major: element [1][2] of a [2][3] array is index 1 * 3 + 2 = 5.
            EXPECT_EQ(after.ints[5], 12);
            continue;
        }
        EXPECT_EQ(runtime::g_errorReport.message.empty(), false);
        EXPECT_NE(runtime::g_errorReport.message.find(TextFragment(c.code)), std::string::npos)
            << runtime::g_errorReport.message;
        EXPECT_EQ(after.count, before.count) << "resized";
        EXPECT_EQ(after.ints, before.ints);
        EXPECT_EQ(after.strs, before.strs);
    }
}

// 32 characters are accepted and 33 refused; separators, a drive colon and device names, also with
// an extension, are refused, while "console" is accepted. Memory numbers run from 0 to 499, so 500
// and -1 are out of range.
TEST_F(Save, NamesBlockNumbersAndMemoryNumbersAreChecked) {
    struct Case {
        std::string body;
        runtime::ErrorCode code;
    } cases[] = {
        {"SAVE file=\"" + std::string(32, 'a') + "\" block=1 var=$x\n", 0},
        {"SAVE file=\"" + std::string(33, 'a') + "\" block=1 var=$x\n", runtime::kErrSaveNameTooLong},
        {"SAVE file=\"sub/x\" block=1 var=$x\n", runtime::kErrSaveNameHasFolder},
        {"SAVE file=\"sub\\\\x\" block=1 var=$x\n", runtime::kErrSaveNameHasFolder},
        {"SAVE file=\"c:x\" block=1 var=$x\n", runtime::kErrSaveNameHasFolder},
        {"SAVE file=\"NUL\" block=1 var=$x\n", runtime::kErrSaveNameHasFolder},
        {"SAVE file=\"com1.txt\" block=1 var=$x\n", runtime::kErrSaveNameHasFolder},
        {"SAVE file=\"console\" block=1 var=$x\n", 0},
        {"SAVE block=1 var=$x\nSAVE block=1 var=$x\n", runtime::kErrSaveBlockPending},
        {"SAVE block=1 var=$x\nMEMSAVE_CLEAR\nSAVE block=1 var=$x\n", 0},
        {"SAVE memory=500 block=1 var=$x\n", runtime::kErrParamOutOfRange},
        {"SAVE memory=-1 block=1 var=$x\n", runtime::kErrParamOutOfRange},
        {"LOAD memory=500 block=1 var=$x\n", runtime::kErrParamOutOfRange},
        {"LOAD memory=3 block=1 var=$x\n", runtime::kErrSaveNotSaveData},
        {"SAVE memory=3 block=2 var=$x\nLOAD memory=3 block=1 var=$x\n", runtime::kErrSaveBlockMissing},
        {"LOAD file=\"absent\" block=1 var=$x\n", runtime::kErrSaveRead},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        Fresh();
        // Fresh per case so pending blocks and memory saves of one case never reach the next.
        const bool clean = Run("global int $x\n", c.body);
        if (c.code == 0) {
            EXPECT_TRUE(clean) << runtime::g_errorReport.message;
        } else {
            EXPECT_FALSE(clean);
            EXPECT_NE(runtime::g_errorReport.message.find(TextFragment(c.code)), std::string::npos)
                << runtime::g_errorReport.message;
        }
    }
}

// A file that is there but is not a save image, or cannot be read, is never
// replaced: the save is refused and the file stays as it was.
TEST_F(Save, AFileThatIsNotASaveIsNeverOverwritten) {
    // Each case puts something at x.sd that is not a valid save; SAVE must fail with the case's
    // error and leave it untouched.
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> make;
        runtime::ErrorCode code;
    } cases[] = {
        {"other bytes", [](const fs::path& p) { WriteFile(p, {'n', 'o', 't', ' ', 'a', ' ', 's', 'a', 'v', 'e'}); },
         runtime::kErrSaveNotSaveData},
        {"empty", [](const fs::path& p) { WriteFile(p, {}); }, runtime::kErrSaveNotSaveData},
        {"another version", [](const fs::path& p) {
             std::vector<uint8_t> b(4112, 0);
             std::memcpy(b.data(), "QVSD", 4);
             base::WriteU32LE(b.data() + 4, 479);
             WriteFile(p, b);
         }, runtime::kErrSaveVersion},
        {"a folder of that name", [](const fs::path& p) { fs::create_directories(p / "inside"); }, runtime::kErrSaveWrite},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh();
        fs::remove_all(File("x.sd"));
        c.make(File("x.sd"));
        // A directory cannot be read back as bytes, so its survival is checked by its contents
        // instead.
        const bool folder = fs::is_directory(File("x.sd"));
        const std::vector<uint8_t> before = folder ? std::vector<uint8_t>() : ReadFile(File("x.sd"));
        EXPECT_FALSE(Run("global int $v\n", "SAVE file=\"x\" block=1 var=$v\n"));
        EXPECT_NE(runtime::g_errorReport.message.find(TextFragment(c.code)), std::string::npos) << runtime::g_errorReport.message;
        if (folder) EXPECT_TRUE(fs::exists(File("x.sd") / "inside"));
        else EXPECT_EQ(ReadFile(File("x.sd")), before);
    }
}

// ---- memory saves and the bundle -----------------------------------------------------------

TEST_F(Save, TheBundleCarriesAllFiveHundredMemorySavesThroughAFile) {
    // Memory 0 and 499 hold block 1; SAVE memory=250 with nothing pending leaves a header-only
    // image; memory=99999 stages the bundle of all memory saves as pending block 1024, which SAVE
    // file="all" writes.
    ASSERT_TRUE(Run("global int $x\n", "$x = 41\nSAVE memory=0 block=1 var=$x\n$x = 42\nSAVE memory=499 block=1 var=$x\n"
                                        "SAVE memory=250\n"
                                        "SAVE memory=99999\nSAVE file=\"all\"\n"))
        << runtime::g_errorReport.message;
    std::vector<std::vector<uint8_t>> images;
    for (const save::MemorySave& m : save::g_save.memory) images.push_back(m.bytes);
    EXPECT_EQ(images[250].size(), 4112u);
    Fresh();
    // Memory 3 was empty in the bundle, so loading it must clear these ten bytes again.
    save::g_save.memory[3].bytes.assign(10, 1);   // an image the bundle did not have is emptied
    ASSERT_TRUE(Start("global int $x\n@SYSTEM_START\nLOAD file=\"all\" block=1024\nLOAD memory=499 block=1 var=$x\nWAIT frames=100\n"));
    Pass();
    ASSERT_TRUE(NothingReported()) << runtime::g_errorReport.message;
    // All 500 images must match byte for byte, empty ones included.
    for (int i = 0; i < save::kMemorySaveCount; ++i) EXPECT_EQ(save::g_save.memory[size_t(i)].bytes, images[size_t(i)]) << i;
    EXPECT_EQ(Int("x"), 42);
}

TEST_F(Save, AMemorySaveNeverHoldsBlock1024) {
    // The bundle is pending as block 1024 when memory 2 is written, yet the image holds only block
    // 1.
    ASSERT_TRUE(Run("global int $x\n", "SAVE memory=99999\nSAVE block=1 var=$x\nSAVE memory=2\n"));
    const std::vector<uint8_t>& m = save::g_save.memory[2].bytes;
    EXPECT_EQ(TableEntry(m, 1024), 0u);
    EXPECT_EQ(U32(m, 8), 1u);
    // Writing a memory save empties every pending slot, the bundle's slot too.
    EXPECT_TRUE(save::g_save.pending[1024].empty()) << "the write discards every pending block";
}

// ---- layer blocks -----------------------------------------------------------------------------

std::vector<uint8_t> g_restoredPixels;
int g_restoredWidth = 0, g_restoredHeight = 0;

// Only "bg.2", the name formed from layer="bg" and layer_suffix=2, exists. The output is two
// length words, a 1680-byte part with width 3 at offset 136 and height 2 at 140, then 3 * 4 * 2 =
// 24 pixel bytes numbered 1 to 24.
int SerialiseTestLayer(std::string_view name, std::vector<uint8_t>* out) {
    if (name != "bg.2") {
        // Any other name reports the object missing and returns -1, as a failing serialise does.
        runtime::ReportError(runtime::kErrObjectMissing, true, "SAVE", name);
        return -1;
    }
    out->assign(8 + 1680 + 3 * 4 * 2, 0);
    base::WriteU32LE(out->data(), 1680);
    base::WriteU32LE(out->data() + 4, 3 * 4 * 2);
    base::WriteU32LE(out->data() + 8 + 136, 3);
    base::WriteU32LE(out->data() + 8 + 140, 2);
    for (size_t i = 0; i < 24; ++i) (*out)[8 + 1680 + i] = uint8_t(i + 1);
    return 0;
}
// Records width, height and pixels instead of touching any layer, so a load into any name
// succeeds.
int RestoreTestLayer(std::string_view, int32_t w, int32_t h, std::span<const uint8_t> pixels) {
    g_restoredWidth = w;
    g_restoredHeight = h;
    g_restoredPixels.assign(pixels.begin(), pixels.end());
    return 0;
}

TEST_F(Save, LayerBlocksGoThroughTheLayerHooks) {
    // A layer that is not there is reported missing, by name.
    EXPECT_FALSE(Run("global int $x\n", "SAVE file=\"l\" block=1 layer=\"bg\"\n"));
    EXPECT_NE(runtime::g_errorReport.message.find("bg"), std::string::npos);
    Fresh();
    save::g_layerHooks = {SerialiseTestLayer, RestoreTestLayer};
    g_restoredPixels.clear();
    // Saved from bg.2 and loaded into fg: the restore receives the saved size and pixels whatever
    // layer it targets.
    ASSERT_TRUE(Run("global int $x\n", "SAVE file=\"l\" block=1 layer=\"bg\" layer_suffix=2\nLOAD file=\"l\" block=1 layer=\"fg\"\n"))
        << runtime::g_errorReport.message;
    EXPECT_EQ(g_restoredWidth, 3);
    EXPECT_EQ(g_restoredHeight, 2);
    ASSERT_EQ(g_restoredPixels.size(), 24u);
    // The last pixel byte was written as 23 + 1.
    EXPECT_EQ(g_restoredPixels[23], 24);
    Fresh();
    // An image block loaded into a variable is refused as an image.
    EXPECT_FALSE(Run("global int $x\n", "LOAD file=\"l\" block=1 var=$x\n"));
    EXPECT_NE(runtime::g_errorReport.message.find(TextFragment(runtime::kErrSaveIsImage)), std::string::npos);
}

// The engine's own hooks over the layer tree: the saved pixels come back in
// a new layer of the saved size, which takes the old layer's place and order.
TEST_F(Save, LayerImagesComeBackThroughTheLayerTree) {
    ASSERT_TRUE(graphics::InitLayerTree(64, 48));
    runtime::ObjectTree& tree = runtime::g_objectTrees[runtime::kLayerTree];
    runtime::ObjectNode* bg = runtime::CreateNode(tree.root, "W0/bg", false, 7);
    ASSERT_NE(bg, nullptr);
    graphics::Layer* l = graphics::NewLayerRecord();
    bg->record = l;
    ASSERT_TRUE(graphics::AllocatePixels(l, 3, 2));
    // Each pixel holds a distinct value; x = 2, y = 1 gives 0x01020304 * 6 = 0x060C1218.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) graphics::PixelRow(l, y)[x] = 0x01020304u * uint32_t(1 + x + 3 * y);
    // Saved, replaced by a 1 x 1 layer of another order, loaded back.
    ASSERT_TRUE(Run("global int $x\n", "SAVE file=\"l\" block=1 layer=\"bg\"\n"
                                        "LAYER_DELETE name=\"bg\"\n"
                                        "LAYER name=\"bg\" order=2 image=\"\"\n"
                                        "LOAD file=\"l\" block=1 layer=\"bg\"\n"))
        << runtime::g_errorReport.message;
    runtime::ObjectNode* back = runtime::FindNode(tree.root, "W0/bg", false);
    ASSERT_NE(back, nullptr);
    // Order 2 comes from the replacing layer, not the 7 the saved layer had.
    EXPECT_EQ(back->order, 2);
    const graphics::Layer* r = graphics::LayerOf(back);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(r->width, 3);
    ASSERT_EQ(r->height, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_EQ(graphics::PixelRow(r, y)[x], 0x01020304u * uint32_t(1 + x + 3 * y)) << x << "," << y;
    // A layer under a set that is not there cannot be made: reported, nothing made.
    EXPECT_FALSE(Run("global int $x\n", "LOAD file=\"l\" block=1 layer=\"none/bg\"\n"));
    EXPECT_EQ(runtime::FindNode(tree.root, "W0/none/bg", false), nullptr);
}

// ---- damaged and hostile files -------------------------------------------------------------

// A file with an integer array (block 1), a string array (block 2) and a
// set (block 3); each damage must be refused and leave every variable as it was.
class HostileSave : public Save {
protected:
    static constexpr const char* kDecl = "global int $i[4]\nglobal str $s[2]\nglobal group 3 int $g\n";
    // Blocks 1 and 2 stay pending until the SAVE of block 3 with file= writes all three; good
    // keeps the file's bytes for damage.
    void MakeFile() {
        ASSERT_TRUE(Run(kDecl, "$i[3] = 7\n$s[1] = \"text\"\n$g = 9\nSAVE block=1 var=$i\nSAVE block=2 var=$s\n"
                               "SAVE file=\"h\" block=3 int_group3\n"));
        good = ReadFile(File("h.sd"));
    }
    // Loads every block from the file as it is now; true when all loaded.
    bool LoadAll() {
        // Markers 100 and "old" are set before loading so ExpectUnchanged can tell an untouched
        // variable from a loaded one. A refusal may show as a report or as a dialog, so both must
        // be absent.
        Fresh();
        if (!Start(std::string(kDecl) + "@SYSTEM_START\n$i[0] = 100\n$s[0] = \"old\"\n$g = 100\n"
                   "LOAD file=\"h\" block=1 var=$i\nLOAD file=\"h\" block=2 var=$s\nLOAD file=\"h\" block=3\nWAIT frames=100\n"))
            return false;
        Pass();
        return NothingReported() && platform::headless::Dialogs().empty();
    }
    void ExpectUnchanged() {
        // The first LOAD that fails stops the script; what it was loading is as before.
        const auto& i = Ints("i");
        // Each variable must be either its marker or its saved value, never a mixture.
        const bool iOld = i == std::vector<int64_t>{100, 0, 0, 0};
        const bool iNew = i == std::vector<int64_t>{0, 0, 0, 7};
        EXPECT_TRUE(iOld || iNew);
        const auto& s = Strs("s");
        // The strings may hold saved values only when the ints do, because block 1 loads first and
        // the first failing LOAD stops the script.
        EXPECT_TRUE((s == std::vector<std::string>{"old", ""}) || (iNew && s == std::vector<std::string>{"", "text"}));
        EXPECT_TRUE(Int("g") == 100 || Int("g") == 9);
    }
    std::vector<uint8_t> good;
};

TEST_F(HostileSave, DamagedFieldsAreRefused) {
    MakeFile();
    ASSERT_TRUE(LoadAll()) << runtime::g_errorReport.message;
    // Record offsets in the good file, for damage placed inside particular records.
    const uint32_t r1 = TableEntry(good, 1), r2 = TableEntry(good, 2), r3 = TableEntry(good, 3);
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
    } cases[] = {
        {"magic", [](auto& f) { f[0] = 'X'; }},
        {"version", [](auto& f) { base::WriteU32LE(f.data() + 4, 481); }},
        {"table entry past the end", [&](auto& f) { base::WriteU32LE(f.data() + 16, uint32_t(f.size())); }},
        {"table entry into the header", [](auto& f) { base::WriteU32LE(f.data() + 16, 100); }},
        {"table entry near 4 GiB", [](auto& f) { base::WriteU32LE(f.data() + 16, 0xFFFFFFF0u); }},
        {"stored length past the end", [&](auto& f) { base::WriteU32LE(f.data() + r1 + 8, 0x7FFFFFFF); }},
        {"expanded length huge", [&](auto& f) { base::WriteU32LE(f.data() + r1 + 12, 0xFFFFFFFF); }},
        {"expanded length one short", [&](auto& f) { base::WriteU32LE(f.data() + r1 + 12, U32(f, r1 + 12) - 1); }},
        {"compressed bytes", [&](auto& f) { for (size_t k = r1 + 16; k < r1 + 16 + U32(f, r1 + 8); ++k) f[k] ^= 0x5A; }},
        {"string block kind 7", [&](auto& f) { f[r2 + 4] = 7; }},
        {"string block's stream length", [&](auto& f) { f[r2 + 16] ^= 0x01; }},
        {"set member variable unknown", [&](auto& f) { f[r3 + 16 + 2] = 0xFF; f[r3 + 16 + 3] = 0xFF; }},
        {"set member length past the set", [&](auto& f) { base::WriteU32LE(f.data() + r3 + 16 + 4, U32(f, r3 + 8)); }},
        {"set member a layer", [&](auto& f) { f[r3 + 16] = 1; }},
        {"cut inside the table", [](auto& f) { f.resize(2000); }},
        {"cut inside the last record", [](auto& f) { f.resize(f.size() - 3); }},
    };
    // Each case damages one field of a copy of the good file; the whole file must be refused with
    // no variable changed.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> f = good;
        c.damage(f);
        WriteFile(File("h.sd"), f);
        Fresh();
        EXPECT_FALSE(LoadAll());
        ExpectUnchanged();
    }
}

// Serialised data itself hostile: built with the codec so that only the
// field under test is wrong.
TEST_F(HostileSave, HostileVariableDataIsRefused) {
    struct Case {
        const char* what;
        // Example of a valid shape: {1, 1, 4, 32, then eight words} is type 1, one dimension of 4
        // and L = 32, four 8-byte values in eight words.
        std::vector<uint32_t> words;   // type, dims, sizes..., L, then values as words
        bool stringLengthMessage;
    } cases[] = {
        {"type 0", {0, 1, 4, 32, 0, 0, 0, 0, 0, 0, 0, 0}, false},
        {"type 9", {9, 1, 4, 32, 0, 0, 0, 0, 0, 0, 0, 0}, false},
        {"9 dimensions", {1, 9, 4, 1, 1, 1, 1, 1, 1, 1, 1, 32}, false},
        {"L above 40000000", {1, 1, 4, 40000008}, false},
        {"L past the data", {1, 1, 4, 64, 0, 0}, false},
        {"L not a multiple of 8", {1, 1, 4, 12, 1, 2, 3}, false},
        {"more values than elements", {1, 1, 4, 40, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh();
        std::vector<uint8_t> data;
        for (uint32_t w : c.words) {
            data.resize(data.size() + 4);
            base::WriteU32LE(data.data() + data.size() - 4, w);
        }
        // The data is compressed into a buffer after a 12-byte header, then the buffer is cut to
        // the compressed size that the header records as stored length.
        size_t cap = QVSnp_CompressedLength(data.size());
        std::vector<uint8_t> block(12 + cap);
        ASSERT_EQ(QVSnp_Compress(data.data(), data.size(), block.data() + 12, &cap), 0);
        block.resize(12 + cap);
        // Kind 0 header with the compressed and the uncompressed lengths, so only the serialised
        // words themselves are wrong.
        save::WriteBlockHeader(block.data(), {0, 1, 0, uint32_t(cap), uint32_t(data.size())});
        save::g_save.pending[1] = block;
        std::vector<uint8_t> image;
        int32_t bad = 0;
        ASSERT_EQ(save::BuildFileImage({}, save::g_save.pending, &image, &bad), 0);
        save::ClearPending();
        WriteFile(File("v.sd"), image);
        ASSERT_TRUE(Start("global int $i[4]\n@SYSTEM_START\n$i[0] = 5\nLOAD file=\"v\" block=1 var=$i\nWAIT frames=100\n"));
        Pass();
        // A refusal here may show as a quit request or as a dialog; either way $i keeps the 5 set
        // before LOAD.
        EXPECT_TRUE(base::QuitRequested() || !platform::headless::Dialogs().empty());
        EXPECT_EQ(Ints("i"), (std::vector<int64_t>{5, 0, 0, 0}));
    }
    // A string longer than 4096 bytes shows the damaged-file message with the
    // file's name, and nothing of the array changes.
    Fresh();
    // The program starts waiting; the strings are then set directly, because the script only saves
    // and loads them in the go section.
    ASSERT_TRUE(Start("global str $s[2]\n@SYSTEM_START\nWAIT frames=100\n"
                      "@go\nSAVE file=\"s\" block=1 var=$s\n$s[0] = \"changed\"\nLOAD file=\"s\" block=1 var=$s\nWAIT frames=100\n"));
    Pass();
    Strs("s")[0] = "short";
    // 4097 bytes, one over the 4096 limit; SAVE writes it and LOAD refuses it.
    Strs("s")[1] = std::string(4097, 'y');
    AddThread("go", 1, "go");
    Pass();
    // "changed" stays, so the refused LOAD wrote no element, not even the short one.
    EXPECT_EQ(Strs("s")[0], "changed");
    ASSERT_EQ(platform::headless::Dialogs().size(), 1u);
    char expected[1024];
    // The dialog text is the format filled in with the full path of the file, formed from the
    // folder and the name.
    std::snprintf(expected, sizeof expected, save::kTextBadStringLength.sjis, (dir.string() + "\\s.sd").c_str());
    EXPECT_EQ(platform::headless::Dialogs()[0].text, expected);
}

// Every cut of a good file is refused without touching a variable.
TEST_F(HostileSave, EveryTruncationIsRefused) {
    MakeFile();
    // Every cut inside the first 16 and the last 64 bytes is tried, and every 97th in between, so
    // the headers and the last record's end are covered byte by byte.
    for (size_t n = 0; n < good.size(); n += (n < 16 || n > good.size() - 64) ? 1 : 97) {
        SCOPED_TRACE(n);
        WriteFile(File("h.sd"), std::vector<uint8_t>(good.begin(), good.begin() + ptrdiff_t(n)));
        Fresh();
        EXPECT_FALSE(LoadAll());
        ExpectUnchanged();
    }
}

// A large old file is read only in parts while a save merges into it; its
// damage is still refused before anything is written, and the file stays.
TEST_F(Save, ALargeDamagedOldFileIsRefusedAndKept) {
    // Block 1 of 1500000 bytes makes an old file over 1 MiB, which the save reads only in the
    // parts its merge needs.
    std::array<std::vector<uint8_t>, save::kBlockCount + 1> blocks{};
    blocks[1] = TestBlock(1500000, 1);
    blocks[2] = TestBlock(20, 2);
    std::vector<uint8_t> good;
    int32_t bad = 0;
    ASSERT_EQ(save::BuildFileImage({}, blocks, &good, &bad), 0);
    const uint32_t first = TableEntry(good, 1), second = TableEntry(good, 2);
    struct Case {
        const char* what;
        size_t at;
        uint32_t value;
        int dno;                 // the block the save replaces (2) or adds (3)
        runtime::ErrorCode code; // 0: the bad record number message
    };
    // Offset 16 + 4 * 5 = 36 is the table slot of DNO 6; the "record number" case writes 1025 over
    // record 2's DNO word.
    const Case cases[] = {
        {"a table entry past the end", 16 + 4 * 5, uint32_t(good.size()), 2, runtime::kErrDamagedData},
        {"a table entry inside the table", 16 + 4 * 5, 100, 3, runtime::kErrDamagedData},
        {"a stored length past the end", first + 8, uint32_t(good.size()), 2, runtime::kErrDamagedData},
        {"a record number out of range", second, 1025, 2, runtime::ErrorCode(0)},
        {"another version", 4, 479, 3, runtime::kErrSaveVersion},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh();
        std::vector<uint8_t> f = good;
        base::WriteU32LE(f.data() + c.at, c.value);
        WriteFile(File("big.sd"), f);
        // Block 2 replaces an existing record, block 3 is appended; both need the damaged old
        // file.
        save::g_save.pending[size_t(c.dno)] = TestBlock(5, 9);
        std::string path;
        ASSERT_EQ(save::SaveFilePath("big", &path), 0);
        // The save fails before anything is written: the file keeps its bytes and no temporary
        // file is left.
        EXPECT_EQ(save::WritePendingToFile(path), -1);
        if (c.code != 0)
            EXPECT_NE(runtime::g_errorReport.message.find(TextFragment(c.code)), std::string::npos)
                << runtime::g_errorReport.message;
        else
            EXPECT_EQ(platform::headless::Dialogs().size(), 1u);
        EXPECT_TRUE(ReadFile(File("big.sd")) == f);
        EXPECT_FALSE(fs::exists(File("big.sd.tmp")));
    }
}

// DNOs 0 and 1025 lie outside 1 to 1024; the merge must read record 2 to keep it, meets the bad
// number and shows one dialog, while the script reports no error.
TEST_F(HostileSave, ABadRecordNumberWhileMergingLeavesTheFile) {
    MakeFile();
    for (uint32_t dno : {0u, 1025u}) {
        SCOPED_TRACE(dno);
        std::vector<uint8_t> f = good;
        base::WriteU32LE(f.data() + TableEntry(f, 2), dno);
        WriteFile(File("h.sd"), f);
        Fresh();
        // Block 1 is in the file, so this save rewrites it.
        EXPECT_TRUE(Run(kDecl, "SAVE file=\"h\" block=1 var=$i\n"));
        ASSERT_EQ(platform::headless::Dialogs().size(), 1u);
        char expected[256];
        std::snprintf(expected, sizeof expected, save::kTextBadDno.sjis, int(dno));
        EXPECT_EQ(platform::headless::Dialogs()[0].text, expected);
        // The file is left exactly as damaged, not rewritten.
        EXPECT_EQ(ReadFile(File("h.sd")), f);
    }
}

// ---- the promise: the old file or the new one, never anything else ----------------------------

struct Faults {
    // Operations are counted across create, write, flush, close and replace; removal is not
    // counted.
    int failAt = 0;      // the k-th operation fails (1-based); 0 none
    bool dies = false;   // after the failure every operation fails (the process died)
    int count = 0;
    bool Fail() {
        ++count;
        // With failAt 3 only the third operation fails; with dies set, the third and every later
        // one fail.
        return failAt != 0 && (count == failAt || (dies && count > failAt));
    }
};
Faults g_faults;

// A failed create returns no handle and a nonzero code, as a real create failure does.
platform::WriteHandle FaultyCreate(const std::string& p, int* e) {
    if (g_faults.Fail()) return *e = 28, nullptr;
    return save::kPlatformFileOps.create(p, e);
}
bool FaultyWrite(platform::WriteHandle h, const void* d, size_t n, int* e) {
    if (g_faults.Fail()) {
        // A full disk: part of the piece reaches the file.
        int ignored;
        save::kPlatformFileOps.write(h, d, n / 2, &ignored);
        return *e = 28, false;
    }
    return save::kPlatformFileOps.write(h, d, n, e);
}
bool FaultyFlush(platform::WriteHandle h, int* e) {
    if (g_faults.Fail()) return *e = 5, false;
    return save::kPlatformFileOps.flush(h, e);
}
bool FaultyClose(platform::WriteHandle h, int* e) {
    // The real handle is closed first so no handle stays open, whether or not the fault fires.
    int ignored;
    save::kPlatformFileOps.close(h, &ignored);   // the handle is gone either way
    if (g_faults.Fail()) return *e = 5, false;
    return true;
}
bool FaultyReplace(const std::string& a, const std::string& b, int* e) {
    if (g_faults.Fail()) return *e = 5, false;
    return save::kPlatformFileOps.replace(a, b, e);
}
bool FaultyRemove(const std::string& p) {
    // Removal fails only after a death, so the temporary file stays on disk as a dead process
    // would leave it.
    if (g_faults.dies && g_faults.failAt != 0 && g_faults.count >= g_faults.failAt) return false;
    return save::kPlatformFileOps.remove(p);
}

TEST_F(Save, AFailingStepLeavesTheCompleteOldOrCompleteNewFile) {
    // The old file: a large block 1 and block 2; the new save replaces block 2
    // and adds block 3, over several write pieces.
    const char* decl = "global int $big[40000]\nglobal int $x\n";
    // The old file holds a large block 1 and block 2 with $x = 1.
    ASSERT_TRUE(Run(decl, "$big[39999] = 1\n$x = 1\nSAVE block=1 var=$big\nSAVE file=\"p\" block=2 var=$x\n"));
    const std::vector<uint8_t> oldFile = ReadFile(File("p.sd"));
    auto saveAgain = [&] {
        Fresh();
        // Each attempt starts from the same old file and installs the counting file operations.
        WriteFile(File("p.sd"), oldFile);
        save::g_fileOps = {FaultyCreate, FaultyWrite, FaultyFlush, FaultyClose, FaultyReplace, FaultyRemove,
                           save::kPlatformFileOps.openRead};
        // Values that do not compress, so the image takes several write pieces.
        if (!Start(std::string(decl) + "@SYSTEM_START\nWAIT frames=100\n@go\n$x = 2\nSAVE block=3 var=$big\n"
                   "SAVE file=\"p\" block=2 var=$x\nWAIT frames=100\n"))
            return false;
        // Xorshift steps fill $big with values that do not compress, so the image spans several
        // write pieces and more operations can fail.
        uint64_t r = 88172645463325252ull;
        for (int64_t& v : Ints("big")) {
            r ^= r << 13;
            r ^= r >> 7;
            r ^= r << 17;
            v = int64_t(r);
        }
        AddThread("go", 1, "go");
        Pass();
        return NothingReported();
    };
    g_faults = {};
    // A clean run first counts the operations a full save takes and produces the new file.
    ASSERT_TRUE(saveAgain()) << runtime::g_errorReport.message;
    const std::vector<uint8_t> newFile = ReadFile(File("p.sd"));
    const int operations = g_faults.count;
    ASSERT_GE(operations, 6) << "create, several writes, flush, close, replace";
    ASSERT_NE(newFile, oldFile);
    for (bool dies : {false, true})
        for (int k = 1; k <= operations; ++k) {
            SCOPED_TRACE(std::string(dies ? "dies" : "fails") + " at operation " + std::to_string(k));
            g_faults = {k, dies, 0};
            const bool ok = saveAgain();
            const std::vector<uint8_t> now = ReadFile(File("p.sd"));
            EXPECT_TRUE(now == oldFile || now == newFile);
            // A single failure must fail the save, leave the old file, name p.sd in the report and
            // remove the temporary file; after a death the file may be either, depending on
            // whether replace ran.
            if (!dies) {
                EXPECT_FALSE(ok);
                EXPECT_EQ(now, oldFile);
                EXPECT_NE(runtime::g_errorReport.message.find("p.sd"), std::string::npos) << runtime::g_errorReport.message;
                EXPECT_FALSE(fs::exists(File("p.sd.tmp"))) << "the temporary file is removed";
            }
            // Whatever is on disk loads.
            Fresh();
            ASSERT_TRUE(Start(std::string(decl) + "@SYSTEM_START\nLOAD file=\"p\" block=2 var=$x\nWAIT frames=100\n"));
            Pass();
            EXPECT_TRUE(NothingReported()) << runtime::g_errorReport.message;
            EXPECT_EQ(Int("x"), now == oldFile ? 1 : 2);
        }
    // Later tests see no faults; the counter would otherwise fail their operations.
    g_faults = {};
}

// ---- the save folder -------------------------------------------------------------------------

class SaveFolder : public Save {
protected:
    // Words are written little-endian into the game folder's qvsfs.dat, the file ChooseSaveFolder
    // reads.
    void WriteScheme(std::vector<int32_t> words) {
        std::vector<uint8_t> b(words.size() * 4);
        for (size_t i = 0; i < words.size(); ++i) base::WriteU32LE(b.data() + 4 * i, uint32_t(words[i]));
        WriteFile(dir / "game" / "qvsfs.dat", b);
    }
    void Choose() {
        // The three base folders point into dir, so each scheme's folder can be checked under it.
        base::g_engine.paths.gameFolder = (dir / "game").string() + "\\";
        base::g_engine.paths.appDataFolder = (dir / "roaming").string();
        base::g_engine.paths.documentsFolder = (dir / "docs").string();
        // Reset so a scheme chosen in an earlier case cannot show through when no file is present.
        save::g_save.scheme = 0;
        ASSERT_EQ(save::ChooseSaveFolder(), 0);
    }
};

// n words of 5 with word 21 set when the file is long enough; Words(22, 2) ends in 2, while
// Words(21) has no word 21 at all.
std::vector<int32_t> Words(size_t n, int at21 = 0) {
    std::vector<int32_t> w(n, 5);
    if (n > 21) w[21] = at21;
    return w;
}

// Scheme 0 keeps the relative "save\" folder; 1 is under the roaming folder, 2 under documents, 3
// under documents\My Games. Values outside 0 to 3, and files too short to hold word 21, fall back
// to 0.
TEST_F(SaveFolder, TheSchemeFileChoosesTheFolder) {
    fs::create_directories(dir / "game");
    const std::string roaming = (dir / "roaming").string(), docs = (dir / "docs").string();
    const std::string tail = "\\TAVRO_SaveData\\velmoranth\\save\\";
    struct Case {
        const char* what;
        bool file;
        std::vector<int32_t> words;
        int scheme;
        std::string folder;
    } cases[] = {
        {"no file", false, {}, 0, "save\\"},
        {"word 21 = 0", true, Words(32, 0), 0, "save\\"},
        {"word 21 = 1", true, Words(32, 1), 1, roaming + tail},
        {"word 21 = 2, file of 22 words", true, Words(22, 2), 2, docs + tail},
        {"word 21 = 3", true, Words(32, 3), 3, docs + "\\My Games" + tail},
        {"word 21 = 7", true, Words(32, 7), 0, "save\\"},
        {"word 21 = -1", true, Words(32, -1), 0, "save\\"},
        {"file ends before word 21", true, Words(21), 0, "save\\"},
        {"longer file", true, Words(40, 1), 1, roaming + tail},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh();
        fs::remove(dir / "game" / "qvsfs.dat");
        if (c.file) WriteScheme(c.words);
        Choose();
        EXPECT_EQ(save::g_save.scheme, c.scheme);
        EXPECT_EQ(save::g_save.folder, c.folder);
        // Scripts read both.
        ASSERT_TRUE(Run("global str $f\nglobal int $k\n", "$f = $sys.save_folder\n$k = $sys.save_scheme\n"));
        EXPECT_EQ(Str("f"), c.folder);
        EXPECT_EQ(Int("k"), c.scheme);
    }
}

// The first save into a per-user folder creates the whole chain of folders.
TEST_F(SaveFolder, TheFirstSaveCreatesTheWholeFolderChain) {
    fs::create_directories(dir / "game");
    for (int scheme : {1, 3}) {
        SCOPED_TRACE(scheme);
        Fresh();
        fs::remove_all(dir / "docs");
        fs::remove_all(dir / "roaming");
        WriteScheme(Words(32, scheme));
        Choose();
        // docs was removed, so any folder under it must come from the save.
        ASSERT_FALSE(fs::exists(dir / "docs"));
        ASSERT_TRUE(Run("global int $x\n", "$x = 5\nSAVE file=\"first\" block=1 var=$x\n")) << runtime::g_errorReport.message;
        // The expected path mirrors the folder the scheme file chose, one path part per folder the
        // save has to create.
        fs::path expected = scheme == 1 ? dir / "roaming" : dir / "docs" / "My Games";
        expected = expected / "TAVRO_SaveData" / "velmoranth" / "save" / "first.sd";
        EXPECT_TRUE(fs::exists(expected)) << expected;
    }
}

TEST(SaveTexts, ShiftJisBytesMatchTheirOriginals) {
    // Each text's Shift-JIS bytes must equal the test helper's conversion of its UTF-8 text.
    for (const save::SaveText* t : save::kAllSaveTexts) EXPECT_EQ(std::string(t->sjis), testutil::Sjis(t->utf8)) << t->utf8;
}

}  // namespace
