// input.h -- the keyboard, mouse and joystick state the engine samples once
// a frame, and the dropped-file list of a window message.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/ui.h"

namespace platform {

// The thread's keyboard state: 256 bytes by virtual-key code, bit 7 set
// while the key (or mouse button) is down. False when it cannot be read.
bool GetKeyboardState(uint8_t keys[256]);
// Clears the thread's keyboard state (every key up).
void ClearKeyboardState();
// Screen coordinates into the window's client coordinates; false when the
// window does not exist.
bool ScreenToClient(WindowHandle w, int* x, int* y);

// Joysticks of the system's joystick driver: how many it offers (0 or less
// without a driver), and one reading.
struct JoystickReading {
    uint32_t x = 0x7FFF, y = 0x7FFF;  // 0..0xFFFF, 0x7FFF centred
    uint32_t buttons = 0;             // bit b: button b down
};
int JoystickDeviceCount();
// False when the joystick cannot be read now (unplugged, no driver); the
// reading is then left as it was.
bool ReadJoystick(int id, JoystickReading* out);

// The files of a WM_DROPFILES message: how many, and the name of one into a
// buffer of `size` bytes (cut to fit, always terminated), with whether it is
// a folder. Finish releases the drop.
uint32_t DroppedFileCount(uintptr_t drop);
bool DroppedFileName(uintptr_t drop, uint32_t index, char* buf, size_t size, bool* folder);
void FinishDrop(uintptr_t drop);

}  // namespace platform
