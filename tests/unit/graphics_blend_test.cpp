// Tests of the blend lookup tables, the row routines of every table and
// mode, the shared pixel operations and the colour adjustments: each set
// this processor can run (and the basic set) against the plain reference in
// blend_reference.*, over a fixed sample of bytes, the alphas where the
// arithmetic changes, short rows with every tail and unaligned pointers.
// The exhaustive run over every byte pair is blend_exhaustive.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "blend_reference.h"
#include "graphics/blend.h"
#include "graphics/layer.h"
#include "graphics/pixel_ops.h"

namespace {

using graphics::BlendSet;
using graphics::g_blend;
using graphics::g_pixelOps;

// BlendIndex gives mode 2*mode+1 when alpha is 256 and 2*mode otherwise, as the index test shows,
// so 256 is the one alpha that reaches the full-strength slot; 0 and 255 are the ends of the
// partial range, and 127..129 sit either side of the half.
constexpr int32_t kAlphas[] = {0, 1, 127, 128, 129, 255, 256};
// Row lengths: every tail of a vector and two long rows.
constexpr int32_t kLengths[] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16,   17,  18,
                                19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 4099, 4104};
// Failure-message labels indexed by the table loop counter, so their order has to match the order
// in which Entry maps table numbers to arrays.
constexpr const char* kTableNames[] = {"plain", "alpha", "rule", "rule-alpha"};

// Tries each set number from 0 to kBlendSetCount-1 and keeps those BlendSetAvailable accepts, so
// every loop over Sets() installs only sets this processor can run.
std::vector<BlendSet> Sets() {
    std::vector<BlendSet> sets;
    for (int i = 0; i < graphics::kBlendSetCount; ++i)
        if (graphics::BlendSetAvailable(BlendSet(i))) sets.push_back(BlendSet(i));
    return sets;
}

// BlendIndex picks the slot from mode and alpha, then the table number picks the array; any table
// number other than the first three, kRuleAlpha included, falls to ruleAlpha.
graphics::BlendRowFn Entry(int table, int mode, int32_t alpha) {
    const int i = graphics::BlendIndex(mode, alpha);
    switch (table) {
    case blendref::kPlain: return g_blend.plain[i];
    case blendref::kAlpha: return g_blend.alpha[i];
    case blendref::kRule: return g_blend.rule[i];
    default: return g_blend.ruleAlpha[i];
    }
}

// Bytes that favour the values where the arithmetic turns: the ends, the
// middle and their neighbours, mixed with plain noise.
std::vector<uint8_t> Sample(size_t n, uint32_t seed) {
    // Both ends, the middle and their neighbours, plus 31..33.
    static const uint8_t kEdges[] = {0, 1, 2, 31, 32, 33, 126, 127, 128, 129, 130, 253, 254, 255};
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(n);
    // Two draws in three (rng() % 3 nonzero) take a random byte, the rest an edge value; the fixed
    // seed makes every run produce the same bytes, so a failure repeats.
    for (auto& b : v) b = rng() % 3 ? uint8_t(rng()) : kEdges[rng() % std::size(kEdges)];
    return v;
}

// Weights from -2 to 256, so both sides of the "w > 1" test are met.
std::vector<int32_t> Weights() {
    std::vector<int32_t> w(256);
    // m * 258 / 255 - 2 spreads the 256 entries from -2 up to 256: m = 0 gives -2, m = 128 gives
    // 33024 / 255 = 129 then 127, and m = 255 gives 256.
    for (int m = 0; m < 256; ++m) w[m] = m * 258 / 255 - 2;
    return w;
}

// The tests install sets into the global g_blend and g_pixelOps, so each one must leave the
// default choice behind.
class Blend : public ::testing::Test {
protected:
    // Reinstalls the set chosen for this processor after every test; without it, a later test
    // would run on whatever set the previous one installed last.
    void TearDown() override { graphics::InitBlend(true); }
};

// Compares each precomputed table with the formula it holds, on the basic set.
TEST_F(Blend, LookupTablesHoldTheirDefinitions) {
    graphics::InstallBlendSet(BlendSet::kBasic);
    const graphics::BlendLookup& t = graphics::g_blendLookup;
    // Indices 0..510 cover every sum of two bytes, 255 + 255 = 510.
    for (int x = 0; x < 511; ++x) {
        ASSERT_EQ(t.clampAdd[x], blendref::ClampAdd(x)) << x;
        ASSERT_EQ(t.clampSubtract[x], blendref::ClampSubtract(x)) << x;
    }
    // The factor runs to 256 inclusive, one past the byte range, and the second index covers all
    // 512 entries.
    for (int a = 0; a <= 256; ++a)
        for (int k = 0; k < 512; ++k) {
            ASSERT_EQ(t.signedProduct255[a][k], blendref::SignedProduct255(a, k)) << a << " " << k;
            ASSERT_EQ(t.signedProduct256[a][k], blendref::SignedProduct256(a, k)) << a << " " << k;
        }
    for (int s = 0; s < 256; ++s)
        for (int d = 0; d < 256; ++d) {
            ASSERT_EQ(t.product[s][d], blendref::Product(s, d));
            // Row 0 of the reciprocal table is not compared; only s above 0 is checked.
            if (s > 0) {
                ASSERT_EQ(t.reciprocal[s][d], blendref::Reciprocal(s, d));
            }
            // The mode table starts at mode 4, so slot m - 4 holds modes 4..18; Mix takes the
            // destination before the source, the reverse of the table's [s][d] order.
            for (int m = 4; m < 19; ++m) ASSERT_EQ(t.mode[m - 4][s][d], blendref::Mix(m, d, s)) << m << " " << s << " " << d;
        }
}

// Every entry of every table, at every alpha, on rows of 1..33 bytes at
// unaligned addresses and on one long row, for every set.
TEST_F(Blend, EveryEntryEqualsTheReferenceOnEverySet) {
    // The buffers are 4200 bytes, so the longest row still fits: 4104 bytes at offset 4 plus the
    // mask's extra 7 ends at byte 4115.
    const std::vector<int32_t> w = Weights();
    const std::vector<uint8_t> src = Sample(4200, 1), dst = Sample(4200, 2), mask = Sample(4200, 3);
    std::vector<uint8_t> got(4200), want(4200);
    for (BlendSet set : Sets()) {
        graphics::InstallBlendSet(set);
        // Tells the reference which rounding to imitate, since the basic and extended sets round
        // differently (see EdgeCases).
        const bool extended = set != BlendSet::kBasic;
        for (int table = 0; table < 4; ++table)
            for (int mode = 0; mode < 19; ++mode)
                for (int32_t alpha : kAlphas) {
                    // Rule-alpha entries are not compared at alpha 256.
                    if (table == blendref::kRuleAlpha && alpha == 256) continue;
                    const graphics::BlendRowFn fn = Entry(table, mode, alpha);
                    // Short rows start 1..3 bytes past the buffer so no pointer is aligned.
                    for (int32_t n : kLengths) {
                        // Offsets run 1..4 with the length; for example n = 5 gives 2, so the
                        // destination starts at 2, the source at 7 and the mask at 9, leaving the
                        // three pointers at different positions within a 4-byte word.
                        const int32_t off = n % 4 + 1;
                        // Both buffers start from the same destination bytes, so comparing them
                        // whole also catches any write before or after the row.
                        std::memcpy(got.data(), dst.data(), got.size());
                        std::memcpy(want.data(), dst.data(), want.size());
                        fn(got.data() + off, src.data() + off + 5, mask.data() + off + 7, w.data(), alpha, n);
                        blendref::Row(blendref::Table(table), mode, extended, want.data() + off, src.data() + off + 5,
                                      mask.data() + off + 7, w.data(), alpha, n);
                        ASSERT_EQ(got, want) << graphics::BlendSetName(set) << " " << kTableNames[table] << " mode "
                                             << mode << " alpha " << alpha << " bytes " << n;
                    }
                }
    }
}

TEST_F(Blend, EdgeCases) {
    for (BlendSet set : Sets()) {
        SCOPED_TRACE(graphics::BlendSetName(set));
        graphics::InstallBlendSet(set);
        // Normal mode at alpha 256 without per-pixel alpha copies the row,
        // alpha bytes included.
        std::vector<uint8_t> s = Sample(64, 4), d = Sample(64, 5);
        // Mask and weights are null because this entry reads neither.
        g_blend.plain[graphics::BlendIndex(0, 256)](d.data(), s.data(), nullptr, nullptr, 256, 64);
        EXPECT_EQ(d, s);
        // Alpha 128: the basic set halves each byte first; the extended set
        // rounds the sum.
        uint8_t dst[8] = {201, 201, 201, 201, 0, 255, 3, 254}, src[8] = {100, 100, 100, 100, 255, 0, 4, 255};
        // Worked bytes: for 201 and 100 the basic set gives 100 + 50 = 150 and the extended set
        // (301 + 1) / 2 = 151; for 0 and 255 they give 127 and 128; for 3 and 4 they give 1 + 2 =
        // 3 and 4; for 254 and 255 they give 254 and 255.
        g_blend.plain[graphics::BlendIndex(0, 128)](dst, src, nullptr, nullptr, 128, 8);
        const bool ext = set != BlendSet::kBasic;
        const uint8_t want[8] = {uint8_t(ext ? 151 : 150), uint8_t(ext ? 151 : 150), uint8_t(ext ? 151 : 150),
                                 uint8_t(ext ? 151 : 150), uint8_t(ext ? 128 : 127), uint8_t(ext ? 128 : 127),
                                 uint8_t(ext ? 4 : 3), uint8_t(255 - (ext ? 0 : 1))};
        EXPECT_EQ(0, std::memcmp(dst, want, 8));
        // Subtract: max(0, s - d).
        uint8_t sd[8] = {200, 10, 200, 10, 200, 10, 200, 10}, ss[8] = {10, 200, 10, 200, 10, 200, 10, 200};
        // Mode 2 at full strength: byte 0 is 10 - 200, clipped to 0, and byte 1 is 200 - 10 = 190.
        g_blend.plain[graphics::BlendIndex(2, 256)](sd, ss, nullptr, nullptr, 256, 8);
        EXPECT_EQ(sd[0], 0);
        EXPECT_EQ(sd[1], 190);
    }
}

TEST_F(Blend, ModesOutsideTheTablesDrawAsNormal) {
    // A mode past 18 or below 0 maps to mode 0, giving 0 below alpha 256 and 1 at it; mode 18 at
    // 256 gives 2 * 18 + 1 = 37.
    EXPECT_EQ(graphics::BlendIndex(19, 100), 0);
    EXPECT_EQ(graphics::BlendIndex(-1, 256), 1);
    EXPECT_EQ(graphics::BlendIndex(1000000, 256), 1);
    EXPECT_EQ(graphics::BlendIndex(18, 256), 37);
}

TEST_F(Blend, InitChoosesTheSetBySwitchAndProcessor) {
    // Passing false forces the basic set whatever the processor offers; passing true picks AVX2,
    // then SSE2, then basic, by availability.
    graphics::InitBlend(false);
    EXPECT_EQ(graphics::InstalledBlendSet(), BlendSet::kBasic);
    graphics::InitBlend(true);
    const BlendSet best = graphics::BlendSetAvailable(BlendSet::kAvx2)   ? BlendSet::kAvx2
                          : graphics::BlendSetAvailable(BlendSet::kSse2) ? BlendSet::kSse2
                                                                         : BlendSet::kBasic;
    EXPECT_EQ(graphics::InstalledBlendSet(), best);
#if defined(__x86_64__)
    EXPECT_TRUE(graphics::BlendSetAvailable(BlendSet::kSse2));  // every x86-64 processor has it
#endif
}

// The pixel operations not already met as a row entry.
TEST_F(Blend, PixelOperationsEqualTheReference) {
    const std::vector<int32_t> w = Weights();
    const std::vector<uint8_t> p = Sample(300, 6), q = Sample(300, 7), mask = Sample(300, 8);
    for (BlendSet set : Sets()) {
        SCOPED_TRACE(graphics::BlendSetName(set));
        graphics::InstallBlendSet(set);
        const bool ext = set != BlendSet::kBasic;
        // Rows of 1, 7, 37 and 259 pixel bytes; the longest, at offset 3, still fits the 300-byte
        // buffers.
        for (int64_t n : {int64_t(1), int64_t(7), int64_t(37), int64_t(259)}) {
            for (int32_t a : kAlphas) {
                // got and want start as copies of p, so lerp is checked as an in-place update,
                // while lerpInto writes into zeroed buffers and leaves the bytes outside the row
                // at zero.
                std::vector<uint8_t> got(p), want(p), out(300, 0), outWant(300, 0);
                g_pixelOps.lerp(got.data() + 1, q.data() + 2, a, n);
                blendref::Lerp(ext, want.data() + 1, q.data() + 2, a, n);
                EXPECT_EQ(got, want) << "lerp " << a << " " << n;
                g_pixelOps.lerpInto(out.data() + 3, p.data() + 1, q.data(), a, n);
                blendref::LerpInto(ext, outWant.data() + 3, p.data() + 1, q.data(), a, n);
                EXPECT_EQ(out, outWant) << "lerpInto " << a << " " << n;
                // At alpha 256 only the two lerps are run; the full-strength variants below fix
                // their own alpha at 256 instead.
                if (a == 256) continue;
                // The operations behind row entries, on rows of whole groups of 8.
                const int32_t n8 = int32_t(n) & ~7;
                struct Case {
                    const char* name;
                    blendref::Table table;
                    int mode;
                    int32_t alpha;
                    void (*run)(uint8_t*, const uint8_t*, const uint8_t*, const int32_t*, int32_t, int64_t);
                };
                // Each case pairs a pixel operation with the table, mode and alpha whose reference
                // row produces the same bytes; the lambdas widen every operation to one signature
                // and ignore the arguments it does not take.
                const Case cases[] = {
                    {"alphaOverFactor", blendref::kAlpha, 0, a,
                     [](uint8_t* d, const uint8_t* s, const uint8_t*, const int32_t*, int32_t x, int64_t k) {
                         g_pixelOps.alphaOverFactor(d, s, x, k);
                     }},
                    {"alphaOver", blendref::kAlpha, 0, 256,
                     [](uint8_t* d, const uint8_t* s, const uint8_t*, const int32_t*, int32_t, int64_t k) { g_pixelOps.alphaOver(d, s, k); }},
                    {"maskedLerp", blendref::kRule, 0, a,
                     [](uint8_t* d, const uint8_t* s, const uint8_t* m, const int32_t* wt, int32_t x, int64_t k) {
                         g_pixelOps.maskedLerp(d, s, m, wt, x, k);
                     }},
                    {"maskedLerp 256", blendref::kRule, 0, 256,
                     [](uint8_t* d, const uint8_t* s, const uint8_t* m, const int32_t* wt, int32_t, int64_t k) {
                         g_pixelOps.maskedLerp(d, s, m, wt, 256, k);
                     }},
                    {"maskedLerpAlpha", blendref::kRuleAlpha, 0, a,
                     [](uint8_t* d, const uint8_t* s, const uint8_t* m, const int32_t* wt, int32_t, int64_t k) {
                         g_pixelOps.maskedLerpAlpha(d, s, m, wt, k);
                     }},
                    {"addFactor", blendref::kPlain, 1, a,
                     [](uint8_t* d, const uint8_t* s, const uint8_t*, const int32_t*, int32_t x, int64_t k) {
                         g_pixelOps.addFactor(d, s, x, k);
                     }},
                    {"multiply", blendref::kPlain, 3, 256,
                     [](uint8_t* d, const uint8_t* s, const uint8_t*, const int32_t*, int32_t, int64_t k) { g_pixelOps.multiply(d, s, k); }},
                    {"screen", blendref::kPlain, 5, 256,
                     [](uint8_t* d, const uint8_t* s, const uint8_t*, const int32_t*, int32_t, int64_t k) { g_pixelOps.screen(d, s, k); }},
                };
                for (const Case& c : cases) {
                    std::vector<uint8_t> g2(p), w2(p);
                    // Destination, source and mask start 1, 3 and 2 bytes in, so they sit at
                    // different offsets from one another.
                    c.run(g2.data() + 1, q.data() + 3, mask.data() + 2, w.data(), c.alpha, n8);
                    blendref::Row(c.table, c.mode, ext, w2.data() + 1, q.data() + 3, mask.data() + 2, w.data(), c.alpha, n8);
                    EXPECT_EQ(g2, w2) << c.name << " " << a << " " << n8;
                }
                // Operations in the generic form of a table: the same arithmetic as the entry.
                struct Generic {
                    const char* name;
                    blendref::Table table;
                    int mode;
                    int32_t alpha;
                    void (*run)(uint8_t*, const uint8_t*, int32_t, int64_t);
                };
                // These run on the full length n rather than n8.
                const Generic generic[] = {
                    {"add", blendref::kPlain, 1, 256, [](uint8_t* d, const uint8_t* s, int32_t, int64_t k) { g_pixelOps.add(d, s, k); }},
                    {"addAlpha", blendref::kAlpha, 1, 256, [](uint8_t* d, const uint8_t* s, int32_t, int64_t k) { g_pixelOps.addAlpha(d, s, k); }},
                    {"addAlphaFactor", blendref::kAlpha, 1, a,
                     [](uint8_t* d, const uint8_t* s, int32_t x, int64_t k) { g_pixelOps.addAlphaFactor(d, s, x, k); }},
                    {"subtract", blendref::kPlain, 2, 256, [](uint8_t* d, const uint8_t* s, int32_t, int64_t k) { g_pixelOps.subtract(d, s, k); }},
                    {"screenFactor", blendref::kPlain, 5, a,
                     [](uint8_t* d, const uint8_t* s, int32_t x, int64_t k) { g_pixelOps.screenFactor(d, s, x, k); }},
                    {"lighten", blendref::kPlain, 6, 256, [](uint8_t* d, const uint8_t* s, int32_t, int64_t k) { g_pixelOps.lighten(d, s, k); }},
                    {"darken", blendref::kPlain, 7, 256, [](uint8_t* d, const uint8_t* s, int32_t, int64_t k) { g_pixelOps.darken(d, s, k); }},
                    {"linearBurn", blendref::kPlain, 13, 256, [](uint8_t* d, const uint8_t* s, int32_t, int64_t k) { g_pixelOps.linearBurn(d, s, k); }},
                    {"linearLight", blendref::kPlain, 17, 256, [](uint8_t* d, const uint8_t* s, int32_t, int64_t k) { g_pixelOps.linearLight(d, s, k); }},
                };
                for (const Generic& c : generic) {
                    std::vector<uint8_t> g2(p), w2(p);
                    c.run(g2.data() + 1, q.data() + 3, c.alpha, n);
                    // The reference receives null mask and weights because none of these
                    // operations takes them.
                    blendref::Row(c.table, c.mode, ext, w2.data() + 1, q.data() + 3, nullptr, nullptr, c.alpha, int32_t(n));
                    EXPECT_EQ(g2, w2) << c.name << " " << a << " " << n;
                }
                // Runs the factor form at alpha a and the plain form at 256, each against the same
                // reference with that factor.
                for (int32_t factor : {a, 256}) {
                    std::vector<uint8_t> g2(p), w2(p);
                    if (factor == 256) g_pixelOps.compositeOver(g2.data() + 1, q.data() + 3, n);
                    else g_pixelOps.compositeOverFactor(g2.data() + 1, q.data() + 3, factor, n);
                    blendref::CompositeOver(w2.data() + 1, q.data() + 3, factor, n);
                    EXPECT_EQ(g2, w2) << "compositeOver " << factor << " " << n;
                }
            }
            std::vector<uint8_t> box(300, 0), boxWant(300, 0);
            // Counts are n / 8: 259 gives 32, 37 gives 4, and 1 and 7 give 0.
            g_pixelOps.boxAverage(box.data() + 1, p.data() + 2, q.data() + 1, n / 8);
            blendref::BoxAverage(boxWant.data() + 1, p.data() + 2, q.data() + 1, n / 8);
            EXPECT_EQ(box, boxWant) << "boxAverage " << n;
        }
        // Fills and copies.
        uint8_t buf[11];
        // Only the first 8 bytes are compared, and they are expected to hold the word with its low
        // byte first.
        g_pixelOps.fillWords(buf, 0x11223344u, 11);
        EXPECT_EQ(0, std::memcmp(buf, "\x44\x33\x22\x11\x44\x33\x22\x11", 8));
        g_pixelOps.fillBytes(buf, 7, 11);
        // Checks that the last of the 11 bytes was reached.
        EXPECT_EQ(buf[10], 7);
        g_pixelOps.clear(buf, 11);
        EXPECT_EQ(buf[10], 0);
    }
}

TEST_F(Blend, ColourBalanceAndSaturation) {
    const std::vector<uint8_t> px = Sample(4 * 1024, 9);
    std::vector<uint8_t> got(px.size()), want(px.size());
    // Neutral values leave every byte as it is.
    graphics::ColourBalanceRow(got.data(), px.data(), 1024, 0x808080);
    EXPECT_EQ(got, px);
    graphics::SaturationRow(got.data(), px.data(), 1024, 128);
    EXPECT_EQ(got, px);
    // Covers both extremes, a value one step either side of neutral, and mixed channels.
    for (uint32_t colour : {0x000000u, 0xFFFFFFu, 0x7F8081u, 0x10C0F0u, 0xFF0080u}) {
        graphics::ColourBalanceRow(got.data(), px.data(), 1024, colour);
        blendref::ColourBalance(want.data(), px.data(), 1024, colour);
        EXPECT_EQ(got, want) << std::hex << colour;
    }
    // The layer keeps any saturation a script sets; far outside 0..256 the
    // channels are held in 0..255.
    for (int32_t v : {0, 1, 64, 127, 129, 200, 256, 1000, -300, INT32_MAX, INT32_MIN}) {
        graphics::SaturationRow(got.data(), px.data(), 1024, v);
        blendref::Saturation(want.data(), px.data(), 1024, v);
        EXPECT_EQ(got, want) << v;
    }
    // In place.
    got = px;
    // Source and destination are the same buffer, so the row must produce the same bytes when it
    // reads what it writes.
    graphics::SaturationRow(got.data(), got.data(), 1024, 40);
    blendref::Saturation(want.data(), px.data(), 1024, 40);
    EXPECT_EQ(got, want);
    // A grey pixel stays grey at full saturation; a saturated one stays inside 0..255.
    const uint8_t grey[4] = {90, 90, 90, 7}, vivid[4] = {250, 10, 128, 9};
    uint8_t out[4];
    // The three colour channels are equal, so saturation has no difference to push apart, and the
    // fourth byte passes through unchanged.
    graphics::SaturationRow(out, grey, 1, 256);
    EXPECT_EQ(0, std::memcmp(out, grey, 4));
    graphics::SaturationRow(out, vivid, 1, 256);
    EXPECT_EQ(out[0], 254);  // held back so the blue channel does not pass 255
    EXPECT_EQ(out[1], 5);
    // The fourth byte is carried through unchanged.
    EXPECT_EQ(out[3], 9);
}

// The weights the compositor hands the rule tables come from RuleWeights;
// the rule entries agree with the reference on them as well.
TEST_F(Blend, RuleEntriesWithRuleImageWeights) {
    const std::vector<uint8_t> src = Sample(1024, 10), dst = Sample(1024, 11), mask = Sample(1024, 12);
    for (BlendSet set : Sets()) {
        graphics::InstallBlendSet(set);
        // RuleWeights fills all 256 weights from alpha, progress and edge; these combinations
        // include both ends of progress, so the rule entries are checked on the weights the
        // compositor actually hands them.
        for (int32_t progress : {0, 1, 100, 255, 256})
            for (int32_t edge : {0, 16, 256})
                for (int32_t alpha : {128, 256}) {
                    int32_t w[256];
                    graphics::RuleWeights(alpha, progress, edge, w);
                    for (int mode : {0, 1, 12}) {
                        for (int table : {int(blendref::kRule), int(blendref::kRuleAlpha)}) {
                            std::vector<uint8_t> got(dst), want(dst);
                            // Rows are 1020 bytes starting at offset 0 of 1024-byte buffers, so
                            // the last 4 bytes must keep the destination values.
                            Entry(table, mode, alpha)(got.data(), src.data(), mask.data(), w, alpha, 1020);
                            blendref::Row(blendref::Table(table), mode, set != BlendSet::kBasic, want.data(), src.data(),
                                          mask.data(), w, alpha, 1020);
                            ASSERT_EQ(got, want) << graphics::BlendSetName(set) << " progress " << progress << " edge "
                                                 << edge << " mode " << mode;
                        }
                    }
                }
    }
}

}  // namespace
