// blend_exhaustive.cpp -- every blend entry of every set this processor runs
// against the reference, over all 65536 (s, d) byte pairs: the plain table
// once, the alpha table for every source alpha, the rule table for every
// mask byte, the rule-alpha table for every source alpha (mask bytes varied
// per pixel); at the layer alphas 0, 1, 127, 128, 129, 255 and 256. Each
// pair is met once in rows of whole groups of 8 bytes (the pixel-operation
// form) and once in rows of one pixel (the generic form of the tail).
// Takes a long while; run it by hand (or as two processes, --half=0 and
// --half=1; --table=plain|alpha|rule|rule-alpha runs one table):
//   cmake --build --preset host --target blend_exhaustive && build/host/tests/blend_exhaustive [SET...]
// (SET: basic, sse2, avx2; default every set the processor has).
#include <cstdio>
#include <cstring>
#include <vector>

#include "blend_reference.h"
#include "graphics/blend.h"

namespace {

using graphics::BlendSet;

constexpr int32_t kAlphas[] = {0, 1, 127, 128, 129, 255, 256};
constexpr const char* kTableNames[] = {"plain", "alpha", "rule", "rule-alpha"};

struct Slice {
    std::vector<uint8_t> src, dst, mask;
};

uint32_t Hash(uint32_t x) {
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    return x ^ (x >> 16);
}

// The plain table: byte i holds the pair (i >> 8, i & 255). Pixel tables:
// three pairs per pixel, all sharing the slice's value v as source alpha
// (alpha, rule-alpha) or as mask byte (rule).
Slice MakeSlice(int table, int v) {
    Slice s;
    if (table == blendref::kPlain) {
        s.src.resize(65536);
        s.dst.resize(65536);
        for (int i = 0; i < 65536; ++i) {
            s.src[i] = uint8_t(i >> 8);
            s.dst[i] = uint8_t(i);
        }
        return s;
    }
    const int pixels = 21846;  // 3 * 21846 >= 65536, and an even count: whole groups of 8 bytes
    s.src.resize(4 * pixels);
    s.dst.resize(4 * pixels);
    s.mask.resize(4 * pixels);
    for (int j = 0; j < pixels; ++j) {
        for (int c = 0; c < 3; ++c) {
            const int k = (3 * j + c) & 0xFFFF;
            s.src[4 * j + c] = uint8_t(k >> 8);
            s.dst[4 * j + c] = uint8_t(k);
        }
        const uint32_t h = Hash(uint32_t(j * 256 + v));
        s.src[4 * j + 3] = uint8_t(table == blendref::kRule ? h : uint32_t(v));
        s.dst[4 * j + 3] = uint8_t(h >> 8);
        s.mask[4 * j] = uint8_t(table == blendref::kRule ? uint32_t(v) : h >> 16);
    }
    return s;
}

graphics::BlendRowFn Entry(int table, int mode, int32_t alpha) {
    const int i = graphics::BlendIndex(mode, alpha);
    switch (table) {
    case blendref::kPlain: return graphics::g_blend.plain[i];
    case blendref::kAlpha: return graphics::g_blend.alpha[i];
    case blendref::kRule: return graphics::g_blend.rule[i];
    default: return graphics::g_blend.ruleAlpha[i];
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<int32_t> weights(256);
    for (int m = 0; m < 256; ++m) weights[m] = m * 258 / 255 - 2;
    std::vector<BlendSet> sets;
    for (int i = 0; i < graphics::kBlendSetCount; ++i)
        if (graphics::BlendSetAvailable(BlendSet(i))) {
            // Sets named on the command line, or every one.
            bool named = false, wanted = false;
            for (int a = 1; a < argc; ++a) {
                if (argv[a][0] == '-') continue;
                named = true;
                wanted |= std::strcmp(argv[a], graphics::BlendSetName(BlendSet(i))) == 0;
            }
            wanted |= !named;
            if (wanted) sets.push_back(BlendSet(i));
        }
    graphics::InstallBlendSet(BlendSet::kBasic);
    // --half=0 or --half=1: only the first or second half of the source
    // alphas / mask bytes (two processes share a run).
    int firstSlice = 0, endSlice = 256;
    int onlyTable = -1;
    for (int a = 1; a < argc; ++a) {
        if (std::strcmp(argv[a], "--half=0") == 0) endSlice = 128;
        if (std::strcmp(argv[a], "--half=1") == 0) firstSlice = 128;
        for (int t = 0; t < 4; ++t)
            if (std::strncmp(argv[a], "--table=", 8) == 0 && std::strcmp(argv[a] + 8, kTableNames[t]) == 0) onlyTable = t;
    }

    long long rows = 0, bytes = 0, failures = 0;
    for (int table = 0; table < 4; ++table) {
        if (onlyTable >= 0 && table != onlyTable) continue;
        const int from = table == blendref::kPlain ? (firstSlice == 0 ? 0 : 1) : firstSlice;
        const int to = table == blendref::kPlain ? 1 : endSlice;
        for (int v = from; v < to; ++v) {
            if (v % 32 == 0 && table != blendref::kPlain) {
                std::printf("  %s from %d\n", kTableNames[table], v);
                std::fflush(stdout);
            }
            const Slice sl = MakeSlice(table, v);
            const int32_t n = int32_t(sl.dst.size());
            for (int mode = 0; mode < 19; ++mode)
                for (int32_t alpha : kAlphas) {
                    if (table == blendref::kRuleAlpha && alpha == 256) continue;
                    for (int32_t rowLen : {n, 4}) {
                        std::vector<uint8_t> want[2];
                        for (int ext = 0; ext < (mode == 0 ? 2 : 1); ++ext) {
                            want[ext] = sl.dst;
                            for (int32_t at = 0; at < n; at += rowLen)
                                blendref::Row(blendref::Table(table), mode, ext != 0, want[ext].data() + at,
                                              sl.src.data() + at, sl.mask.empty() ? nullptr : sl.mask.data() + at,
                                              weights.data(), alpha, rowLen);
                        }
                        for (BlendSet set : sets) {
                            graphics::InstallBlendSet(set);
                            const graphics::BlendRowFn fn = Entry(table, mode, alpha);
                            std::vector<uint8_t> got = sl.dst;
                            for (int32_t at = 0; at < n; at += rowLen)
                                fn(got.data() + at, sl.src.data() + at, sl.mask.empty() ? nullptr : sl.mask.data() + at,
                                   weights.data(), alpha, rowLen);
                            const std::vector<uint8_t>& w = want[mode == 0 && set != BlendSet::kBasic ? 1 : 0];
                            rows += n / rowLen;
                            bytes += n;
                            if (got != w) {
                                size_t i = 0;
                                while (got[i] == w[i]) ++i;
                                if (++failures <= 20)
                                    std::printf("MISMATCH %s %s mode %d alpha %d value %d row %d: byte %zu s %d d %d got %d want %d\n",
                                                graphics::BlendSetName(set), kTableNames[table], mode, alpha, v, rowLen, i,
                                                sl.src[i], sl.dst[i], got[i], w[i]);
                            }
                        }
                    }
                }
        }
        std::printf("%s table done (%lld failures so far)\n", kTableNames[table], failures);
        std::fflush(stdout);
    }
    std::printf("sets:");
    for (BlendSet set : sets) std::printf(" %s", graphics::BlendSetName(set));
    std::printf("\n%lld row calls, %lld bytes compared, %lld failing entries\n", rows, bytes, failures);
    return failures == 0 ? 0 : 1;
}
