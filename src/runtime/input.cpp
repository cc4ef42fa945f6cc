// input.cpp -- sampling the devices, the per-frame state machine of every
// key index, joysticks, the automatic hiding of the cursor and the counter
// writes of scripts.
#include "runtime/input.h"

#include <cstring>

#include "platform/time.h"
#include "platform/ui.h"
#include "runtime/window_records.h"

namespace runtime {

InputState g_input;

// ProcessInput steps the keys in this order. Every entry is an index into the first 256 key bytes,
// the part that GetKeyboardState fills.
const uint8_t kScannedKeys[kScannedKeyCount] = {
    0x08, 0x09, 0x0D, 0x10, 0x11, 0x12, 0x13, 0x1B, 0x20,                          // editing and modifiers
    0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28,                                // paging and arrows
    0x2C, 0x2D, 0x2E, 0x2F,                                                        // print, insert, delete, help
    0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39,                    // digits
    0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4A, 0x4B, 0x4C, 0x4D,  // letters
    0x4E, 0x4F, 0x50, 0x51, 0x52, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5A,
    0x60, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6A, 0x6B, 0x6C,  // numeric pad
    0x6D, 0x6E, 0x6F,
    0x70, 0x71, 0x72, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7A, 0x7B,        // F1-F24
    0x7C, 0x7D, 0x7E, 0x7F, 0x80, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87,
    0x90, 0x91,                                                                    // locks
    0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5,                                            // left and right modifiers
    0xBA, 0xBB, 0xBC, 0xBD, 0xBE, 0xBF, 0xC0, 0xDB, 0xDC, 0xDD, 0xDE,              // punctuation
    0xE2,                                                                          // 102-key extra key
};

void SampleInput() {
    InputState& in = g_input;
    // The first active record wins when several are active.
    in.activeWindow = -1;
    for (int i = 0; i < kWindowCount; ++i)
        if (g_windows.records[i].active) {
            in.activeWindow = i;
            break;
        }
    if (in.activeWindow < 0) {
        // No engine window has the focus: every key reads as up from now on.
        std::memset(in.keyByte, 0, sizeof in.keyByte);
        // Also clears the platform's keyboard state, so stale key bytes are not read back later.
        platform::ClearKeyboardState();
        return;
    }
    // A failed read makes every key read as up this frame. Only the first 256 bytes come from the
    // keyboard. The joystick bytes from index 384 on are written by ProcessJoysticks.
    if (!platform::GetKeyboardState(in.keyByte)) std::memset(in.keyByte, 0, 256);

    int sx = 0, sy = 0;
    platform::GetCursorPos(&sx, &sy);
    const DisplayState& d = g_windows.display;
    for (int i = 0; i < kWindowCount; ++i) {
        WindowRecord& r = g_windows.records[i];
        int x = sx, y = sy;
        // A window with no handle, or whose conversion fails, gets position 0,0 and counts as far
        // outside. ProcessInput then starts no new mouse press in it, and for window 0
        // AutoHideCursor reveals the cursor.
        if (!r.handle || !platform::ScreenToClient(r.handle, &x, &y)) {
            r.mouseX = r.mouseY = 0;
            r.farOutside = 1;
            continue;
        }
        Point p{x, y};
        // Only window 0 is mapped through the view offset and view into game coordinates. Other
        // windows keep their client coordinates.
        if (i == 0) p = ClientToGame(p, d.viewOffset, d.view, {r.width, r.height});
        r.mouseX = p.x;
        r.mouseY = p.y;
        r.farOutside = FarOutside(p, {r.width, r.height}, d.viewOffset, d.view);
    }
}

static void ProcessJoysticks(InputState& in) {
    if (!in.joystickPresent) return;
    const int count = in.joystickCount < kMaxJoysticks ? in.joystickCount : kMaxJoysticks;
    for (int j = 0; j < count; ++j) {
        platform::JoystickReading& r = in.joysticks[j];
        platform::ReadJoystick(j, &r);  // a failed read keeps the last position
        uint8_t* b = &in.keyByte[JoystickDirectionIndex(j, 0)];
        // Axes are centred on 0x7FFF: below it means up or left, above it down or right, and
        // exactly 0x7FFF means neither. Example: y = 0 sets only the up byte.
        b[0] = r.y < 0x7FFF ? 0x80 : 0;
        b[1] = r.y > 0x7FFF ? 0x80 : 0;
        b[2] = r.x < 0x7FFF ? 0x80 : 0;
        b[3] = r.x > 0x7FFF ? 0x80 : 0;
        // Button k's bit goes to byte 4 + k. Since the stride of 36 is 4 directions plus 32
        // buttons, the StepKey loop covers every byte written.
        for (int k = 0; k < kJoystickButtons; ++k) b[4 + k] = (r.buttons >> k) & 1u ? 0x80 : 0;
        for (int k = 0; k < kJoystickStride; ++k) StepKey(in, JoystickDirectionIndex(j, k));
    }
}

void ShowCursorNow() {
    InputState& in = g_input;
    // Only queues the request; ProcessInput passes it to the platform at the end of the frame.
    if (in.cursorShown) return;
    g_windows.records[0].cursorTimerRunning = 0;
    in.cursorRequest = kCursorShow;
    in.cursorShown = 1;
}

static void AutoHideCursor(InputState& in, uint32_t now, uint32_t clock) {
    WindowRecord& w = g_windows.records[0];
    // The timer starts on the first call with auto-hide on. It restarts only after a reveal has
    // stopped it. Example: a start of 1000 and a delay of 2500 hide the cursor once `now` passes
    // 3500.
    if (in.autoHide && !w.cursorTimerRunning) {
        w.cursorTimerRunning = 1;
        w.cursorTimerStart = clock;
    }
    if (!w.cursorTimerRunning) return;
    if (w.cursorTimerStart + in.hideDelay < now && in.cursorShown) {
        in.cursorRequest = kCursorHide;
        in.cursorShown = 0;
    }
    // With auto-hide off, a running timer can still hide the cursor, but nothing below reveals it.
    if (!in.autoHide) return;
    // The frame counters were stepped earlier in this frame, so a value above 0 means the button
    // is down or the mouse moved now.
    const bool reveal = w.farOutside || in.menuBarShown ||
                        (in.frames[kKeyMouseMoved] > 0 && w.revealOnMove) ||
                        ((in.frames[kKeyMouseLeft] > 0 || in.frames[kKeyMouseRight] > 0 || in.frames[kKeyMouseMiddle] > 0) &&
                         w.revealOnButtons) ||
                        ((in.frames[kKeyWheelUp] > 0 || in.frames[kKeyWheelDown] > 0) && w.revealOnWheel);
    if (reveal) {
        // Needed even when the cursor is already shown: ShowCursorNow then returns early, and the
        // timer must stop so the next call starts it afresh.
        w.cursorTimerRunning = 0;
        ShowCursorNow();
    }
}

void ProcessInput(uint32_t now, uint32_t clock) {
    InputState& in = g_input;
    if (in.mouseOn) {
        if (in.activeWindow >= 0 && in.activeWindow < kWindowCount) {
            // A released index (counter 0 or below) has its byte cleared, so no press starts. A
            // held one keeps its byte and goes on counting. Wheel and motion are not set here.
            if (g_windows.records[in.activeWindow].farOutside) {
                // Outside the window no press starts; one in progress goes on.
                for (int k : {1, 2, 4, 5, 6, 7})
                    if (in.frames[k] <= 0) in.keyByte[k] = 0;
            } else {
                // Only the sign matters: one wheel direction per frame, however many notches.
                const int16_t wheel = in.wheelDelta.load(std::memory_order_relaxed);
                if (wheel > 0) in.keyByte[kKeyWheelUp] = 0x80;
                else if (wheel < 0) in.keyByte[kKeyWheelDown] = 0x80;
                // StepKey tests only bit 7 of this value.
                in.keyByte[kKeyMouseMoved] = in.mouseMoved.load(std::memory_order_relaxed);
            }
        }
        for (int k = 1; k <= 7; ++k) StepKey(in, k);
    }
    // Cleared every frame, even with the mouse off, so motion and wheel from a disabled period
    // never carry into a later frame.
    in.mouseMoved.store(0, std::memory_order_relaxed);
    in.wheelDelta.store(0, std::memory_order_relaxed);
    if (in.keyboardOn) {
        uint8_t any = 0;
        for (uint8_t vk : kScannedKeys) {
            any |= in.keyByte[vk];
            StepKey(in, vk);
        }
        // The any-key byte is the OR of the scanned keyboard bytes only. Mouse and joystick bytes
        // do not set it.
        in.keyByte[kKeyAny] = any & 0x80;
        StepKey(in, kKeyAny);
    }
    if (in.joystickOn) ProcessJoysticks(in);
    AutoHideCursor(in, now, clock);
    if (in.cursorRequest == kCursorShow) platform::ShowCursor(true);
    else if (in.cursorRequest == kCursorHide) platform::ShowCursor(false);
    // Cleared once applied, so each show or hide reaches the platform once.
    in.cursorRequest = kCursorNoRequest;
}

bool CountJoysticks() {
    InputState& in = g_input;
    const int n = platform::JoystickDeviceCount();
    if (n <= 0) {
        // A count of 0 or below is stored as given. joystickPresent 0 then makes ProcessJoysticks
        // return at once.
        in.joystickCount = n;
        in.joystickPresent = 0;
        return false;
    }
    in.joystickCount = n < kMaxJoysticks ? n : kMaxJoysticks;
    // Clears all 16 readings, so a first failed read keeps a default position rather than an old
    // one.
    for (auto& j : in.joysticks) j = platform::JoystickReading{};
    in.joystickPresent = 1;
    return true;
}

static bool InTable(int64_t index) { return index >= 0 && index < kKeyIndexes; }

void WriteKeyCounter(int64_t index, int64_t value) {
    if (!InTable(index)) return;
    InputState& in = g_input;
    // Example: on a held key, writing 5 stores 5 and writing -3 stores 0. On a released key,
    // writing -10 stores -10 and writing 4 stores 0. Writing 0 always stores 0.
    const bool keep = in.state[index] == kHeld ? value > 0 : value < 0;
    in.frames[index] = keep ? value : 0;
}
int64_t ReadKeyCounter(int64_t index) { return InTable(index) ? g_input.frames[index] : 0; }
int64_t ReadPressCounter(int64_t index) { return InTable(index) ? g_input.presses[index] : 0; }
void WritePressCounter(int64_t index, int64_t value) {
    if (InTable(index)) g_input.presses[index] = value;
}

void SetInputSwitches(const int64_t* keyboard, const int64_t* joystick, const int64_t* mouse) {
    InputState& in = g_input;
    // Only the low byte counts: a value of 256 turns the switch off.
    if (keyboard) in.keyboardOn = uint8_t(*keyboard);
    if (joystick) in.joystickOn = uint8_t(*joystick);
    if (mouse) {
        const uint8_t v = uint8_t(*mouse);
        // Only an exact change between 1 and 0 touches the cursor. A value such as 2 is stored
        // with no cursor request.
        if (in.mouseOn == 1 && v == 0) {
            in.cursorRequest = kCursorHide;
            in.cursorShown = 0;
        } else if (in.mouseOn == 0 && v == 1) {
            in.cursorRequest = kCursorShow;
            in.cursorShown = 1;
        }
        in.mouseOn = v;
    }
}

void ResetInput() {
    InputState& in = g_input;
    // Reset field by field, since the atomic members make InputState non-assignable.
    std::memset(in.keyByte, 0, sizeof in.keyByte);
    std::memset(in.state, 0, sizeof in.state);
    std::memset(in.frames, 0, sizeof in.frames);
    std::memset(in.presses, 0, sizeof in.presses);
    in.keyboardOn = in.mouseOn = 1;
    in.joystickOn = 0;
    in.joystickCount = 0;
    in.joystickPresent = 0;
    for (auto& j : in.joysticks) j = platform::JoystickReading{};
    in.activeWindow = -1;
    in.mouseMoved = 0;
    in.wheelDelta = 0;
    in.cursorShown = 1;
    in.cursorRequest = kCursorNoRequest;
    in.autoHide = 1;
    in.hideDelay = 2500;
    in.menuBarShown = 0;
    in.captionDragWindow = -1;
    in.captionDragParam = 0;
}

}  // namespace runtime
