// headless_main.cpp -- quvine-headless: the engine on the headless platform,
// running a game folder without a screen for automated tests.
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/engine_state.h"
#include "platform/headless/headless.h"
#include "platform/ui.h"
#include "shell/headless_script.h"
#include "shell/main_loop.h"
#include "shell/main_window.h"
#include "shell/startup.h"
#include "supportlibs/supportlibs.h"

namespace {

const char kUsage[] =
    "usage: quvine-headless [options] [-- game arguments...]\n"
    "  --game DIR          game folder (default: the current folder)\n"
    "  --exe NAME          file name of the engine executable in the game folder (default quvine.exe)\n"
    "  --frames N          end the game after N frames (default: run until it ends)\n"
    "  --virtual-clock     time advances only by the frame pacing, so runs repeat exactly\n"
    "  --script FILE       player events and message-box answers by frame\n"
    "  --log               trace frames, events and message boxes on standard error\n"
    "  --first-frame-time  print the time from process start to the first frame\n";

struct Options {
    std::string game = ".";
    std::string exe = "quvine.exe";
    uint64_t frames = 0;
    bool virtualClock = false;
    std::string script;
    bool log = false;
    bool firstFrameTime = false;
    std::vector<std::string> gameArgs;
};

Options g_opt;
shell::HeadlessScript g_script;
size_t g_nextEvent = 0;
std::chrono::steady_clock::time_point g_processStart;

void ApplyEvent(const shell::HeadlessEvent& ev) {
    platform::WindowHandle w = shell::g_mainWindow.handle;
    if (g_opt.log) std::fprintf(stderr, "[frame %llu] %s\n", static_cast<unsigned long long>(ev.frame), ev.action.c_str());
    if (ev.action == "close") {
        if (w) platform::PostWindowMessage(w, platform::kWmClose, 0, 0);
    } else if (ev.action == "activate" || ev.action == "deactivate") {
        platform::headless::SetWindowActive(w, ev.action == "activate");
    } else if (ev.action == "minimize" || ev.action == "restore") {
        platform::headless::SetWindowIconic(w, ev.action == "minimize");
    } else if (ev.action == "cursor") {
        platform::headless::SetCursorPos(ev.x, ev.y);
    } else if (ev.action == "quit") {
        shell::RequestQuit();
    }
}

void OnFrame(uint64_t frame) {
    if (frame == 1 && g_opt.firstFrameTime) {
        auto us = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - g_processStart);
        std::fprintf(stderr, "first frame after %.3f ms\n", us.count() / 1000.0);
    }
    while (g_nextEvent < g_script.events.size() && g_script.events[g_nextEvent].frame <= frame)
        ApplyEvent(g_script.events[g_nextEvent++]);
    if (g_opt.frames && frame > g_opt.frames) shell::RequestQuit();
}

bool ParseOptions(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&](const char* name) -> const char* {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "quvine-headless: %s needs a value\n", name);
                return nullptr;
            }
            return argv[++i];
        };
        if (a == "--") {
            for (++i; i < argc; ++i) g_opt.gameArgs.push_back(argv[i]);
        } else if (a == "--game") {
            const char* v = value("--game");
            if (!v) return false;
            g_opt.game = v;
        } else if (a == "--exe") {
            const char* v = value("--exe");
            if (!v) return false;
            g_opt.exe = v;
        } else if (a == "--frames") {
            const char* v = value("--frames");
            if (!v) return false;
            char* end = nullptr;
            g_opt.frames = std::strtoull(v, &end, 10);
            if (*end || !*v) {
                std::fprintf(stderr, "quvine-headless: --frames needs a number\n");
                return false;
            }
        } else if (a == "--virtual-clock") {
            g_opt.virtualClock = true;
        } else if (a == "--script") {
            const char* v = value("--script");
            if (!v) return false;
            g_opt.script = v;
        } else if (a == "--log") {
            g_opt.log = true;
        } else if (a == "--first-frame-time") {
            g_opt.firstFrameTime = true;
        } else if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            std::exit(0);
        } else {
            std::fprintf(stderr, "quvine-headless: unknown option %s\n%s", a.c_str(), kUsage);
            return false;
        }
    }
    return true;
}

std::string AbsoluteFolder(const std::string& folder) {
    char buf[PATH_MAX];
    if (!realpath(folder.c_str(), buf)) return {};
    return buf;
}

}  // namespace

int main(int argc, char** argv) {
    g_processStart = std::chrono::steady_clock::now();
    if (!ParseOptions(argc, argv)) return 2;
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

    auto& cfg = platform::headless::GetConfig();
    cfg.modulePath = game + "/" + g_opt.exe;
    cfg.virtualClock = g_opt.virtualClock;
    cfg.echoDialogs = g_opt.log;
    for (int a : g_script.answers) platform::headless::QueueDialogAnswer(a);
    supportlibs::RegisterHeadlessDlls();
    runtime::g_frame.frameHook = OnFrame;

    // The game's argument vector: the program, then what followed "--".
    std::vector<const char*> gameArgv{cfg.modulePath.c_str()};
    for (const auto& s : g_opt.gameArgs) gameArgv.push_back(s.c_str());
    int code = shell::EngineMain(static_cast<int>(gameArgv.size()), gameArgv.data());
    if (g_opt.log)
        std::fprintf(stderr, "ended after %llu frames, exit code %d\n",
                     static_cast<unsigned long long>(runtime::g_pacer.frameCounter), code);
    return code;
}
