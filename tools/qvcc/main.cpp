// main.cpp -- the qvcc command line: build (optionally packing the game archive), check, and the bridge mode "qv".
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "base/command_line.h"
#include "qvcc/bridge.h"
#include "qvcc/project.h"
#include "base/pack_writer.h"

namespace {

// Decides which data-folder files stay out of the archive: sources, the project file, archives,
// and any name starting with "qvbin\\", which is old compiled output. The rfind(..., 0) == 0 call
// is a prefix test, so "qvbin\\main" is excluded and "x\\qvbin\\main" is not.
bool IsSourceName(const std::string& name) {
    auto ends = [&](const char* suffix) {
        size_t n = std::strlen(suffix);
        return name.size() >= n && name.compare(name.size() - n, n, suffix) == 0;
    };
    return ends(qvcc::kSourceExtension) || ends(qvcc::kProjectFileName) || ends(".qpf") || name.rfind("qvbin\\", 0) == 0;
}

// The game archive: every data file except sources and old compiled files, plus the new compiled files.
int Pack(const std::string& project, const std::string& dataFolder, const std::vector<qvcc::OutFile>& files,
         const std::string& archive) {
    namespace fs = std::filesystem;
    // An empty data folder means the project folder itself is packed.
    fs::path data = dataFolder.empty() ? fs::path(project) : fs::path(project) / dataFolder;
    std::vector<base::SourceEntry> entries;
    std::string err = base::CollectFolder(data.string(), &entries);
    if (!err.empty()) {
        std::fprintf(stderr, "qvcc: %s\n", err.c_str());
        return 1;
    }
    // Old compiled files are filtered out first and the fresh ones are appended after, so each
    // compiled name appears once, with the new bytes.
    std::vector<base::SourceEntry> kept;
    for (auto& e : entries)
        if (!IsSourceName(e.name)) kept.push_back(std::move(e));
    for (const qvcc::OutFile& f : files) {
        base::SourceEntry e;
        e.name = f.name;
        e.bytes.assign(f.data.begin(), f.data.end());
        kept.push_back(std::move(e));
    }
    // The combined entries are checked before the archive is opened, so a failed check creates no
    // file.
    err = base::CheckEntries(&kept);
    std::FILE* out = err.empty() ? std::fopen(archive.c_str(), "wb") : nullptr;
    if (err.empty() && !out) err = "cannot create " + archive;
    if (err.empty()) {
        base::BuildStats stats;
        err = base::WriteArchive(kept, base::BuildOptions{}, out, &stats);
        // fclose always runs once the file is open; its failure replaces the message only when
        // writing itself reported no error.
        if (std::fclose(out) != 0 && err.empty()) err = "cannot write " + archive;
    }
    if (!err.empty()) {
        std::fprintf(stderr, "qvcc: %s\n", err.c_str());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"The ORVANE script compiler.", "qvcc"};
    // Exactly one of build, check or qv must be given.
    app.require_subcommand(1);
    std::string dir, out, pack;
    CLI::App* build = app.add_subcommand("build", "Compile a project into OUT_DIR/qvbin (and, with --pack, the game's archive).");
    build->footer(
        "--pack writes the game's archive: the files of the project's data folder (without\n"
        "sources) and the compiled files.");
    build->add_option("PROJECT_DIR", dir, "Project folder")->required()->type_name("");
    build->add_option("-o,--out", out, "Output folder; the compiled files go to its qvbin folder")
        ->required()
        ->type_name("OUT_DIR");
    build->add_option("--pack", pack, "Also write the game's archive here")->type_name("ARCHIVE.qpf");
    CLI::App* check = app.add_subcommand("check", "Compile and report the diagnostics, writing nothing.");
    check->add_option("PROJECT_DIR", dir, "Project folder")->required()->type_name("");
    CLI::App* bridge = app.add_subcommand("qv", "Development bridge; the engine starts the compiler this way.");
    bridge->allow_extras();
    int code = base::ParseCommandLine(app, argc, argv, 2);
    if (code != base::kCommandLineOk) return code;
    // The bridge mode returns before any project is compiled.
    if (bridge->parsed()) return qvcc::RunBridge();

    std::vector<qvcc::OutFile> files;
    std::string report, dataFolder;
    // Both build and check compile in memory, but only build writes the qvbin folder. The report
    // is printed whether or not compiling succeeded.
    bool ok = qvcc::CompileProjectToMemory(dir, files, dataFolder, report);
    if (ok && build->parsed()) ok = qvcc::WriteQvbin(out, files, report);
    std::fputs(report.c_str(), stderr);
    if (!ok) return 1;
    // --pack belongs to build only, and packing runs only after a successful compile and write.
    if (!pack.empty()) return Pack(dir, dataFolder, files, pack);
    return 0;
}
