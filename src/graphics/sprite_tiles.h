// sprite_tiles.h -- the arithmetic of device sprites, shared by the device
// frame and every device implementation: how a sprite is cut into texture
// tiles, where a tile's four corners land on the back buffer with their
// texture coordinates, and which texture factor and blend state a blend
// mode draws with. Nothing here talks to a device.
#pragma once
#include <cstdint>

#include "platform/gpu.h"

namespace graphics {

inline constexpr int kMaxTiles = 32;           // columns, and likewise rows
inline constexpr int32_t kSmallestTile = 16;
inline constexpr int32_t kLargestTile = 8192;
inline constexpr int32_t kNarrowSpriteColumn = 512;

// The limits a tiling obeys; a limit of 0 or less means "none".
struct TileLimits {
    int32_t deviceWidth, deviceHeight;        // the device's largest texture
    int32_t configuredWidth, configuredHeight;
    int32_t spriteWidth, spriteHeight;        // the sprite's own tile limits
};

enum class TilingResult { Ok, TooManyColumns, TooManyRows };

struct Tiling {
    int columns, rows;
    int32_t widths[kMaxTiles];   // texture width of each column
    int32_t heights[kMaxTiles];  // texture height of each row
    // For TooManyRows: the height still uncovered when the 33rd row was due.
    int32_t rowsRest;
};

// Cuts a width x height sprite into tiles. Each column is the smallest power
// of two from 16 to 8192 holding the width still left, cut down to the
// limits; a sprite narrower than 512 starts from a 512 column. Rows the same
// (without the 512 rule). More than 32 columns or rows fails.
TilingResult ComputeTiling(int32_t width, int32_t height, const TileLimits& limits, Tiling* out);

// Where tile (column, row) starts in the sprite and how much of the sprite
// it holds (the last tile of a row or column holds the remainder).
struct TileRect {
    int32_t x, y;           // in sprite pixels
    int32_t width, height;  // image part
    int32_t textureWidth, textureHeight;
};
TileRect TileAt(const Tiling& t, int32_t spriteWidth, int32_t spriteHeight, int column, int row);

// The placement of a sprite, in the layer's stored units.
struct SpritePlacement {
    int64_t fineX, fineY;    // 1/100 pixel
    int64_t scaleX, scaleY;  // 1/100 percent
    int64_t pivotX, pivotY;  // 1/100 pixel, from the sprite's top left
    float yaw, pitch, roll;  // 1/100 degree
    bool plain;              // drawn by the character-animation add-on: 100 %, no rotation
};

// A 3 x 3 rotation for row vectors (v' = v M): roll about z, then pitch
// about x, then yaw about y; angles in radians.
struct Rotation {
    float m[3][3];
};
Rotation YawPitchRoll(float yaw, float pitch, float roll);

// The four corners of a tile in triangle-strip order (top left, top right,
// bottom left, bottom right) with positions and the first texture
// coordinate pair set; z 0, rhw 1, diffuse 0xFFFFFFFF.
void TileVertices(const SpritePlacement& p, const TileRect& tile, platform::GpuVertex out[4]);

// Texture factor and blend state for a stored blend mode.
uint32_t TextureFactor(int blendMode, int32_t alpha);
platform::GpuBlend BlendFor(int blendMode);

}  // namespace graphics
