// device.h -- the graphics device path: starting and releasing the device,
// sprite textures, the device frame that draws window 0's device sprites and
// reads the image back into the capture layer, device loss and the one-way
// fall-back to processor drawing. The device itself is platform::g_gpu.
#pragma once
#include <cstdint>

#include "graphics/layer.h"
#include "platform/gpu.h"

namespace graphics {

struct DeviceSettings {
    int32_t tileWidthLimit = 512;   // the configured tile limits
    int32_t tileHeightLimit = 256;
    bool skipHardware = false;      // start from the second vertex-processing choice
    int filterMode = 0;             // 3..0 for the drawing methods 0..3
    platform::GpuFilters filters{1, 1, 255};
    bool renderTargetMode = false;  // draw every frame, no read-back, skip window 0's composition
    bool presentSmoothing = false;  // the processor present scales bilinearly
    // The whole screen's saturation and colour balance, applied to the
    // device image as it is read back (128 and 0x808080 leave it alone).
    int32_t screenSaturation = 128;
    uint32_t screenColourBalance = 0x808080u;
};
extern DeviceSettings g_deviceSettings;

struct DeviceState {
    bool started;          // a device exists
    bool resetRequested;   // recreate the device at the next frame (also the display state's renderer reset)
    bool capsTraced;
    platform::GpuCaps caps;
    void* window;
    int32_t width, height;  // back buffer: window 0's client size
    int64_t spritesDrawn;   // in the last device frame
};
extern DeviceState g_device;

// The trace hook takes the texts of failures while drawing and the
// progress lines; it discards them unless a test or the debug log puts
// another routine in its place.
using DeviceTraceFn = void (*)(const char* text);
extern DeviceTraceFn g_deviceTrace;

// Back to the values at process load (releases nothing).
void ResetDeviceState();

// Starts the device for the window; 0 when it runs, nonzero after its message.
int InitialiseDevice(void* window, int32_t width, int32_t height);
// Releases the device and everything made on it (sprite textures stay with
// their layers; release them first when the device goes for good).
void ReleaseDevice();
// The start-up check: initialises the device while it is in use; 1 when it
// could not be started (the caller falls back and shows the message).
int StartDevice(void* window, int32_t width, int32_t height);
// Drawing goes to the processor for the rest of the process: device in use
// off, smoothing on, filter mode 0, every sprite texture and the device gone.
void FallBackToProcessor();

// The character-animation add-on "QVEmote.dll": loaded at start when the
// machine may use it; its ordinal 1 starts the add-on's driver (0: started).
// True when it loaded and started: device in use and the add-on active are
// then set. Freed at shutdown.
bool LoadCharacterAnimationAddOn();
void FreeCharacterAnimationAddOn();

// Cuts the layer's pixels into tile textures on the device (old ones are
// released first). False after its message.
bool BuildSpriteTextures(Layer* l, int32_t tileWidthLimit, int32_t tileHeightLimit);
void ReleaseSpriteTextures(Layer* l);

// Draws window 0's device sprites and reads the image back into the capture
// layer when its size is the client size. Does nothing without a device,
// or without a capture layer outside render-target mode.
void DeviceFrame();

}  // namespace graphics
