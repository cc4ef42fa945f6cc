// bridge_win32.cpp -- the compiler's side of the development bridge: compile the project and hand the files to the engine through shared memory.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "qvcc/bridge.h"
#include "qvcc/project.h"

namespace qvcc {

namespace {

// OpenFileMappingA only opens a mapping that already exists, so the engine must have created this
// 512-byte control block before qvcc starts; the second name is the data block, opened later.
constexpr const char* kControlName = "ORVANECompilerFileMapObject";
constexpr const char* kDataName = "ORVANECompilerFileMapObject2";
constexpr size_t kControlSize = 512;
// Byte offsets inside the control block: two 32-bit flags, a result byte, the 32-bit file count
// and total record size, and a path field that runs from 132 to the block's end.
constexpr size_t kOffFinished = 0, kOffReady = 4, kOffResult = 12, kOffCount = 16, kOffSize = 20, kOffFolder = 132;
constexpr size_t kFolderRoom = kControlSize - kOffFolder;   // 380 bytes with the terminator

void ShowText(const std::string& utf8, const wchar_t* caption) {
    // With a null buffer and a length of -1, the call returns the wide length including the
    // terminator; on failure it returns 0 and a one-character empty string is shown instead.
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
    std::wstring w(size_t(n > 0 ? n : 1), L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, w.data(), n);
    MessageBoxW(nullptr, w.c_str(), caption, MB_OK | MB_ICONERROR | MB_SYSTEMMODAL);
}

// memcpy stores the value in the machine's byte order without needing an aligned address.
void Put32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

// The project belonging to the engine folder: the folder itself when it holds
// the project file, else the first subfolder (by name) that does.
std::string FindProject(const std::string& engineFolder) {
    namespace fs = std::filesystem;
    // The error_code overloads keep a missing or unreadable folder from throwing; any failure ends
    // the scan and falls back to the engine folder itself.
    std::error_code ec;
    fs::path root(engineFolder);
    if (fs::exists(root / kProjectFileName, ec)) return root.string();
    std::vector<fs::path> subs;
    for (auto it = fs::directory_iterator(root, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
        if (it->is_directory(ec) && fs::exists(it->path() / kProjectFileName, ec)) subs.push_back(it->path());
    // directory_iterator gives no fixed order, so sorting makes "the first subfolder" the same on
    // every run.
    std::sort(subs.begin(), subs.end());
    return subs.empty() ? root.string() : subs.front().string();
}

// Polls every 10 ms with an atomic read (compare-exchange of 0 with 0) until the engine stores 1;
// there is no timeout.
void WaitFor(volatile LONG* flag) {
    while (InterlockedCompareExchange(flag, 0, 0) != 1) Sleep(10);
}

}  // namespace

int RunBridge() {
    HANDLE control = OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, kControlName);
    if (!control) {
        ShowText("qvcc: the engine's shared memory was not found; start qvcc qv from the engine.", L"qvcc");
        return 1;
    }
    auto* ctl = static_cast<uint8_t*>(MapViewOfFile(control, FILE_MAP_ALL_ACCESS, 0, 0, kControlSize));
    if (!ctl) {
        CloseHandle(control);
        return 1;
    }
    // One byte more than the field, so the copy stays terminated even when all 380 bytes are
    // non-zero.
    char folder[kFolderRoom + 1] = {};
    std::memcpy(folder, ctl + kOffFolder, kFolderRoom);
    std::string engineFolder(folder);

    std::vector<OutFile> files;
    std::string dataFolder, report;
    std::string project = FindProject(engineFolder);
    bool ok = CompileProjectToMemory(project, files, dataFolder, report);
    if (ok) {
        std::filesystem::path data = dataFolder.empty() ? std::filesystem::path(project)
                                                        : std::filesystem::path(project) / dataFolder;
        dataFolder = std::filesystem::absolute(data).string();
        // The path handed back always ends in a backslash.
        if (dataFolder.empty() || dataFolder.back() != '\\') dataFolder += '\\';
        // 379 bytes plus the terminator fill the 380-byte field exactly, so 380 or more cannot
        // fit.
        if (dataFolder.size() >= kFolderRoom) {
            report += "the data folder path is longer than 379 bytes: " + dataFolder + "\n";
            ok = false;
        }
    }
    // On failure the files are dropped but the handshake still runs, announcing 0 files and 0
    // bytes.
    if (!ok) {
        ShowText(report.empty() ? std::string("compile failed") : report, L"ORVANE compiler");
        files.clear();
    }

    // Records: name length (with its terminator), name, data size, data.
    uint64_t size = 0;
    // Each record is 4 + name + 1 + 4 + data bytes; a 4-character name with 10 bytes of data takes
    // 23.
    for (const OutFile& f : files) size += 8 + f.name.size() + 1 + f.data.size();
    if (size > 0x7FFFFFFF) {
        ShowText("the compiled files are larger than 2 GB", L"ORVANE compiler");
        files.clear();
        size = 0;
        ok = false;
    }
    // Count and size are stored before the finished flag, and the interlocked exchange is a full
    // barrier, so they are in place once the flag reads 1.
    Put32(ctl + kOffCount, uint32_t(files.size()));
    Put32(ctl + kOffSize, uint32_t(size));
    InterlockedExchange(reinterpret_cast<volatile LONG*>(ctl + kOffFinished), 1);
    // The data block is opened only after the engine sets the ready flag.
    WaitFor(reinterpret_cast<volatile LONG*>(ctl + kOffReady));

    if (!files.empty()) {
        HANDLE data = OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, kDataName);
        // The writer below walks the same layout as the sum above, so it ends exactly at p + size.
        auto* p = data ? static_cast<uint8_t*>(MapViewOfFile(data, FILE_MAP_ALL_ACCESS, 0, 0, size_t(size))) : nullptr;
        if (p) {
            uint8_t* at = p;
            for (const OutFile& f : files) {
                Put32(at, uint32_t(f.name.size() + 1));
                std::memcpy(at + 4, f.name.c_str(), f.name.size() + 1);
                at += 4 + f.name.size() + 1;
                Put32(at, uint32_t(f.data.size()));
                std::memcpy(at + 4, f.data.data(), f.data.size());
                at += 4 + f.data.size();
            }
            UnmapViewOfFile(p);
        } else {
            ok = false;
        }
        if (data) CloseHandle(data);
    }
    ctl[kOffResult] = ok ? 1 : 0;
    // The field is cleared first, so after a failure it is empty and no engine path is left in it.
    std::memset(ctl + kOffFolder, 0, kFolderRoom);
    if (ok) std::memcpy(ctl + kOffFolder, dataFolder.c_str(), dataFolder.size());
    FlushViewOfFile(ctl, kControlSize);
    UnmapViewOfFile(ctl);
    CloseHandle(control);
    return ok ? 0 : 1;
}

}  // namespace qvcc
