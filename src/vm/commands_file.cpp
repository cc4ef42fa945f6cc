// commands_file.cpp -- the file commands and their readers.
#include "vm/commands_file.h"

#include <string>
#include <vector>

#include "base/command_ids.h"
#include "base/sjis.h"
#include "platform/file.h"
#include "platform/system.h"
#include "resources/file_lookup.h"
#include "runtime/error_report.h"
#include "vm/arguments.h"
#include "vm/command_catalogue.h"
#include "vm/message_text.h"
#include "vm/variables.h"

namespace vm {

namespace p = base::param;

namespace {

// A CR or an LF alone ends a line; LineEndLength decides whether a CR is followed by an LF.
bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }
// Bytes of the line end at i: two for CR LF.
size_t LineEndLength(std::string_view s, size_t i) { return s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n' ? 2 : 1; }

// The scanners run on this copy, so the last line or field is closed inside their loops even when
// the file has no final line end.
std::string WithLineEnd(std::string_view data) {
    std::string buf;
    buf.reserve(data.size() + 2);
    buf.append(data);
    buf += "\r\n";
    return buf;
}

// Longer text is cut at or before cap on a character boundary, so a multi-byte character is never
// split at the cut.
std::string_view CutForVariable(std::string_view s, size_t cap) {
    return s.size() <= cap ? s : s.substr(0, base::CharBoundaryAtOrBefore(s, cap));
}

// Path parameters: ASCII capitals to lower case, single-byte "/" to "\\".
std::string PreparedPath(int id) {
    std::string s(ArgText(id));
    base::AsciiLowerInPlace(s);
    base::ReplaceSingleByte(s, '/', '\\');
    return s;
}

// The whole chain of folders of a path ending in "\\": every level is
// created in order, failures ignored.
void CreateFolderChain(const std::string& folder) {
    // Steps by whole characters so a byte inside a multi-byte character is never taken as a
    // separator; i > 0 skips a leading backslash. Example: "a\\b\\" creates "a", then "a\\b".
    for (size_t i = 0; i < folder.size(); i += base::CharLength(folder, i))
        if (folder[i] == '\\' && i > 0) platform::CreateFolder(folder.substr(0, i));
}

// Carries the destination variable from a reader command to StoreField; failed turns 1 when a
// store fails.
struct StoreContext {
    int32_t var;
    int failed;
};
// The TextSink of the readers: stores the text into element k, capped at kMaxReadText bytes;
// returning false stops the scanner.
bool StoreField(void* context, int64_t k, std::string_view text) {
    auto* c = static_cast<StoreContext*>(context);
    if (StoreString(c->var, k, CutForVariable(text, kMaxReadText)) != 0) {
        c->failed = 1;
        return false;
    }
    return true;
}

// Reads a reader's file through the file lookup; false after a report.
bool ReadReaderFile(int id, std::vector<uint8_t>* data) {
    // Same preparation as PreparedPath: ASCII lower case and "/" to "\\".
    std::string name(ArgText(id));
    base::AsciiLowerInPlace(name);
    base::ReplaceSingleByte(name, '/', '\\');
    return resources::ReadDataFileInto(name, data) == 0;
}

// A view over the bytes, valid only while the vector lives unchanged.
std::string_view AsText(const std::vector<uint8_t>& v) {
    return std::string_view(reinterpret_cast<const char*>(v.data()), v.size());
}

}  // namespace

// ---- scanners --------------------------------------------------------------------

int64_t ScanCsvFields(std::string_view data, TextSink sink, void* context) {
    const std::string buf = WithLineEnd(data);
    const std::string_view b = buf;
    // start is the current field's first byte; dq and sq mark an open double or single quote,
    // during which commas do not split.
    size_t pos = 0, start = 0;
    int dq = 0, sq = 0;
    bool taken = false, blank = true;
    // Fields are numbered across the whole file, so the first field of a line follows the last one
    // of the line before.
    int64_t k = 0;
    for (;;) {
        // Each unquoted comma closes a field; when the sink refuses, the count returned includes
        // the refused field.
        while (pos < b.size() && b[pos] == ',' && dq == 0 && sq == 0) {
            if (!sink(context, k, b.substr(start, pos - start))) return k + 1;
            ++k;
            start = ++pos;
            taken = false;
            blank = false;
        }
        if (pos >= b.size()) break;
        const char c = b[pos];
        if (IsLineEnd(c)) {
            // A line that produced nothing is passed as an empty view; quotes alone leave blank
            // set, so a line holding only two quote characters gives one empty field.
            if (!sink(context, k, blank ? std::string_view() : b.substr(start, pos - start))) return k + 1;
            ++k;
            pos += LineEndLength(b, pos);
            start = pos;
            // A line end closes an open double quote; an open single quote carries on into the
            // next line.
            dq = 0;
            taken = false;
            blank = true;
        } else if (c == '"') {
            dq = 1 - dq;
            ++pos;
        } else if (c == '\'') {
            sq = 1 - sq;
            ++pos;
        } else if ((c == ' ' || c == '\t') && !taken) {
            start = ++pos;
        } else {
            // Moves by whole characters, so the bytes of a multi-byte character are never tested
            // one by one as commas, quotes or line ends.
            pos += base::CharLength(b, pos);
            taken = true;
            blank = false;
        }
    }
    // The appended CR LF has closed the last field, so k is the number of fields passed to the
    // sink.
    return k;
}

int64_t CountCsvFields(std::string_view data) {
    const std::string buf = WithLineEnd(data);
    const std::string_view b = buf;
    int dq = 0, sq = 0;
    // fresh is set while the current line has neither a comma nor a non-blank character yet.
    bool fresh = true;
    int64_t n = 0;
    for (size_t pos = 0; pos < b.size();) {
        const char c = b[pos];
        if (c == ',' && dq == 0 && sq == 0) {
            ++n;
            ++pos;
            fresh = false;
        } else if (IsLineEnd(c)) {
            // Example: "a,b\r\n" counts 1 at the comma and 2 at the line end, while an empty line,
            // or empty data, adds nothing.
            if (!fresh) ++n;
            pos += LineEndLength(b, pos);
            dq = 0;
            fresh = true;
        } else if (c == '"') {
            dq = 1 - dq;
            ++pos;
        } else if (c == '\'') {
            sq = 1 - sq;
            ++pos;
        } else if ((c == ' ' || c == '\t') && fresh) {
            ++pos;
        } else {
            pos += base::CharLength(b, pos);
            fresh = false;
        }
    }
    return n;
}

void ScanTextLines(std::string_view data, int64_t size, TextSink sink, void* context) {
    const std::string buf = WithLineEnd(data);
    const std::string_view b = buf;
    std::string line;
    // Once a character no longer fits, full drops the rest of that line, even narrower characters
    // that would still fit.
    bool full = false;
    int64_t i = 0;
    for (size_t pos = 0; pos < b.size();) {
        if (IsLineEnd(b[pos])) {
            // Stops at line end number size; the text gathered for that line is still passed after
            // the loop under index size.
            if (i >= size) break;
            // Each stored line ends in a carriage return, whichever line end the file used.
            line += '\r';
            if (!sink(context, i, line)) return;
            ++i;
            line.clear();
            full = false;
            pos += LineEndLength(b, pos);
            continue;
        }
        const size_t n = base::CharLength(b, pos);
        // A line keeps what fits before its carriage return, whole characters only.
        if (!full && line.size() + n <= kMaxTextLine) line.append(b.substr(pos, n));
        else full = true;
        pos += n;
    }
    // After the loop, the text left over is passed as one more line, then an empty entry after it;
    // example: data "ab" with size 5 gives "ab\r" at 0, then "" at 1 and at 2.
    if (!sink(context, i, line)) return;
    sink(context, i + 1, {});
}

// ---- FILE ------------------------------------------------------------------------

int CmdFile() {
    if (!EvaluateArguments(base::kCmdFile)) return -1;
    const bool hasA = ArgPresent(p::kFilePath), hasFolder = ArgPresent(p::kFileFolder);
    const std::string a = PreparedPath(p::kFilePath);
    const std::string b = PreparedPath(p::kFilePath2);
    // Example: "save" becomes "save\\", the single character "\\" becomes "\\\\", and "data\\"
    // stays as it is.
    std::string folder = PreparedPath(p::kFileFolder);
    // Only the last character is looked at, and only from the second one on.
    if (!(folder.size() >= 2 && base::EndsWithSingleByte(folder, '\\'))) folder += '\\';
    // Paths longer than kMaxFilePath are skipped, without any report, by every step below that
    // uses them.
    const bool aFits = a.size() <= kMaxFilePath, bFits = b.size() <= kMaxFilePath;
    const bool folderFits = folder.size() <= kMaxFilePath;

    // Preloading: groups 1-4; other values name no group.
    const struct {
        int id;
        int category;
    } kPreloads[] = {{p::kFilePreloadImage, resources::kCategoryImage}, {p::kFilePreloadSound, resources::kCategorySound}};
    for (const auto& pl : kPreloads) {
        const int64_t g = ArgInt(pl.id);
        // A group value g is passed as the 0-based index g - 1, so group 1 is index 0; a preload
        // also needs the first path.
        if (ArgPresent(pl.id) && hasA && aFits && g >= 1 && g <= resources::kCacheGroups)
            resources::PreloadIntoCache(int(g - 1), a, pl.category);
    }
    // Checked after preloading but before the folder, copy, delete and open steps, so none of
    // those run when save_layer is present.
    if (ArgPresent(p::kFileSaveLayer)) {
        // Saving a layer as an image belongs to the graphics subsystem.
        runtime::ReportError(runtime::kErrCommandNotBuilt, true, "FILE save_layer", SubsystemName(kSubGraphics));
        return -1;
    }
    if (ArgPresent(p::kFileCreateFolder) && hasFolder && folderFits) CreateFolderChain(folder);
    // Results of the folder, copy, delete and open calls are not checked; the command returns 0
    // whatever they do.
    if (ArgPresent(p::kFileCopy) && aFits && bFits) platform::CopyFileReplacing(a, b);
    if (ArgPresent(p::kFileDelete)) {
        if (hasA && aFits) platform::RemoveFile(a);
        if (hasFolder && folderFits) platform::RemoveEmptyFolder(folder);
    }
    const std::string args(ArgText(p::kFileOpenArgs));
    // Open wins over open-and-wait when both are present; an empty first path opens nothing.
    if (ArgPresent(p::kFileOpen)) {
        if (!a.empty() && aFits) platform::ShellOpen(a, args);
    } else if (ArgPresent(p::kFileOpenWait)) {
        if (!a.empty() && aFits) platform::ShellOpenAndWait(a, args);
    }
    return 0;
}

// ---- FILE_FIND --------------------------------------------------------------------

int CmdFileFind() {
    if (!EvaluateArguments(base::kCmdFileFind)) return -1;
    if (!ArgPresent(p::kFileFindTo)) return 0;
    const ArgSlot& to = Arg(p::kFileFindTo);
    // The highest-numbered path given decides what kind of name it is.
    int kind = -1;
    // Ids run from sound down to folder, so when a folder and a sound path are both given, the
    // sound path is used.
    for (int id = p::kFileFindSound; id >= p::kFileFindFolder; --id)
        if (ArgPresent(id)) {
            kind = id;
            break;
        }
    // No path given: nothing is stored.
    if (kind < 0) return 0;
    const std::string path = base::AsciiLower(ArgText(kind));
    const bool fits = path.size() <= kMaxFilePath;
    // System variables and missing ones count as having no type, so a program query stores integer
    // 0 into them.
    const uint8_t toType = VariableExists(to.refVar) && to.refVar >= base::kFirstUserVariable
                               ? g_variables.records[size_t(to.refVar)].type
                               : uint8_t(base::kVarNone);

    // Only the first query present is answered, in the order exists, size, program.
    if (ArgPresent(p::kFileFindExists)) {
        bool found = false;
        if (fits) {
            if (kind == p::kFileFindFolder) {
                found = platform::IsDirectory(path);
            } else {
                const int category = kind == p::kFileFindFile    ? resources::kCategoryExact
                                     : kind == p::kFileFindImage ? resources::kCategoryImage
                                                                 : resources::kCategorySound;
                resources::FileRequest request;
                std::string resolved;
                // A folder is tested with IsDirectory; other kinds go through the file lookup of
                // their category, and a result of 0 counts as found.
                found = resources::ResolveFile(&request, &resolved, path, category) == 0;
            }
        }
        return StoreInt(to.refVar, to.refElement, found ? 1 : 0);
    }
    if (ArgPresent(p::kFileFindSize)) {
        int64_t size = 0;
        // Only a file path that names no directory gives a size, negative sizes become 0, and
        // every other case stores 0.
        if (kind == p::kFileFindFile && fits && !platform::IsDirectory(path)) size = std::max<int64_t>(0, platform::FileSize(path));
        return StoreInt(to.refVar, to.refElement, size);
    }
    if (ArgPresent(p::kFileFindProgram)) {
        std::string program;
        // A folder path, an overlong path or no associated program leaves program empty; a string
        // destination gets it, a real one 0.0, any other integer 0.
        if (kind != p::kFileFindFolder && fits) platform::FindAssociatedProgram(path, &program);
        if (toType == base::kVarStr) return StoreString(to.refVar, to.refElement, program);
        if (toType == base::kVarReal) return StoreReal(to.refVar, to.refElement, 0.0);
        return StoreInt(to.refVar, to.refElement, 0);
    }
    // No query given: nothing is stored.
    return 0;
}

// ---- readers ------------------------------------------------------------------------

int CmdCsvRead() {
    if (!EvaluateArguments(base::kCmdCsvRead)) return -1;
    // A missing file or destination parameter does nothing and continues.
    if (!ArgPresent(p::kCsvReadFile) || !ArgPresent(p::kCsvReadTo)) return 0;
    std::vector<uint8_t> data;
    if (!ReadReaderFile(p::kCsvReadFile, &data)) return -1;
    StoreContext c{Arg(p::kCsvReadTo).refVar, 0};
    // Fields go to elements 0, 1, ... of the destination in file order; the count ScanCsvFields
    // returns is not used.
    ScanCsvFields(AsText(data), StoreField, &c);
    return c.failed ? -1 : 0;
}

int CmdCsvCount() {
    if (!EvaluateArguments(base::kCmdCsvCount)) return -1;
    if (!ArgPresent(p::kCsvCountFile) || !ArgPresent(p::kCsvCountTo)) return 0;
    std::vector<uint8_t> data;
    if (!ReadReaderFile(p::kCsvCountFile, &data)) return -1;
    const ArgSlot& to = Arg(p::kCsvCountTo);
    return StoreInt(to.refVar, to.refElement, CountCsvFields(AsText(data)));
}

int CmdTextFileRead() {
    if (!EvaluateArguments(base::kCmdTextfileRead)) return -1;
    if (ArgPresent(p::kTextfileReadFile) && ArgPresent(p::kTextfileReadTo)) {
        std::vector<uint8_t> data;
        if (!ReadReaderFile(p::kTextfileReadFile, &data)) return -1;
        const int32_t var = Arg(p::kTextfileReadTo).refVar;
        // The number of lines read is the size of the destination's first dimension; a system or
        // missing variable gives 0.
        const int64_t size = var >= base::kFirstUserVariable && VariableExists(var)
                                 ? int64_t(g_variables.records[size_t(var)].dims[0])
                                 : 0;
        StoreContext c{var, 0};
        ScanTextLines(AsText(data), size, StoreField, &c);
        if (c.failed) return -1;
    }
    // Runs whether or not a file was read, and only for the value 1; published is set before
    // ClearMessageText is called.
    if (ArgPresent(p::kTextfileReadClearText) && ArgInt(p::kTextfileReadClearText) == 1) {
        g_messageText.published = 1;
        ClearMessageText();
    }
    return 0;
}

}  // namespace vm
