// headless_main.cpp -- quvine-headless: the engine on the headless platform,
// running a game folder without a screen for automated tests.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <png.h>
#include <unistd.h>

#include "base/command_line.h"
#include "base/engine_state.h"
#include "graphics/compose.h"
#include "graphics/layer.h"
#include "platform/headless/headless.h"
#include "platform/ui.h"
#include "runtime/frame_state.h"
#include "runtime/input.h"
#include "runtime/menus.h"
#include "runtime/window_math.h"
#include "shell/headless_script.h"
#include "shell/main_loop.h"
#include "shell/main_window.h"
#include "shell/startup.h"
#include "supportlibs/supportlibs.h"

namespace {

// Defaults for every command-line option; frames 0 means no frame limit, and gameArgs receives
// what follows the first "--".
struct Options {
    std::string game = ".";
    std::string exe = "quvine.exe";
    uint64_t frames = 0;
    bool virtualClock = false;
    std::string script;
    std::string registry;
    bool log = false;
    bool firstFrameTime = false;
    std::string soundOut;
    std::string dumpLayer;  // layer path, and the PNG file it is written to
    std::string dumpTo;
    std::string dumpFrames;  // comma-separated frame numbers
    std::string dumpDir;     // where frame_N.png go
    std::string frameTimes;  // where the per-frame times go
    std::vector<std::string> gameArgs;
};

// State shared by main and the hooks the engine calls back, OnFrame and OnComposed; it lives for
// the whole process.
Options g_opt;
// g_framesToDump is the --dump-frames list; g_framesDumped records which of them were written, so
// each frame is written once and the missing ones are reported at the end.
std::set<uint64_t> g_framesToDump;
std::set<uint64_t> g_framesDumped;
bool g_frameDumpFailed = false;
shell::HeadlessScript g_script;
// Index of the next script event; events are taken in list order, and the first one whose frame is
// still ahead stops the scan, even if later ones name earlier frames.
size_t g_nextEvent = 0;
std::chrono::steady_clock::time_point g_processStart;

// --frame-times: when each frame started and how long its work (scripts,
// layer changes, composition of window 0) took, in microseconds: on the
// clock and in processor time of the whole process (every thread), which a
// busy machine does not stretch.
struct FrameTime {
    uint64_t frame;
    int64_t startUs;
    // -1 until OnComposed fills it at this frame's first composition of window 0.
    int64_t workUs;  // -1 while the frame is not composed
    int64_t cpuStartUs;
    int64_t cpuUs;
};
std::vector<FrameTime> g_frameTimes;

// Microseconds on the steady clock since main started.
int64_t MicrosecondsSinceStart() {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - g_processStart)
        .count();
}

int64_t ProcessCpuMicroseconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    // E.g. 2 s and 500000 ns give 2000500 microseconds.
    return int64_t(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

// The player input actions: what the player's hands do, delivered as the
// system would deliver it to the main window.
bool ApplyPlayerInput(const shell::HeadlessEvent& ev) {
    namespace hl = platform::headless;
    // w is null until the main window exists; key and cursor state are still updated then, only
    // the messages are skipped. Returns false just for actions not listed here, so ApplyEvent can
    // try its own.
    platform::WindowHandle w = shell::g_mainWindow.handle;
    const auto& v = ev.values;
    if (ev.action == "key") {
        // v[0] is the down flag and v[1] the key code; the headless key table is set before the
        // message is sent.
        hl::SetKeyDown(int(v[1]), v[0] != 0);
        if (w) platform::SendWindowMessage(w, v[0] ? platform::kWmKeyDown : platform::kWmKeyUp, uintptr_t(v[1]), 0);
    } else if (ev.action == "mouse") {
        int ox = 0, oy = 0;
        // Script coordinates are client-relative; adding the client origin makes them screen
        // coordinates, e.g. (10, 20) in a client at (100, 50) puts the cursor at (110, 70).
        if (w) hl::WindowClientOrigin(w, &ox, &oy);
        hl::SetCursorPos(ox + int(v[0]), oy + int(v[1]));
        if (w) platform::SendWindowMessage(w, platform::kWmMouseMove, 0, 0);
    } else if (ev.action == "button") {
        hl::SetKeyDown(int(v[1]), v[0] != 0);
        // Indexed by v[1], the same value given to SetKeyDown: 1 left, 2 right, 4 middle; entries
        // 0 and 3 hold no message.
        static constexpr uint32_t kDown[] = {0, platform::kWmLButtonDown, platform::kWmRButtonDown, 0, platform::kWmMButtonDown};
        static constexpr uint32_t kUp[] = {0, platform::kWmLButtonUp, platform::kWmRButtonUp, 0, platform::kWmMButtonUp};
        if (w) platform::SendWindowMessage(w, v[0] ? kDown[v[1]] : kUp[v[1]], 0, 0);
    } else if (ev.action == "wheel") {
        // v[0] counts notches of 120; the 16-bit value goes into the high word of the parameter,
        // e.g. -1 gives -120, 0xFF88, sent as 0xFF880000.
        const uint16_t delta = uint16_t(int16_t(v[0] * 120));
        if (w) platform::SendWindowMessage(w, platform::kWmMouseWheel, uintptr_t(delta) << 16, 0);
    } else if (ev.action == "drop") {
        std::vector<hl::DroppedFile> files;
        for (std::string name : ev.names) {
            // A trailing slash or backslash marks a folder and is dropped; a one-character name is
            // never taken as a folder.
            const bool folder = name.size() > 1 && (name.back() == '\\' || name.back() == '/');
            if (folder) name.pop_back();
            files.push_back({name, folder});
        }
        if (w) platform::SendWindowMessage(w, platform::kWmDropFiles, hl::MakeDrop(std::move(files)), 0);
    } else if (ev.action == "size") {
        // The drag proposes a rectangle, the window corrects it, the system applies it.
        platform::WindowRect r{};
        if (!w || !platform::GetWindowRect(w, &r)) return true;
        int cw = 0, ch = 0;
        platform::GetClientSize(w, &cw, &ch);
        // Frame sizes are the window rectangle minus the client size, so the requested client size
        // v[1] by v[2] becomes an outer size; e.g. a 650-wide window with a 640-wide client adds
        // 10.
        const int fw = (r.right - r.left) - cw, fh = (r.bottom - r.top) - ch;
        const int e = int(v[0]);
        const int nw = int(v[1]) + fw, nh = int(v[2]) + fh;
        // Dragging a left edge keeps the right side and moves the left; a pure top or bottom edge
        // leaves the width alone; every other edge moves the right side. The height follows the
        // same rule below.
        if (e == runtime::kSizeLeft || e == runtime::kSizeTopLeft || e == runtime::kSizeBottomLeft) r.left = r.right - nw;
        else if (e != runtime::kSizeTop && e != runtime::kSizeBottom) r.right = r.left + nw;
        if (e == runtime::kSizeTop || e == runtime::kSizeTopLeft || e == runtime::kSizeTopRight) r.top = r.bottom - nh;
        else if (e != runtime::kSizeLeft && e != runtime::kSizeRight) r.bottom = r.top + nh;
        platform::MinMaxInfo info{};
        // Limits start wide open so that only what the window writes in its min-max handler
        // narrows them.
        info.minTrack[0] = info.minTrack[1] = 0;
        info.maxTrack[0] = info.maxTrack[1] = INT32_MAX;
        platform::SendWindowMessage(w, platform::kWmGetMinMaxInfo, 0, reinterpret_cast<intptr_t>(&info));
        // The window may correct the proposed rectangle in place before it is clamped and applied.
        platform::SendWindowMessage(w, platform::kWmSizing, uintptr_t(e), reinterpret_cast<intptr_t>(&r));
        const int ow = std::clamp(r.right - r.left, info.minTrack[0], info.maxTrack[0]);
        const int oh = std::clamp(r.bottom - r.top, info.minTrack[1], info.maxTrack[1]);
        platform::MoveWindow(w, r.left, r.top, ow, oh);
        platform::SendWindowMessage(w, platform::kWmExitSizeMove, 0, 0);
    } else if (ev.action == "maximize") {
        if (w) platform::SendWindowMessage(w, platform::kWmSysCommand, platform::kScMaximize, 0);
    } else if (ev.action == "closebox") {
        if (w) platform::SendWindowMessage(w, platform::kWmSysCommand, platform::kScClose, 0);
    } else if (ev.action == "fullscreen") {
        // Switches through SetDisplayMode directly rather than by a message; v[0] nonzero asks for
        // full screen.
        shell::SetDisplayMode(int(v[0]));
    } else if (ev.action == "joystick") {
        hl::SetJoystick(int(v[0]), uint32_t(v[1]), uint32_t(v[2]), uint32_t(v[3]));
    } else {
        return false;
    }
    return true;
}

// The player picks an item of the menu bar (by id or caption path): the
// window that shows the bar receives its menu command.
void ChooseMenuItem(const shell::HeadlessEvent& ev) {
    namespace hl = platform::headless;
    // The command goes to whichever window carries the menu bar, which need not be the main
    // window; with no such window nothing is found.
    platform::WindowHandle w = runtime::g_menus.menuBarWindow;
    const std::vector<platform::MenuDesc>* slots = w ? hl::MenuSetSlots(hl::WindowExtras(w).menuBar) : nullptr;
    uint32_t id = 0;
    bool found = false;
    // A caption path in names takes precedence over an id in values.
    if (slots && !ev.names.empty()) found = hl::FindMenuItem(*slots, 0, ev.names[0], &id);
    else if (slots && !ev.values.empty()) found = hl::MenuHasItem(*slots, 0, id = uint32_t(ev.values[0]));
    if (!found) {
        // Falls back to the id, or 0 when the event has neither names nor values.
        std::fprintf(stderr, "quvine-headless: frame %llu: no menu bar item %s\n", static_cast<unsigned long long>(ev.frame),
                     ev.names.empty() ? std::to_string(ev.values.empty() ? 0 : ev.values[0]).c_str() : ev.names[0].c_str());
        return;
    }
    // Posted, not sent, so the command is handled when the engine next reads its messages.
    platform::PostWindowMessage(w, platform::kWmCommand, id, 0);
}

void ApplyEvent(const shell::HeadlessEvent& ev) {
    platform::WindowHandle w = shell::g_mainWindow.handle;
    if (g_opt.log) std::fprintf(stderr, "[frame %llu] %s\n", static_cast<unsigned long long>(ev.frame), ev.action.c_str());
    // Player input first; the rest are actions on the window or the engine. An action known to
    // neither is dropped silently after the log line.
    if (ApplyPlayerInput(ev)) return;
    if (ev.action == "close") {
        if (w) platform::PostWindowMessage(w, platform::kWmClose, 0, 0);
    } else if (ev.action == "activate" || ev.action == "deactivate") {
        platform::headless::SetWindowActive(w, ev.action == "activate");
    } else if (ev.action == "restore" && w && platform::headless::WindowMaximised(w)) {
        platform::SendWindowMessage(w, platform::kWmSysCommand, platform::kScRestore, 0);
    } else if (ev.action == "minimize" || ev.action == "restore") {
        platform::headless::SetWindowIconic(w, ev.action == "minimize");
    } else if (ev.action == "cursor") {
        platform::headless::SetCursorPos(ev.x, ev.y);
    } else if (ev.action == "quit") {
        shell::RequestQuit();
    } else if (ev.action == "menu") {
        ChooseMenuItem(ev);
    }
}

void OnFrame(uint64_t frame) {
    // What was heard is kept from the start of the first frame on.
    if (frame == 1) platform::headless::MarkSoundOrigin();
    if (frame == 1 && g_opt.firstFrameTime) {
        auto us = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - g_processStart);
        std::fprintf(stderr, "first frame after %.3f ms\n", us.count() / 1000.0);
    }
    // A record is pushed at the start of every frame, composed or not; OnComposed completes it.
    if (!g_opt.frameTimes.empty()) g_frameTimes.push_back({frame, MicrosecondsSinceStart(), -1, ProcessCpuMicroseconds(), -1});
    bool applied = false;
    // Every event due by this frame is applied, including ones whose frame has already passed.
    while (g_nextEvent < g_script.events.size() && g_script.events[g_nextEvent].frame <= frame) {
        ApplyEvent(g_script.events[g_nextEvent++]);
        applied = true;
    }
    // The main loop sampled the keys and the cursor before this frame began;
    // sample again so that a key or a mouse move of this frame is seen in
    // this frame, like a button press. (With frames on the script thread the
    // main thread samples on its own, and the frame sees it one frame later.)
    if (applied && !runtime::g_frame.threadedMode) runtime::SampleInput();
    // With --frames N the quit is requested at the start of frame N + 1, after that frame's
    // events; e.g. --frames 3 asks at frame 4.
    if (g_opt.frames && frame > g_opt.frames) shell::RequestQuit();
}

// Writes a layer's stored pixels as an 8-bit RGBA PNG.
bool WritePng(const graphics::Layer* l, const std::string& file) {
    // The simplified libpng interface needs the structure zeroed and its version set before
    // writing.
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = png_uint_32(l->width);
    png.height = png_uint_32(l->height);
    // The pixels in memory are blue, green, red, alpha per pixel; libpng writes them in the file's
    // RGBA order. Row stride 0 means rows of width × 4 bytes with no gap.
    png.format = PNG_FORMAT_BGRA;
    if (!png_image_write_to_file(&png, file.c_str(), 0, l->storedPixels, 0, nullptr)) {
        std::fprintf(stderr, "quvine-headless: cannot write %s: %s\n", file.c_str(), png.message);
        return false;
    }
    return true;
}

// After window 0's set was composed in a frame of the --dump-frames list:
// its pixels as DIR/frame_N.png.
void OnComposed(int window, uint64_t frame) {
    // Only the first composition of window 0 in the frame whose record is last completes it; a
    // second composition of the same frame keeps the first times.
    if (window == 0 && !g_frameTimes.empty() && g_frameTimes.back().frame == frame && g_frameTimes.back().workUs < 0)
    {
        g_frameTimes.back().workUs = MicrosecondsSinceStart() - g_frameTimes.back().startUs;
        g_frameTimes.back().cpuUs = ProcessCpuMicroseconds() - g_frameTimes.back().cpuStartUs;
    }
    if (window != 0 || !g_framesToDump.count(frame) || g_framesDumped.count(frame)) return;
    const graphics::Layer* l = graphics::LayerOf(graphics::g_layers.windowSets[0]);
    // A set without stored pixels is neither written nor marked, so a later composition of the
    // same frame can still be written; if none comes, main reports the frame.
    if (!l || !l->storedPixels || l->width <= 0 || l->height <= 0) return;
    g_framesDumped.insert(frame);
    if (!WritePng(l, g_opt.dumpDir + "/frame_" + std::to_string(frame) + ".png")) g_frameDumpFailed = true;
}

// FRAME WORK_MS CPU_MS INTERVAL_MS a line for every composed frame (the
// interval runs from the frame's start to the next one's; 0 for the last
// frame), then the slowest frame's work, the most processor time and the
// longest interval on standard error.
bool WriteFrameTimes(const std::string& file) {
    std::FILE* f = std::fopen(file.c_str(), "w");
    if (!f) {
        std::fprintf(stderr, "quvine-headless: cannot write %s\n", file.c_str());
        return false;
    }
    std::fprintf(f, "# frame work_ms cpu_ms interval_ms\n");
    const FrameTime* slowest = nullptr;
    const FrameTime* busiest = nullptr;
    const FrameTime* longest = nullptr;
    int64_t longestInterval = 0;
    for (size_t i = 0; i < g_frameTimes.size(); ++i) {
        const FrameTime& t = g_frameTimes[i];
        if (t.workUs < 0) continue;  // the run ended before its composition
        // The interval reaches the next recorded frame's start whether or not that frame was
        // composed.
        const int64_t interval = i + 1 < g_frameTimes.size() ? g_frameTimes[i + 1].startUs - t.startUs : 0;
        std::fprintf(f, "%llu %.3f %.3f %.3f\n", static_cast<unsigned long long>(t.frame), t.workUs / 1000.0,
                     t.cpuUs / 1000.0, interval / 1000.0);
        // Strict comparisons keep the earliest frame on ties.
        if (!slowest || t.workUs > slowest->workUs) slowest = &t;
        if (!busiest || t.cpuUs > busiest->cpuUs) busiest = &t;
        if (!longest || interval > longestInterval) {
            longest = &t;
            longestInterval = interval;
        }
    }
    // Write errors still buffered show up at close, so its result decides the return.
    const bool ok = std::fclose(f) == 0;
    // The summary needs at least one composed frame; slowest, busiest and longest are then all
    // set.
    if (slowest)
        std::fprintf(stderr,
                     "slowest frame %llu: %.3f ms of work; most processor time frame %llu: %.3f ms; longest frame "
                     "interval %.3f ms (frame %llu)\n",
                     static_cast<unsigned long long>(slowest->frame), slowest->workUs / 1000.0,
                     static_cast<unsigned long long>(busiest->frame), busiest->cpuUs / 1000.0,
                     longestInterval / 1000.0, static_cast<unsigned long long>(longest->frame));
    return ok;
}

// "1,5,20" into frame numbers; false on anything else.
bool ParseFrameList(const std::string& text, std::set<uint64_t>* out) {
    std::stringstream ss(text);
    std::string item;
    while (std::getline(ss, item, ',')) {
        // Empty items ("1,,2", a leading comma) are refused; at most 19 digits keeps stoull below
        // 2^64, so it cannot throw. A trailing comma passes, since getline yields no item after
        // it.
        if (item.empty() || item.size() > 19 || item.find_first_not_of("0123456789") != std::string::npos) return false;
        const uint64_t n = std::stoull(item);
        // Frames count from 1, so 0 is refused; duplicates merge in the set.
        if (n == 0) return false;
        out->insert(n);
    }
    return !out->empty();
}

// Writes the stored pixels of a layer (resolved against the layer tree's
// current path) as an 8-bit RGBA PNG. 0, or 3 when it cannot.
int DumpLayer(const std::string& path, const std::string& file) {
    runtime::ObjectTree& tree = runtime::g_objectTrees[runtime::kLayerTree];
    runtime::ResolvedPath r;
    // No layer tree, or a path that does not resolve against the current path, fails with 3
    // without a message.
    if (!tree.root || !runtime::ResolvePath(path, tree.currentPath, true, &r)) return 3;
    const graphics::Layer* l = graphics::LayerOf(runtime::FindNode(tree.root, r.path, r.folderMark));
    if (!l || !l->storedPixels || l->width <= 0 || l->height <= 0) {
        std::fprintf(stderr, "quvine-headless: no layer %s with pixels\n", path.c_str());
        return 3;
    }
    return WritePng(l, file) ? 0 : 3;
}

// Everything after the first "--" is the game's own argument vector.
int ParseOptions(int argc, char** argv) {
    // own ends at the first "--" or at argc; only argv[0] to argv[own - 1] go to the option
    // parser.
    int own = 1;
    while (own < argc && std::strcmp(argv[own], "--") != 0) ++own;
    for (int i = own + 1; i < argc; ++i) g_opt.gameArgs.push_back(argv[i]);

    CLI::App app{"The quvine engine on the headless platform: runs a game folder without a screen, for automated "
                 "tests.",
                 "quvine-headless"};
    app.footer("Arguments after -- are the game's own: quvine-headless [OPTIONS] -- GAME_ARGS...");
    app.add_option("--game", g_opt.game, "Game folder")->type_name("DIR")->default_str("the current folder");
    app.add_option("--exe", g_opt.exe, "File name of the engine executable in the game folder")
        ->type_name("NAME")
        ->default_val(g_opt.exe);
    app.add_option("--frames", g_opt.frames, "End the game after N frames (0: run until it ends)")
        ->type_name("N")
        ->check(base::WholeNumber(0, UINT64_MAX))
        ->default_val(g_opt.frames);
    app.add_flag("--virtual-clock", g_opt.virtualClock, "Time advances only by the frame pacing, so runs repeat exactly");
    app.add_option("--script", g_opt.script, "Player events and message-box answers by frame")->type_name("FILE");
    app.add_option("--registry", g_opt.registry, "Registry values the game can read (see docs/headless.md)")
        ->type_name("FILE");
    app.add_flag("--log", g_opt.log, "Trace frames, events and message boxes on standard error");
    app.add_option("--sound-out", g_opt.soundOut,
                   "Write what was heard to FILE (WAV, 44100 Hz, 16-bit stereo, sample 0 at the start of frame 1)")
        ->type_name("FILE");
    app.add_flag("--first-frame-time", g_opt.firstFrameTime, "Print the time from process start to the first frame");
    auto* dump = app.add_option("--dump-layer", g_opt.dumpLayer,
                                "When the run ends, write the stored pixels of this layer (\"bg\", \"W0/ui/\") as PNG")
                     ->type_name("PATH");
    // --dump-layer and --dump-to each need the other, so giving just one is a command-line error;
    // --dump-frames and --dump-dir below are tied the same way.
    app.add_option("--dump-to", g_opt.dumpTo, "The PNG file --dump-layer writes")->type_name("FILE")->needs(dump);
    dump->needs(app.get_option("--dump-to"));
    auto* frames = app.add_option("--dump-frames", g_opt.dumpFrames,
                                  "Write window 0's composed image of these frames (\"1,30,60\") as PNG, RGBA with the "
                                  "layer set's alpha")
                       ->type_name("LIST");
    app.add_option("--dump-dir", g_opt.dumpDir, "The folder --dump-frames writes frame_N.png into")
        ->type_name("DIR")
        ->needs(frames);
    frames->needs(app.get_option("--dump-dir"));
    app.add_option("--frame-times", g_opt.frameTimes,
                   "Write each frame's work time and the time to the next frame's start into this file")
        ->type_name("FILE");
    return base::ParseCommandLine(app, own, argv, 2);
}

std::string AbsoluteFolder(const std::string& folder) {
    char buf[PATH_MAX];
    // realpath fails for a path that does not exist, and main takes the empty result as not found.
    if (!realpath(folder.c_str(), buf)) return {};
    return buf;
}

}  // namespace

int main(int argc, char** argv) {
    g_processStart = std::chrono::steady_clock::now();
    int parsed = ParseOptions(argc, argv);
    // Option errors return the parser's code; bad values found below return 2.
    if (parsed != base::kCommandLineOk) return parsed;
    if (!g_opt.dumpFrames.empty() && !ParseFrameList(g_opt.dumpFrames, &g_framesToDump)) {
        std::fprintf(stderr, "quvine-headless: --dump-frames: %s is not a list of frame numbers from 1\n",
                     g_opt.dumpFrames.c_str());
        return 2;
    }
    if (!g_opt.dumpDir.empty()) {
        // The engine moves into the game folder: keep the folder the caller meant.
        const std::string dir = AbsoluteFolder(g_opt.dumpDir);
        if (dir.empty()) {
            std::fprintf(stderr, "quvine-headless: --dump-dir %s not found\n", g_opt.dumpDir.c_str());
            return 2;
        }
        g_opt.dumpDir = dir;
    }
    // A relative --frame-times file is made absolute against the current folder now; if getcwd
    // fails it stays relative.
    if (!g_opt.frameTimes.empty() && g_opt.frameTimes[0] != '/') {
        char cwd[PATH_MAX];
        if (getcwd(cwd, sizeof cwd)) g_opt.frameTimes = std::string(cwd) + "/" + g_opt.frameTimes;
    }
    std::string game = AbsoluteFolder(g_opt.game);
    if (game.empty()) {
        std::fprintf(stderr, "quvine-headless: game folder %s not found\n", g_opt.game.c_str());
        return 2;
    }
    if (!g_opt.script.empty()) {
        std::ifstream in(g_opt.script, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "quvine-headless: cannot read %s\n", g_opt.script.c_str());
            return 2;
        }
        std::stringstream ss;
        ss << in.rdbuf();
        std::string error;
        if (!shell::ParseHeadlessScript(ss.str(), &g_script, &error)) {
            std::fprintf(stderr, "quvine-headless: %s: %s\n", g_opt.script.c_str(), error.c_str());
            return 2;
        }
    }

    // The headless machine is configured completely before EngineMain; modulePath places the
    // executable in the game folder.
    auto& cfg = platform::headless::GetConfig();
    cfg.modulePath = game + "/" + g_opt.exe;
    cfg.virtualClock = g_opt.virtualClock;
    cfg.echoDialogs = g_opt.log;
    cfg.soundOut = g_opt.soundOut;
    // Dialog answers, popup choices and typed text are queued in script order for the run to
    // consume.
    for (int a : g_script.answers) platform::headless::QueueDialogAnswer(a);
    for (const shell::PopupChoice& c : g_script.popups) platform::headless::QueuePopupAnswer({c.id, c.path});
    for (const std::string& t : g_script.typed) platform::headless::QueueTypedText(t);
    if (g_script.hasClipboard) platform::headless::SetClipboard(&g_script.clipboard);
    if (!g_opt.registry.empty()) {
        std::ifstream in(g_opt.registry, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        std::string error;
        // in is tested after reading: an unreadable file gives an empty text and the failure
        // message.
        if (!in || !platform::headless::LoadRegistryText(text.str(), &error)) {
            std::fprintf(stderr, "quvine-headless: %s: %s\n", g_opt.registry.c_str(),
                         in ? error.c_str() : "cannot read the file");
            return 2;
        }
    }
    // Joysticks the script moves are plugged in from the start.
    int joysticks = 0;
    // Devices are counted from the highest joystick index in the events, e.g. events for 0 and 2
    // plug in 3.
    for (const auto& ev : g_script.events)
        if (ev.action == "joystick") joysticks = std::max(joysticks, int(ev.values[0]) + 1);
    platform::headless::SetJoystickDevices(joysticks);
    supportlibs::RegisterHeadlessDlls();
    // Hooks are installed before the engine runs; the composed hook only when frames are dumped or
    // timed.
    runtime::g_frame.frameHook = OnFrame;
    if (!g_framesToDump.empty() || !g_opt.frameTimes.empty()) graphics::g_compose.composedHook = OnComposed;
    // With 65536 records reserved, pushes in OnFrame do not reallocate for that many frames.
    if (!g_opt.frameTimes.empty()) g_frameTimes.reserve(1 << 16);

    // The game's argument vector: the program, then what followed "--".
    std::vector<const char*> gameArgv{cfg.modulePath.c_str()};
    for (const auto& s : g_opt.gameArgs) gameArgv.push_back(s.c_str());
    int code = shell::EngineMain(static_cast<int>(gameArgv.size()), gameArgv.data());
    // Failures after the run turn a 0 exit code into 3 and never replace the engine's own nonzero
    // code.
    if (!g_opt.dumpLayer.empty() && DumpLayer(g_opt.dumpLayer, g_opt.dumpTo) != 0 && code == 0) code = 3;
    // A listed frame never written was either not composed or composed without stored pixels.
    for (uint64_t f : g_framesToDump)
        if (!g_framesDumped.count(f)) {
            std::fprintf(stderr, "quvine-headless: frame %llu was not composed\n", static_cast<unsigned long long>(f));
            g_frameDumpFailed = true;
        }
    if (g_frameDumpFailed && code == 0) code = 3;
    if (!g_opt.frameTimes.empty() && !WriteFrameTimes(g_opt.frameTimes) && code == 0) code = 3;
    if (g_opt.log)
        std::fprintf(stderr, "ended after %llu frames, exit code %d\n",
                     static_cast<unsigned long long>(runtime::g_pacer.frameCounter), code);
    return code;
}
