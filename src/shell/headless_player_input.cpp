// headless_player_input.cpp -- the player input actions of the headless
// engine's session scripts: keys, the mouse, the wheel, dropped files,
// sizing, maximising, full screen, the close box and joysticks.
#include <cstdlib>
#include <iterator>

#include "runtime/window_math.h"
#include "shell/headless_script.h"

namespace shell {

namespace {

// One entry of the key name table; the name is matched exactly and case-sensitively, so "Enter" or
// "ESCAPE" is not found here.
struct NamedKey {
    const char* name;
    int code;
};
constexpr NamedKey kKeyNames[] = {
    {"backspace", 0x08}, {"tab", 0x09}, {"enter", 0x0D}, {"shift", 0x10}, {"control", 0x11},
    {"alt", 0x12}, {"pause", 0x13}, {"escape", 0x1B}, {"space", 0x20}, {"page_up", 0x21},
    {"page_down", 0x22}, {"end", 0x23}, {"home", 0x24}, {"left", 0x25}, {"up", 0x26},
    {"right", 0x27}, {"down", 0x28}, {"insert", 0x2D}, {"delete", 0x2E},
};

struct NamedEdge {
    const char* name;
    int edge;
};
// Maps the edge words of the size action to the runtime's sizing edges. The lookup in
// ParsePlayerInputAction uses 0 to mean no match, so an entry whose constant were 0 would be
// rejected.
constexpr NamedEdge kEdges[] = {
    {"left", runtime::kSizeLeft},         {"right", runtime::kSizeRight},
    {"top", runtime::kSizeTop},           {"bottom", runtime::kSizeBottom},
    {"top_left", runtime::kSizeTopLeft},  {"top_right", runtime::kSizeTopRight},
    {"bottom_left", runtime::kSizeBottomLeft}, {"bottom_right", runtime::kSizeBottomRight},
};

// Parses a whole word as a signed integer with base detection, so "0x41", "65" and "0101" (octal)
// are all accepted. Any trailing character fails. The empty check is needed because strtoll on ""
// leaves end at the terminator and would otherwise report 0 as a success.
bool Number(const std::string& w, int64_t* out) {
    if (w.empty()) return false;
    char* end = nullptr;
    long long v = std::strtoll(w.c_str(), &end, 0);
    if (*end) return false;
    *out = v;
    return true;
}

// Reads count words and appends each as a number to ev->values. On failure, the values read so far
// stay appended, but every caller then returns an error.
bool Numbers(std::istream& words, HeadlessEvent* ev, int count) {
    for (int i = 0; i < count; ++i) {
        std::string w;
        int64_t v;
        if (!(words >> w) || !Number(w, &v)) return false;
        ev->values.push_back(v);
    }
    return true;
}

// Appends 1 for "down" and 0 for "up"; any other word, or no word, fails.
bool UpOrDown(std::istream& words, HeadlessEvent* ev) {
    std::string w;
    if (!(words >> w) || (w != "down" && w != "up")) return false;
    ev->values.push_back(w == "down");
    return true;
}

}  // namespace

// Single letters map case-insensitively to the upper-case letter code, so "q" gives 'q' - 'a' +
// 0x41 = 0x51. A single digit keeps its character code, so "1" gives 0x31, not code 1; this check
// comes before the numeric fallback.
int KeyCodeByName(const std::string& name) {
    if (name.size() == 1) {
        const char c = name[0];
        if (c >= 'a' && c <= 'z') return c - 'a' + 0x41;
        if (c >= 'A' && c <= 'Z') return c - 'A' + 0x41;
        if (c >= '0' && c <= '9') return c;
    }
    for (const NamedKey& k : kKeyNames)
        if (name == k.name) return k.code;
    // Names "f1" to "f24" map from 0x70 upward, so "f5" gives 0x70 + 4 = 0x74. "f25" falls through
    // to the numeric check, fails there and yields -1.
    if (name.size() >= 2 && (name[0] == 'f' || name[0] == 'F') && name.size() <= 3) {
        int64_t n;
        if (Number(name.substr(1), &n) && n >= 1 && n <= 24) return int(0x70 + n - 1);
    }
    int64_t code;
    if (Number(name, &code) && code >= 0 && code <= 255) return int(code);
    return -1;
}

// Relies on ev->values being empty on entry, because the checks below index it from 0. Layouts:
// key is [down, code], button is [down, 1/2/4], wheel is [notches], size is [edge, width, height],
// fullscreen is [on], and joystick is [id, x, y, buttons]. Drop fills names instead.
int ParsePlayerInputAction(std::istream& words, HeadlessEvent* ev, std::string* error) {
    const std::string& a = ev->action;
    auto bad = [&](const char* why) {
        *error = why;
        return -1;
    };
    if (a == "key") {
        std::string name;
        if (!UpOrDown(words, ev) || !(words >> name)) return bad("key needs down or up and a key name or code");
        const int code = KeyCodeByName(name);
        if (code < 0) return bad("unknown key name");
        ev->values.push_back(code);
    } else if (a == "mouse") {
        if (!Numbers(words, ev, 2)) return bad("mouse needs X and Y");
    } else if (a == "button") {
        std::string b;
        if (!UpOrDown(words, ev) || !(words >> b)) return bad("button needs down or up and left, right or middle");
        if (b == "left") ev->values.push_back(1);
        else if (b == "right") ev->values.push_back(2);
        else if (b == "middle") ev->values.push_back(4);
        else return bad("button needs left, right or middle");
    } else if (a == "wheel") {
        // Short-circuiting means values[0] is read only after Numbers has stored it. The accepted
        // range is -273 to 273, excluding 0.
        if (!Numbers(words, ev, 1) || ev->values[0] == 0 || ev->values[0] < -273 || ev->values[0] > 273)
            return bad("wheel needs a nonzero number of notches (up positive)");
    } else if (a == "drop") {
        std::string path;
        while (words >> path) ev->names.push_back(path);
        if (ev->names.empty()) return bad("drop needs at least one path");
    } else if (a == "size") {
        std::string edge;
        if (!(words >> edge)) return bad("size needs an edge, a width and a height");
        int e = 0;
        for (const NamedEdge& n : kEdges)
            if (edge == n.name) e = n.edge;
        if (e == 0) return bad("size needs an edge: left, right, top, bottom, top_left, top_right, bottom_left, bottom_right");
        ev->values.push_back(e);
        // Width and height sit at indexes 1 and 2 because the edge was pushed at index 0.
        if (!Numbers(words, ev, 2) || ev->values[1] < 0 || ev->values[2] < 0 || ev->values[1] > 100000 ||
            ev->values[2] > 100000)
            return bad("size needs a client width and height of 0 to 100000");
    } else if (a == "maximize" || a == "closebox") {
        // no words
    } else if (a == "fullscreen") {
        std::string w;
        if (!(words >> w) || (w != "on" && w != "off")) return bad("fullscreen needs on or off");
        ev->values.push_back(w == "on");
    } else if (a == "joystick") {
        if (!Numbers(words, ev, 4)) return bad("joystick needs ID, X, Y and BUTTONS");
        if (ev->values[0] < 0 || ev->values[0] > 15) return bad("joystick ID is 0 to 15");
        // BUTTONS in values[3] is taken as parsed, with no range check.
        if (ev->values[1] < 0 || ev->values[1] > 0xFFFF || ev->values[2] < 0 || ev->values[2] > 0xFFFF)
            return bad("joystick X and Y are 0 to 65535 (32767 centred)");
    } else {
        // No word has been read for an unknown action, so the caller can go on parsing the same
        // stream.
        return 0;
    }
    return 1;
}

}  // namespace shell
