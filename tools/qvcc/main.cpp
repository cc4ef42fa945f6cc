// main.cpp -- the qvcc command line: build (optionally packing the game archive), check, and the bridge mode "qv".
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "qvcc/bridge.h"
#include "qvcc/project.h"
#include "base/pack_writer.h"

namespace {

int Usage() {
    std::fputs("usage: qvcc build PROJECT_DIR -o OUT_DIR [--pack ARCHIVE.qpf]\n"
               "                                          compile into OUT_DIR/qvbin; --pack also writes\n"
               "                                          the game's archive: the data folder's files\n"
               "                                          (without sources) and the compiled files\n"
               "       qvcc check PROJECT_DIR              diagnose only\n"
               "       qvcc qv                             development bridge (started by the engine)\n",
               stderr);
    return 2;
}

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
    fs::path data = dataFolder.empty() ? fs::path(project) : fs::path(project) / dataFolder;
    std::vector<base::SourceEntry> entries;
    std::string err = base::CollectFolder(data.string(), &entries);
    if (!err.empty()) {
        std::fprintf(stderr, "qvcc: %s\n", err.c_str());
        return 1;
    }
    std::vector<base::SourceEntry> kept;
    for (auto& e : entries)
        if (!IsSourceName(e.name)) kept.push_back(std::move(e));
    for (const qvcc::OutFile& f : files) {
        base::SourceEntry e;
        e.name = f.name;
        e.bytes.assign(f.data.begin(), f.data.end());
        kept.push_back(std::move(e));
    }
    err = base::CheckEntries(&kept);
    std::FILE* out = err.empty() ? std::fopen(archive.c_str(), "wb") : nullptr;
    if (err.empty() && !out) err = "cannot create " + archive;
    if (err.empty()) {
        base::BuildStats stats;
        err = base::WriteArchive(kept, base::BuildOptions{}, out, &stats);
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
    if (argc >= 2 && std::strcmp(argv[1], "qv") == 0) return qvcc::RunBridge();
    if (argc < 3) return Usage();
    std::string cmd = argv[1], dir = argv[2], out, pack;
    if (cmd == "build") {
        for (int i = 3; i < argc; ++i) {
            if (std::strcmp(argv[i], "-o") == 0 && i + 1 < argc) out = argv[++i];
            else if (std::strcmp(argv[i], "--pack") == 0 && i + 1 < argc) pack = argv[++i];
            else return Usage();
        }
        if (out.empty()) return Usage();
    } else if (cmd != "check" || argc != 3) {
        return Usage();
    }
    std::vector<qvcc::OutFile> files;
    std::string report, dataFolder;
    bool ok = qvcc::CompileProjectToMemory(dir, files, dataFolder, report);
    if (ok && !out.empty()) ok = qvcc::WriteQvbin(out, files, report);
    std::fputs(report.c_str(), stderr);
    if (!ok) return 1;
    if (!pack.empty()) return Pack(dir, dataFolder, files, pack);
    return 0;
}
