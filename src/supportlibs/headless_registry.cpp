// headless_registry.cpp -- serves the linked support libraries to LoadDll
// under their DLL names, with the same ordinals and export names as the DLLs.
#include "platform/headless/headless.h"
#include "supportlibs/supportlibs.h"

namespace supportlibs {

namespace {
// Turns a linked function into the untyped pointer the platform hands out. Bind in
// support_dlls.cpp casts it back to its slot's type, so each function's signature must match that
// slot.
template <typename Fn>
void* Entry(Fn fn) {
    return reinterpret_cast<void*>(fn);
}
}  // namespace

// QVZLB, QVPNG and QVWBP are served by ordinal only, and QVSNP by export name only. They use the
// same name and ordinal constants that the shell binds with, so each table must stay in step with
// how its DLL is bound.
void RegisterHeadlessDlls() {
    using platform::headless::BuiltinDll;
    using platform::headless::RegisterBuiltinDll;
    RegisterBuiltinDll(BuiltinDll{kZlbDllName,
                                  {{kZlbDecompressOrdinal, Entry(&QVZlb_Decompress)},
                                   {kZlbCompressOrdinal, Entry(&QVZlb_Compress)}},
                                  {}});
    RegisterBuiltinDll(BuiltinDll{kPngDllName,
                                  {{kPngPrepareOrdinal, Entry(&QVPng_Prepare)},
                                   {kPngDecodeOrdinal, Entry(&QVPng_Decode)},
                                   {kPngFinishOrdinal, Entry(&QVPng_Finish)}},
                                  {}});
    RegisterBuiltinDll(BuiltinDll{kSnpDllName,
                                  {},
                                  {{"QVSnp_CompressedLength", Entry(&QVSnp_CompressedLength)},
                                   {"QVSnp_Compress", Entry(&QVSnp_Compress)},
                                   {"QVSnp_Uncompress", Entry(&QVSnp_Uncompress)},
                                   {"QVSnp_UncompressedLength", Entry(&QVSnp_UncompressedLength)}}});
    // QVWBP is not one of the DLLs LoadSupportDlls loads; it is registered here for whichever
    // loader asks for kWbpDllName.
    RegisterBuiltinDll(BuiltinDll{kWbpDllName,
                                  {{kWbpVersionOrdinal, Entry(&QVWbp_Version)},
                                   {kWbpGetInfoOrdinal, Entry(&QVWbp_GetInfo)},
                                   {kWbpDecodeOrdinal, Entry(&QVWbp_Decode)},
                                   {kWbpEncodeOrdinal, Entry(&QVWbp_Encode)}},
                                  {}});
}

}  // namespace supportlibs
