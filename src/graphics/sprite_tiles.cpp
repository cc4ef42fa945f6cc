// sprite_tiles.cpp -- tiling, tile corners and blend states of device sprites.
#include "graphics/sprite_tiles.h"

#include <algorithm>
#include <cmath>

namespace graphics {
namespace {

int32_t PowerOfTwoHolding(int32_t rest) {
    // The size doubles from kSmallestTile until it holds rest or reaches kLargestTile. It can
    // exceed rest, so a last tile's texture may be larger than the part it covers.
    int32_t s = kSmallestTile;
    while (s < rest && s < kLargestTile) s <<= 1;
    return s;
}

int32_t CutToLimits(int32_t size, int32_t a, int32_t b, int32_t c) {
    for (int32_t limit : {a, b, c})
        if (limit > 0) size = std::min(size, limit);
    return size;
}

// Fills sizes[] for one axis; false when more than 32 are needed, with the
// size still uncovered in *rest.
bool CutAxis(int32_t total, bool narrowRule, int32_t la, int32_t lb, int32_t lc, int32_t sizes[kMaxTiles], int* count,
             int32_t* rest) {
    // A negative total counts as 0, which yields no tiles and success.
    int32_t left = std::max<int32_t>(total, 0);
    int n = 0;
    while (left > 0) {
        if (n == kMaxTiles) {
            *count = n;
            *rest = left;
            return false;
        }
        // A sprite narrower than kNarrowSpriteColumn gets one first column of that width, subject
        // to the limits, instead of a power of two.
        const int32_t want = narrowRule && n == 0 && total < kNarrowSpriteColumn ? kNarrowSpriteColumn
                                                                               : PowerOfTwoHolding(left);
        const int32_t s = CutToLimits(want, la, lb, lc);
        sizes[n++] = s;
        // left goes negative when the last tile overshoots, which ends the loop.
        left -= s;
    }
    *count = n;
    *rest = 0;
    return true;
}

}  // namespace

TilingResult ComputeTiling(int32_t width, int32_t height, const TileLimits& lim, Tiling* out) {
    *out = Tiling{};
    int32_t rest = 0;
    // On failure the column remainder is dropped and rows are never cut, so out keeps the empty
    // rows of Tiling{}; only the row remainder is kept.
    if (!CutAxis(width, true, lim.deviceWidth, lim.configuredWidth, lim.spriteWidth, out->widths, &out->columns, &rest))
        return TilingResult::TooManyColumns;
    if (!CutAxis(height, false, lim.deviceHeight, lim.configuredHeight, lim.spriteHeight, out->heights, &out->rows,
                 &out->rowsRest))
        return TilingResult::TooManyRows;
    return TilingResult::Ok;
}

TileRect TileAt(const Tiling& t, int32_t spriteWidth, int32_t spriteHeight, int column, int row) {
    TileRect r{};
    // A tile's origin is the sum of the tile sizes before it.
    for (int c = 0; c < column; ++c) r.x += t.widths[c];
    for (int i = 0; i < row; ++i) r.y += t.heights[i];
    r.textureWidth = t.widths[column];
    r.textureHeight = t.heights[row];
    // The visible part is cut at the sprite edge. Example: widths 256 and 64 for a sprite 300
    // wide: column 1 has x 256, texture 64 and width 44.
    r.width = std::min(r.textureWidth, spriteWidth - r.x);
    r.height = std::min(r.textureHeight, spriteHeight - r.y);
    return r;
}

Rotation YawPitchRoll(float yaw, float pitch, float roll) {
    const float cy = std::cos(yaw), sy = std::sin(yaw);
    const float cp = std::cos(pitch), sp = std::sin(pitch);
    const float cr = std::cos(roll), sr = std::sin(roll);
    // Rz(roll) * Rx(pitch) * Ry(yaw), each in the row-vector form.
    Rotation r;
    r.m[0][0] = cr * cy + sr * sp * sy;
    r.m[0][1] = sr * cp;
    r.m[0][2] = sr * sp * cy - cr * sy;
    r.m[1][0] = cr * sp * sy - sr * cy;
    r.m[1][1] = cr * cp;
    r.m[1][2] = sr * sy + cr * sp * cy;
    r.m[2][0] = cp * sy;
    r.m[2][1] = -sp;
    r.m[2][2] = cp * cy;
    return r;
}

void TileVertices(const SpritePlacement& p, const TileRect& tile, platform::GpuVertex out[4]) {
    constexpr float kRadiansPerDegree = 0.017453292f;
    // Positions are in hundredths of a pixel; the -0.5 is the half-pixel shift.
    const float x = float(double(p.fineX) / 100.0 - 0.5);
    const float y = float(double(p.fineY) / 100.0 - 0.5);
    // Scales are in 1/10000, so 10000 is 100 %. Plain sprites use 1 and the identity rotation that
    // YawPitchRoll(0, 0, 0) returns.
    const float sx = p.plain ? 1.0f : float(double(p.scaleX) / 10000.0);
    const float sy = p.plain ? 1.0f : float(double(p.scaleY) / 10000.0);
    const float px = float(double(p.pivotX) / 100.0);
    const float py = float(double(p.pivotY) / 100.0);
    const Rotation r = p.plain ? YawPitchRoll(0, 0, 0)
                               : YawPitchRoll(p.yaw / 100.0f * kRadiansPerDegree, p.pitch / 100.0f * kRadiansPerDegree,
                                              p.roll / 100.0f * kRadiansPerDegree);
    // Texture coordinates from 16.16 texel positions: the image part's edges
    // over the texture's size. With the half-pixel shift of the position,
    // pixel centres fall on texel centres at 100 %.
    const int64_t u1 = int64_t(tile.width) << 16, v1 = int64_t(tile.height) << 16;
    // The fraction of the texture the image covers; for example, width 44 in a 64 texture gives
    // 0.6875.
    const float uRight = float(double(u1) / double(int64_t(tile.textureWidth) << 16));
    const float vBottom = float(double(v1) / double(int64_t(tile.textureHeight) << 16));
    const float cornersX[4] = {0, float(tile.width), 0, float(tile.width)};
    const float cornersY[4] = {0, 0, float(tile.height), float(tile.height)};
    const float us[4] = {0, uRight, 0, uRight};
    const float vs[4] = {0, 0, vBottom, vBottom};
    for (int i = 0; i < 4; ++i) {
        // Each corner is taken relative to the pivot and scaled, then rotated by the matrix's x/y
        // part. The pivot and position are then added back.
        const float rx = (float(tile.x) + cornersX[i] - px) * sx;
        const float ry = (float(tile.y) + cornersY[i] - py) * sy;
        platform::GpuVertex& v = out[i];
        v = platform::GpuVertex{};
        v.x = x + px + rx * r.m[0][0] + ry * r.m[1][0];
        v.y = y + py + rx * r.m[0][1] + ry * r.m[1][1];
        v.z = 0.0f;
        // rhw 1 marks the vertex as already in screen coordinates.
        v.rhw = 1.0f;
        v.diffuse = 0xFFFFFFFFu;
        v.uv[0][0] = us[i];
        v.uv[0][1] = vs[i];
    }
}

uint32_t TextureFactor(int blendMode, int32_t alpha) {
    switch (blendMode) {
        // For these modes the clamped alpha is repeated in all four bytes; for example, 128 gives
        // 0x80808080. Every other mode gets only an opaque alpha byte.
        case 0: case 1: case 2: case 3: case 5: case 6: case 7: case 9: {
            const uint32_t a = uint32_t(std::clamp<int32_t>(alpha, 0, 255));
            return a * 0x01010101u;
        }
        default:
            return 0xFF000000u;
    }
}

platform::GpuBlend BlendFor(int blendMode) {
    using F = platform::GpuBlendFactor;
    using O = platform::GpuBlendOp;
    using C = platform::GpuColourSource;
    switch (blendMode) {
        case 1: return {F::SrcAlpha, F::One, O::Add, C::Texture};
        case 2: return {F::SrcAlpha, F::One, O::RevSubtract, C::Texture};
        case 3: return {F::Zero, F::SrcColour, O::Add, C::TowardWhite};
        case 5: return {F::InvDestColour, F::One, O::Add, C::TowardBlack};
        case 6: return {F::One, F::One, O::Max, C::TowardBlack};
        case 7: return {F::One, F::One, O::Min, C::TowardWhite};
        case 9: return {F::InvDestColour, F::InvSrcColour, O::Add, C::TowardBlack};
        // Mode 0 and every unlisted mode use the usual source-over blend, source times its alpha
        // plus destination times one minus that alpha.
        default: return {F::SrcAlpha, F::InvSrcAlpha, O::Add, C::Texture};
    }
}

}  // namespace graphics
