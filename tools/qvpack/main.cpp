// main.cpp -- the qvpack command line: create, list, extract, verify and append.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#ifdef _WIN32
#include <io.h>
#define QV_ISATTY _isatty
#define QV_FILENO _fileno
#else
#include <unistd.h>
#define QV_ISATTY isatty
#define QV_FILENO fileno
#endif

#include "base/sjis.h"
#include "qvpack/appender.h"
#include "qvpack/pack_reader.h"
#include "base/pack_writer.h"

namespace {

const char kUsage[] =
    "usage:\n"
    "  qvpack create <folder> <archive.qpf> [--level N] [--jobs N] [--compress auto|always|never] [--no-repair]\n"
    "  qvpack list <archive.qpf>\n"
    "  qvpack extract <archive.qpf> <folder>\n"
    "  qvpack verify <archive.qpf>\n"
    "  qvpack append <engine.exe> <archive.qpf> <out.exe> [--preview picture.bmp]\n";

int Fail(const std::string& message) {
    std::fprintf(stderr, "qvpack: %s\n", message.c_str());
    return 1;
}

void DrawProgress(size_t done, size_t total, uint64_t bytes) {
    const int width = 40;
    int filled = total ? int(uint64_t(done) * width / total) : width;
    std::fprintf(stderr, "\r[%.*s%*s] %3d%%  %zu/%zu files  %.1f MB", filled,
                 "########################################", width - filled, "",
                 total ? int(uint64_t(done) * 100 / total) : 100, done, total, double(bytes) / 1e6);
    if (done == total) std::fputc('\n', stderr);
    std::fflush(stderr);
}

int Create(int argc, char** argv) {
    if (argc < 4) return Fail(kUsage);
    base::BuildOptions o;
    for (int i = 4; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--level" && i + 1 < argc) o.level = std::atoi(argv[++i]);
        else if (a == "--jobs" && i + 1 < argc) o.jobs = std::atoi(argv[++i]);
        else if (a == "--no-repair") o.repairBlocks = false;
        else if (a == "--compress" && i + 1 < argc) {
            std::string m = argv[++i];
            if (m == "auto") o.compress = base::CompressMode::kAuto;
            else if (m == "always") o.compress = base::CompressMode::kAlways;
            else if (m == "never") o.compress = base::CompressMode::kNever;
            else return Fail("unknown --compress mode " + m);
        } else return Fail("unknown option " + a + "\n" + kUsage);
    }
    if (o.level < 1 || o.level > 9) return Fail("--level must be 1..9");
    std::vector<base::SourceEntry> entries;
    std::string err = base::CollectFolder(argv[2], &entries);
    if (err.empty()) err = base::CheckEntries(&entries);
    if (!err.empty()) return Fail(err);
    if (QV_ISATTY(QV_FILENO(stderr))) o.progress = DrawProgress;

    // Written beside the target and renamed when complete, so a failed run
    // never leaves a half-written archive under the real name.
    std::string out = argv[3], tmp = out + ".tmp";
    std::FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) return Fail("cannot create " + tmp);
    auto start = std::chrono::steady_clock::now();
    base::BuildStats st;
    err = base::WriteArchive(entries, o, f, &st);
    if (std::fclose(f) != 0 && err.empty()) err = "write failed";
    std::error_code ec;
    if (err.empty()) {
        std::filesystem::rename(tmp, out, ec);
        if (ec) {
            ec.clear();
            std::filesystem::remove(out, ec);
            std::filesystem::rename(tmp, out, ec);
        }
        if (ec) err = "cannot rename " + tmp + " to " + out;
    }
    if (!err.empty()) {
        std::filesystem::remove(tmp, ec);
        return Fail(err);
    }
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%s: %zu files (%zu compressed), %.1f MB in, %.1f MB out, %.2f s, %.1f MB/s\n", out.c_str(),
                st.entries, st.compressed, double(st.bytesIn) / 1e6, double(st.bytesOut) / 1e6, secs,
                secs > 0 ? double(st.bytesIn) / 1e6 / secs : 0.0);
    return 0;
}

int List(const char* path) {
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
    std::string p = name;
    base::ReplaceSingleByte(p, '\\', '/');
    if (p.empty() || p[0] == '/' || p.find(':') != std::string::npos) return "";
    size_t i = 0;
    while (i <= p.size()) {
        size_t j = p.find('/', i);
        if (j == std::string::npos) j = p.size();
        std::string part = p.substr(i, j - i);
        if (part.empty() || part == "." || part == "..") return "";
        i = j + 1;
    }
    return p;
}

int Extract(const char* path, const char* folder) {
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
        qvpack::EntryCheck c = qvpack::CheckEntry(a, e);
        if (!c.usable()) {
            std::fprintf(stderr, "qvpack: %s is damaged beyond repair\n", e.name.c_str());
            ++failures;
            continue;
        }
        std::filesystem::path target = std::filesystem::path(folder) / rel;
        std::error_code ec;
        std::filesystem::create_directories(target.parent_path(), ec);
        std::FILE* f = std::fopen(target.string().c_str(), "wb");
        bool ok = f && std::fwrite(c.data.data(), 1, c.data.size(), f) == c.data.size();
        if (f) ok = std::fclose(f) == 0 && ok;
        if (!ok) {
            std::fprintf(stderr, "qvpack: cannot write %s\n", target.string().c_str());
            ++failures;
        }
    }
    qvpack::CloseArchiveFile(&a);
    std::printf("%zu entries, %d not extracted\n", a.entries.size(), failures);
    return failures ? 1 : 0;
}

int Verify(const char* path) {
    qvpack::ArchiveFile a;
    std::string err = qvpack::OpenArchiveFile(path, 0, &a);
    if (!err.empty()) return Fail(err);
    size_t ok = 0, repaired = 0, damaged = 0, noRepair = 0;
    for (const auto& e : a.entries) {
        qvpack::EntryCheck c = qvpack::CheckEntry(a, e);
        if (!c.hasRepairData) ++noRepair;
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

int Append(int argc, char** argv) {
    if (argc < 5) return Fail(kUsage);
    std::string preview;
    for (int i = 5; i < argc; ++i) {
        if (std::strcmp(argv[i], "--preview") == 0 && i + 1 < argc) preview = argv[++i];
        else return Fail(std::string("unknown option ") + argv[i]);
    }
    std::string err = qvpack::AppendArchive(argv[2], argv[3], preview, argv[4]);
    if (!err.empty()) return Fail(err);
    std::printf("%s written%s\n", argv[4], preview.empty() ? "" : " (screen saver)");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Fail(kUsage);
    std::string cmd = argv[1];
    if (cmd == "create") return Create(argc, argv);
    if (cmd == "list" && argc == 3) return List(argv[2]);
    if (cmd == "extract" && argc == 4) return Extract(argv[2], argv[3]);
    if (cmd == "verify" && argc == 3) return Verify(argv[2]);
    if (cmd == "append") return Append(argc, argv);
    return Fail(kUsage);
}
