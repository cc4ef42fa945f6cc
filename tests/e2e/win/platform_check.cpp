// platform_check.cpp -- checks of the win32 platform layer, run under wine on
// the win64 build: each group calls the seam and compares with what the
// system itself reports. Also serves the message-box and window tests as the
// program under test ("msgbox", "window" modes).
//
//   platform_check all SETTINGS_EXE   every group; prints "N passed, N failed"
//   platform_check msgbox             shows a Japanese yes/no box; exits with the answer
//   platform_check window             shows a window of class QvCheckWindow until it is closed
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>
#include <imm.h>
#include <shellapi.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "platform/file.h"
#include "platform/sync.h"
#include "platform/system.h"
#include "platform/time.h"
#include "platform/ui.h"
#include "platform/win32/command_line.h"

namespace {

// Skips are counted apart: they are cases that need code page 932 or a settings program and were
// not run.
int g_passed = 0, g_failed = 0, g_skipped = 0;

// Only failures are printed, so a passing run shows just the skips and the summary line.
void Check(bool ok, const std::string& what) {
    if (ok) {
        ++g_passed;
    } else {
        ++g_failed;
        std::printf("FAIL %s\n", what.c_str());
    }
}

void Skip(const std::string& what) {
    ++g_skipped;
    std::printf("skip %s\n", what.c_str());
}

// Code page 932 is the Shift-JIS ANSI code page; cases with double-byte file names, titles or
// arguments run only under it.
bool Japanese() { return ::GetACP() == 932; }

// Wine hands Unix paths through unchanged; its Z: drive is the Unix root.
std::string WinPath(const std::string& p) {
    // "/tmp/a/b.exe" becomes "Z:\tmp\a\b.exe"; a path that does not start with '/' only has its
    // slashes turned into backslashes.
    std::string out = !p.empty() && p[0] == '/' ? "Z:" + p : p;
    for (char& c : out)
        if (c == '/') c = '\\';
    return out;
}

// Returns the text before the last backslash, or an empty string when there is none: "C:\x\y.exe"
// gives "C:\x". The loop steps over double-byte characters whole, so a trail byte 0x5C is never
// taken as a separator.
std::string Folder(const std::string& path) {
    size_t cut = std::string::npos;
    for (size_t i = 0; i < path.size(); i += ::IsDBCSLeadByte(static_cast<unsigned char>(path[i])) ? 2 : 1)
        if (path[i] == '\\') cut = i;
    return cut == std::string::npos ? std::string() : path.substr(0, cut);
}

// True only when every byte was written and the close succeeded as well.
bool WriteFileBytes(const std::string& path, const std::string& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

// Two lower-case hex digits per byte, so bytes with no printable form still show in failure
// messages: "A\n" gives "410a".
std::string Hex(const std::string& s) {
    std::string out;
    char b[4];
    for (unsigned char c : s) {
        std::snprintf(b, sizeof b, "%02x", c);
        out += b;
    }
    return out;
}

// A per-process folder under the temp path, so two runs at once never share files; when the folder
// already exists, CreateDirectoryA's failure is ignored and the path is returned all the same.
std::string TempFolder() {
    char tmp[MAX_PATH + 1];
    ::GetTempPathA(sizeof tmp, tmp);
    std::string folder = std::string(tmp) + "qvcheck-" + std::to_string(::GetCurrentProcessId());
    ::CreateDirectoryA(folder.c_str(), nullptr);
    return folder;
}

// ---- command lines -------------------------------------------------------------

bool IsAnsiLead(unsigned char c) { return ::IsDBCSLeadByte(c) != 0; }

// What the system's parser makes of a command line, back in the ANSI code page.
std::vector<std::string> ParseCommandLine(const std::string& line) {
    // The line is widened in the ANSI code page, split by CommandLineToArgvW and each piece
    // narrowed again; the first element is the program itself. wn counts the terminating zero, so
    // w holds it too.
    int wn = ::MultiByteToWideChar(CP_ACP, 0, line.c_str(), -1, nullptr, 0);
    std::wstring w(static_cast<size_t>(wn), L'\0');
    ::MultiByteToWideChar(CP_ACP, 0, line.c_str(), -1, w.data(), wn);
    int argc = 0;
    LPWSTR* argv = ::CommandLineToArgvW(w.c_str(), &argc);
    std::vector<std::string> out;
    for (int i = 0; argv && i < argc; ++i) {
        int n = ::WideCharToMultiByte(CP_ACP, 0, argv[i], -1, nullptr, 0, nullptr, nullptr);
        std::string a(static_cast<size_t>(n), '\0');
        ::WideCharToMultiByte(CP_ACP, 0, argv[i], -1, a.data(), n, nullptr, nullptr);
        // WideCharToMultiByte's count includes the terminating zero, which this drops.
        a.resize(a.size() - 1);
        out.push_back(a);
    }
    // CommandLineToArgvW returns a single block that is released with LocalFree.
    if (argv) ::LocalFree(argv);
    return out;
}

// Each case is built by BuildCommandLine and must come back from the system parser as exactly the
// program followed by the arguments. The cases cover empty arguments, white space, quotes,
// backslash runs before a quote and at the end of an argument, and double-byte characters whose
// trail byte is 0x5C.
void CheckCommandLines() {
    struct Case {
        bool sjis;
        std::string program;
        std::vector<std::string> args;
    };
    const std::string prog = "C:\\Program Files\\quvine\\quvine.exe";
    const Case cases[] = {
        {false, prog, {}},
        {false, prog, {"plain"}},
        {false, prog, {""}},
        {false, prog, {"two words"}},
        {false, prog, {"tab\there", "nl\nthere", "vt\vthere"}},
        {false, prog, {"quote\"inside"}},
        {false, prog, {"\"", "\"\"", "\\\""}},
        {false, prog, {"no\\quote\\needed\\"}},
        {false, prog, {"trailing backslash\\"}},
        {false, prog, {"trailing two\\\\"}},
        {false, prog, {"run\\\\\"quote", "a\\\\b c"}},
        {false, prog, {"multi", "", "args with space", "/x"}},
        {false, "C:\\quvine.exe", {"C:\\Program Files\\game folder\\"}},
        // 0x5C as the trail byte of a double-byte character is no backslash.
        {true, prog, {"\x95\x5C"}},
        {true, prog, {"\x95\x5C \x95\x5C"}},
        {true, prog, {"\x83\x5C\"", "x\x83\x5C y"}},
        {true, prog, {"C:\\\x83Q\x81[\x83\x80\\\x95\x5C \\"}},
        {true, "C:\\\x83Q\x81[\x83\x80 \x95\x5C\\\x95\x5C.exe", {"a b"}},
    };
    for (const auto& c : cases) {
        std::string line = platform::win32::BuildCommandLine(c.program, c.args, IsAnsiLead);
        // The line is built first so that a skipped case still shows its bytes; it is only parsed
        // under code page 932, because another code page reads the same bytes as other characters.
        if (c.sjis && !Japanese()) {
            Skip("command line " + Hex(line) + " (needs code page 932)");
            continue;
        }
        std::vector<std::string> expect{c.program};
        expect.insert(expect.end(), c.args.begin(), c.args.end());
        std::vector<std::string> got = ParseCommandLine(line);
        std::string gotHex;
        for (auto& g : got) gotHex.append("[").append(Hex(g)).append("]");
        // On failure the message holds the built line and each parsed piece in hex between
        // brackets.
        Check(got == expect, "command line " + line + " parsed as " + gotHex);
    }
}

// The first complete line of a file another process writes, waiting up to waitMs for it.
std::string ReadFirstLine(const std::string& path, int waitMs) {
    // Sleeps 50 ms before each try and reads at most 2047 bytes. Only text that ends in a newline
    // is returned, so a line still being written is never taken; after waitMs the result is empty.
    for (int waited = 0; waited < waitMs; waited += 50) {
        ::Sleep(50);
        if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
            char buf[2048] = {};
            size_t n = std::fread(buf, 1, sizeof buf - 1, f);
            std::fclose(f);
            std::string s(buf, n);
            if (size_t nl = s.find('\n'); nl != std::string::npos) return s.substr(0, nl);
        }
    }
    return {};
}

// The settings program writes the command line it received as the first line of qvsettings.log in
// its own folder; a direct start must give exactly the line BuildCommandLine builds for the same
// arguments.
void CheckStartProgram(const std::string& settingsExe) {
    if (settingsExe.empty()) {
        Skip("StartProgram: no settings program given");
        return;
    }
    // The log is deleted first so that a file left by an earlier run cannot be read as this run's
    // answer.
    std::string log = Folder(settingsExe) + "\\qvsettings.log";
    ::DeleteFileA(log.c_str());
    std::vector<std::string> args{"/x", "with space", "end\\"};
    // The double-byte argument with a 0x5C trail byte is only added under code page 932.
    if (Japanese()) args.push_back("\x95\x5C \x95\x5C");
    Check(platform::StartProgram(settingsExe, args), "StartProgram " + settingsExe);
    std::string line = ReadFirstLine(log, 15000);
    std::string expect = platform::win32::BuildCommandLine(settingsExe, args, IsAnsiLead);
    Check(line == expect, "settings program saw [" + line + "], expected [" + expect + "]");

    // Through the shell: the parameters arrive after the program.
    ::DeleteFileA(log.c_str());
    // ShellOpen runs between ComInitialize and ComUninitialize.
    platform::ComInitialize();
    Check(platform::ShellOpen(settingsExe, "/shell \"two words\""), "ShellOpen " + settingsExe);
    line = ReadFirstLine(log, 15000);
    const std::string tail = " /shell \"two words\"";
    // Only the tail is compared, since the program part is written by the shell and not by
    // BuildCommandLine; the line must also be longer than the tail, so a line holding only the
    // parameters fails.
    Check(line.size() > tail.size() && line.compare(line.size() - tail.size(), tail.size(), tail) == 0,
          "settings program opened by the shell saw [" + line + "]");
    platform::ComUninitialize();
    // (A missing file is not tried: the shell then shows its own message box.)
    Check(!platform::StartProgram(Folder(settingsExe) + "\\qv-no-such-program.exe", {}), "StartProgram of a missing program fails");
}

// ---- files, mutexes, clock ------------------------------------------------------

void CheckFiles() {
    std::string dir = TempFolder();
    // Under code page 932 the file name is a double-byte character whose trail byte is 0x5C.
    std::string file = dir + (Japanese() ? "\\\x95\x5C.dat" : "\\plain.dat");
    Check(WriteFileBytes(file, "0123456789"), "write " + file);
    struct Case {
        std::string path;
        bool exists, isDir;
        int64_t size;
    };
    // A folder is no file: FileExists is false and IsDirectory is true. Every entry without a size
    // gives -1, including a file whose parent folder is also missing.
    const Case cases[] = {
        {file, true, false, 10},
        {dir, false, true, -1},
        {dir + "\\missing.dat", false, false, -1},
        {dir + "\\missing\\deeper.dat", false, false, -1},
    };
    for (const auto& c : cases) {
        Check(platform::FileExists(c.path) == c.exists, "FileExists " + c.path);
        Check(platform::IsDirectory(c.path) == c.isDir, "IsDirectory " + c.path);
        Check(platform::FileSize(c.path) == c.size, "FileSize " + c.path);
    }

    std::FILE* f = platform::OpenFile(file, "rb");
    Check(f != nullptr, "OpenFile " + file);
    if (f) {
        // 5 << 30 is 5368709120 bytes, so both the offset and TellFile's answer need more than 32
        // bits; the seek lands past the end of the 10-byte file and must still succeed.
        const int64_t beyond = int64_t(5) << 30;  // past 4 GiB: needs the 64-bit calls
        Check(platform::SeekFile(f, beyond, SEEK_SET) && platform::TellFile(f) == beyond, "seek past 4 GiB");
        // Three bytes back from the end of "0123456789" is offset 7, where the character '7' is
        // read next.
        Check(platform::SeekFile(f, -3, SEEK_END) && platform::TellFile(f) == 7, "seek from the end");
        Check(std::fgetc(f) == '7', "read after seek");
        std::fclose(f);
    }
    Check(platform::OpenFile(dir + "\\missing.dat", "rb") == nullptr, "OpenFile of a missing file");

    Check(platform::CanWriteInFolder(dir), "CanWriteInFolder " + dir);
    Check(!platform::CanWriteInFolder(dir + "\\missing"), "CanWriteInFolder of a missing folder");
    // After the two probes no file matching ini* may be left in the folder.
    WIN32_FIND_DATAA fd;
    HANDLE h = ::FindFirstFileA((dir + "\\ini*").c_str(), &fd);
    Check(h == INVALID_HANDLE_VALUE, "CanWriteInFolder leaves no file behind");
    if (h != INVALID_HANDLE_VALUE) ::FindClose(h);

    ::DeleteFileA(file.c_str());
    ::RemoveDirectoryA(dir.c_str());
}

void CheckMutexes() {
    // The name carries the process id, so another run's mutex cannot make the first create report
    // an existing one.
    std::string name = "QvCheckMutex-" + std::to_string(::GetCurrentProcessId());
    bool existed = true;
    platform::MutexHandle a = platform::CreateNamedMutex(name.c_str(), &existed);
    Check(a && !existed, "first named mutex is new");
    platform::MutexHandle b = platform::CreateNamedMutex(name.c_str(), &existed);
    // A second create on the same name returns a handle and sets existed.
    Check(b && existed, "second named mutex already existed");
    platform::ReleaseNamedMutex(a);
    platform::CloseNamedMutex(a);
    platform::CloseNamedMutex(b);
    // Once both a and b are closed no handle remains, so the same name counts as new again.
    platform::MutexHandle c = platform::CreateNamedMutex(name.c_str(), &existed);
    Check(c && !existed, "named mutex is new again once every holder closed it");
    platform::CloseNamedMutex(c);
}

void CheckClock() {
    uint32_t t0 = platform::TimeGetTime();
    platform::Sleep(60);
    uint32_t dt = platform::TimeGetTime() - t0;
    // A 60 ms sleep must show between 50 and 2000 ms; the wide range leaves room for timer
    // granularity and a slow host.
    Check(dt >= 50 && dt < 2000, "TimeGetTime moves with Sleep (" + std::to_string(dt) + " ms)");
    uint32_t period = platform::TimerPeriodMin();
    // The smallest timer period must lie between 1 and 16 ms; begin and end are then paired with
    // that same value.
    Check(period >= 1 && period <= 16, "TimerPeriodMin " + std::to_string(period));
    platform::TimerBeginPeriod(period);
    platform::TimerEndPeriod(period);

    platform::LocalTime lt = platform::GetLocalTime();
    Check(lt.year >= 2020 && lt.month >= 1 && lt.month <= 12 && lt.day >= 1 && lt.day <= 31 && lt.dayOfWeek <= 6 &&
              lt.hour < 24 && lt.minute < 60 && lt.milliseconds < 1000,
          "GetLocalTime fields in range");
    FILETIME ft;
    ::GetSystemTimeAsFileTime(&ft);
    // FILETIME counts 100 ns ticks, so dividing by 10^7 gives seconds; subtracting the constant
    // moves them to the epoch UnixTime counts from.
    int64_t sys = static_cast<int64_t>(((uint64_t(ft.dwHighDateTime) << 32 | ft.dwLowDateTime) / 10000000ULL) -
                                       11644473600ULL);
    int64_t diff = platform::UnixTime() - sys;
    // Two seconds either way allows for a second boundary passing between the two readings.
    Check(diff >= -2 && diff <= 2, "UnixTime agrees with the system time");
}

// ---- the process and the machine ---------------------------------------------

void CheckMachine() {
    std::string self = platform::ModuleFileName();
    char buf[MAX_PATH + 1];
    DWORD n = ::GetModuleFileNameA(nullptr, buf, sizeof buf);
    // n is the number of bytes GetModuleFileNameA copied, so the comparison does not depend on the
    // rest of buf.
    Check(self == std::string(buf, n), "ModuleFileName");

    std::string appData = platform::GetSpecialFolder(platform::SpecialFolder::AppData);
    Check(!appData.empty() && platform::IsDirectory(appData), "AppData folder " + appData);
    Check(!platform::GetSpecialFolder(platform::SpecialFolder::Documents).empty(), "Documents folder");

    uint32_t build = 0;
    // The build number must be nonzero and fit in 16 bits.
    Check(platform::GetOsBuildNumber(&build) && build > 0 && build <= 0xFFFF, "build number " + std::to_string(build));
    Check(platform::ProcessorCount() >= 1, "processor count");

    platform::DesktopMetrics m = platform::GetDesktopMetrics();
    // Width and height must equal the system's primary screen metrics; the depth and refresh rate
    // are only checked for plausible ranges.
    Check(m.width == ::GetSystemMetrics(SM_CXSCREEN) && m.height == ::GetSystemMetrics(SM_CYSCREEN) &&
              m.bitsPerPixel >= 8 && m.refreshRate >= 0,
          "desktop " + std::to_string(m.width) + "x" + std::to_string(m.height) + "x" +
              std::to_string(m.bitsPerPixel) + " @" + std::to_string(m.refreshRate));

    uint16_t v[4] = {};
    Check(platform::GetSystemDllVersion("kernel32.dll", v) && v[0] > 0, "kernel32.dll version " +
          std::to_string(v[0]) + "." + std::to_string(v[1]) + "." + std::to_string(v[2]) + "." + std::to_string(v[3]));
    Check(!platform::GetSystemDllVersion("qv-no-such.dll", v), "version of a missing DLL");

    // The QV_RES record was patched to this file's length after linking.
    std::vector<unsigned char> res;
    bool found = platform::ReadOwnResource("QV_RES", 201, &res);
    int64_t size = platform::FileSize(self);
    // Read as four little-endian bytes: 10 27 00 00 gives 0x2710, that is 10000. Any other size
    // leaves 0, which then fails the check.
    uint32_t recorded = res.size() == 4 ? uint32_t(res[0]) | uint32_t(res[1]) << 8 | uint32_t(res[2]) << 16 |
                                              uint32_t(res[3]) << 24
                                        : 0;
    Check(found && res.size() == 4 && int64_t(recorded) == size,
          "QV_RES holds the file length (" + std::to_string(recorded) + " vs " + std::to_string(size) + ")");
    Check(!platform::ReadOwnResource("QV_RES", 202, &res), "missing resource id");
    Check(!platform::ReadOwnResource("QV_NONE", 201, &res), "missing resource type");

    Check(!platform::SystemErrorText(ERROR_FILE_NOT_FOUND).empty(), "SystemErrorText of a known error");
    // A code the system has no message for must give empty text.
    Check(platform::SystemErrorText(0x7FFFFF01u).empty(), "SystemErrorText of an unknown error");
}

void CheckDlls() {
    uint32_t err = 0;
    platform::LibraryHandle k = platform::LoadDll("kernel32.dll", &err);
    // kernel32.dll is already mapped into every process, so loading it by bare name must return
    // that same module handle.
    Check(k == ::GetModuleHandleA("kernel32.dll"), "LoadDll of a system DLL by bare name");
    Check(platform::DllProcByName(k, "GetTickCount") ==
              reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(::GetProcAddress(::GetModuleHandleA("kernel32.dll"), "GetTickCount"))),
          "DllProcByName");
    Check(platform::DllProcByName(k, "QvNoSuchExport") == nullptr, "DllProcByName of a missing export");
    // Ordinal 1 is looked up both ways and the two addresses must be equal.
    Check(platform::DllProcByOrdinal(k, 1) ==
              reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(::GetProcAddress(::GetModuleHandleA("kernel32.dll"), MAKEINTRESOURCEA(1)))),
          "DllProcByOrdinal");
    // Balances the LoadDll above.
    platform::FreeDll(k);

    err = 0;
    // A name found nowhere must fail with ERROR_MOD_NOT_FOUND, and err must have been set.
    Check(platform::LoadDll("qv-no-such.dll", &err) == nullptr && err == ERROR_MOD_NOT_FOUND,
          "missing DLL: error " + std::to_string(err));

    // Never from the working folder: a file there is not even tried, while
    // the same name in the program's folder is (and fails as no DLL).
    std::string programDir = Folder(platform::ModuleFileName());
    std::string work = TempFolder();
    // The current folder is saved so it can be restored after the test.
    char oldDir[MAX_PATH + 1];
    ::GetCurrentDirectoryA(sizeof oldDir, oldDir);
    platform::SetWorkingFolder(work);
    std::string planted = work + "\\qvplanted.dll", own = programDir + "\\qvownfolder.dll";
    // Both files hold text and no module, so when one of them is found its load fails with an
    // error other than ERROR_MOD_NOT_FOUND, while a file that is never tried gives
    // ERROR_MOD_NOT_FOUND.
    WriteFileBytes(planted, "not a DLL");
    WriteFileBytes(own, "not a DLL");
    struct Case {
        const char* name;
        bool foundButBad;
    };
    // The names without ".dll" must behave like those with it.
    const Case cases[] = {{"qvplanted.dll", false}, {"qvplanted", false}, {"qvownfolder.dll", true}, {"qvownfolder", true}};
    for (const auto& c : cases) {
        err = 0;
        platform::LibraryHandle h = platform::LoadDll(c.name, &err);
        Check(h == nullptr && (c.foundButBad ? err != ERROR_MOD_NOT_FOUND && err != 0 : err == ERROR_MOD_NOT_FOUND),
              std::string("LoadDll ") + c.name + ": error " + std::to_string(err));
    }
    err = 0;
    // Given a full path, the loader must try that exact file, even though it lies in the working
    // folder.
    Check(platform::LoadDll(planted.c_str(), &err) == nullptr && err != ERROR_MOD_NOT_FOUND,
          "LoadDll by full path tries that file: error " + std::to_string(err));
    ::DeleteFileA(planted.c_str());
    ::DeleteFileA(own.c_str());
    // The working folder goes back first, since Windows cannot remove a folder that is still some
    // process's current folder.
    Check(platform::SetWorkingFolder(oldDir), "SetWorkingFolder back");
    ::RemoveDirectoryA(work.c_str());
}

// ---- windows -------------------------------------------------------------------

struct Seen {
    // 'A' or 'B': the procedure that recorded the message.
    char who;
    uint32_t msg;
    uintptr_t wp;
    intptr_t lp;
};
// Only ProcA and ProcB fill this, and only for create, destroy and messages from kWmUser up, so
// the system's own traffic never disturbs the checks.
std::vector<Seen> g_seen;

bool SawMessage(char who, uint32_t msg) {
    for (const auto& s : g_seen)
        if (s.who == who && s.msg == msg) return true;
    return false;
}

intptr_t ProcA(platform::WindowHandle w, uint32_t msg, uintptr_t wp, intptr_t lp) {
    if (msg == platform::kWmCreate || msg == platform::kWmDestroy || msg >= platform::kWmUser) g_seen.push_back({'A', msg, wp, lp});
    // A fixed answer that SendWindowMessage must hand back unchanged.
    if (msg == platform::kWmUser + 2) return 0x1234;
    return platform::DefaultWindowProc(w, msg, wp, lp);
}

intptr_t ProcB(platform::WindowHandle w, uint32_t msg, uintptr_t wp, intptr_t lp) {
    if (msg == platform::kWmCreate || msg == platform::kWmDestroy || msg >= platform::kWmUser) g_seen.push_back({'B', msg, wp, lp});
    return platform::DefaultWindowProc(w, msg, wp, lp);
}

intptr_t ProcRefuse(platform::WindowHandle w, uint32_t msg, uintptr_t wp, intptr_t lp) {
    // Answering WM_CREATE with -1 makes window creation fail, so MakeWindow must return null.
    if (msg == platform::kWmCreate) return -1;
    return platform::DefaultWindowProc(w, msg, wp, lp);
}

// Dispatches until the queue is empty (bounded).
void Drain() {
    uintptr_t wp;
    // Bounded at 1000 messages, so a message that keeps posting itself cannot hang the run.
    for (int i = 0; i < 1000 && platform::PeekMessagePending(); ++i) platform::GetAndDispatchMessage(&wp);
}

void CheckWindows() {
    using namespace platform;
    platform::InitCommonControls();
    Check(RegisterWindowClass({"QvCheckA", ProcA, 10001, true}), "register class A");
    // Registering a name a second time must fail, even with different parameters.
    Check(!RegisterWindowClass({"QvCheckA", ProcA, 0, true}), "registering a class twice fails");
    Check(RegisterWindowClass({"QvCheckB", ProcB, 0, false}), "register class B");
    Check(RegisterWindowClass({"QvCheckRefuse", ProcRefuse, 0, false}), "register refusing class");

    struct SizeCase {
        uint32_t style, exStyle;
        int w, h;
    };
    // MakeWindow takes the size of the client area: for each style the client rectangle must come
    // out exactly w x h, whether or not there is a caption, a tool-window border or none at all,
    // and for odd sizes such as 641 x 479.
    const SizeCase sizes[] = {
        {kWsOverlappedWindow, 0, 320, 200},
        {kWsOverlappedWindow, WS_EX_TOOLWINDOW, 641, 479},
        {kWsPopup, 0, 800, 600},
        {WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, 0, 640, 480},
    };
    for (const auto& s : sizes) {
        WindowHandle w = MakeWindow({"QvCheckA", "size", s.style, s.exStyle, 10, 10, s.w, s.h, nullptr});
        RECT r{};
        ::GetClientRect(static_cast<HWND>(w), &r);
        Check(w && r.right == s.w && r.bottom == s.h,
              "client size " + std::to_string(r.right) + "x" + std::to_string(r.bottom) + " for " +
                  std::to_string(s.w) + "x" + std::to_string(s.h));
        if (w) platform::DestroyWindow(w);
    }

    g_seen.clear();
    // A Shift-JIS title, checked to come back byte for byte only under code page 932.
    WindowHandle a = MakeWindow({"QvCheckA", "\x83""e\x83X\x83g", kWsOverlappedWindow, 0, 20, 20, 320, 200, nullptr});
    WindowHandle b = MakeWindow({"QvCheckB", "B", kWsOverlappedWindow, 0, 40, 40, 100, 100, nullptr});
    Check(a && b, "windows made");
    // WM_CREATE is sent while the window is being made, so it is already recorded here without
    // draining the queue.
    Check(SawMessage('A', kWmCreate) && SawMessage('B', kWmCreate), "WM_CREATE reached each class's procedure");
    Check(MakeWindow({"QvCheckNone", "x", kWsOverlappedWindow, 0, 0, 0, 10, 10, nullptr}) == nullptr,
          "window of an unknown class");
    Check(MakeWindow({"QvCheckRefuse", "x", kWsOverlappedWindow, 0, 0, 0, 10, 10, nullptr}) == nullptr,
          "window whose WM_CREATE answers -1");
    if (Japanese()) {
        char title[64] = {};
        ::GetWindowTextA(static_cast<HWND>(a), title, sizeof title);
        Check(std::strcmp(title, "\x83""e\x83X\x83g") == 0, "Shift-JIS title kept");
    }

    // Earlier messages are dispatched and forgotten, so only the posted message below can appear
    // in g_seen.
    Drain();
    g_seen.clear();
    PostWindowMessage(b, kWmUser + 1, 11, -22);
    Check(PeekMessagePending(), "posted message pending");
    Drain();
    // Exactly one entry: the message reached B only, with wp 11 and a negative lp of -22
    // unchanged.
    Check(g_seen.size() == 1 && g_seen[0].who == 'B' && g_seen[0].msg == kWmUser + 1 && g_seen[0].wp == 11 &&
              g_seen[0].lp == -22,
          "posted message reached B only, with its parameters");
    Check(SendWindowMessage(a, kWmUser + 2, 0, 0) == 0x1234, "SendWindowMessage returns the procedure's answer");

    platform::PostQuitMessage(7);
    uintptr_t wp = 0;
    bool more = true;
    for (int i = 0; i < 1000 && more; ++i) more = GetAndDispatchMessage(&wp);
    // GetAndDispatchMessage returns false on WM_QUIT and gives its code 7 through wp; the loop is
    // bounded in case it never arrives.
    Check(!more && wp == 7, "WM_QUIT ends with its exit code");

    platform::ShowWindow(a, kSwShow);
    Drain();
    ::ShowWindow(static_cast<HWND>(a), SW_MINIMIZE);
    Drain();
    Check(platform::IsIconic(a), "minimised");
    Check(BringWindowToFront("QvCheckA"), "BringWindowToFront finds the class");
    Drain();
    Check(!platform::IsIconic(a), "BringWindowToFront restores a minimised window");
    Check(IsForegroundWindow(a) && !IsForegroundWindow(b), "foreground window");
    Check(!BringWindowToFront("QvCheckNone"), "BringWindowToFront of a missing class");

    int c1 = platform::ShowCursor(true);
    int c2 = platform::ShowCursor(false);
    // ShowCursor returns the display counter, so hiding right after showing must give one less.
    Check(c2 == c1 - 1, "ShowCursor counts");
    int x = -1, y = -1;
    platform::GetCursorPos(&x, &y);
    POINT p{};
    ::GetCursorPos(&p);
    Check(x == p.x && y == p.y, "GetCursorPos");
    DetachInputMethod(a);
    HIMC imc = ::ImmGetContext(static_cast<HWND>(a));
    // After DetachInputMethod the window must have no input context; one that is returned anyway
    // is released.
    Check(imc == nullptr, "input method detached");
    if (imc) ::ImmReleaseContext(static_cast<HWND>(a), imc);

    g_seen.clear();
    platform::DestroyWindow(a);
    platform::DestroyWindow(b);
    // WM_DESTROY is delivered during DestroyWindow itself, so it is checked before draining the
    // queue.
    Check(SawMessage('A', kWmDestroy) && SawMessage('B', kWmDestroy), "WM_DESTROY reached each procedure");
    Drain();
}

// For each case this thread runs the preview on a 24-bit bottom-up picture, while a watcher thread
// waits for the ORVANEScreenSaver child of the parent, reads back its pixels and then closes it.
void CheckScreenSaverPreview() {
    using namespace platform;
    WindowHandle parent = MakeWindow({"QvCheckB", "preview parent", kWsOverlappedWindow | kWsVisible, 0, 50, 50, 200, 120, nullptr});
    Check(parent != nullptr, "preview parent");
    if (!parent) return;
    Drain();

    struct Case {
        int width, height, stride;
    };
    // 21 is exactly 7 x 3 bytes, 24 pads the same row to a multiple of 4, and 32 leaves 8 bytes of
    // padding after the 8 x 3 = 24 bytes of an 8-pixel row; padding filled with 0xEE shows up as
    // wrong colours when the wrong stride is used.
    const Case cases[] = {{7, 3, 21}, {7, 3, 24}, {8, 4, 32}};
    for (const auto& c : cases) {
        // Every pixel its own colour; rows are bottom-up, so (x, y) counted
        // from the top is row height-1-y in memory.
        auto colour = [&](int x, int y) { return RGB(x * 30 + 10, y * 50 + 20, 250 - x * 20 - y * 7); };
        std::vector<unsigned char> rows(static_cast<size_t>(c.stride) * c.height, 0xEE);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                COLORREF col = colour(x, y);
                // With height 3, row y = 0 from the top is memory row 2 at offset 2 * stride + x *
                // 3, and each pixel is stored in blue, green, red order.
                unsigned char* px = rows.data() + (c.height - 1 - y) * c.stride + x * 3;
                px[0] = GetBValue(col);
                px[1] = GetGValue(col);
                px[2] = GetRValue(col);
            }

        struct Probe {
            bool found = false;
            RECT childClient{}, parentClient{};
            std::vector<COLORREF> pixels;  // the picture's area, row by row from the top
            COLORREF right = 0, below = 0;
        } probe;
        int w = c.width, h = c.height;
        // The watcher needs this thread's id to post WM_QUIT to it.
        DWORD mainThread = ::GetCurrentThreadId();
        std::thread watcher([&] {
            HWND pw = static_cast<HWND>(parent), child = nullptr;
            // Looks for the child for at most 200 tries of 25 ms; when none appears it posts
            // WM_QUIT to the main thread, where the preview runs, and gives up.
            for (int i = 0; i < 200 && !child; ++i) {
                child = ::FindWindowExA(pw, nullptr, "ORVANEScreenSaver", nullptr);
                if (!child) ::Sleep(25);
            }
            if (!child) {
                ::PostThreadMessageA(mainThread, WM_QUIT, 0, 0);
                return;
            }
            probe.found = true;
            ::Sleep(300);  // let it paint
            ::GetClientRect(child, &probe.childClient);
            ::GetClientRect(pw, &probe.parentClient);
            HDC dc = ::GetDC(child);
            for (int yy = 0; yy < h; ++yy)
                for (int xx = 0; xx < w; ++xx) probe.pixels.push_back(::GetPixel(dc, xx, yy));
            // Two pixels right of and below the picture, both inside the child, which must be
            // black there.
            probe.right = ::GetPixel(dc, w + 2, 1);
            probe.below = ::GetPixel(dc, 1, h + 2);
            ::ReleaseDC(child, dc);
            ::PostMessageA(child, WM_CLOSE, 0, 0);
        });
        // Runs on this thread while the watcher probes; the watcher ends it by closing the child
        // or, when no child appeared, by posting WM_QUIT.
        platform::RunScreenSaverPreview(reinterpret_cast<intptr_t>(parent), c.width, c.height, rows.data(), c.stride);
        watcher.join();

        std::string tag = "preview " + std::to_string(c.width) + "x" + std::to_string(c.height) + " stride " +
                          std::to_string(c.stride);
        Check(probe.found, tag + ": child window of the parent");
        if (!probe.found) continue;
        // Both client rectangles start at 0, 0, so equal right and bottom edges mean the child has
        // the same size as the parent's client area.
        Check(probe.childClient.right == probe.parentClient.right && probe.childClient.bottom == probe.parentClient.bottom,
              tag + ": child covers the parent's client area");
        int wrong = 0;
        for (int yy = 0; yy < c.height; ++yy)
            for (int xx = 0; xx < c.width; ++xx)
                if (probe.pixels[static_cast<size_t>(yy * c.width + xx)] != colour(xx, yy)) ++wrong;
        Check(wrong == 0, tag + ": picture drawn unscaled at 0,0, bottom-up (" + std::to_string(wrong) + " pixels wrong)");
        Check(probe.right == RGB(0, 0, 0) && probe.below == RGB(0, 0, 0), tag + ": black beyond the picture");
    }
    platform::DestroyWindow(parent);
    Drain();
}

// ---- modes for the script-driven tests ------------------------------------------

int MessageBoxMode() {
    // "確認" caption, "続けますか？" text.
    return platform::ShowMessageBox(nullptr, "\x91\xB1\x82\xAF\x82\xDC\x82\xB7\x82\xA9\x81H", "\x8A\x6D\x94\x46",
                                    platform::kMbYesNo | platform::kMbIconInformation);
}

intptr_t WindowModeProc(platform::WindowHandle w, uint32_t msg, uintptr_t wp, intptr_t lp) {
    // Destroying the window posts quit code 3, which WindowMode then returns as the exit code.
    if (msg == platform::kWmDestroy) {
        platform::PostQuitMessage(3);
        return 0;
    }
    return platform::DefaultWindowProc(w, msg, wp, lp);
}

int WindowMode() {
    using namespace platform;
    // Exit codes 10 and 11 tell a failed registration and a failed window apart from the normal
    // code 3 and from the timeout code 12.
    if (!RegisterWindowClass({"QvCheckWindow", WindowModeProc, 10001, true})) return 10;
    WindowHandle w = MakeWindow({"QvCheckWindow", "quvine check", kWsOverlappedWindow | kWsVisible, 0, 30, 30, 320, 240, nullptr});
    if (!w) return 11;
    uintptr_t wp = 0;
    DWORD start = ::GetTickCount();
    while (GetAndDispatchMessage(&wp))
        if (::GetTickCount() - start > 60000) return 12;  // nobody closed it
    return static_cast<int>(wp);
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    std::string mode = argc > 1 ? argv[1] : "all";
    // The answer from ShowMessageBox becomes the exit code, where the script reads which button
    // was used.
    if (mode == "msgbox") return MessageBoxMode();
    if (mode == "window") return WindowMode();
    if (mode != "all") {
        std::fprintf(stderr, "usage: platform_check all [SETTINGS_EXE] | msgbox | window\n");
        return 2;
    }
    std::printf("code page %u\n", ::GetACP());
    CheckCommandLines();
    CheckFiles();
    CheckMutexes();
    CheckClock();
    CheckMachine();
    CheckDlls();
    // The settings program's path arrives as a Unix path and is turned into its Z: form; without
    // it the group is skipped.
    CheckStartProgram(argc > 2 ? WinPath(argv[2]) : std::string());
    CheckWindows();
    CheckScreenSaverPreview();
    std::printf("%d passed, %d failed, %d skipped\n", g_passed, g_failed, g_skipped);
    // Skipped checks do not count as failures in the exit code.
    return g_failed == 0 ? 0 : 1;
}
