// blend_avx2.cpp -- the extended set in 32-byte vectors (AVX2), compiled for that
// target only; installed by InstallBlendSet when the processor has it.
#include <cstdint>
#include <cstring>
#include <utility>

#include "graphics/blend.h"
#include "graphics/blend_internal.h"
#include "graphics/pixel_ops.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#ifdef QV_BLEND_X86
#pragma GCC diagnostic ignored "-Wpsabi"
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

#define QV_VEC 32
#define QV_VEC_NS avx2
#include "graphics/blend_vector.inc"
#undef QV_VEC
#undef QV_VEC_NS

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

namespace graphics::blend_internal {
void FillAvx2(BlendTables& rows, PixelOps& ops) { avx2::Fill(rows, ops); }
}  // namespace graphics::blend_internal
#endif
