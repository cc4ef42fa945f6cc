// command_catalogue.cpp -- the table of the 121 command slots.
#include "vm/command_catalogue.h"

#include "runtime/error_report.h"
#include "vm/interpreter.h"
#include "vm/script_file.h"

namespace vm {

// Indexed by command number; `CmdNotBuilt` reads the row at a command's number, so rows must stay
// in command order. Each row gives the name, a description and the subsystem that implements the
// command. A null name marks an unassigned slot, which is always paired with `kSubNone`. Filling a
// slot means replacing its row in place rather than inserting one, or every later row moves to the
// wrong number.
const CatalogueRow kCatalogue[base::kCommandCount] = {
    {"NOP_0", "does nothing", kSubVm},
    {"LAYER", "creates, loads or changes a layer", kSubGraphics},
    {"IMAGE_PROCESS", "image-processing operations on layers (filters, resizing, text drawing)", kSubGraphics},
    {"LAYER_DELETE", "deletes a layer or a layer set with its children", kSubGraphics},
    {"LAYER_INFO", "reads one attribute of a layer into a variable", kSubGraphics},
    {"CLIP_SET", "puts a text on the clipboard", kSubVm},
    {"CLIP_GET", "reads the clipboard text into a string variable", kSubVm},
    {"CSV_READ", "reads the comma-separated fields of a file into a string array", kSubVm},
    {"CSV_COUNT", "counts the comma-separated fields of a file", kSubVm},
    {"NOP_9", "does nothing", kSubVm},
    {"MESSAGE_BOX", "modal message box with a choice of buttons, or a text-input dialog", kSubVm},
    {"ELSE_IF", "conditional branch inside an IF block", kSubVm},
    {"EMOTE", "drives the character-animation player of a layer", kSubGraphics},
    {"END", "ends the program, optionally restarting it", kSubVm},
    {"ERROR_CHECK", "sets the per-command error switches", kSubVm},
    {"RESERVED_15", "evaluates its arguments, nothing else", kSubVm},
    {nullptr, "unassigned", kSubNone},
    {nullptr, "unassigned", kSubNone},
    {nullptr, "unassigned", kSubNone},
    {nullptr, "unassigned", kSubNone},
    {"FILE", "file and folder operations, preloading, saving a layer as an image", kSubVm},
    {"FILE_FIND", "tests for a folder or file, reads a file size, finds the associated program", kSubVm},
    {"FLASH_OPEN", "opens a Flash movie in a child window", kSubVideo},
    {"FLASH_CLOSE", "closes the Flash window", kSubVideo},
    {"FLASH_INFO", "reads a state value or a variable of the Flash movie", kSubVideo},
    {"VAR_REAL", "declares a real variable or array", kSubVm},
    {"TEXT_STYLE", "sets text-style attributes", kSubText},
    {"TEXT_INFO", "reads a text-style attribute or font information", kSubText},
    {"FRAMERATE", "sets the frame rate and the frame-skip switch", kSubVm},
    {nullptr, "unassigned", kSubNone},
    {nullptr, "unassigned", kSubNone},
    {nullptr, "unassigned", kSubNone},
    {nullptr, "unassigned", kSubNone},
    {nullptr, "unassigned", kSubNone},
    {nullptr, "unassigned", kSubNone},
    {nullptr, "unassigned", kSubNone},
    {nullptr, "unassigned", kSubNone},
    {nullptr, "unassigned", kSubNone},
    {nullptr, "unassigned", kSubNone},
    {nullptr, "unassigned", kSubNone},
    {nullptr, "unassigned", kSubNone},
    {nullptr, "unassigned", kSubNone},
    {"GOTO", "jumps to a label", kSubVm},
    {"GOSUB", "calls a label as a subroutine with parameters", kSubVm},
    {"IF", "opens a conditional block", kSubVm},
    {"ELSE", "last branch of an IF block", kSubVm},
    {"BLOCK_EXIT", "leaves the n-th enclosing IF block", kSubVm},
    {"BLOCK_REPEAT", "tests the n-th enclosing IF block again", kSubVm},
    {"END_IF", "closes an IF block", kSubVm},
    {"INPUT_MODE", "switches keyboard, joystick and mouse input on or off", kSubInput},
    {"VAR_INT", "declares an integer variable or array", kSubVm},
    {"NOP_51", "does nothing; its arguments are not evaluated", kSubVm},
    {"LABEL_EXISTS", "stores whether a label exists", kSubVm},
    {"LET", "assignment with plain or compound operators", kSubVm},
    {"LOAD", "loads save data", kSubSave},
    {"LOOP", "opens a counted loop", kSubVm},
    {"BREAK", "leaves the n-th enclosing loop", kSubVm},
    {"CONTINUE", "goes on with the next pass of the n-th enclosing loop", kSubVm},
    {"LOOP_END", "closes a loop", kSubVm},
    {nullptr, "unassigned", kSubNone},
    {"MATH", "mathematical functions, random integers, CRC-32, formula text", kSubVm},
    {"PERSPECTIVE", "position and scale by the depth-based perspective formula", kSubVm},
    {"MENU", "creates or changes a menu node", kSubWindows},
    {"MENUSET", "shows a pop-up menu built from a menu node", kSubWindows},
    {"MENU_DELETE", "deletes a menu node", kSubWindows},
    {"MENU_INFO", "reads a property of a menu node", kSubWindows},
    {"RESERVED_66", "evaluates its arguments, nothing else", kSubVm},
    {"RESERVED_67", "evaluates its arguments, nothing else", kSubVm},
    {"RESERVED_68", "evaluates its arguments, nothing else", kSubVm},
    {"CURSOR", "mouse cursor from a layer, cursor position", kSubGraphics},
    {"MOVIE_PLAY", "plays a movie in a child window", kSubVideo},
    {"MOVIE_STOP", "stops that movie", kSubVideo},
    {"MOVIE_INFO", "reads the state of that movie", kSubVideo},
    {"OGV_PLAY", "plays a Theora movie into a layer", kSubVideo},
    {"OGV_CLOSE", "stops the Theora movie", kSubVideo},
    {"OGV_INFO", "reads the Theora movie state", kSubVideo},
    {"RESERVED_76", "evaluates its arguments, nothing else", kSubVm},
    {"NOP_77", "does nothing", kSubVm},
    {"REG_READ", "reads a registry value into a variable", kSubVm},
    {"RETURN", "returns from a GOSUB with results", kSubVm},
    {"NOP_80", "does nothing", kSubVm},
    {"TEXT_END", "ends and publishes the collected message text", kSubVm},
    {"NOP_82", "does nothing", kSubVm},
    {"NOP_83", "does nothing", kSubVm},
    {"NOP_84", "does nothing", kSubVm},
    {nullptr, "unassigned", kSubNone},
    {"SAVE", "writes save data", kSubSave},
    {"MEMSAVE_CLEAR", "discards pending save blocks", kSubSave},
    {"RESERVED_88", "evaluates its arguments, nothing else", kSubVm},
    {"SOUND", "creates, loads, plays or controls a sound channel", kSubAudio},
    {"SOUND_DELETE", "deletes a sound channel", kSubAudio},
    {"SOUND_INFO", "reads a property of a sound channel", kSubAudio},
    {"VAR_STR", "declares a string variable or array", kSubVm},
    {"ENGINE_SET", "engine behaviour switches", kSubVm},
    {"SCRIPT_LIST", "reads the script list", kSubVm},
    {"THREAD", "creates or changes a script thread", kSubVm},
    {"THREAD_END", "ends a script thread", kSubVm},
    {"THREAD_INFO", "reads the state of a script thread", kSubVm},
    {"TEXTFILE_READ", "reads the lines of a text file into a string array", kSubVm},
    {"RESERVED_99", "evaluates its arguments, nothing else", kSubVm},
    {"TRAYICON", "window or tray icon from a layer, tray menu", kSubGraphics},
    {"RESERVED_101", "evaluates its arguments, nothing else", kSubVm},
    {"VAR_EDIT", "edits variables (substrings, conversions, array resizing)", kSubVm},
    {"VAR_INFO", "reads facts about a variable", kSubVm},
    {"WAIT", "suspends the thread for frames or milliseconds", kSubVm},
    {"WINDOW", "creates or changes an engine window", kSubWindows},
    {"WINDOW_HIDE", "hides an engine window", kSubWindows},
    {"WINDOW_INFO", "reads window position, size or state", kSubWindows},
    {"TEXT", "appends literal message text", kSubVm},
    {"LAYER_FRAMES", "attaches a frame-sequence file to a layer", kSubGraphics},
    {"LAYER_FRAMES_FREE", "releases a layer's frame sequence", kSubGraphics},
    {"LAYER_FRAMES_INFO", "reads frame-sequence information", kSubGraphics},
    {"TEXT_VALUE", "appends the text of a value to the message text", kSubVm},
    {nullptr, "unassigned", kSubNone},
    {nullptr, "unassigned", kSubNone},
    {nullptr, "unassigned", kSubNone},
    {"DEBUG", "developer functions", kSubDebug},
    {nullptr, "unassigned", kSubNone},
    {nullptr, "unassigned", kSubNone},
    {nullptr, "unassigned", kSubNone},
    {nullptr, "unassigned", kSubNone},
};

// Maps a subsystem to the readable text used in the "command not built" error, so the message
// names the missing part of the engine as well as the command.
const char* SubsystemName(CatalogueSubsystem s) {
    switch (s) {
        case kSubNone: return "none";
        // The virtual-machine subsystem covers the interpreter's own commands, including the no-op
        // and reserved rows.
        case kSubVm: return "script virtual machine";
        case kSubGraphics: return "graphics";
        case kSubAudio: return "audio";
        case kSubVideo: return "video";
        case kSubText: return "text";
        case kSubSave: return "save data";
        case kSubWindows: return "windows and menus";
        case kSubInput: return "input";
        case kSubDebug: return "developer functions";
    }
    // Reached only for a value outside the enumerators, such as one converted from an integer. A
    // new subsystem needs its own case here, or its errors show "?".
    return "?";
}

// Handler for commands whose subsystem is not in this build. It finds the command's catalogue
// number through the current script's number list, reports `kErrCommandNotBuilt` with the command
// name and subsystem name, and always returns -1 like other failing handlers. Any lookup step that
// fails degrades to "?" and "none" rather than reading out of bounds.
int CmdNotBuilt() {
    // There may be no current thread; `number` then stays -1.
    const ScriptThread* t = g_interpreter.currentThread;
    int number = -1;
    // Each step is checked before the next is read: thread present, script index within the list,
    // script file loaded, and command index within that file's number list. Any failed step leaves
    // `number` at -1.
    if (t && t->script < g_scriptList.files.size() && g_scriptList.files[t->script] &&
        g_interpreter.currentCommand < g_scriptList.files[t->script]->numbers.size())
        number = g_scriptList.files[t->script]->numbers[g_interpreter.currentCommand];
    // A number outside 0 to `base::kCommandCount`-1 gives no row, so the report falls back to "?"
    // and "none".
    const CatalogueRow* row = number >= 0 && number < base::kCommandCount ? &kCatalogue[number] : nullptr;
    // An unassigned row also gives "?", because its name is null, and its subsystem `kSubNone`
    // gives "none". A built command number with a real row gives its name and subsystem; for
    // example, number 22 reports FLASH_OPEN under video.
    runtime::ReportError(runtime::kErrCommandNotBuilt, true, row && row->name ? row->name : "?",
                         SubsystemName(row ? row->subsystem : kSubNone));
    // Returning -1 after the report lets the caller treat this like any other failing command.
    return -1;
}

}  // namespace vm
