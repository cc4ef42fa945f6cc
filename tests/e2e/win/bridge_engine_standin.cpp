// bridge_engine_standin.cpp -- the engine's side of the compiler bridge, for testing qvcc's side under wine:
// it creates the two shared-memory blocks, starts "COMPILER qv", follows the exchange and prints what it received.
//
//   bridge_engine_standin ENGINE_FOLDER COMPILER_EXE
//   prints: result=<byte> count=<n> size=<bytes> folder=<text>
//           file <name> <size> version=<bytes 4..7 as a number>     (one line per record)
//           records ok | records bad <reason>
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

// The control block is zeroed before the compiler starts, so its finished flag and every field it
// leaves unwritten read as zero.
int main(int argc, char** argv) {
    if (argc != 3) return 2;
    HANDLE control = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 512, "ORVANECompilerFileMapObject");
    auto* ctl = control ? static_cast<uint8_t*>(MapViewOfFile(control, FILE_MAP_ALL_ACCESS, 0, 0, 512)) : nullptr;
    if (!ctl) return 3;
    std::memset(ctl, 0, 512);
    uint32_t version = 555;
    std::memcpy(ctl + 128, &version, 4);
    // The folder text runs from offset 132 for at most 379 bytes and ends by byte 511, so the
    // block's last byte stays zero and always terminates it.
    std::strncpy(reinterpret_cast<char*>(ctl) + 132, argv[1], 379);
    STARTUPINFOA si;
    GetStartupInfoA(&si);
    si.cb = sizeof si;
    PROCESS_INFORMATION pi;
    std::string cmd = std::string("\"") + argv[2] + "\" qv";
    if (!CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS, nullptr, nullptr, &si, &pi)) {
        std::puts("start failed");
        return 1;
    }
    // The exit code is read before the flag, so a compiler that sets the flag and then exits
    // between the two reads still counts as finished.
    for (;;) {
        DWORD code = 0;
        GetExitCodeProcess(pi.hProcess, &code);
        if (*reinterpret_cast<volatile uint32_t*>(ctl) == 1) break;
        if (code != STILL_ACTIVE) {
            std::printf("ended before finishing, code %lu\n", code);
            return 1;
        }
        Sleep(10);
    }
    uint32_t count, size;
    std::memcpy(&count, ctl + 16, 4);
    std::memcpy(&size, ctl + 20, 4);
    // A shared block of zero bytes cannot be created, so an empty result still gets 16.
    if (size == 0) size = 16;
    HANDLE dataMap = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, size, "ORVANECompilerFileMapObject2");
    auto* data = dataMap ? static_cast<uint8_t*>(MapViewOfFile(dataMap, FILE_MAP_ALL_ACCESS, 0, 0, size)) : nullptr;
    if (!data) return 3;
    std::memset(data, 0, size);
    *reinterpret_cast<volatile uint32_t*>(ctl + 4) = 1;
    WaitForSingleObject(pi.hProcess, INFINITE);
    std::printf("result=%d count=%u size=%u folder=%s\n", ctl[12], count, size, reinterpret_cast<char*>(ctl) + 132);
    uint64_t at = 0;
    const char* bad = nullptr;
    // Each record is a 4-byte name length, the name ending in a zero, a 4-byte data size and the
    // data, so a name of 9 bytes with 20 data bytes takes 37 bytes.
    for (uint32_t i = 0; i < count && !bad; ++i) {
        uint32_t l, s, v = 0;
        if (at + 4 > size) { bad = "name length past the end"; break; }
        std::memcpy(&l, data + at, 4);
        if (l == 0 || at + 4 + l + 4 > size || data[at + 4 + l - 1] != 0) { bad = "name not terminated within its length"; break; }
        std::string name(reinterpret_cast<char*>(data + at + 4));
        std::memcpy(&s, data + at + 4 + l, 4);
        if (at + 8 + l + s > size) { bad = "data past the end"; break; }
        if (s >= 8) std::memcpy(&v, data + at + 8 + l + 4, 4);
        std::printf("file %s %u version=%u\n", name.c_str(), s, v);
        at += 8 + uint64_t(l) + s;
    }
    // With a count of zero the block's size is not checked.
    if (!bad && count && at != size) bad = "records do not fill the block";
    std::printf(bad ? "records bad %s\n" : "records ok\n", bad);
    return 0;
}
