// sysvars.cpp -- readable names, types and sizes of the system variables (numbers below 1000) and the key table.
#include "qvcc/sysvars.h"

#include <string>

namespace qvcc {

namespace {

using base::kVarInt;
using base::kVarReal;
using base::kVarStr;

// One row per named system variable; number is the variable number written to the definitions, and
// the numbers in kSysVars are unique but not contiguous.
struct SysVarRow {
    int number;
    const char* name;   // written after "$sys."
    // One of kVarInt, kVarReal or kVarStr, copied unchanged into VarInfo::type.
    uint8_t type;
    // A size such as 8192 becomes one dimension of 8192 elements; 0 adds no dimension at all.
    uint32_t size;      // elements of the single dimension, 0 for a scalar
    // Only rows marked writable accept LET from scripts; every key-table variable except the
    // keyindex ones is writable.
    bool writable;
    // Set only for rows 50, 51, 52 and 70, whose subscript is a reference rather than an element
    // index.
    bool accessor;
};

// The gaps in the numbering are taken by the key-table variables: with 124 keys those fill
// 147..270, 281..404 and 415..538, and the joystick rows at 276, 409 and 543 start right after the
// spare room of each range.
constexpr SysVarRow kSysVars[] = {
    {0, "date", kVarInt, 16, false, false},          // now: year..millisecond; 8-15 at engine start
    {1, "clock", kVarInt, 5, false, false},          // millisecond clock, four game clocks
    {2, "os_version", kVarInt, 0, false, false},
    {3, "graphics_version", kVarInt, 0, false, false},
    {4, "sound_enabled", kVarInt, 0, false, false},
    {5, "memory_total", kVarInt, 0, false, false},
    {6, "memory_load", kVarInt, 0, false, false},
    {7, "memory_free", kVarInt, 0, false, false},
    {9, "folder_readonly", kVarInt, 0, false, false},
    {10, "pi", kVarReal, 0, false, false},
    {11, "debug_mode", kVarInt, 0, false, false},
    {12, "args", kVarStr, 9, false, false},          // program path, then the command-line arguments
    {13, "arg_count", kVarInt, 0, false, false},
    {14, "file_list", kVarStr, 8192, false, false},  // dropped or listed file names
    {15, "file_count", kVarInt, 0, true, false},
    {48, "loop_counter", kVarInt, 0, false, false},
    {49, "const999", kVarInt, 0, false, false},
    {50, "int_at", kVarInt, 1, true, true},          // indirect access through a reference
    {51, "real_at", kVarReal, 1, true, true},
    {52, "str_at", kVarStr, 1, true, true},
    {53, "param_int", kVarInt, 16, true, false},
    {54, "param_real", kVarReal, 16, true, false},
    {55, "param_str", kVarStr, 16, false, false},
    {56, "param_given", kVarInt, 16, false, false},
    {57, "param_int_given", kVarInt, 16, false, false},
    {58, "param_real_given", kVarInt, 16, false, false},
    {59, "param_str_given", kVarInt, 16, false, false},
    {60, "result_int", kVarInt, 16, false, false},
    {61, "result_real", kVarReal, 16, false, false},
    {62, "result_str", kVarStr, 16, false, false},
    {63, "result_given", kVarInt, 16, false, false},
    {64, "result_int_given", kVarInt, 16, false, false},
    {65, "result_real_given", kVarInt, 16, false, false},
    {66, "result_str_given", kVarInt, 16, false, false},
    {67, "thread_int", kVarInt, 16, false, false},
    {68, "thread_real", kVarReal, 16, false, false},
    {69, "thread_str", kVarStr, 16, false, false},
    {70, "type_at", kVarInt, 1, false, true},
    {103, "program_folder", kVarStr, 0, false, false},
    {104, "data_folder", kVarStr, 0, false, false},
    {105, "save_folder", kVarStr, 0, false, false},
    {106, "appdata_folder", kVarStr, 0, false, false},
    {107, "documents_folder", kVarStr, 0, false, false},
    {108, "format_version", kVarInt, 0, false, false},
    {109, "frame_count", kVarInt, 0, false, false},
    {110, "pass_count", kVarInt, 0, false, false},
    {111, "game_time", kVarInt, 0, false, false},
    {112, "save_scheme", kVarInt, 0, false, false},
    {113, "device_switch", kVarInt, 0, false, false},
    {114, "screen_depth", kVarInt, 0, false, false},
    {115, "screen_width", kVarInt, 0, false, false},
    {116, "screen_height", kVarInt, 0, false, false},
    {117, "request_maximize", kVarInt, 0, true, false},
    {118, "request_minimize", kVarInt, 0, true, false},
    {119, "request_close", kVarInt, 0, true, false},
    {120, "request_caption", kVarInt, 0, true, false},
    {121, "settings_switch", kVarInt, 0, false, false},
    {122, "message_text", kVarStr, 0, true, false},
    {123, "message_widths", kVarStr, 0, true, false},
    {124, "game_value", kVarInt, 0, false, false},
    {125, "thread_name", kVarStr, 0, false, false},
    {126, "thread_count", kVarInt, 0, false, false},
    {127, "char", kVarStr, 256, false, false},       // the one-byte string of the element's code
    {128, "layer_path", kVarStr, 0, true, false},
    {129, "sound_path", kVarStr, 0, false, false},
    {130, "thread_path", kVarStr, 0, false, false},
    {131, "menu_path", kVarStr, 0, true, false},
    {132, "menu_command", kVarInt, 0, true, false},
    {133, "mouse_x", kVarInt, 0, false, false},
    {134, "mouse_x0", kVarInt, 0, false, false},
    {135, "mouse_x1", kVarInt, 0, false, false},
    {136, "mouse_x2", kVarInt, 0, false, false},
    {137, "mouse_x3", kVarInt, 0, false, false},
    {138, "mouse_y", kVarInt, 0, false, false},
    {139, "mouse_y0", kVarInt, 0, false, false},
    {140, "mouse_y1", kVarInt, 0, false, false},
    {141, "mouse_y2", kVarInt, 0, false, false},
    {142, "mouse_y3", kVarInt, 0, false, false},
    {143, "zero", kVarInt, 0, false, false},
    {144, "key_frames", kVarInt, 1024, true, false}, // frame counter by key index
    {145, "last_key", kVarInt, 0, true, false},
    {146, "last_button", kVarInt, 0, true, false},
    {276, "joy_up_frames", kVarInt, 16, true, false},
    {277, "joy_down_frames", kVarInt, 16, true, false},
    {278, "joy_left_frames", kVarInt, 16, true, false},
    {279, "joy_right_frames", kVarInt, 16, true, false},
    {280, "joy_button_frames", kVarInt, 512, true, false},
    {409, "press_extra", kVarInt, 0, true, false},
    {410, "joy_up_presses", kVarInt, 16, true, false},
    {411, "joy_down_presses", kVarInt, 16, true, false},
    {412, "joy_left_presses", kVarInt, 16, true, false},
    {413, "joy_right_presses", kVarInt, 16, true, false},
    {414, "joy_button_presses", kVarInt, 512, true, false},
    {543, "joy_up_index", kVarInt, 16, false, false},
    {544, "joy_down_index", kVarInt, 16, false, false},
    {545, "joy_left_index", kVarInt, 16, false, false},
    {546, "joy_right_index", kVarInt, 16, false, false},
    {547, "joy_button_index", kVarInt, 512, false, false},
};

// index is the byte stored in the key table; name becomes the suffix after "key.", "press." and
// "keyindex.".
struct KeyRow {
    uint8_t index;      // key index 0..255
    const char* name;
};
// Entries of the key table, in order; system variables 147+n, 281+n and 415+n address entry n.
constexpr KeyRow kKeys[] = {
    {0x00, "any"}, {0x01, "mouse_left"}, {0x02, "mouse_right"}, {0x04, "mouse_middle"},
    {0x05, "wheel_up"}, {0x06, "wheel_down"}, {0x07, "mouse_move"},
    {0x08, "backspace"}, {0x09, "tab"}, {0x0D, "enter"}, {0x10, "shift"}, {0x11, "control"},
    {0x12, "alt"}, {0x13, "pause"}, {0x1B, "escape"}, {0x20, "space"}, {0x21, "page_up"},
    {0x22, "page_down"}, {0x23, "end"}, {0x24, "home"}, {0x25, "left"}, {0x26, "up"},
    {0x27, "right"}, {0x28, "down"}, {0x2C, "print_screen"}, {0x2D, "insert"}, {0x2E, "delete"},
    {0x2F, "help"},
    {0x30, "d0"}, {0x31, "d1"}, {0x32, "d2"}, {0x33, "d3"}, {0x34, "d4"}, {0x35, "d5"}, {0x36, "d6"},
    {0x37, "d7"}, {0x38, "d8"}, {0x39, "d9"},
    {0x41, "a"}, {0x42, "b"}, {0x43, "c"}, {0x44, "d"}, {0x45, "e"}, {0x46, "f"}, {0x47, "g"},
    {0x48, "h"}, {0x49, "i"}, {0x4A, "j"}, {0x4B, "k"}, {0x4C, "l"}, {0x4D, "m"}, {0x4E, "n"},
    {0x4F, "o"}, {0x50, "p"}, {0x51, "q"}, {0x52, "r"}, {0x53, "s"}, {0x54, "t"}, {0x55, "u"},
    {0x56, "v"}, {0x57, "w"}, {0x58, "x"}, {0x59, "y"}, {0x5A, "z"},
    {0x60, "num0"}, {0x61, "num1"}, {0x62, "num2"}, {0x63, "num3"}, {0x64, "num4"}, {0x65, "num5"},
    {0x66, "num6"}, {0x67, "num7"}, {0x68, "num8"}, {0x69, "num9"}, {0x6A, "num_multiply"},
    {0x6B, "num_add"}, {0x6C, "num_separator"}, {0x6D, "num_subtract"}, {0x6E, "num_decimal"},
    {0x6F, "num_divide"},
    {0x70, "f1"}, {0x71, "f2"}, {0x72, "f3"}, {0x73, "f4"}, {0x74, "f5"}, {0x75, "f6"}, {0x76, "f7"},
    {0x77, "f8"}, {0x78, "f9"}, {0x79, "f10"}, {0x7A, "f11"}, {0x7B, "f12"}, {0x7C, "f13"},
    {0x7D, "f14"}, {0x7E, "f15"}, {0x7F, "f16"}, {0x80, "f17"}, {0x81, "f18"}, {0x82, "f19"},
    {0x83, "f20"}, {0x84, "f21"}, {0x85, "f22"}, {0x86, "f23"}, {0x87, "f24"},
    {0x90, "num_lock"}, {0x91, "scroll_lock"}, {0xA0, "left_shift"}, {0xA1, "right_shift"},
    {0xA2, "left_control"}, {0xA3, "right_control"}, {0xA4, "left_alt"}, {0xA5, "right_alt"},
    {0xBA, "semicolon"}, {0xBB, "plus"}, {0xBC, "comma"}, {0xBD, "minus"}, {0xBE, "period"},
    {0xBF, "slash"}, {0xC0, "backquote"}, {0xDB, "left_bracket"}, {0xDC, "backslash"},
    {0xDD, "right_bracket"}, {0xDE, "quote"}, {0xE2, "oem102"},
};
// The count fixes the three generated ranges: 147..270, 281..404 and 415..538.
static_assert(std::size(kKeys) == 124, "kKeys: 7 mouse entries and the 117 scanned keyboard keys");
// 128 is the limit because each range could then reach 274, 408 and 542, still below the table
// rows at 276, 409 and 543.
static_assert(std::size(kKeys) <= 128, "key-table entries 0..127 have their own system variables");

}  // namespace

// Pushes all kSysVars rows in table order, then three variables per key entry interleaved, so the
// appended entries are not sorted by number; every one is marked system, with category 1 and scope
// kScopeKeep.
void AddSystemVariables(std::vector<VarInfo>& vars) {
    // A size of 0 leaves dims empty, which is how a scalar is represented.
    auto add = [&](int number, std::string name, uint8_t type, uint32_t size, bool writable, bool accessor) {
        VarInfo v;
        v.name = std::move(name);
        v.number = number;
        v.type = type;
        if (size) v.dims.push_back(size);
        v.scope = base::kScopeKeep;
        v.category = 1;
        v.system = true;
        v.writable = writable;
        v.accessor = accessor;
        vars.push_back(std::move(v));
    };
    // The "sys." prefix is added here while the table holds the bare name, so row 10 becomes
    // "sys.pi".
    for (const SysVarRow& r : kSysVars) add(r.number, std::string("sys.") + r.name, r.type, r.size, r.writable, r.accessor);
    for (size_t n = 0; n < std::size(kKeys); ++n) {
        // For entry n = 9 ("enter") this adds 156 "key.enter", 290 "press.enter" and 424
        // "keyindex.enter"; the first two accept LET, the index variable does not.
        add(147 + int(n), std::string("key.") + kKeys[n].name, kVarInt, 0, true, false);
        add(281 + int(n), std::string("press.") + kKeys[n].name, kVarInt, 0, true, false);
        add(415 + int(n), std::string("keyindex.") + kKeys[n].name, kVarInt, 0, false, false);
    }
}

// Entry n holds kKeys[n].index; every entry from 124 up to the end of the array stays 0 from the
// value-initialisation of t.
std::array<uint8_t, base::kKeyTableSize> KeyTable() {
    std::array<uint8_t, base::kKeyTableSize> t{};
    for (size_t n = 0; n < std::size(kKeys); ++n) t[n] = kKeys[n].index;
    // WriteCommands appends this array as the final bytes of the commands file.
    return t;
}

}  // namespace qvcc
