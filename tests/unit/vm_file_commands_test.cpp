// Tests of FILE, FILE_FIND, CSV_READ, CSV_COUNT and TEXTFILE_READ: the
// readers' scanners on their own, then the commands in a game folder that is
// also the current folder.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "resources/file_lookup.h"
#include "vm/commands_file.h"
#include "vm/message_text.h"
#include "vm_test_util.h"

namespace {

namespace fs = std::filesystem;
namespace hl = platform::headless;

// Serves as the callback for both scanners, with the context holding a vector of strings. The
// expectation checks that each item arrives with an index equal to the number already collected,
// so items must come in order from 0 with no gaps. The function returns true for every item.
bool Collect(void* context, int64_t k, std::string_view text) {
    auto* out = static_cast<std::vector<std::string>*>(context);
    EXPECT_EQ(size_t(k), out->size());
    out->emplace_back(text);
    return true;
}
// Runs the CSV scanner and also checks that the count it returns equals the number of fields
// handed to Collect. For example, "a,b\nc" gives {"a", "b", "c"} and a count of 3.
std::vector<std::string> Fields(std::string_view data) {
    std::vector<std::string> out;
    const int64_t n = vm::ScanCsvFields(data, Collect, &out);
    EXPECT_EQ(size_t(n), out.size());
    return out;
}
// The size argument goes straight to ScanTextLines, and its return value is ignored. Only the
// strings handed to Collect are compared.
std::vector<std::string> Lines(std::string_view data, int64_t size) {
    std::vector<std::string> out;
    vm::ScanTextLines(data, size, Collect, &out);
    return out;
}
using V = std::vector<std::string>;

// The scanned list and CountCsvFields can disagree. A trailing line end adds one more empty field
// to the scan that the count leaves out, so "a,b\r\nc\r\n" gives four items but a count of 3, and
// empty input gives one empty field but a count of 0.
TEST(CsvScan, FieldsAndCounts) {
    const struct {
        std::string data;
        V fields;
        int64_t count;
    } cases[] = {
        {"a,b\r\nc\r\n", {"a", "b", "c", ""}, 3},
        {"one,\"two,three\",four\n", {"one", "\"two,three\"", "four", ""}, 3},
        {"a,b\nc", {"a", "b", "c"}, 3},                          // a last line without a line end
        {"'x,\ny',z\n", {"'x,", "y'", "z", ""}, 3},               // apostrophes hide commas across the line end
        {"  a , b\n", {"a ", "b", ""}, 2},                        // leading blanks go, trailing ones stay
        {",a\n", {"", "a", ""}, 2},                               // a first comma is a separator at once
        {"\n\r\n", {"", "", ""}, 0},                              // blank lines hold one empty field each
        {"\"a\nb,c\n", {"\"a", "b", "c", ""}, 3},                 // double quotes end with their line
        {"\x81,a,b", {"\x81,a", "b"}, 2},                         // a trail byte is never a separator
        {"\"\" ,x\r", {"", "x", ""}, 2},                         // quote marks and blanks before a field go
        {"", {""}, 0},
    };
    for (const auto& c : cases) {
        // Tags every failure inside the loop with the input that caused it.
        SCOPED_TRACE(c.data);
        EXPECT_EQ(Fields(c.data), c.fields);
        EXPECT_EQ(vm::CountCsvFields(c.data), c.count);
    }
}

// The second argument changes what comes back for the same text. With 10 the scan reports five
// items for two lines, and each stored line keeps its carriage return.
TEST(TextScan, LinesIntoArrays) {
    EXPECT_EQ(Lines("ab\r\ncd\r\n", 10), (V{"ab\r", "cd\r", "\r", "", ""}));
    EXPECT_EQ(Lines("ab\r\ncd\r\n", 1), (V{"ab\r", "cd", ""}));   // the last two land outside the array
    EXPECT_EQ(Lines("ab\ncd", 10), (V{"ab\r", "cd\r", "", ""}));
    // With 0, a lone carriage return splits the text into "x" and an empty tail, and no carriage
    // return is kept.
    EXPECT_EQ(Lines("x\ry", 0), (V{"x", ""}));
    // A line longer than a variable takes is cut before a character that would not fit.
    const std::string longLine = std::string(vm::kMaxTextLine - 1, 'a') + "\x82\xA0" + "bbb";
    const V got = Lines(longLine, 2);
    // Guards the index on got[0] below, so a scan that returns nothing fails cleanly.
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got[0], std::string(vm::kMaxTextLine - 1, 'a') + "\r");
}

// A game folder that is also the current folder.
class FileCommands : public vmtest::InterpreterTest {
protected:
    // dir is this test's folder, and oldCwd is the folder to return to in TearDown.
    fs::path dir, oldCwd;
    void SetUp() override {
        InterpreterTest::SetUp();
        // Joining the process id and the test name gives each test in each run its own folder.
        // remove_all clears anything left from an earlier run before the folder is made again.
        dir = fs::temp_directory_path() / ("quvine-filecmd-" + std::to_string(getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        oldCwd = fs::current_path();
        // Becoming the current folder lets the relative paths in commands and in the expectations
        // resolve inside dir. The game folder is given with a trailing slash.
        fs::current_path(dir);
        base::g_engine.paths.gameFolder = dir.string() + "/";
        base::g_engine.paths.modulePath = (dir / "game.exe").string();
        resources::g_lookup.config.imageOrder[0] = 1;   // ".png"
        resources::g_lookup.config.soundOrder[0] = 1;   // ".ogg"
    }
    void TearDown() override {
        InterpreterTest::TearDown();
        // The old current folder is restored before dir is removed, so later tests do not run
        // inside a deleted folder.
        fs::current_path(oldCwd);
        fs::remove_all(dir);
    }
    // Creates any missing parent folders. Binary mode keeps "\r\n" and other bytes exactly as
    // given.
    void Write(const std::string& rel, const std::string& bytes) {
        fs::path p = dir / rel;
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << bytes;
    }
    // Returns the whole file as raw bytes.
    static std::string Read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Both helpers look up a script variable's record by name through VarNumber and return a
    // reference to its string or integer storage.
    const std::vector<std::string>& Strs(const char* name) {
        return vm::g_variables.records[size_t(VarNumber(name))].strs;
    }
    const std::vector<int64_t>& Ints(const char* name) {
        return vm::g_variables.records[size_t(VarNumber(name))].ints;
    }
};

// The commands name the files with different case and with backslashes ("DATA/list.csv",
// "data\\list.csv", "data/story.txt" for Story.TXT), and every read still succeeds. The second CSV
// line holds 5000 letters.
TEST_F(FileCommands, ReadersTakeFilesThroughTheLookup) {
    Write("Data/list.csv", "one,\"two,three\",four\r\n" + std::string(5000, 'x') + ",y\r\n");
    Write("Data/Story.TXT", "ab\r\ncd\r\n");
    // A file handed over by the compiler, found in no folder.
    const std::string handed = "h1,h2\n";
    // The pointer is taken before the move. Moving a vector keeps its buffer, so the entry's
    // pointer still points at the installed bytes, 6 of them, under a lower-case backslash name.
    std::vector<uint8_t> block(handed.begin(), handed.end());
    const uint8_t* at = block.data();
    resources::InstallHandOverList(std::move(block), {{"data\\handed.csv", uint32_t(handed.size()), at}});
    ASSERT_TRUE(Start(
        "global str $f[4]\nglobal int $n[3]\nglobal str $lines[10]\nglobal str $h[3]\n"
        "@SYSTEM_START\n"
        "CSV_READ file=\"DATA/list.csv\" to=$f\n"
        "CSV_COUNT file=\"data\\\\list.csv\" to=$n[0]\n"
        "CSV_COUNT file=\"data/handed.csv\" to=$n[1]\n"
        "CSV_READ file=\"data/handed.csv\" to=$h\n"
        "TEXTFILE_READ file=\"data/story.txt\" to=$lines clear_text=1\n"
        "WAIT frames=100\n"));
    // A message not yet published, which clear_text empties all the same.
    ASSERT_TRUE(vm::g_messageText.text);
    // Sets a message length of 3 before the pass so that clear_text has something to empty.
    vm::g_messageText.published = 0;
    vm::g_messageText.textLength = 3;
    Pass();
    EXPECT_TRUE(NothingReported()) << "[" << runtime::g_errorReport.message << "]";
    // $f has four elements. The quotes around "two,three" are kept, the long field is cut to
    // kMaxReadText, and "y" has no element left to go into.
    EXPECT_EQ(Strs("f"), (V{"one", "\"two,three\"", "four", std::string(vm::kMaxReadText, 'x')}));
    // Five fields across two lines: one, "two,three", four, the long field and y.
    EXPECT_EQ(Ints("n")[0], 5);
    EXPECT_EQ(Ints("n")[1], 2);
    // The handed-over file has only two fields, so the third element of $h is empty.
    EXPECT_EQ(Strs("h"), (V{"h1", "h2", ""}));
    // The story lines keep their carriage returns, element 2 holds only "\r", and element 3 is
    // empty, as in the LinesIntoArrays scan.
    EXPECT_EQ(Strs("lines")[0], "ab\r");
    EXPECT_EQ(Strs("lines")[2], "\r");
    EXPECT_EQ(Strs("lines")[3], "");
    EXPECT_EQ(vm::g_messageText.textLength, 0);
}

TEST_F(FileCommands, AMissingReaderFileEndsTheProgram) {
    ASSERT_TRUE(Start("global str $f[2]\nglobal int $after\n@SYSTEM_START\n"
                      "CSV_READ file=\"nothing.csv\" to=$f\n$after = 1\nWAIT frames=100\n"));
    // The error carries the missing name but no script position. $after stays 0 because the line
    // after CSV_READ never runs.
    Pass();
    EXPECT_TRUE(Reported(runtime::kErrFileMissing, "nothing.csv")) << runtime::g_errorReport.message;
    EXPECT_FALSE(runtime::g_errorReport.hasPosition);
    EXPECT_EQ(Int("after"), 0);
}

// create_folder makes the nested a\b\c in one command, and "Save" is checked under its lower-case
// name. copy overwrites backup/note.txt. delete with both path and folder removes the file and the
// empty folder but leaves the folder that still holds a file. A bare FILE open and a 600-letter
// folder name do nothing and report nothing.
TEST_F(FileCommands, FoldersCopiesDeletionAndPrograms) {
    Write("Data/Note.TXT", "new");
    Write("backup/note.txt", "old");
    Write("gone.txt", "x");
    fs::create_directories(dir / "empty");
    fs::create_directories(dir / "full");
    Write("full/keep.txt", "k");
    ASSERT_TRUE(Start(
        "@SYSTEM_START\n"
        "FILE folder=\"a\\\\b\\\\c\" create_folder\n"
        "FILE folder=\"Save\" create_folder\n"
        "FILE path=\"Data/Note.TXT\" path2=\"backup/note.txt\" copy\n"
        "FILE path=\"gone.txt\" folder=\"empty\" delete\n"
        "FILE folder=\"full\" delete\n"
        "FILE path=\"manual.html\" open open_args=\"-x\"\n"
        "FILE path=\"setup.exe\" open_wait\n"
        "FILE open\n"
        "FILE folder=\"" + std::string(600, 'q') + "\" create_folder\n"
        "WAIT frames=100\n"));
    Pass();
    EXPECT_TRUE(NothingReported()) << runtime::g_errorReport.message;
    EXPECT_TRUE(fs::is_directory(dir / "a" / "b" / "c"));
    EXPECT_TRUE(fs::is_directory(dir / "save"));
    EXPECT_EQ(Read(dir / "backup" / "note.txt"), "new");
    EXPECT_FALSE(fs::exists(dir / "gone.txt"));
    EXPECT_FALSE(fs::exists(dir / "empty"));
    EXPECT_TRUE(fs::exists(dir / "full" / "keep.txt"));
    std::error_code ec;
    // The error_code overload keeps a name this long from throwing.
    EXPECT_FALSE(fs::exists(dir / std::string(600, 'q'), ec));
    // Only the two commands with a path start a program, and only the first is given arguments.
    ASSERT_EQ(hl::Launches().size(), 2u);
    EXPECT_EQ(hl::Launches()[0].program, "manual.html");
    EXPECT_EQ(hl::Launches()[0].args, (V{"-x"}));
    EXPECT_EQ(hl::Launches()[1].program, "setup.exe");
}

// The loop sends 0.png to 512.png to preload_image=2, which fills groups[1]. The 513th entry
// pushes out 0.png, so 1.png is at the front, and the repeated 5.png moves to the back.
// preload_sound=1 fills groups[0], while groups 5 and 0 add nothing anywhere and report nothing.
TEST_F(FileCommands, PreloadGroupsHoldFiveHundredTwelve) {
    resources::g_lookup.config.unpackedCacheSwitch = 1;   // the cache is searched first
    Write("p/s.ogg", "ogg");
    for (int k = 0; k <= 512; ++k) Write("p/" + std::to_string(k) + ".png", "img" + std::to_string(k));
    ASSERT_TRUE(Start(
        "@SYSTEM_START\n"
        "LOOP 513\n  FILE path=\"p/\" + str($sys.loop_counter - 1) + \".png\" preload_image=2\nLOOP_END\n"
        "FILE path=\"p/5.png\" preload_image=2\n"        // already there: moves to the end
        "FILE path=\"p/s\" preload_sound=1\n"
        "FILE path=\"p/8.png\" preload_image=5\n"        // no such group
        "FILE path=\"p/9.png\" preload_image=0\n"
        "WAIT frames=100\n"));
    Pass();
    EXPECT_TRUE(NothingReported()) << runtime::g_errorReport.message;
    const auto& g = resources::g_lookup.cache.groups;
    ASSERT_EQ(g[1].entries.size(), 512u);
    // Entry names are stored with a backslash separator.
    EXPECT_EQ(g[1].entries.front().name, "p\\1.png");   // the first one went
    EXPECT_EQ(g[1].entries.back().name, "p\\5.png");
    EXPECT_EQ(g[0].entries.size(), 1u);
    EXPECT_EQ(g[2].entries.size() + g[3].entries.size(), 0u);
}

TEST_F(FileCommands, FileFindExistenceSizesAndPrograms) {
    Write("bg01.png", "png");
    Write("se/click.ogg", "ogg");
    fs::create_directories(dir / "Saves");
    {   // a sparse file of 5 GB
        // resize_file makes a file of 5 << 30 = 5368709120 bytes without writing them. Its size
        // only fits in 64 bits, and the test checks that it is reported in full.
        std::ofstream(dir / "big.dat").close();
        fs::resize_file(dir / "big.dat", uint64_t(5) << 30);
    }
    // The headless platform's association table lets the program query return a path for .txt even
    // though readme.txt does not exist.
    hl::GetConfig().associations = {{".txt", "C:\\Windows\\notepad.exe"}};
    ASSERT_TRUE(Start(
        "global int $e[8]\nglobal int $size[3]\nglobal str $prog[2]\nglobal int $pn = 4\nglobal real $pr = 4.0\n"
        "@SYSTEM_START\n"
        "FILE_FIND folder=\"saves\" exists to=$e[0]\n"
        "FILE_FIND folder=\"nothing\" exists to=$e[1]\n"
        "FILE_FIND image=\"BG01\" exists to=$e[2]\n"
        "FILE_FIND file=\"bg01\" exists to=$e[3]\n"
        "FILE_FIND file=\"bg01.png\" exists to=$e[4]\n"
        "FILE_FIND sound=\"se/click\" exists to=$e[5]\n"
        "FILE_FIND folder=\"saves\" file=\"bg01.png\" exists to=$e[6]\n"   // the highest-numbered kind is used
        "FILE_FIND file=\"big.dat\" size to=$size[0]\n"
        "FILE_FIND file=\"saves\" size to=$size[1]\n"
        "FILE_FIND image=\"bg01.png\" size to=$size[2]\n"
        "FILE_FIND file=\"readme.txt\" program to=$prog[0]\n"
        "FILE_FIND file=\"x.unknown\" program to=$prog[1]\n"
        "FILE_FIND file=\"readme.txt\" program to=$pn\n"
        "FILE_FIND folder=\"saves\" program to=$pr\n"
        "WAIT frames=100\n"));
    Pass();
    EXPECT_TRUE(NothingReported()) << runtime::g_errorReport.message;
    // "saves" matches the folder "Saves". An image or sound name without an extension is found,
    // but file="bg01" without one is not. $e[7] is never written.
    EXPECT_EQ(Ints("e"), (std::vector<int64_t>{1, 0, 1, 0, 1, 1, 1, 0}));
    // A folder asked for with file= and an image named with its extension both give a size of 0.
    EXPECT_EQ(Ints("size"), (std::vector<int64_t>{5368709120, 0, 0}));
    // An unknown extension gives an empty string.
    EXPECT_EQ(Strs("prog"), (V{"C:\\Windows\\notepad.exe", ""}));
    // A program query into an integer or real variable writes 0 (the integer started at 4) and
    // reports nothing.
    EXPECT_EQ(Int("pn"), 0);
    EXPECT_DOUBLE_EQ(Real("pr"), 0.0);
}

}  // namespace

namespace {

// Arguments a script can get wrong: a missing destination or path does
// nothing, a destination of the wrong type is 101140, and nothing is read
// or written outside a variable (the sanitizer build runs these too).
TEST_F(FileCommands, WrongArgumentsReportOrDoNothing) {
    // A small two-line CSV file lets the reading commands that get this far actually read
    // something.
    Write("t.csv", "a,b\nc\n");
    const struct {
        const char* command;
        runtime::ErrorCode code;   // 0: nothing reported, the next command runs
    } cases[] = {
        {"MATH sin x=1", 0},
        {"MATH to=$s sqrt x=4", runtime::kErrVariableType},
        {"CLIP_SET set", 0},
        {"CLIP_GET get", 0},
        {"CSV_READ file=\"t.csv\"", 0},
        {"CSV_READ to=$arr", 0},
        {"CSV_READ file=\"t.csv\" to=$n", runtime::kErrVariableType},
        {"CSV_COUNT file=\"t.csv\" to=$s", runtime::kErrVariableType},
        {"TEXTFILE_READ file=\"t.csv\" to=$n", runtime::kErrVariableType},
        {"TEXTFILE_READ file=\"t.csv\" to=$one", 0},
        {"FILE_FIND file=\"t.csv\" exists", 0},
        {"FILE_FIND exists to=$n", 0},
        {"FILE_FIND file=\"t.csv\" exists to=$s", runtime::kErrVariableType},
        {"FILE copy", 0},
        {"FILE delete open open_wait create_folder preload_image=1 preload_sound=2", 0},
        {"VAR_INFO type", 0},
        {"VAR_INFO source=$arr type", 0},
        {"VAR_INFO source=$arr to=$s dimensions", runtime::kErrVariableType},
        {"VAR_INFO source=$arr to=$n smallest from=100 until=-100", 0},
        {"VAR_EDIT to=$s substring start=1 length=1", runtime::kErrStringVariableNeeded},
        {"VAR_EDIT source=$arr to=$s insert=99999999999", 0},
        {"VAR_EDIT source=$arr remove=-99999999999", 0},
        {"VAR_EDIT source=$arr resize=4000001", runtime::kErrTooManyElements},
        {"PERSPECTIVE ints=$n", 0},
        {"PERSPECTIVE ints=$s reals=$r", runtime::kErrVariableType},
        {"PERSPECTIVE ints=$n reals=$r", 0},
        {"REG_READ key=\"HKEY_CURRENT_USER\\\\x\"", 0},
        {"MESSAGE_BOX text=\"hi\" to=$s", runtime::kErrVariableType},
        {"MESSAGE_BOX input input_to=$n", runtime::kErrVariableType},
    };
    // Each case calls only InterpreterTest's SetUp and TearDown. This gives a fresh engine while
    // the folder and the current path from FileCommands::SetUp stay in place for every case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        InterpreterTest::SetUp();   // a fresh engine; the folder stays
        // Each program declares one variable of each shape the cases need. The command under test
        // is followed by "$after = 1", which shows whether the script went on.
        ASSERT_TRUE(Start(std::string("global str $s\nglobal int $n\nglobal real $r[40]\nglobal str $arr[3]\n"
                                      "global str $one[1]\nglobal int $after\n@SYSTEM_START\n") +
                          c.command + "\n$after = 1\nWAIT frames=100\n"));
        Pass();
        // A case with code 0 must report nothing and reach $after = 1. An error must stop the
        // script before that line. The too-many-elements error also carries the limit 4000000, one
        // below the 4000001 asked for.
        if (c.code == 0) {
            EXPECT_TRUE(NothingReported()) << runtime::g_errorReport.message;
            EXPECT_EQ(Int("after"), 1);
        } else {
            EXPECT_TRUE(c.code == runtime::kErrTooManyElements ? Reported(c.code, int32_t(4000000)) : Reported(c.code))
                << runtime::g_errorReport.message;
            EXPECT_EQ(Int("after"), 0);
        }
        InterpreterTest::TearDown();
    }
}

}  // namespace
