// blend_internal.h -- what the blend files share among themselves: the
// generic-form row routines of the basic set (the vector sets finish their
// rows with them), which entries go through a pixel operation, and the
// vector sets' fill functions.
#pragma once
#include <cstdint>

#include "graphics/blend.h"
#include "graphics/pixel_ops.h"

namespace graphics::blend_internal {

enum TableKind { kPlainTable, kAlphaTable, kRuleTable, kRuleAlphaTable };

// The generic form of every entry, in plain C++ (no pixel operations).
extern BlendTables g_genericBasic;

// Entries that work through a pixel operation on whole groups of 8 bytes
// and take the generic form for the last (bytes mod 8) bytes.
constexpr bool UsesPixelOperation(int table, int mode, bool full) {
    if (mode == 0) return true;
    if (table != kPlainTable) return false;
    return (mode == 1 && !full) || (mode == 3 && full) || (mode == 5 && full) || (mode == 8 && !full);
}

// The scalar form of F(d, s) through the lookup tables.
int MixLookup(int mode, int d, int s);

// The vector sets; each fills both tables completely. Present only in
// builds for x86 processors.
#if defined(__x86_64__) || defined(__i386__)
#define QV_BLEND_X86 1
void FillSse2(BlendTables& rows, PixelOps& ops);
void FillAvx2(BlendTables& rows, PixelOps& ops);
#endif

}  // namespace graphics::blend_internal
