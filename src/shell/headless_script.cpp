// headless_script.cpp -- parsing the headless engine's session scripts.
#include "shell/headless_script.h"

#include <cstdlib>
#include <sstream>

#include "base/utf8_sjis.h"
#include "platform/ui.h"

namespace shell {

// Maps the answer words to platform ids; any other word must be a whole decimal integer, so "6" is
// accepted while "0x6", "6a" and "" are rejected.
static bool ParseAnswer(const std::string& word, int* out) {
    if (word == "ok") *out = platform::kIdOk;
    else if (word == "cancel") *out = platform::kIdCancel;
    else if (word == "yes") *out = platform::kIdYes;
    else if (word == "no") *out = platform::kIdNo;
    else {
        char* end = nullptr;
        long v = std::strtol(word.c_str(), &end, 10);
        if (word.empty() || *end) return false;
        *out = static_cast<int>(v);
    }
    return true;
}

// Appends to *out without clearing it. When a bad line ends parsing, results from the earlier
// lines stay in *out.
bool ParseHeadlessScript(const std::string& text, HeadlessScript* out, std::string* error) {
    std::istringstream in(text);
    std::string line;
    int lineNo = 0;
    while (std::getline(in, line)) {
        ++lineNo;
        // Drops the carriage return of CRLF line ends, which getline leaves in place.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Lines that carry a text take the rest of the line as it stands, "#" included.
        if (line.rfind("type ", 0) == 0 || line.rfind("clipboard ", 0) == 0) {
            // The two prefixes are told apart by the first letter. Everything after the single
            // space after the prefix is kept, including further leading spaces. Each type line
            // adds one entry; a later clipboard line replaces an earlier one.
            const bool type = line[0] == 't';
            std::string sjis;
            if (!base::Utf8ToSjis(line.substr(type ? 5 : 10), sjis)) {
                *error = "line " + std::to_string(lineNo) + ": a character with no Shift-JIS form";
                return false;
            }
            if (type) {
                out->typed.push_back(std::move(sjis));
            } else {
                out->hasClipboard = true;
                out->clipboard = std::move(sjis);
            }
            continue;
        }
        // Comments are cut only after the text lines are handled, so a "#" inside a menu or popup
        // path ends the path there.
        if (size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
        std::istringstream words(line);
        std::string first;
        // Blank and comment-only lines are skipped, but they still advance lineNo, so error
        // numbers match the file.
        if (!(words >> first)) continue;
        auto fail = [&](const char* why) {
            *error = "line " + std::to_string(lineNo) + ": " + why;
            return false;
        };
        if (first == "answer") {
            std::string w;
            int a;
            if (!(words >> w) || !ParseAnswer(w, &a)) return fail("answer needs ok, cancel, yes, no or a number");
            out->answers.push_back(a);
            continue;
        }
        if (first == "popup") {
            PopupChoice c;
            std::string w;
            if (!(words >> w)) return fail("popup needs an id, \"path\" and a caption path, or \"none\"");
            if (w == "path") {
                std::string rest;
                // The caption path is the rest of the line with leading whitespace skipped and
                // trailing blanks trimmed, so captions may contain inner spaces.
                std::getline(words >> std::ws, rest);
                while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t')) rest.pop_back();
                if (rest.empty() || !base::Utf8ToSjis(rest, c.path))
                    return fail("popup path needs captions joined by \"/\" (Shift-JIS characters only)");
            } else if (w != "none") {
                char* end = nullptr;
                const unsigned long v = std::strtoul(w.c_str(), &end, 0);
                // An id of 0 is refused because PopupChoice uses 0 for no id; "none" leaves both
                // id and path empty.
                if (*end || v == 0 || v > 0xFFFFFFFFul) return fail("popup needs an id of 1 to 4294967295, \"path\" or \"none\"");
                c.id = uint32_t(v);
            }
            out->popups.push_back(std::move(c));
            continue;
        }
        char* end = nullptr;
        // Frames are decimal only; "12abc" fails here.
        unsigned long long frame = std::strtoull(first.c_str(), &end, 10);
        if (*end) return fail("expected a frame number or \"answer\"");
        // Starts values and names empty, as ParsePlayerInputAction's indexing requires.
        HeadlessEvent ev{frame, "", 0, 0, {}, {}};
        if (!(words >> ev.action)) return fail("missing action");
        // The first branch is taken for player input actions; a result of 0 falls through to the
        // actions below. *error already holds the reason, and fail prefixes the line number to it.
        if (int r = ParsePlayerInputAction(words, &ev, error); r != 0) {
            if (r < 0) return fail(error->c_str());
        } else if (ev.action == "cursor") {
            if (!(words >> ev.x >> ev.y)) return fail("cursor needs X and Y");
        } else if (ev.action == "menu") {
            std::string w;
            if (!(words >> w)) return fail("menu needs an id or \"path\" and a caption path");
            if (w == "path") {
                std::string rest, sjis;
                std::getline(words >> std::ws, rest);
                while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t')) rest.pop_back();
                if (rest.empty() || !base::Utf8ToSjis(rest, sjis))
                    return fail("menu path needs captions joined by \"/\" (Shift-JIS characters only)");
                ev.names.push_back(std::move(sjis));
            } else {
                char* idEnd = nullptr;
                const unsigned long v = std::strtoul(w.c_str(), &idEnd, 0);
                // Unlike popup ids, menu id 0 is allowed.
                if (*idEnd || v > 0xFFFFFFFFul) return fail("menu needs an id of 0 to 4294967295 or \"path\"");
                ev.values.push_back(int64_t(v));
            }
        } else if (ev.action != "close" && ev.action != "activate" && ev.action != "deactivate" &&
                   ev.action != "minimize" && ev.action != "restore" && ev.action != "quit") {
            return fail("unknown action");
        }
        std::string extra;
        // Catches leftover words, such as a third number after cursor. The path forms and drop
        // consume the whole line, so they always pass.
        if (words >> extra) return fail("unexpected text after the action");
        // Events are kept in file order, not sorted by frame.
        out->events.push_back(ev);
    }
    return true;
}

}  // namespace shell
