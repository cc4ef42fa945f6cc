// input.h -- keyboard, mouse and joystick state as scripts see it. Once a
// frame the engine samples the devices into key bytes and runs each key
// index through a small state machine that keeps a signed frame counter
// (frames held, or minus the frames since release) and a press counter.
// Scripts read and write the counters through system variables.
#pragma once
#include <atomic>
#include <cstdint>

#include "platform/input.h"

namespace runtime {

// The key index space.
inline constexpr int kKeyIndexes = 1024;
inline constexpr int kKeyAny = 0;
inline constexpr int kKeyMouseLeft = 1, kKeyMouseRight = 2, kKeyMouseMiddle = 4;
inline constexpr int kKeyWheelUp = 5, kKeyWheelDown = 6, kKeyMouseMoved = 7;
inline constexpr int kMaxJoysticks = 16;
inline constexpr int kJoystickFirstIndex = 384, kJoystickStride = 36;
inline constexpr int kJoystickButtons = 32;
// Index of joystick j's direction d (0 up, 1 down, 2 left, 3 right) and button b.
constexpr int JoystickDirectionIndex(int j, int d) { return kJoystickFirstIndex + kJoystickStride * j + d; }
constexpr int JoystickButtonIndex(int j, int b) { return kJoystickFirstIndex + 4 + kJoystickStride * j + b; }

// The keyboard keys processed each frame, by virtual-key code, in order.
inline constexpr int kScannedKeyCount = 117;
extern const uint8_t kScannedKeys[kScannedKeyCount];

enum KeyState : int8_t { kReleased = 0, kHeld = 2 };
enum CursorRequest : uint8_t { kCursorNoRequest = 0, kCursorShow = 1, kCursorHide = 2 };

struct InputState {
    uint8_t keyByte[kKeyIndexes] = {};    // bit 7: down in this frame's sample
    int8_t state[kKeyIndexes] = {};
    int64_t frames[kKeyIndexes] = {};
    int64_t presses[kKeyIndexes] = {};
    uint8_t keyboardOn = 1, mouseOn = 1, joystickOn = 0;
    int32_t joystickCount = 0;
    uint8_t joystickPresent = 0;
    platform::JoystickReading joysticks[kMaxJoysticks];
    int32_t activeWindow = -1;            // first active engine window, -1 none
    // Written by the window procedure between frames.
    std::atomic<uint8_t> mouseMoved{0};
    std::atomic<int16_t> wheelDelta{0};
    // The cursor.
    uint8_t cursorShown = 1;
    uint8_t cursorRequest = kCursorNoRequest;
    uint8_t autoHide = 1;
    uint32_t hideDelay = 2500;            // milliseconds
    uint8_t menuBarShown = 0;             // the full-screen menu bar is on screen
    // A caption drag requested by a click: the window and the click's lParam.
    int32_t captionDragWindow = -1;
    intptr_t captionDragParam = 0;
};
extern InputState g_input;

// One frame of the state machine for one index.
inline void StepKey(InputState& in, int index) {
    const bool down = (in.keyByte[index] & 0x80) != 0;
    if (in.state[index] == kHeld) {
        if (down) ++in.frames[index];
        else {
            in.frames[index] = -1;
            in.state[index] = kReleased;
        }
    } else if (down) {
        in.frames[index] = 1;
        in.state[index] = kHeld;
        ++in.presses[index];
    } else {
        --in.frames[index];
    }
}

// Before each frame (main thread): which engine window is active, the key
// bytes from the keyboard state, each window's mouse position.
void SampleInput();
// Frame step: mouse, keyboard and joysticks through the state machine, the
// automatic cursor hiding and the pending cursor request. `now` is the
// pacer's current frame time and `clock` the millisecond clock.
void ProcessInput(uint32_t now, uint32_t clock);
// Asks the joystick driver how many joysticks exist; true when at least one.
bool CountJoysticks();
// Shows the cursor at the next request when it is hidden.
void ShowCursorNow();

// What scripts write into a frame counter: a released key keeps only a
// negative value, a held key only a positive one; anything else stores 0.
// Indexes outside the table are ignored.
void WriteKeyCounter(int64_t index, int64_t value);
int64_t ReadKeyCounter(int64_t index);          // 0 outside the table
int64_t ReadPressCounter(int64_t index);        // 0 outside the table
void WritePressCounter(int64_t index, int64_t value);

// INPUT_MODE's switches: each given value's low byte becomes that switch;
// a null pointer leaves the switch alone. Switching the mouse off hides
// the cursor, switching it on shows it.
void SetInputSwitches(const int64_t* keyboard, const int64_t* joystick, const int64_t* mouse);

// Puts the tables, switches and cursor state back to their values at load.
void ResetInput();

}  // namespace runtime
