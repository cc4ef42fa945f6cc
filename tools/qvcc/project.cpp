// project.cpp -- the project file, source discovery and the build driver that writes the qvbin folder.
#include "base/utf8_sjis.h"
#include "qvcc/project.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "qvcc/writers.h"

namespace fs = std::filesystem;

namespace qvcc {

namespace {

// Opens in binary mode so the bytes come back exactly as stored, with CR LF pairs and any byte
// order mark intact; it returns false only when the file cannot be opened.
bool ReadFile(const fs::path& p, std::string& out) {
    std::ifstream f(p, std::ios::binary);
    if (!f) return false;
    std::ostringstream ss;
    ss << f.rdbuf();
    out = ss.str();
    return true;
}

// Maps each whitespace-separated word to its 1-based position in names and stores the positions in
// order; for example "webp png" against the image names gives 6, 1, 0, 0 and so on. Matching is
// case-sensitive, repeated names are accepted, and it fails on an unknown word or on more words
// than slots.
bool ParseOrder(std::string_view v, const char* const* names, size_t count, uint8_t* out, size_t slots) {
    // Slots the text does not reach stay 0, so an empty value clears the whole order.
    std::fill(out, out + slots, uint8_t(0));
    size_t n = 0;
    std::istringstream in{std::string(v)};
    std::string word;
    while (in >> word) {
        size_t k = 0;
        while (k < count && word != names[k]) ++k;
        if (k == count || n == slots) return false;
        out[n++] = uint8_t(k + 1);
    }
    return true;
}

}  // namespace

// Handles one "key = value" per line; blank lines and lines whose first non-blank character is '#'
// are skipped, and keys that are not given keep the values already in cfg.
bool ParseProjectFile(std::string_view text, const std::string& path, ConfigOut& cfg, std::string& dataFolder,
                      Diagnostics& diag) {
    static const char* const kImage[] = {"png", "bmp", "jpg", "gif", "psb", "webp"};
    static const char* const kSound[] = {"ogg", "wav"};
    int lineNo = 0;
    size_t pos = 0;
    // A leading UTF-8 byte order mark is skipped so it does not become part of the first key.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") pos = 3;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        if (nl == std::string_view::npos) nl = text.size();
        std::string line(text.substr(pos, nl - pos));
        // When no newline remains, nl equals the size and pos moves past the end, so the loop ends
        // after this last line.
        pos = nl + 1;
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        size_t st = line.find_first_not_of(" \t");
        if (st == std::string::npos || line[st] == '#') continue;
        size_t eq = line.find('=');
        if (eq == std::string::npos) { diag.Error(path, lineNo, 0, "expected key = value"); continue; }
        // The key starts at the first non-blank character, so indentation is allowed; blanks
        // before '=' are trimmed next.
        std::string key = line.substr(st, eq - st);
        while (!key.empty() && (key.back() == ' ' || key.back() == '\t')) key.pop_back();
        std::string value = line.substr(eq + 1);
        // If the value is all blanks, find_first_not_of gives npos and the min clamps it to the
        // size, erasing everything.
        value.erase(0, std::min(value.find_first_not_of(" \t"), value.size()));
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.pop_back();
        // Accepts only a whole base-10 number in [lo, hi]: "12x" or an empty value is reported and
        // dst keeps its old value, so a bad line leaves the default or an earlier setting in
        // place.
        auto number = [&](int64_t lo, int64_t hi, uint32_t& dst) {
            char* end = nullptr;
            long long v = std::strtoll(value.c_str(), &end, 10);
            if (value.empty() || *end || v < lo || v > hi) {
                diag.Error(path, lineNo, 0, key + " must be a number from " + std::to_string(lo) + " to " + std::to_string(hi));
                return;
            }
            dst = uint32_t(v);
        };
        // tmp carries the signed width and height through the unsigned lambda; it is seeded with
        // the current value so a rejected number leaves that value unchanged.
        uint32_t tmp = 0;
        // The title is stored in Shift-JIS and replaces the current one only when every character
        // converts and the result fits kMaxTitleBytes.
        if (key == "title") {
            std::string sjis;
            if (!base::Utf8ToSjis(value, sjis)) diag.Error(path, lineNo, 0, "title has characters without a Shift-JIS form");
            else if (sjis.size() > base::kMaxTitleBytes) diag.Error(path, lineNo, 0, "title is longer than 128 bytes");
            else cfg.title = sjis;
        } else if (key == "width") { tmp = uint32_t(cfg.width); number(0, 8192, tmp); cfg.width = int32_t(tmp); }
        else if (key == "height") { tmp = uint32_t(cfg.height); number(0, 8192, tmp); cfg.height = int32_t(tmp); }
        else if (key == "visible") number(0, 1, cfg.visible);
        else if (key == "threaded") number(0, 1, cfg.threaded);
        else if (key == "debug") number(0, 1, cfg.debug);
        else if (key == "sound") number(0, 2, cfg.soundMode);
        else if (key == "resizable") number(0, 1, cfg.resizable);
        else if (key == "frame") number(0, 2, cfg.frame);
        else if (key == "cache_unpacked") number(0, 1, cfg.cacheUnpacked);
        else if (key == "cache_packed") number(0, 1, cfg.cachePacked);
        else if (key == "version") number(0, 2147483647, cfg.gameValue);
        else if (key == "data") dataFolder = value;
        else if (key == "image_order") {
            // Only seven of the eight image slots are parsed, so imageOrder[7] keeps the value it
            // already had.
            if (!ParseOrder(value, kImage, 6, cfg.imageOrder, 7))
                diag.Error(path, lineNo, 0, "image_order lists up to 7 of: png bmp jpg gif psb webp");
        } else if (key == "sound_order") {
            if (!ParseOrder(value, kSound, 2, cfg.soundOrder, 2)) diag.Error(path, lineNo, 0, "sound_order lists up to 2 of: ogg wav");
        } else {
            diag.Error(path, lineNo, 0, "unknown key '" + key + "'");
        }
    }
    bool zero = cfg.width == 0 && cfg.height == 0;
    if (!zero && (cfg.width < 128 || cfg.height < 16))
        diag.Error(path, 0, 0, "screen size must be 128..8192 by 16..8192, or 0 by 0 for the desktop size");
    // The result counts every error in diag, including any recorded before this call.
    return diag.errors == 0;
}

bool LoadProject(const std::string& dir, CompileInput& in, std::string& dataFolder, Diagnostics& diag) {
    fs::path root(dir);
    std::error_code ec;
    if (!fs::is_directory(root, ec)) {
        diag.Error(dir, 0, 0, "not a folder");
        return false;
    }
    std::string text;
    fs::path projFile = root / kProjectFileName;
    dataFolder.clear();
    // A missing or unreadable project file only warns, leaving in.config at its defaults and
    // dataFolder empty; parse errors still count in diag even though the return value is not
    // checked here.
    if (ReadFile(projFile, text)) ParseProjectFile(text, projFile.string(), in.config, dataFolder, diag);
    else diag.Warning(projFile.string(), 0, 0, "no project file; using the default configuration");
    std::vector<fs::path> found;
    // Any iteration error ends the walk and keeps what was found so far; folders without
    // permission are skipped instead of failing.
    for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // The extension compare is case-sensitive, so only files ending exactly in
        // kSourceExtension are taken.
        if (it->is_regular_file(ec) && it->path().extension() == kSourceExtension) found.push_back(it->path());
    }
    // Sorting by the '/'-separated relative path makes the order, and so the script numbers,
    // independent of directory iteration order; for example "a/z.orv" sorts before "b.orv".
    std::sort(found.begin(), found.end(), [&](const fs::path& a, const fs::path& b) {
        return fs::relative(a, root).generic_string() < fs::relative(b, root).generic_string();
    });
    for (const fs::path& p : found) {
        SourceFile f;
        f.path = p.string();
        std::string rel = fs::relative(p, root).generic_string();
        // Script names use '\' separators, so "sub/main.orv" becomes "sub\main.orv".
        std::replace(rel.begin(), rel.end(), '/', '\\');
        f.name = rel;
        // An unreadable file is reported and left out, so every later file moves down one script
        // number.
        if (!ReadFile(p, f.bytes)) {
            diag.Error(f.path, 0, 0, "cannot read the file");
            continue;
        }
        in.files.push_back(std::move(f));
    }
    if (in.files.empty()) diag.Error(dir, 0, 0, "no source files (*.orv) in the project");
    return diag.errors == 0;
}

// Loading errors do not stop compilation when some files were read, so one report holds both kinds
// of diagnostics; files is filled only when everything succeeded, while report is always set.
static bool CompileFolder(const std::string& dir, std::vector<OutFile>& files, std::string& dataFolder,
                          std::string& report) {
    Diagnostics diag;
    CompileInput in;
    std::vector<SourceText> texts;
    Program prog;
    bool ok = LoadProject(dir, in, dataFolder, diag);
    if (ok || !in.files.empty()) {
        // Paths in messages are relative to the project folder, as the script list names them.
        for (SourceFile& f : in.files) f.path = f.name;
        // The trailing "&& ok" keeps an earlier load failure even when compilation itself
        // succeeds.
        ok = CompileProgram(in, BuiltinCommands(), prog, diag, texts) && ok;
    }
    report = FormatDiagnostics(diag);
    if (!ok) return false;
    files = WriteAll(prog, BuiltinCommands());
    return true;
}

bool CompileProjectToMemory(const std::string& dir, std::vector<OutFile>& files, std::string& dataFolder,
                            std::string& report) {
    return CompileFolder(dir, files, dataFolder, report);
}

// Creates outDir/qvbin first; each name's '\' separators become '/', so "qvbin\qvc.qbn" lands at
// outDir/qvbin/qvc.qbn.
bool WriteQvbin(const std::string& outDir, const std::vector<OutFile>& files, std::string& report) {
    fs::path root(outDir);
    std::error_code ec;
    fs::create_directories(root / "qvbin", ec);
    for (const OutFile& f : files) {
        std::string rel = f.name;
        std::replace(rel.begin(), rel.end(), '\\', '/');
        std::ofstream o(root / rel, std::ios::binary | std::ios::trunc);
        o.write(f.data.data(), std::streamsize(f.data.size()));
        o.close();
        // Checked after close, so a failed open, write or flush is caught; writing stops at the
        // first failure, and files already written stay on disk.
        if (!o) {
            report += (root / rel).string() + ": error: cannot write the file\n";
            return false;
        }
    }
    return true;
}

int BuildProject(const std::string& dir, const std::string& outDir, std::string& report) {
    std::vector<OutFile> files;
    std::string dataFolder;
    if (!CompileFolder(dir, files, dataFolder, report)) return 1;
    // An empty outDir means compile and report only, returning 0 when compilation succeeded.
    if (outDir.empty()) return 0;
    return WriteQvbin(outDir, files, report) ? 0 : 1;
}

}  // namespace qvcc
