// support_dlls.h -- the table of the outside support DLLs' entry points.
// The shell binds them at start-up (shell/support_dlls.h); every other part
// of the engine calls them only through these typed pointers, which stay
// null when a DLL or an entry point is missing.
#pragma once
#include "platform/system.h"
#include "supportlibs/supportlibs.h"

namespace runtime {

// The gesture decoder's entry points, by name, in table order.
enum GestureProc : int { kTchVersion, kTchDecodeGesture, kTchRegister, kTchUnregister, kTchTouchInfo, kTchProcCount };

struct SupportDlls {
    platform::LibraryHandle zlb, png, snp, tch;
    supportlibs::ZlbDecompressFn zlbDecompress;
    supportlibs::ZlbCompressFn zlbCompress;
    supportlibs::PngPrepareFn pngPrepare;
    supportlibs::PngDecodeFn pngDecode;
    supportlibs::PngFinishFn pngFinish;
    supportlibs::SnpCompressedLengthFn snpCompressedLength;
    supportlibs::SnpCompressFn snpCompress;
    supportlibs::SnpUncompressedLengthFn snpUncompressedLength;
    supportlibs::SnpUncompressFn snpUncompress;
    void* tchProcs[kTchProcCount];  // signatures of the gesture DLL's own
};
extern SupportDlls g_dlls;

// Empties the table (process-load values). It frees nothing: the shell frees
// the DLLs it loaded (shell::FreeSupportDlls) before the table is emptied.
void ResetSupportDlls();

}  // namespace runtime
