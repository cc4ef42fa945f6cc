// headless_script.h -- the scripted session of the headless engine: what the
// "player" does at which frame, and how message boxes are answered.
//
// The format is described in docs/headless.md. One event a line; "#" starts
// a comment:
//   answer ok|cancel|yes|no|N     answer the next message box
//   type TEXT                     TEXT (UTF-8, the rest of the line) is typed into the next input dialog
//   clipboard TEXT                the clipboard holds TEXT when the game starts
//   FRAME close                   the player closes the main window
//   FRAME activate|deactivate     the main window gains or loses the focus
//   FRAME minimize|restore
//   FRAME cursor X Y              the mouse moves (screen coordinates)
//   FRAME quit                    the engine is asked to end
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace shell {

struct HeadlessEvent {
    uint64_t frame;
    std::string action;
    int x, y;
};

struct HeadlessScript {
    std::vector<int> answers;
    std::vector<std::string> typed;     // Shift-JIS, in order
    bool hasClipboard = false;
    std::string clipboard;              // Shift-JIS
    std::vector<HeadlessEvent> events;  // in file order
};

// Parses a script; false with a message naming the line on a bad line.
bool ParseHeadlessScript(const std::string& text, HeadlessScript* out, std::string* error);

}  // namespace shell
