// image_process.cpp -- pixel arithmetic of the image command.
#include "graphics/image_process.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/mt19937.h"
#include "graphics/blend.h"
#include "graphics/compose.h"
#include "graphics/workers.h"

namespace graphics {

// The hook starts bound to ComposeSetOnItsOwn.
ComposeSetForProcessingFn g_composeSetForProcessing = ComposeSetOnItsOwn;

int32_t ImageRowJob(const JobBlock& job) {
    const auto* p = static_cast<const ImageRowJobParams*>(job.params);
    // The worker gets its row range [first, end) from the job words and the callback from params.
    // It always returns 0.
    p->run(p->context, job.words[kJobWordFirstRow], job.words[kJobWordEndRow]);
    return 0;
}

namespace {

constexpr double kPi = 3.1415926535;

// Byte c of a pixel is channel c: 0 blue, 1 green, 2 red, 3 alpha, the same order Pack builds.
inline int Channel(uint32_t p, int c) { return int((p >> (8 * c)) & 0xFF); }
inline uint32_t Pack(int b, int g, int r, int a) {
    return uint32_t(b) | (uint32_t(g) << 8) | (uint32_t(r) << 16) | (uint32_t(a) << 24);
}
inline int Clamp255(int64_t v) { return int(v < 0 ? 0 : v > 255 ? 255 : v); }
// Out-of-range indexes repeat the edge pixel: ClampIndex(-3, 10) is 0 and ClampIndex(12, 10) is 9.
inline int64_t ClampIndex(int64_t i, int64_t n) { return i < 0 ? 0 : i >= n ? n - 1 : i; }

// Splits [0, rows) among the workers (or runs it here without a pool).
template <typename Fn>
void ForRows(int32_t code, int64_t rows, Fn fn) {
    const int workers = WorkerCount();
    // With fewer than two workers, or under 16 rows, fn runs here once over all rows.
    if (workers < 2 || rows < 16) {
        fn(int64_t(0), rows);
        return;
    }
    // The lambda captures nothing, so it converts to a plain function pointer, and ctx is the
    // address of fn. fn lives on this frame, so every row job has to be finished by the time
    // Dispatch returns.
    ImageRowJobParams params{[](void* ctx, int64_t begin, int64_t end) { (*static_cast<Fn*>(ctx))(begin, end); },
                             &fn};
    Dispatch(code, int32_t(rows), &params);
}

}  // namespace

// ---- filters -------------------------------------------------------------------------

void Brightness(PixelView v, int64_t amount) {
    // An amount of 128 changes nothing. For example, 200 adds 72 to blue, green and red, clamped
    // at 255, while alpha is kept. The table is built once, so each pixel costs three lookups.
    const int64_t d = amount - 128;
    uint8_t lut[256];
    for (int i = 0; i < 256; ++i) lut[i] = uint8_t(Clamp255(i + d));
    for (int64_t i = 0; i < v.width * v.height; ++i) {
        const uint32_t p = v.px[i];
        v.px[i] = Pack(lut[Channel(p, 0)], lut[Channel(p, 1)], lut[Channel(p, 2)], Channel(p, 3));
    }
}

void Threshold(PixelView v, int64_t amount) {
    // The colour sum is compared with three times amount. For example, with amount 100, a pixel of
    // 90, 100, 110 sums to 300 and becomes white; alpha is kept.
    const int64_t limit = 3 * amount;
    for (int64_t i = 0; i < v.width * v.height; ++i) {
        const uint32_t p = v.px[i];
        const int64_t sum = Channel(p, 0) + Channel(p, 1) + Channel(p, 2);
        v.px[i] = (p & 0xFF000000u) | (sum >= limit ? 0xFFFFFFu : 0u);
    }
}

void FlipTopBottom(PixelView v) {
    // Row y is swapped with row height - 1 - y. The middle row of an odd height stays in place.
    for (int64_t y = 0; y < v.height / 2; ++y) std::swap_ranges(v.Row(y), v.Row(y) + v.width, v.Row(v.height - 1 - y));
}

void MirrorLeftRight(PixelView v) {
    for (int64_t y = 0; y < v.height; ++y) std::reverse(v.Row(y), v.Row(y) + v.width);
}

void Negative(PixelView v) {
    // The XOR inverts blue, green and red and leaves alpha as it was.
    for (int64_t i = 0; i < v.width * v.height; ++i) v.px[i] ^= 0x00FFFFFFu;
}

void Sepia(PixelView v) {
    for (int64_t i = 0; i < v.width * v.height; ++i) {
        const uint32_t p = v.px[i];
        // The three weights add up to 1024, and the shift by 10 makes y the grey level times 2^20.
        // Each channel adds its own constant before the shift by 20, which moves it off grey, and
        // Clamp255 keeps the result in a byte.
        const int64_t y = (117 * int64_t(Channel(p, 0)) + 601 * int64_t(Channel(p, 1)) + 306 * int64_t(Channel(p, 2))) << 10;
        v.px[i] = Pack(Clamp255((y - 46347025) >> 20), Clamp255((y - 287585) >> 20), Clamp255((y + 18748416) >> 20),
                       Channel(p, 3));
    }
}

void Mosaic(PixelView v, int64_t block) {
    // A block of 1 or less, or an empty view, leaves the pixels unchanged.
    if (block <= 1 || v.width <= 0 || v.height <= 0) return;
    // A block boundary sits so that one block is centred on the centre.
    auto offset = [&](int64_t n) { return (((n - block) / 2) % block + block) % block; };
    const int64_t ox = offset(v.width), oy = offset(v.height);
    auto starts = [&](int64_t n, int64_t o) {
        std::vector<int64_t> s;
        // A boundary above 0 leaves a partial block before it.
        if (o > 0) s.push_back(0);
        for (int64_t p = o; p < n; p += block) s.push_back(p);
        s.push_back(n);
        return s;
    };
    const std::vector<int64_t> xs = starts(v.width, ox), ys = starts(v.height, oy);
    for (size_t by = 0; by + 1 < ys.size(); ++by)
        for (size_t bx = 0; bx + 1 < xs.size(); ++bx) {
            int64_t sum[3] = {0, 0, 0};
            // The boundaries strictly increase, so every block holds at least one pixel and count
            // is never 0.
            const int64_t count = (ys[by + 1] - ys[by]) * (xs[bx + 1] - xs[bx]);
            for (int64_t y = ys[by]; y < ys[by + 1]; ++y)
                for (int64_t x = xs[bx]; x < xs[bx + 1]; ++x)
                    for (int c = 0; c < 3; ++c) sum[c] += Channel(v.Row(y)[x], c);
            // Each channel is the truncated mean of the block. The alpha byte is 0 here so that
            // each pixel's own alpha can be ORed back in.
            const uint32_t colour = Pack(int(sum[0] / count), int(sum[1] / count), int(sum[2] / count), 0);
            for (int64_t y = ys[by]; y < ys[by + 1]; ++y)
                for (int64_t x = xs[bx]; x < xs[bx + 1]; ++x) v.Row(y)[x] = (v.Row(y)[x] & 0xFF000000u) | colour;
        }
}

void BlurWeights(int64_t r, int32_t* out) {
    r = std::clamp<int64_t>(r, 0, kMaxBlurRadius);
    const int64_t flat = r / 4;
    for (int64_t k = 0; k <= 2 * r; ++k) {
        const int64_t d = k > r ? k - r : r - k;
        const int64_t steps = d - flat;
        // Taps within r / 4 of the centre weigh 512, and each step beyond halves the weight until
        // it reaches 0 at ten steps. For example, with r = 8: the centre is 512, distance 3 is
        // 256, and distance 8 is 8.
        out[k] = steps <= 0 ? 512 : steps >= 10 ? 0 : 512 >> steps;
    }
}

namespace {

// One pass over lines of pixels: `line(i)` gives the i-th line's first pixel
// and the distance between its pixels. Each output pixel of a line is the
// weighted mean of the clipped window [p - r, p + r], the k-th pixel of the
// window taking weights[k] (all 1 for a box). Channels in `mask` (bit c for
// byte c) are replaced, the others kept.
void WindowPass(uint32_t* first, int64_t count, int64_t step, int64_t r, const int32_t* weights, unsigned mask,
                std::vector<uint32_t>& scratch) {
    scratch.assign(first, first + 0);
    scratch.resize(size_t(count));
    // The line is copied first because output is written in place. For columns, step is the row
    // width.
    for (int64_t i = 0; i < count; ++i) scratch[size_t(i)] = first[i * step];
    for (int64_t p = 0; p < count; ++p) {
        // Near the ends of a line the window is clipped, so fewer pixels are averaged.
        const int64_t lo = std::max<int64_t>(0, p - r), hi = std::min<int64_t>(count - 1, p + r);
        int64_t sum[4] = {0, 0, 0, 0}, total = 0;
        for (int64_t i = lo; i <= hi; ++i) {
            const int64_t w = weights ? weights[i - lo] : 1;
            const uint32_t px = scratch[size_t(i)];
            for (int c = 0; c < 4; ++c) sum[c] += w * Channel(px, c);
            total += w;
        }
        uint32_t out = scratch[size_t(p)];
        // If every weight in the window is 0, total is 0 and the pixel is kept as it was.
        if (total > 0)
            for (int c = 0; c < 4; ++c)
                if (mask & (1u << c))
                    out = (out & ~(0xFFu << (8 * c))) | (uint32_t(sum[c] / total) << (8 * c));
        first[p * step] = out;
    }
}

// The same with equal weights, by running sums (the box blurs).
void RunningBoxPass(uint32_t* first, int64_t count, int64_t step, int64_t r, unsigned mask,
                    std::vector<uint32_t>& scratch) {
    scratch.resize(size_t(count));
    for (int64_t i = 0; i < count; ++i) scratch[size_t(i)] = first[i * step];
    int64_t sum[4] = {0, 0, 0, 0};
    // hi only grows and lo follows it, so each pixel is added once and removed once. A line
    // therefore costs the same whatever r is; at p = 0 with r = 2 the window is [0, 2], so n = 3.
    int64_t lo = 0, hi = -1;  // the window currently summed
    for (int64_t p = 0; p < count; ++p) {
        const int64_t wantLo = std::max<int64_t>(0, p - r), wantHi = std::min<int64_t>(count - 1, p + r);
        while (hi < wantHi) {
            ++hi;
            for (int c = 0; c < 4; ++c) sum[c] += Channel(scratch[size_t(hi)], c);
        }
        while (lo < wantLo) {
            for (int c = 0; c < 4; ++c) sum[c] -= Channel(scratch[size_t(lo)], c);
            ++lo;
        }
        const int64_t n = hi - lo + 1;
        uint32_t out = scratch[size_t(p)];
        for (int c = 0; c < 4; ++c)
            if (mask & (1u << c)) out = (out & ~(0xFFu << (8 * c))) | (uint32_t(sum[c] / n) << (8 * c));
        first[p * step] = out;
    }
}

}  // namespace

void BoxBlurColour(PixelView v, int64_t r) {
    // The radius is at least 1. Mask 7 limits the blur to colour, leaving alpha, and rows are
    // blurred before columns.
    r = std::max<int64_t>(1, r);
    std::vector<uint32_t> scratch;
    for (int64_t y = 0; y < v.height; ++y) WindowPass(v.Row(y), v.width, 1, r, nullptr, 7u, scratch);
    for (int64_t x = 0; x < v.width; ++x) WindowPass(v.px + x, v.height, v.width, r, nullptr, 7u, scratch);
}

void WeightedBlur(PixelView v, int64_t r, bool alphaOnly) {
    r = std::clamp<int64_t>(r, 1, kMaxBlurRadius);
    int32_t w[2 * kMaxBlurRadius + 1];
    BlurWeights(r, w);
    // Mask 8 blurs alpha alone; mask 15 blurs all four channels.
    const unsigned mask = alphaOnly ? 8u : 15u;
    std::vector<uint32_t> scratch;
    for (int64_t y = 0; y < v.height; ++y) WindowPass(v.Row(y), v.width, 1, r, w, mask, scratch);
    for (int64_t x = 0; x < v.width; ++x) WindowPass(v.px + x, v.height, v.width, r, w, mask, scratch);
}

void BoxBlur(PixelView v, int64_t r, bool horizontal, bool vertical, bool alphaOnly) {
    // A radius of 0 or less does nothing. Either direction can be left out.
    if (r <= 0) return;
    const unsigned mask = alphaOnly ? 8u : 15u;
    std::vector<uint32_t> scratch;
    if (horizontal)
        for (int64_t y = 0; y < v.height; ++y) RunningBoxPass(v.Row(y), v.width, 1, r, mask, scratch);
    if (vertical)
        for (int64_t x = 0; x < v.width; ++x) RunningBoxPass(v.px + x, v.height, v.width, r, mask, scratch);
}

void Blacken(PixelView v) {
    // Colour is set to black and alpha is kept.
    for (int64_t i = 0; i < v.width * v.height; ++i) v.px[i] &= 0xFF000000u;
}

void Scatter(PixelView v, int64_t amount) {
    // The 24 orders of four things.
    static const uint8_t kOrders[24][4] = {
        {0, 1, 2, 3}, {0, 1, 3, 2}, {0, 2, 1, 3}, {0, 2, 3, 1}, {0, 3, 1, 2}, {0, 3, 2, 1},
        {1, 0, 2, 3}, {1, 0, 3, 2}, {1, 2, 0, 3}, {1, 2, 3, 0}, {1, 3, 0, 2}, {1, 3, 2, 0},
        {2, 0, 1, 3}, {2, 0, 3, 1}, {2, 1, 0, 3}, {2, 1, 3, 0}, {2, 3, 0, 1}, {2, 3, 1, 0},
        {3, 0, 1, 2}, {3, 0, 2, 1}, {3, 1, 0, 2}, {3, 1, 2, 0}, {3, 2, 0, 1}, {3, 2, 1, 0},
    };
    base::Mt19937 mt;
    base::MtSeed(mt, 5489u);  // the same scatter every time, so frames repeat
    // Half the amount gives the pass count, capped at 128. For example, amount 9 gives 4 passes,
    // with d from 1 to 4.
    const int64_t passes = std::clamp<int64_t>(amount / 2, 0, 128);
    for (int64_t pass = 0; pass < passes; ++pass) {
        // Pass k pairs pixels k + 1 apart: the blocks grow with every pass.
        const int64_t d = pass + 1;
        // Squares 2d apart are shuffled at their four corners, which are d apart. Pixels past the
        // last full square in either direction stay where they are.
        for (int64_t y = 0; y + d < v.height; y += 2 * d)
            for (int64_t x = 0; x + d < v.width; x += 2 * d) {
                uint32_t* at[4] = {&v.Row(y)[x], &v.Row(y)[x + d], &v.Row(y + d)[x], &v.Row(y + d)[x + d]};
                const uint32_t was[4] = {*at[0], *at[1], *at[2], *at[3]};
                // Each square draws one of the 24 orders, so every permutation of its four corners
                // is possible.
                const uint8_t* order = kOrders[base::MtNext(mt) % 24];
                for (int k = 0; k < 4; ++k) *at[k] = was[order[k]];
            }
    }
}

void Wave(PixelView v, int64_t amount, int64_t phase, bool horizontal, bool vertical) {
    if (v.width <= 0 || v.height <= 0) return;
    auto offset = [](double value) {
        // trunc, held to a range any position clamp absorbs
        return int64_t(std::clamp(std::trunc(value), -1e15, 1e15));
    };
    const double a = double(amount);
    // The phase is taken within one turn before it is added to row and column numbers.
    phase %= 360;  // the angle only, so row + phase cannot overflow
    std::vector<int64_t> dx(size_t(v.height), 0), dy(size_t(v.width), 0);
    if (horizontal)
        for (int64_t r = 0; r < v.height; ++r)
            dx[size_t(r)] = offset(a * std::sin(double((r + phase) % 360) * kPi / 180));
    if (vertical)
        for (int64_t c = 0; c < v.width; ++c)
            dy[size_t(c)] = offset(std::cos(double((c + phase) % 360) * kPi / 180) * a);
    // The pixels are copied first because every output reads from the unchanged source.
    std::vector<uint32_t> src(v.px, v.px + v.width * v.height);
    for (int64_t y = 0; y < v.height; ++y)
        for (int64_t x = 0; x < v.width; ++x) {
            // Offsets that reach past an edge read the edge pixel.
            const int64_t sx = ClampIndex(x + dx[size_t(y)], v.width);
            const int64_t sy = ClampIndex(y + dy[size_t(x)], v.height);
            v.Row(y)[x] = src[size_t(sy * v.width + sx)];
        }
}

void Swirl(PixelView v, int64_t amount) {
    if (v.width <= 0 || v.height <= 0) return;
    const double cx = (v.width - 1) / 2.0, cy = (v.height - 1) / 2.0;
    const double edge = std::sqrt(cx * cx + cy * cy);
    // A zero distance to the corner means a 1 x 1 image, which is left unchanged.
    if (edge <= 0) return;
    // amount is in tenths of a degree, so 900 turns the centre by 90 degrees. The turn falls
    // linearly to 0 at the corners.
    const double centreAngle = double(amount % 36000) / 10 * kPi / 180;
    std::vector<uint32_t> src(v.px, v.px + v.width * v.height);
    for (int64_t y = 0; y < v.height; ++y)
        for (int64_t x = 0; x < v.width; ++x) {
            const double dx = x - cx, dy = y - cy;
            const double t = centreAngle * (1 - std::sqrt(dx * dx + dy * dy) / edge);
            const double c = std::cos(t), s = std::sin(t);
            // Each output pixel's offset from the centre is turned by t to find its source, which
            // is rounded to the nearest pixel and clamped to the image.
            const int64_t sx = ClampIndex(int64_t(std::floor(cx + c * dx - s * dy + 0.5)), v.width);
            const int64_t sy = ClampIndex(int64_t(std::floor(cy + s * dx + c * dy + 0.5)), v.height);
            v.Row(y)[x] = src[size_t(sy * v.width + sx)];
        }
}

void Saturate(PixelView v, int64_t value) {
    for (int64_t y = 0; y < v.height; ++y) {
        uint8_t* row = reinterpret_cast<uint8_t*>(v.Row(y));
        // The value is clamped to the range 0 to 256 before it is passed for each row.
        SaturationRow(row, row, v.width, int32_t(std::clamp<int64_t>(value, 0, 256)));
    }
}

void ColourBalance(PixelView v, int64_t colour) {
    for (int64_t y = 0; y < v.height; ++y) {
        uint8_t* row = reinterpret_cast<uint8_t*>(v.Row(y));
        // Only the low 24 bits of colour are passed on.
        ColourBalanceRow(row, row, v.width, uint32_t(colour) & 0xFFFFFFu);
    }
}

// ---- rotation ------------------------------------------------------------------------

namespace {

int64_t NormalisedAngle(int64_t degrees) {
    int64_t a = degrees % 360;
    // The result is in [0, 360); for example, -90 gives 270.
    return a < 0 ? a + 360 : a;
}

}  // namespace

// True only for multiples of 180, where Rotate copies every pixel from the source and so never
// writes the cleared value.
bool RotationKeepsAlphaFlag(int64_t degrees) { return NormalisedAngle(degrees) % 180 == 0; }

void Rotate(ConstPixelView src, PixelView dst, int64_t degrees, RotateMode mode) {
    const int64_t w = src.width, h = src.height;
    // The destination must have the same size as the source; otherwise nothing is written.
    if (w <= 0 || h <= 0 || dst.width != w || dst.height != h) return;
    const int64_t angle = NormalisedAngle(degrees);
    if (angle == 0) {
        std::memcpy(dst.px, src.px, size_t(w * h) * 4);
        return;
    }
    if (angle == 180) {
        for (int64_t y = 0; y < h; ++y)
            for (int64_t x = 0; x < w; ++x) dst.Row(y)[x] = src.Row(h - 1 - y)[w - 1 - x];
        return;
    }
    const double theta = double(angle) * kPi / 180;
    // Cosine and sine are held as 16.16 fixed-point numbers.
    const int64_t c16 = int64_t(std::cos(theta) * 65536), s16 = int64_t(std::sin(theta) * 65536);
    const int64_t cx = w / 2, cy = h / 2;
    const bool right = angle == 90 || angle == 270;
    const bool smooth = mode == RotateMode::kSmooth && !right;
    // 90 and 270 degrees always use nearest samples and clear what falls outside. At other angles,
    // kNearestKeep leaves those pixels as the destination had them.
    const bool clear = mode != RotateMode::kNearestKeep || right;
    auto inside = [&](int64_t x, int64_t y) { return x >= 0 && y >= 0 && x < w && y < h; };
    for (int64_t y = 0; y < h; ++y) {
        // Start of the row, then stepped along it.
        int64_t sx = (cx << 16) + c16 * (0 - cx) - s16 * (y - cy);
        int64_t sy = (cy << 16) + s16 * (0 - cx) + c16 * (y - cy);
        uint32_t* out = dst.Row(y);
        for (int64_t x = 0; x < w; ++x, sx += c16, sy += s16) {
            // Arithmetic shifts round down, so points just left of or above the image give -1 and
            // fall outside.
            const int64_t x0 = sx >> 16, y0 = sy >> 16;
            if (!inside(x0, y0)) {
                if (clear) out[x] = 0;
                continue;
            }
            if (!smooth) {
                out[x] = src.Row(y0)[x0];
                continue;
            }
            // The neighbouring taps come from the next step along the row, not from x0 + 1 and y0
            // + 1.
            const int64_t x1 = (sx + c16) >> 16, y1 = (sy + s16) >> 16;
            if (!inside(x1, y0) || !inside(x0, y1) || !inside(x1, y1)) {
                // At the rotated edge: the nearest sample.
                out[x] = src.Row(y0)[x0];
                continue;
            }
            // The top 8 bits of each 16-bit fraction become the blend weights.
            const int64_t fx = (sx >> 8) & 255, fy = (sy >> 8) & 255;
            const uint32_t p00 = src.Row(y0)[x0], p10 = src.Row(y0)[x1], p01 = src.Row(y1)[x0], p11 = src.Row(y1)[x1];
            uint32_t result = 0;
            for (int c = 0; c < 4; ++c) {
                const int64_t top = Channel(p00, c) + ((int64_t(Channel(p10, c) - Channel(p00, c)) * fx) >> 8);
                const int64_t bottom = Channel(p01, c) + ((int64_t(Channel(p11, c) - Channel(p01, c)) * fx) >> 8);
                result |= uint32_t(Clamp255(top + (((bottom - top) * fy) >> 8))) << (8 * c);
            }
            out[x] = result;
        }
    }
}

// ---- scaling -------------------------------------------------------------------------

namespace {

// Where each output position samples, in 16.16 source pixels with pixel
// centres at .5: origin + (2i + 1) * step / 2.
struct Axis {
    int64_t origin, step;
    // For example, with origin 0 and step 2.0 (a halving), output 0 samples at 1.0 and output 1 at
    // 3.0 in source pixels.
    int64_t Centre(int64_t i) const { return origin + ((2 * i + 1) * step) / 2; }
};

bool MakeAxis(int64_t fineFirst, int64_t fineLast, int64_t target, Axis* out) {
    // Values far outside any image are held where the arithmetic stays exact.
    constexpr int64_t kLimit = int64_t(1) << 30;
    fineFirst = std::clamp(fineFirst, -kLimit, kLimit);
    fineLast = std::clamp(fineLast, -kLimit, kLimit);
    // Fine values are hundredths of a pixel and both ends are inclusive, hence the added 100. For
    // example, 0 to 900 spans 10 pixels; with target 5 the step is exactly 2.0.
    const int64_t span = fineLast - fineFirst + 100;
    if (span <= 0 || target <= 0) return false;
    out->origin = fineFirst * 65536 / 100;
    out->step = (span << 16) / (100 * target);
    // A span that is tiny next to the target gives step 0, which is refused.
    return out->step > 0;
}

// Per output column: the two source columns and the 16-bit weight.
struct LinearTaps {
    std::vector<int32_t> i0, i1;
    std::vector<uint32_t> f;
};
LinearTaps MakeLinearTaps(const Axis& a, int64_t n, int64_t sourceSize) {
    LinearTaps t;
    t.i0.resize(size_t(n));
    t.i1.resize(size_t(n));
    t.f.resize(size_t(n));
    for (int64_t i = 0; i < n; ++i) {
        // Subtracting half a pixel turns a centre position into an index position: p0 is the pixel
        // at or left of it, and the low 16 bits are the weight toward p0 + 1.
        const int64_t pos = a.Centre(i) - 0x8000;
        const int64_t p0 = pos >> 16;
        t.i0[size_t(i)] = int32_t(ClampIndex(p0, sourceSize));
        t.i1[size_t(i)] = int32_t(ClampIndex(p0 + 1, sourceSize));
        // A clamped pair reads one pixel twice; weight 0 says so to the vector rows.
        t.f[size_t(i)] = t.i0[size_t(i)] == t.i1[size_t(i)] ? 0 : uint32_t(pos & 0xFFFF);
    }
    return t;
}

void ScaleNearest(ConstPixelView src, const Axis& ax, const Axis& ay, PixelView dst) {
    std::vector<int32_t> cols(size_t(dst.width));
    // Column indexes are worked out once and shared by every row job.
    for (int64_t x = 0; x < dst.width; ++x) cols[size_t(x)] = int32_t(ClampIndex(ax.Centre(x) >> 16, src.width));
    // Each job reads the source and writes only its own destination rows.
    ForRows(kJobImageScaleNearest, dst.height, [&](int64_t begin, int64_t end) {
        for (int64_t y = begin; y < end; ++y) {
            const uint32_t* s = src.Row(ClampIndex(ay.Centre(y) >> 16, src.height));
            uint32_t* d = dst.Row(y);
            for (int64_t x = 0; x < dst.width; ++x) d[x] = s[cols[size_t(x)]];
        }
    });
}

// 16.16 weights: the vertical blend keeps 8 more bits per channel, the
// horizontal one rounds down to bytes.
void ScaleBilinear(ConstPixelView src, const Axis& ax, const Axis& ay, PixelView dst) {
    const LinearTaps tx = MakeLinearTaps(ax, dst.width, src.width), ty = MakeLinearTaps(ay, dst.height, src.height);
    // Centre grows with i, so the first i0 and the last i1 bound every source column that is read.
    // Each job gets its own mid buffer.
    const int64_t lo = tx.i0.front(), hi = tx.i1.back();
    ForRows(kJobImageScaleBilinear, dst.height, [&](int64_t begin, int64_t end) {
        std::vector<uint16_t> mid(size_t(hi - lo + 1) * 4);
        for (int64_t y = begin; y < end; ++y) {
            const uint32_t fy = ty.f[size_t(y)], gy = 65536 - fy;
            const uint32_t* a = src.Row(ty.i0[size_t(y)]);
            const uint32_t* b = src.Row(ty.i1[size_t(y)]);
            for (int64_t x = lo; x <= hi; ++x)
                for (int c = 0; c < 4; ++c)
                    mid[size_t(x - lo) * 4 + size_t(c)] =
                        uint16_t((uint32_t(Channel(a[x], c)) * gy + uint32_t(Channel(b[x], c)) * fy) >> 8);
            uint32_t* d = dst.Row(y);
            for (int64_t x = 0; x < dst.width; ++x) {
                const uint16_t* p = &mid[size_t(tx.i0[size_t(x)] - lo) * 4];
                const uint16_t* q = &mid[size_t(tx.i1[size_t(x)] - lo) * 4];
                const uint32_t fx = tx.f[size_t(x)], gx = 65536 - fx;
                uint32_t out = 0;
                // The 16-bit values times 16-bit weights, shifted down by 24, give bytes again.
                for (int c = 0; c < 4; ++c) out |= ((uint32_t(p[c]) * gx + uint32_t(q[c]) * fx) >> 24) << (8 * c);
                d[x] = out;
            }
        }
    });
}

// 8-bit weights, two channels per 32-bit word.
inline uint32_t Lerp8(uint32_t p, uint32_t q, uint32_t f) {
    const uint32_t g = 256 - f;
    // Masking puts two channels per word 16 bits apart. Each weighted sum is at most 255 * 256, so
    // no carry crosses into the other lane.
    const uint32_t rb = (((p & 0x00FF00FFu) * g + (q & 0x00FF00FFu) * f) >> 8) & 0x00FF00FFu;
    // Shifted down by 8 before the multiply, the sums land in the high bytes of their lanes
    // already, so masking is enough.
    const uint32_t ag = ((((p >> 8) & 0x00FF00FFu) * g + ((q >> 8) & 0x00FF00FFu) * f)) & 0xFF00FF00u;
    return rb | ag;
}

// The vertical blend of two rows into `out` (n pixels), 8-bit weight f.
void Lerp8Rows(uint32_t* out, const uint32_t* a, const uint32_t* b, int64_t n, uint32_t f) {
    int64_t x = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    // f is at most 255 here and 256 - f at most 256, so both fit 16-bit lanes.
    const __m128i wf = _mm_set1_epi16(int16_t(f)), wg = _mm_set1_epi16(int16_t(256 - f));
    for (; x + 4 <= n; x += 4) {
        const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + x));
        const __m128i q = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + x));
        // Bytes widen to 16 bits. Each sum is at most 65280, so the 16-bit multiply and add do not
        // overflow, and the logical shift gives back bytes.
        const __m128i lo = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(p, zero), wg),
                                                        _mm_mullo_epi16(_mm_unpacklo_epi8(q, zero), wf)), 8);
        const __m128i hi = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(p, zero), wg),
                                                        _mm_mullo_epi16(_mm_unpackhi_epi8(q, zero), wf)), 8);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(lo, hi));
    }
#endif
    // The remaining pixels, or all of them without SSE2, use the scalar form, which gives the same
    // results.
    for (; x < n; ++x) out[x] = Lerp8(a[x], b[x], f);
}

// The horizontal blend: output x from columns i0[x], i1[x] of `m` with
// weights packed as (256 - f) | f << 16.
void Lerp8Columns(uint32_t* out, const uint32_t* m, const int32_t* i0, const int32_t* i1, const uint32_t* gf,
                  int64_t n) {
    int64_t x = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    auto pair = [&](int64_t k) {
        // Interleaving the bytes of the two source pixels lets madd multiply each channel pair by
        // (g, f) at once, matching the low and high halves of gf.
        return _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(m[i0[k]])), _mm_cvtsi32_si128(int(m[i1[k]])));
    };
    for (; x + 2 <= n; x += 2) {
        const __m128i both = _mm_unpacklo_epi64(pair(x), pair(x + 1));
        const __m128i s0 = _mm_madd_epi16(_mm_unpacklo_epi8(both, zero), _mm_set1_epi32(int(gf[x])));
        const __m128i s1 = _mm_madd_epi16(_mm_unpackhi_epi8(both, zero), _mm_set1_epi32(int(gf[x + 1])));
        // The results are at most 255, so the saturating packs keep them exact. The final store
        // writes two pixels.
        const __m128i w = _mm_packs_epi32(_mm_srli_epi32(s0, 8), _mm_srli_epi32(s1, 8));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(w, w));
    }
#endif
    // The weight stored in the high half of gf is f.
    for (; x < n; ++x) out[x] = Lerp8(m[i0[x]], m[i1[x]], gf[x] >> 16);
}

void ScaleBilinear8(ConstPixelView src, const Axis& ax, const Axis& ay, PixelView dst) {
    const LinearTaps tx = MakeLinearTaps(ax, dst.width, src.width), ty = MakeLinearTaps(ay, dst.height, src.height);
    const int64_t lo = tx.i0.front(), hi = tx.i1.back();
    std::vector<uint32_t> gf(size_t(dst.width));
    // The 16-bit fractions are cut to 8 bits and packed as (256 - f) | f << 16 for Lerp8Columns.
    for (size_t x = 0; x < gf.size(); ++x) gf[x] = (256 - (tx.f[x] >> 8)) | (tx.f[x] >> 8) << 16;
    ForRows(kJobImageScaleBilinear8, dst.height, [&](int64_t begin, int64_t end) {
        std::vector<uint32_t> mid(size_t(hi - lo + 1));
        for (int64_t y = begin; y < end; ++y) {
            const uint32_t fy = ty.f[size_t(y)] >> 8;
            const uint32_t* a = src.Row(ty.i0[size_t(y)]) + lo;
            const uint32_t* row = a;
            // A weight of 0 reads the source row directly and skips the vertical blend. Passing
            // row - lo lets Lerp8Columns index by absolute source column.
            if (fy != 0) {
                Lerp8Rows(mid.data(), a, src.Row(ty.i1[size_t(y)]) + lo, hi - lo + 1, fy);
                row = mid.data();
            }
            Lerp8Columns(dst.Row(y), row - lo, tx.i0.data(), tx.i1.data(), gf.data(), dst.width);
        }
    });
}

// Separable filters with a tap list per output position (14-bit weights
// summing to 1 << 14).
struct Taps {
    // For output i, first[i] and count[i] pick its run in index and weight.
    std::vector<int32_t> first, count;  // into index/weight
    std::vector<int32_t> index, weight;
};

Taps MakeCubicTaps(const Axis& a, int64_t n, int64_t size) {
    Taps t;
    for (int64_t i = 0; i < n; ++i) {
        // The four taps are p0 - 1 to p0 + 2, each clamped to the image.
        const int64_t pos = a.Centre(i) - 0x8000;
        const int64_t p0 = pos >> 16;
        const double f = double(pos & 0xFFFF) / 65536;
        // Cubic convolution with a = -1.
        auto k = [](double d) {
            d = std::fabs(d);
            // For example, f = 0 gives weights 0, 16384, 0, 0, a plain copy. f = 0.5 gives -2048,
            // 10240, 10240, -2048.
            if (d <= 1) return d * d * d - 2 * d * d + 1;
            if (d < 2) return -d * d * d + 5 * d * d - 8 * d + 4;
            return 0.0;
        };
        t.first.push_back(int32_t(t.index.size()));
        t.count.push_back(4);
        int32_t sum = 0;
        for (int j = -1; j <= 2; ++j) {
            const int32_t w = int32_t(std::lround(k(j - f) * 16384));
            t.index.push_back(int32_t(ClampIndex(p0 + j, size)));
            t.weight.push_back(w);
            sum += w;
        }
        // size - 3 is the j = 0 tap, the second of the four.
        t.weight[t.weight.size() - 3] += 16384 - sum;  // the centre tap takes the rounding
    }
    return t;
}

// Indexes reflect with the edge pixel repeated. With n = 4, -1 becomes 0, 4 becomes 3 and 5
// becomes 2.
int64_t Mirror(int64_t i, int64_t n) {
    if (n == 1) return 0;
    const int64_t period = 2 * n;
    i %= period;
    if (i < 0) i += period;
    return i < n ? i : period - 1 - i;
}

Taps MakeLanczosTaps(const Axis& a, int64_t n, int64_t size) {
    Taps t;
    const double scale = double(65536) / double(a.step);  // output pixels per source pixel
    // When shrinking, the kernel widens by the reduction; for example, halving doubles it.
    const double widen = scale < 1 ? 1 / scale : 1;
    // Shrinking by more than 32 times keeps a kernel of 64 source pixels
    // each way, and a kernel wider than the mirrored image adds nothing.
    const double support = std::min({2 * widen, 64.0, double(2 * size + 2)});
    auto sinc = [](double x) { return x == 0 ? 1.0 : std::sin(kPi * x) / (kPi * x); };
    std::vector<double> w;
    for (int64_t i = 0; i < n; ++i) {
        const double centre = double(a.Centre(i)) / 65536 - 0.5;
        // The taps are the pixels j with centre - support < j <= centre + support.
        const int64_t from = int64_t(std::floor(centre - support)) + 1, to = int64_t(std::floor(centre + support));
        w.clear();
        double sum = 0;
        for (int64_t j = from; j <= to; ++j) {
            const double d = (double(j) - centre) / widen;
            // This is a two-lobe Lanczos window on the distance divided by widen.
            const double v = std::fabs(d) < 2 ? sinc(d) * sinc(d / 2) : 0;
            w.push_back(v);
            sum += v;
        }
        t.first.push_back(int32_t(t.index.size()));
        t.count.push_back(int32_t(w.size()));
        int32_t total = 0, biggest = 0;
        for (size_t k = 0; k < w.size(); ++k) {
            // Weights are normalised to 16384 by their sum. The rounding remainder goes to the
            // first largest weight, so each run adds up to exactly 16384.
            const int32_t q = sum != 0 ? int32_t(std::lround(w[k] / sum * 16384)) : 0;
            t.index.push_back(int32_t(Mirror(from + int64_t(k), size)));
            t.weight.push_back(q);
            total += q;
            if (q > t.weight[size_t(t.first.back()) + size_t(biggest)]) biggest = int32_t(k);
        }
        if (!w.empty()) t.weight[size_t(t.first.back()) + size_t(biggest)] += 16384 - total;
    }
    return t;
}

void ScaleSeparable(ConstPixelView src, const Taps& tx, const Taps& ty, PixelView dst) {
    // The source rows the vertical taps touch, filtered horizontally first.
    int32_t lo = INT32_MAX, hi = -1;
    for (int32_t r : ty.index) {
        lo = std::min(lo, r);
        hi = std::max(hi, r);
    }
    // With no taps, nothing is written.
    if (hi < lo) return;
    std::vector<uint32_t> mid(size_t(hi - lo + 1) * size_t(dst.width));
    for (int32_t r = lo; r <= hi; ++r) {
        const uint32_t* s = src.Row(r);
        uint32_t* m = &mid[size_t(r - lo) * size_t(dst.width)];
        for (int64_t x = 0; x < dst.width; ++x) {
            int64_t sum[4] = {0, 0, 0, 0};
            for (int32_t k = 0; k < tx.count[size_t(x)]; ++k) {
                const size_t at = size_t(tx.first[size_t(x)] + k);
                const uint32_t p = s[tx.index[at]];
                for (int c = 0; c < 4; ++c) sum[c] += int64_t(tx.weight[at]) * Channel(p, c);
            }
            uint32_t out = 0;
            // Adding 8192 rounds the 14-bit fixed point, and Clamp255 absorbs negative lobes and
            // overshoot.
            for (int c = 0; c < 4; ++c) out |= uint32_t(Clamp255((sum[c] + 8192) >> 14)) << (8 * c);
            m[x] = out;
        }
    }
    // This pass, like the horizontal one, runs on the calling thread and is not split among
    // workers.
    for (int64_t y = 0; y < dst.height; ++y) {
        uint32_t* d = dst.Row(y);
        for (int64_t x = 0; x < dst.width; ++x) {
            int64_t sum[4] = {0, 0, 0, 0};
            for (int32_t k = 0; k < ty.count[size_t(y)]; ++k) {
                const size_t at = size_t(ty.first[size_t(y)] + k);
                const uint32_t p = mid[size_t(ty.index[at] - lo) * size_t(dst.width) + size_t(x)];
                for (int c = 0; c < 4; ++c) sum[c] += int64_t(ty.weight[at]) * Channel(p, c);
            }
            uint32_t out = 0;
            for (int c = 0; c < 4; ++c) out |= uint32_t(Clamp255((sum[c] + 8192) >> 14)) << (8 * c);
            d[x] = out;
        }
    }
}

}  // namespace

bool Scale(ScaleMethod method, ConstPixelView src, FineRect rect, PixelView dst) {
    // Empty views, or a rect the axes refuse, return false with nothing written.
    if (src.width <= 0 || src.height <= 0 || dst.width <= 0 || dst.height <= 0) return false;
    Axis ax, ay;
    if (!MakeAxis(rect.left, rect.right, dst.width, &ax) || !MakeAxis(rect.top, rect.bottom, dst.height, &ay))
        return false;
    switch (method) {
        case ScaleMethod::kNearest: ScaleNearest(src, ax, ay, dst); break;
        case ScaleMethod::kBilinear: ScaleBilinear(src, ax, ay, dst); break;
        // kBilinearPool takes the 8-bit-weight path, which is split among workers.
        case ScaleMethod::kBilinearPool: ScaleBilinear8(src, ax, ay, dst); break;
        case ScaleMethod::kBicubic:
            ScaleSeparable(src, MakeCubicTaps(ax, dst.width, src.width), MakeCubicTaps(ay, dst.height, src.height), dst);
            break;
        case ScaleMethod::kLanczos:
            ScaleSeparable(src, MakeLanczosTaps(ax, dst.width, src.width), MakeLanczosTaps(ay, dst.height, src.height),
                           dst);
            break;
    }
    return true;
}

void CopyPixels(ConstPixelView src, PixelView dst) {
    if (src.width != dst.width || src.height != dst.height) return;
    ForRows(kJobImageCopyRows, dst.height, [&](int64_t begin, int64_t end) {
        // One memcpy covers rows begin to end, so each view's rows must lie back to back without
        // gaps.
        std::memcpy(dst.Row(begin), src.Row(begin), size_t((end - begin) * dst.width) * 4);
    });
}

// ---- combining -------------------------------------------------------------------------

void CompositeOverRow(uint32_t* dst, const uint32_t* src, int64_t n, int32_t factor, bool sourceHasAlpha) {
    // A factor of 256 applies the source's full alpha, and 0 leaves the destination untouched.
    factor = std::clamp(factor, 0, 256);
    for (int64_t i = 0; i < n; ++i) {
        const uint32_t s = src[i], d = dst[i];
        int64_t sa = sourceHasAlpha ? Channel(s, 3) : 255;
        sa = (factor * sa) >> 8;
        if (sa == 0) continue;
        const int64_t da = Channel(d, 3);
        // For example, da 0 gives oa = sa and r = 256, which is the source colour. da 255 with sa
        // 128 keeps oa 255 and gives r = 128. oa is never below sa, so the division is by a
        // positive number.
        const int64_t oa = da + sa - da * sa / 255;
        const int64_t r = 256 * sa / oa;
        uint32_t out = uint32_t(oa) << 24;
        for (int c = 0; c < 3; ++c) {
            const int64_t dv = Channel(d, c), sv = Channel(s, c);
            out |= uint32_t(Clamp255(dv + (((sv - dv) * r) >> 8))) << (8 * c);
        }
        dst[i] = out;
    }
}

void LerpRow(uint32_t* out, const uint32_t* p, const uint32_t* q, int64_t n, int32_t a) {
    // A weight of 0 gives p and 256 gives q.
    a = std::clamp(a, 0, 256);
    for (int64_t i = 0; i < n; ++i) {
        uint32_t r = 0;
        for (int c = 0; c < 4; ++c) {
            const int64_t pv = Channel(p[i], c), qv = Channel(q[i], c);
            r |= uint32_t(Clamp255(pv + (((qv - pv) * a) >> 8))) << (8 * c);
        }
        out[i] = r;
    }
}

void CanvasResize(ConstPixelView src, PixelView dst, int64_t left, int64_t top) {
    // The whole canvas first becomes transparent grey, the same value the decoders give alpha-0
    // pixels.
    std::fill(dst.px, dst.px + dst.width * dst.height, 0x00808080u);
    // Source columns and rows that land inside the new canvas.
    const int64_t x0 = std::max<int64_t>(0, -left), x1 = std::min<int64_t>(src.width, dst.width - left);
    const int64_t y0 = std::max<int64_t>(0, -top), y1 = std::min<int64_t>(src.height, dst.height - top);
    if (x1 <= x0) return;
    for (int64_t y = y0; y < y1; ++y)
        std::memcpy(dst.Row(y + top) + (x0 + left), src.Row(y) + x0, size_t(x1 - x0) * 4);
}

bool AlphaBox(ConstPixelView v, int64_t threshold, int64_t* left, int64_t* top, int64_t* right, int64_t* bottom) {
    // The box covers pixels whose alpha is above threshold, with inclusive coordinates. When no
    // pixel qualifies, false is returned and the outputs are left untouched.
    int64_t l = -1, t = -1, r = -1, b = -1;
    for (int64_t y = 0; y < v.height; ++y) {
        const uint32_t* row = v.Row(y);
        for (int64_t x = 0; x < v.width; ++x) {
            if (int64_t(row[x] >> 24) <= threshold) continue;
            // Rows are scanned top to bottom, so t is fixed at the first hit and b ends at the
            // last.
            if (t < 0) t = y;
            b = y;
            if (l < 0 || x < l) l = x;
            if (x > r) r = x;
        }
    }
    if (t < 0) return false;
    *left = l;
    *top = t;
    *right = r;
    *bottom = b;
    return true;
}

}  // namespace graphics
