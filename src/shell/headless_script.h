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
//   FRAME menu ID | menu path A/B the player picks an item of the menu bar
//   popup ID | popup path A/B | popup none   the answer to the next pop-up menu
// Player input (docs/headless.md lists them in full):
//   FRAME key down|up NAME|CODE   FRAME mouse X Y (client)   FRAME button down|up left|right|middle
//   FRAME wheel NOTCHES           FRAME drop PATH...          FRAME size EDGE WIDTH HEIGHT
//   FRAME maximize                FRAME closebox              FRAME fullscreen on|off
//   FRAME joystick ID X Y BUTTONS
#pragma once
#include <cstdint>
#include <istream>
#include <string>
#include <vector>

namespace shell {

struct HeadlessEvent {
    uint64_t frame;
    std::string action;
    int x, y;
    // Player input actions: their numbers and names.
    std::vector<int64_t> values;
    std::vector<std::string> names;
};

// The answer to a pop-up menu: an item id, or a caption path (Shift-JIS,
// captions joined by "/"); neither dismisses the menu.
struct PopupChoice {
    uint32_t id = 0;
    std::string path;
};

struct HeadlessScript {
    std::vector<int> answers;
    std::vector<PopupChoice> popups;    // in order
    std::vector<std::string> typed;     // Shift-JIS, in order
    bool hasClipboard = false;
    std::string clipboard;              // Shift-JIS
    std::vector<HeadlessEvent> events;  // in file order
};

// Parses the words after a player input action into the event. Returns 1
// when the action is one of them and its words are good, -1 with *error
// when they are not, 0 for any other action.
int ParsePlayerInputAction(std::istream& words, HeadlessEvent* ev, std::string* error);
// The virtual-key code of a key name ("a", "enter", "f5", "0x41", "65"), or -1.
int KeyCodeByName(const std::string& name);

// Parses a script; false with a message naming the line on a bad line.
bool ParseHeadlessScript(const std::string& text, HeadlessScript* out, std::string* error);

}  // namespace shell
