// system.h -- the process and the machine: module path, special folders,
// machine facts, resources of the executable, DLLs, other programs, COM.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// Full path of the running executable as the system reports it.
std::string ModuleFileName();

enum class SpecialFolder { AppData, Documents };
// The folder's path, not created; empty when the system has none.
std::string GetSpecialFolder(SpecialFolder which);

bool SetWorkingFolder(const std::string& path);

// Low 16 bits of the operating system's build number; false when the query fails.
bool GetOsBuildNumber(uint32_t* build);
int ProcessorCount();
// Asks the system to run the calling thread on processor `index` when it can
// (a hint; nothing happens where the system has no such hint).
void SetCurrentThreadIdealProcessor(int index);

struct DesktopMetrics {
    int width, height, bitsPerPixel, refreshRate;
};
DesktopMetrics GetDesktopMetrics();

// Physical memory in bytes and the share in use in percent.
struct MemoryStatus {
    uint64_t totalBytes = 0;
    uint64_t availableBytes = 0;
    uint32_t loadPercent = 0;
};
MemoryStatus GetMemoryStatus();

// File version (major, minor, build, revision) of a system DLL, for the
// graphics-runtime version probe. False when the file or its version is missing.
bool GetSystemDllVersion(const char* dllName, uint16_t version[4]);

// Reads a resource of the running executable (string type, numeric id,
// Japanese language). False when it is missing.
bool ReadOwnResource(const char* type, int id, std::vector<unsigned char>* out);

// Outside DLLs. A null handle means the load failed; *error then holds the
// system error number.
using LibraryHandle = void*;
LibraryHandle LoadDll(const char* name, uint32_t* error);
void* DllProcByOrdinal(LibraryHandle lib, int ordinal);
void* DllProcByName(LibraryHandle lib, const char* name);
void FreeDll(LibraryHandle lib);
// The system's text for an error number (empty when it has none).
std::string SystemErrorText(uint32_t error);

// Starts a program with the given arguments (each passed as one argument,
// quoted as needed). The program path is never re-read from the command line.
bool StartProgram(const std::string& program, const std::vector<std::string>& args);
// Opens a file through the shell (ShellExecuteEx, "open" default verb).
bool ShellOpen(const std::string& file, const std::string& parameters);

// Opens a file through the shell as ShellOpen does and waits without a time
// limit until the started program ends. False when nothing was started.
bool ShellOpenAndWait(const std::string& file, const std::string& parameters);
// The program the system associates with a file (FindExecutable); false
// when there is none.
bool FindAssociatedProgram(const std::string& file, std::string* program);

// The predefined registry keys, in this order.
enum RegistryRoot : int {
    kHkeyClassesRoot,
    kHkeyCurrentUser,
    kHkeyLocalMachine,
    kHkeyUsers,
    kHkeyPerformanceData,
    kHkeyCurrentConfig,
    kHkeyDynData,
};
inline constexpr int kRegistryRootCount = 7;
// Reads a value of subkey `subkey` ("\\" separators) under a root for
// reading only; a null or empty valueName reads the key's default value.
// False when the key or value is missing, access is refused, or the value
// holds more than `cap` bytes.
bool ReadRegistryValue(int root, const std::string& subkey, const char* valueName, std::string* out, size_t cap);

// True when a temporary file can be created, written and deleted in `folder`.
bool CanWriteInFolder(const std::string& folder);

// Turns desktop composition off for the run when the system has it; silent on failure.
void DisableDesktopComposition();

void ComInitialize();
void ComUninitialize();

}  // namespace platform
