// headless_input.cpp -- the keyboard state, joysticks and dropped-file lists
// of the headless machine, set by the player script or a test.
#include <cstring>
#include <map>
#include <mutex>

#include "platform/headless/headless.h"
#include "platform/input.h"

namespace platform::headless {

// One record behind one mutex, written by the test-side setters in headless and read by the
// engine-side functions in platform.
struct InputMachine {
    std::mutex m;
    // One byte per virtual key, where 0x80 marks the key as down.
    uint8_t keys[256] = {};
    int joystickDevices = 0;
    JoystickReading joysticks[16];
    bool unreadable[16] = {};  // unplugged while the engine reads it
    // Pending drops by the id MakeDrop handed out. Ids start at 1, so 0 never names a drop.
    std::map<uintptr_t, std::vector<DroppedFile>> drops;
    uintptr_t nextDrop = 1;
};

static InputMachine& I() {
    static InputMachine i;
    return i;
}

// nextDrop returns to 1, so drop ids repeat after a reset.
void ResetInputMachine() {
    InputMachine& i = I();
    std::lock_guard g(i.m);
    std::memset(i.keys, 0, sizeof i.keys);
    i.joystickDevices = 0;
    for (auto& j : i.joysticks) j = JoystickReading{};
    for (bool& u : i.unreadable) u = false;
    i.drops.clear();
    i.nextDrop = 1;
}

void SetKeyDown(int vk, bool down) {
    if (vk < 0 || vk > 255) return;
    std::lock_guard g(I().m);
    I().keys[vk] = down ? 0x80 : 0;
}

bool KeyDown(int vk) {
    if (vk < 0 || vk > 255) return false;
    std::lock_guard g(I().m);
    return (I().keys[vk] & 0x80) != 0;
}

void SetJoystickDevices(int count) {
    std::lock_guard g(I().m);
    I().joystickDevices = count;
}

// A slot may be filled beyond joystickDevices; ReadJoystick decides whether it is visible.
void SetJoystick(int id, uint32_t x, uint32_t y, uint32_t buttons) {
    if (id < 0 || id >= 16) return;
    std::lock_guard g(I().m);
    I().joysticks[id] = JoystickReading{x, y, buttons};
}

void SetJoystickReadable(int id, bool readable) {
    if (id < 0 || id >= 16) return;
    std::lock_guard g(I().m);
    I().unreadable[id] = !readable;
}

// The files stay listed under the id until FinishDrop erases them.
uintptr_t MakeDrop(std::vector<DroppedFile> files) {
    std::lock_guard g(I().m);
    uintptr_t id = I().nextDrop++;
    I().drops[id] = std::move(files);
    return id;
}

bool DropPending(uintptr_t drop) {
    std::lock_guard g(I().m);
    return I().drops.count(drop) != 0;
}

}  // namespace platform::headless

namespace platform {

using headless::I;

// Copies all 256 bytes and never fails.
bool GetKeyboardState(uint8_t keys[256]) {
    std::lock_guard g(I().m);
    std::memcpy(keys, I().keys, 256);
    return true;
}

void ClearKeyboardState() {
    std::lock_guard g(I().m);
    std::memset(I().keys, 0, sizeof I().keys);
}

int JoystickDeviceCount() {
    std::lock_guard g(I().m);
    return I().joystickDevices;
}

bool ReadJoystick(int id, JoystickReading* out) {
    std::lock_guard g(I().m);
    // Fails for an id outside 0..15, at or above the device count, or marked unreadable. Example:
    // with 2 devices, id 2 fails even if its slot holds a reading.
    if (id < 0 || id >= 16 || id >= I().joystickDevices || I().unreadable[id]) return false;
    *out = I().joysticks[id];
    return true;
}

uint32_t DroppedFileCount(uintptr_t drop) {
    std::lock_guard g(I().m);
    auto it = I().drops.find(drop);
    return it == I().drops.end() ? 0 : uint32_t(it->second.size());
}

// At most size - 1 bytes are copied and then terminated. Example: with size 4, "abcdef" comes back
// as "abc". A size of 0 fails without writing.
bool DroppedFileName(uintptr_t drop, uint32_t index, char* buf, size_t size, bool* folder) {
    std::lock_guard g(I().m);
    auto it = I().drops.find(drop);
    if (it == I().drops.end() || index >= it->second.size() || size == 0) return false;
    const auto& f = it->second[index];
    const size_t n = f.name.size() < size - 1 ? f.name.size() : size - 1;
    std::memcpy(buf, f.name.data(), n);
    buf[n] = 0;
    *folder = f.folder;
    return true;
}

// After this, DropPending is false and the count is 0.
void FinishDrop(uintptr_t drop) {
    std::lock_guard g(I().m);
    I().drops.erase(drop);
}

}  // namespace platform
