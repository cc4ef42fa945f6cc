// gpu_shaders.h -- the two pixel-shader passes of the device, as ps_2_0
// byte code held in the program (so no shader compiler or effects library is
// needed at run time), beside the assembly they encode. A wine check
// assembles the text with the system's assembler and compares the tokens.
//
// Constants: c0 = (alpha, fade, fade2, 0). Samplers: s0 the sprite's tile,
// s1 the partner's tile (pass 0) or the rule layer's tile (pass 1).
//   pass 0: colour = t1 (1 - f) + t2 f; alpha = (t1.a (1 - f) + t2.a f) a
//   pass 1: colour = t1; alpha = t1.a saturate((f - 0.5 r.red) e) a
#pragma once
#include <cstdint>

namespace platform::win32 {

inline constexpr const char* kPartnerFadeAsm =
    "ps_2_0\n"
    "dcl t0.xy\n"
    "dcl_2d s0\n"
    "dcl_2d s1\n"
    "texld r0, t0, s0\n"
    "texld r1, t0, s1\n"
    "lrp r2, c0.y, r1, r0\n"
    "mul r2.w, r2.w, c0.x\n"
    "mov oC0, r2\n";

inline constexpr const char* kRuleTransitionAsm =
    "ps_2_0\n"
    "dcl t0.xy\n"
    "dcl_2d s0\n"
    "dcl_2d s1\n"
    "def c1, 0.5, 0, 0, 0\n"
    "texld r0, t0, s0\n"
    "texld r1, t0, s1\n"
    "mad r2.x, -c1.x, r1.x, c0.y\n"
    "mul_sat r2.x, r2.x, c0.z\n"
    "mul r2.x, r2.x, c0.x\n"
    "mul r0.w, r0.w, r2.x\n"
    "mov oC0, r0\n";

// Token layout: an instruction token is the opcode with the count of the
// tokens that follow in bits 24-27; a register token has bit 31 set, the
// number in bits 0-10, the type in bits 28-30 and 11-12, and either the
// write mask (bits 16-19) and result modifier (bit 20: saturate) or the
// swizzle (bits 16-23) and source modifier (bits 24-27: 1 negate).
namespace shader_tokens {
inline constexpr uint32_t Ins(uint32_t op, uint32_t n) { return op | n << 24; }
inline constexpr uint32_t Reg(uint32_t type, uint32_t num) { return 0x80000000u | (type & 7) << 28 | (type >> 3) << 11 | num; }
inline constexpr uint32_t Dst(uint32_t type, uint32_t num, uint32_t mask, bool sat = false) {
    return Reg(type, num) | mask << 16 | (sat ? 1u << 20 : 0u);
}
inline constexpr uint32_t Src(uint32_t type, uint32_t num, uint32_t swizzle, bool negate = false) {
    return Reg(type, num) | swizzle << 16 | (negate ? 1u << 24 : 0u);
}
inline constexpr uint32_t kTemp = 0, kConst = 2, kTexture = 3, kColourOut = 8, kSampler = 10;
inline constexpr uint32_t kMov = 1, kMad = 4, kMul = 5, kLrp = 18, kDcl = 31, kTexld = 66, kDef = 81;
inline constexpr uint32_t kXYZW = 0xE4, kX = 0x00, kY = 0x55, kZ = 0xAA, kW = 0xFF;
inline constexpr uint32_t kAll = 0xF, kMaskX = 0x1, kMaskXY = 0x3, kMaskW = 0x8;
inline constexpr uint32_t kDclTexcoord = 0x80000000u, kDcl2d = 0x80000000u | 2u << 27;
inline constexpr uint32_t kHalf = 0x3F000000u, kZero = 0;
}  // namespace shader_tokens

namespace st = shader_tokens;

inline constexpr uint32_t kPartnerFadeTokens[] = {
    0xFFFF0200u,
    st::Ins(st::kDcl, 2), st::kDclTexcoord, st::Dst(st::kTexture, 0, st::kMaskXY),
    st::Ins(st::kDcl, 2), st::kDcl2d, st::Dst(st::kSampler, 0, st::kAll),
    st::Ins(st::kDcl, 2), st::kDcl2d, st::Dst(st::kSampler, 1, st::kAll),
    st::Ins(st::kTexld, 3), st::Dst(st::kTemp, 0, st::kAll), st::Src(st::kTexture, 0, st::kXYZW), st::Src(st::kSampler, 0, st::kXYZW),
    st::Ins(st::kTexld, 3), st::Dst(st::kTemp, 1, st::kAll), st::Src(st::kTexture, 0, st::kXYZW), st::Src(st::kSampler, 1, st::kXYZW),
    st::Ins(st::kLrp, 4), st::Dst(st::kTemp, 2, st::kAll), st::Src(st::kConst, 0, st::kY), st::Src(st::kTemp, 1, st::kXYZW),
        st::Src(st::kTemp, 0, st::kXYZW),
    st::Ins(st::kMul, 3), st::Dst(st::kTemp, 2, st::kMaskW), st::Src(st::kTemp, 2, st::kW), st::Src(st::kConst, 0, st::kX),
    st::Ins(st::kMov, 2), st::Dst(st::kColourOut, 0, st::kAll), st::Src(st::kTemp, 2, st::kXYZW),
    0x0000FFFFu,
};

inline constexpr uint32_t kRuleTransitionTokens[] = {
    0xFFFF0200u,
    st::Ins(st::kDcl, 2), st::kDclTexcoord, st::Dst(st::kTexture, 0, st::kMaskXY),
    st::Ins(st::kDcl, 2), st::kDcl2d, st::Dst(st::kSampler, 0, st::kAll),
    st::Ins(st::kDcl, 2), st::kDcl2d, st::Dst(st::kSampler, 1, st::kAll),
    st::Ins(st::kDef, 5), st::Dst(st::kConst, 1, st::kAll), st::kHalf, st::kZero, st::kZero, st::kZero,
    st::Ins(st::kTexld, 3), st::Dst(st::kTemp, 0, st::kAll), st::Src(st::kTexture, 0, st::kXYZW), st::Src(st::kSampler, 0, st::kXYZW),
    st::Ins(st::kTexld, 3), st::Dst(st::kTemp, 1, st::kAll), st::Src(st::kTexture, 0, st::kXYZW), st::Src(st::kSampler, 1, st::kXYZW),
    st::Ins(st::kMad, 4), st::Dst(st::kTemp, 2, st::kMaskX), st::Src(st::kConst, 1, st::kX, true), st::Src(st::kTemp, 1, st::kX),
        st::Src(st::kConst, 0, st::kY),
    st::Ins(st::kMul, 3), st::Dst(st::kTemp, 2, st::kMaskX, true), st::Src(st::kTemp, 2, st::kX), st::Src(st::kConst, 0, st::kZ),
    st::Ins(st::kMul, 3), st::Dst(st::kTemp, 2, st::kMaskX), st::Src(st::kTemp, 2, st::kX), st::Src(st::kConst, 0, st::kX),
    st::Ins(st::kMul, 3), st::Dst(st::kTemp, 0, st::kMaskW), st::Src(st::kTemp, 0, st::kW), st::Src(st::kTemp, 2, st::kX),
    st::Ins(st::kMov, 2), st::Dst(st::kColourOut, 0, st::kAll), st::Src(st::kTemp, 0, st::kXYZW),
    0x0000FFFFu,
};

}  // namespace platform::win32
