// main.cpp -- the qvpack command line: create, list, extract, verify and append.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#ifdef _WIN32
#include <io.h>
// Windows names the terminal test and the descriptor lookup with a leading underscore; both pairs
// are used to ask whether stderr is a terminal.
#define QV_ISATTY _isatty
#define QV_FILENO _fileno
#else
#include <unistd.h>
#define QV_ISATTY isatty
#define QV_FILENO fileno
#endif

#include "base/command_line.h"
#include "base/sjis.h"
#include "qvpack/appender.h"
#include "qvpack/pack_reader.h"
#include "base/pack_writer.h"

namespace {

int Fail(const std::string& message) {
    std::fprintf(stderr, "qvpack: %s\n", message.c_str());
    return 1;
}

// Redraws one line, starting with \r. Example: 10 of 40 files gives 10 '#', 30 spaces and 25%; a
// total of 0 shows a full bar and 100%. A newline follows once done equals total, so that later
// output starts on a fresh line.
void DrawProgress(size_t done, size_t total, uint64_t bytes) {
    const int width = 40;
    int filled = total ? int(uint64_t(done) * width / total) : width;
    // "%.*s" takes filled characters from the 40 '#', and "%*s" pads the rest with spaces.
    std::fprintf(stderr, "\r[%.*s%*s] %3d%%  %zu/%zu files  %.1f MB", filled,
                 "########################################", width - filled, "",
                 total ? int(uint64_t(done) * 100 / total) : 100, done, total, double(bytes) / 1e6);
    if (done == total) std::fputc('\n', stderr);
    std::fflush(stderr);
}

// Collects and checks the folder's entries, writes the archive to a temporary file, renames it to
// out and prints the statistics.
int Create(const std::string& folder, const std::string& out, base::BuildOptions o) {
    std::vector<base::SourceEntry> entries;
    std::string err = base::CollectFolder(folder, &entries);
    if (err.empty()) err = base::CheckEntries(&entries);
    if (!err.empty()) return Fail(err);
    // Progress is drawn only on a terminal, so redirected output does not fill with
    // carriage-return lines.
    if (QV_ISATTY(QV_FILENO(stderr))) o.progress = DrawProgress;

    // Written beside the target and renamed when complete, so a failed run
    // never leaves a half-written archive under the real name.
    std::string tmp = out + ".tmp";
    std::FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) return Fail("cannot create " + tmp);
    auto start = std::chrono::steady_clock::now();
    base::BuildStats st;
    err = base::WriteArchive(entries, o, f, &st);
    // A close failure is recorded only when writing succeeded, so the first error is the one
    // reported.
    if (std::fclose(f) != 0 && err.empty()) err = "write failed";
    std::error_code ec;
    if (err.empty()) {
        std::filesystem::rename(tmp, out, ec);
        // When renaming over an existing target fails, the target is removed and the rename tried
        // once more.
        if (ec) {
            ec.clear();
            std::filesystem::remove(out, ec);
            std::filesystem::rename(tmp, out, ec);
        }
        // The error is set only when the second attempt also failed.
        if (ec) err = "cannot rename " + tmp + " to " + out;
    }
    if (!err.empty()) {
        // The temporary file is removed on every failure; the removal's own result is ignored.
        std::filesystem::remove(tmp, ec);
        return Fail(err);
    }
    // The time covers the writing and the rename, not the folder collection before it.
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%s: %zu files (%zu compressed), %.1f MB in, %.1f MB out, %.2f s, %.1f MB/s\n", out.c_str(),
                st.entries, st.compressed, double(st.bytesIn) / 1e6, double(st.bytesOut) / 1e6, secs,
                secs > 0 ? double(st.bytesIn) / 1e6 / secs : 0.0);
    return 0;
}

int List(const std::string& path) {
    qvpack::ArchiveFile a;
    std::string err = qvpack::OpenArchiveFile(path, 0, &a);
    if (!err.empty()) return Fail(err);
    std::printf("%-6s %-4s %12s %12s  %s\n", "kind", "zlib", "size", "stored", "name");
    for (const auto& e : a.entries)
        std::printf("%-6u %-4s %12u %12u  %s\n", e.kind, e.compression == 1 ? "yes" : "no", e.size, e.storedSize,
                    e.name.c_str());
    std::printf("%zu entries\n", a.entries.size());
    qvpack::CloseArchiveFile(&a);
    return 0;
}

// A name inside an archive as a relative path on this system; empty when it
// would leave the target folder.
std::string SafeRelativePath(const std::string& name) {
    // Backslashes become '/', so "a\b" and "a/b" name the same path.
    std::string p = name;
    base::ReplaceSingleByte(p, '\\', '/');
    // Rejects absolute names and any name with a colon, which also covers drive letters.
    if (p.empty() || p[0] == '/' || p.find(':') != std::string::npos) return "";
    size_t i = 0;
    // Splits on '/' with i <= size, so a trailing slash yields an empty last part and is rejected.
    // "a//b", "." and ".." anywhere are rejected too: "data/../x" gives "", while "img/a.png"
    // comes back unchanged.
    while (i <= p.size()) {
        size_t j = p.find('/', i);
        if (j == std::string::npos) j = p.size();
        std::string part = p.substr(i, j - i);
        if (part.empty() || part == "." || part == "..") return "";
        i = j + 1;
    }
    return p;
}

// Writes each entry under folder. A bad name, a damaged entry or a write error counts as a
// failure, and the loop moves on to the next entry.
int Extract(const std::string& path, const std::string& folder) {
    qvpack::ArchiveFile a;
    std::string err = qvpack::OpenArchiveFile(path, 0, &a);
    if (!err.empty()) return Fail(err);
    int failures = 0;
    for (const auto& e : a.entries) {
        std::string rel = SafeRelativePath(e.name);
        if (rel.empty()) {
            std::fprintf(stderr, "qvpack: skipped unsafe name %s\n", e.name.c_str());
            ++failures;
            continue;
        }
        // A usable entry has data to write even when blocks had to be repaired; c.data holds the
        // bytes.
        qvpack::EntryCheck c = qvpack::CheckEntry(a, e);
        if (!c.usable()) {
            std::fprintf(stderr, "qvpack: %s is damaged beyond repair\n", e.name.c_str());
            ++failures;
            continue;
        }
        std::filesystem::path target = std::filesystem::path(folder) / rel;
        std::error_code ec;
        // Errors here are ignored; a missing directory surfaces as the fopen failure below.
        std::filesystem::create_directories(target.parent_path(), ec);
        std::FILE* f = std::fopen(target.string().c_str(), "wb");
        // A short write, a failed open and a failed close all count as failures.
        bool ok = f && std::fwrite(c.data.data(), 1, c.data.size(), f) == c.data.size();
        if (f) ok = std::fclose(f) == 0 && ok;
        if (!ok) {
            std::fprintf(stderr, "qvpack: cannot write %s\n", target.string().c_str());
            ++failures;
        }
    }
    qvpack::CloseArchiveFile(&a);
    std::printf("%zu entries, %d not extracted\n", a.entries.size(), failures);
    // Exits with 1 when any entry was not extracted.
    return failures ? 1 : 0;
}

// Sorts each entry as sound, repaired or damaged, and exits with 2 when any entry is damaged.
int Verify(const std::string& path) {
    qvpack::ArchiveFile a;
    std::string err = qvpack::OpenArchiveFile(path, 0, &a);
    if (!err.empty()) return Fail(err);
    size_t ok = 0, repaired = 0, damaged = 0, noRepair = 0;
    for (const auto& e : a.entries) {
        qvpack::EntryCheck c = qvpack::CheckEntry(a, e);
        // Counted apart from the three categories, so an entry may be sound and still lack repair
        // data.
        if (!c.hasRepairData) ++noRepair;
        // Sound means readable with a good checksum, and either stored (compression 0) or
        // inflated.
        if (c.readable && c.checksumOk && (e.compression == 0 || c.inflated)) {
            ++ok;
        } else if (c.usable()) {
            ++repaired;
            std::printf("repaired  %s", e.name.c_str());
            if (!c.badBlocks.empty()) {
                std::printf(" (blocks");
                for (uint32_t b : c.badBlocks) std::printf(" %u", b);
                std::printf(")");
            } else if (!c.checksumOk) {
                std::printf(" (checksum wrong, zlib stream sound)");
            }
            std::printf("\n");
        } else {
            ++damaged;
            std::printf("DAMAGED   %s%s\n", e.name.c_str(), c.readable ? "" : " (outside the file)");
        }
    }
    std::printf("%zu entries: %zu sound, %zu repairable, %zu damaged, %zu without repair data\n", a.entries.size(), ok,
                repaired, damaged, noRepair);
    qvpack::CloseArchiveFile(&a);
    return damaged ? 2 : 0;
}

int Append(const std::string& engine, const std::string& archive, const std::string& out,
           const std::string& preview) {
    // AppendArchive takes the preview before the output path, unlike this function's parameters.
    std::string err = qvpack::AppendArchive(engine, archive, preview, out);
    if (!err.empty()) return Fail(err);
    std::printf("%s written%s\n", out.c_str(), preview.empty() ? "" : " (screen saver)");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Builds, lists, extracts and verifies pack archives (.qpf) and writes executables with an archive "
                 "appended.",
                 "qvpack"};
    app.require_subcommand(1);
    // These variables are shared. Each subcommand binds only the ones it uses, and only one
    // subcommand runs.
    std::string folder, archive, engine, out, preview;

    CLI::App* create = app.add_subcommand("create", "Pack every file of FOLDER into ARCHIVE.");
    create->add_option("FOLDER", folder, "Folder whose files are packed")->required()->type_name("");
    create->add_option("ARCHIVE", archive, "Archive to write (.qpf)")->required()->type_name("");
    base::BuildOptions build;
    create->add_option("--level", build.level, "zlib level, 1 (fastest) to 9 (smallest)")
        ->type_name("N")
        ->check(base::WholeNumber(1, 9))
        ->default_val(build.level);
    create->add_option("--jobs", build.jobs, "Worker threads; 0: one per core")
        ->type_name("N")
        ->check(base::WholeNumber(0, INT32_MAX))
        ->default_val(build.jobs);
    // The mode string is checked against the three names and mapped to the enum after parsing.
    std::string compress = "auto";
    create
        ->add_option("--compress", compress,
                     "auto: all but kinds compressed already (PNG, JPEG, GIF, WebP, Ogg); always: all, each kept "
                     "where smaller; never")
        ->type_name("MODE")
        ->check(CLI::IsMember({"auto", "always", "never"}))
        ->default_val(compress);
    // The flag is stored inverted, as repairBlocks, once create has been parsed.
    bool noRepair = false;
    create->add_flag("--no-repair", noRepair, "Write no repair data");

    CLI::App* list = app.add_subcommand("list", "List the entries of ARCHIVE.");
    list->add_option("ARCHIVE", archive, "Archive (.qpf)")->required()->type_name("");
    CLI::App* extract = app.add_subcommand("extract", "Write every entry of ARCHIVE into FOLDER.");
    extract->add_option("ARCHIVE", archive, "Archive (.qpf)")->required()->type_name("");
    extract->add_option("FOLDER", folder, "Folder to write into")->required()->type_name("");
    CLI::App* verify = app.add_subcommand(
        "verify", "Check every entry of ARCHIVE and tell which are sound, repairable or damaged (exit code 2).");
    verify->add_option("ARCHIVE", archive, "Archive (.qpf)")->required()->type_name("");
    CLI::App* append = app.add_subcommand(
        "append", "Write OUT_EXE: ENGINE_EXE with ARCHIVE appended; with --preview, a screen saver.");
    append->add_option("ENGINE_EXE", engine, "The engine's executable")->required()->type_name("");
    append->add_option("ARCHIVE", archive, "Archive (.qpf)")->required()->type_name("");
    append->add_option("OUT_EXE", out, "Executable to write")->required()->type_name("");
    append->add_option("--preview", preview, "Preview picture of the screen saver")->type_name("PICTURE.bmp");

    int code = base::ParseCommandLine(app, argc, argv, 1);
    if (code != base::kCommandLineOk) return code;
    if (create->parsed()) {
        // The check admits only three names, so any value other than "always" and "never" is
        // "auto".
        build.compress = compress == "always" ? base::CompressMode::kAlways
                         : compress == "never" ? base::CompressMode::kNever
                                               : base::CompressMode::kAuto;
        build.repairBlocks = !noRepair;
        return Create(folder, archive, build);
    }
    if (list->parsed()) return List(archive);
    if (extract->parsed()) return Extract(archive, folder);
    if (verify->parsed()) return Verify(archive);
    // Exactly one subcommand is required, so when none of the others was parsed, the one given is
    // append.
    return Append(engine, archive, out, preview);
}
