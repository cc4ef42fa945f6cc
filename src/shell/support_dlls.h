// support_dlls.h -- the outside support DLLs bound at start-up. Other
// subsystems call them only through these pointers.
#pragma once
#include "platform/system.h"

namespace shell {

struct SupportDlls {
    platform::LibraryHandle zlb, png, snp, tch;
    void* zlbDecompress;   // ordinal 1
    void* zlbCompress;     // ordinal 2
    void* pngPrepare;      // ordinal 1
    void* pngDecode;       // ordinal 2
    void* pngFinish;       // ordinal 3
    void* snpCompressedLength;
    void* snpCompress;
    void* snpUncompressedLength;
    void* snpUncompress;
    void* tchProcs[5];        // version, decode gesture, register, unregister, touch info
};
extern SupportDlls g_dlls;

// Loads QVZLB, QVPNG and QVSNP with their messages for what is missing.
void LoadSupportDlls();
// Loads the gesture decoder silently.
void LoadGestureDll();
// Frees the DLLs loaded here, in the shutdown order.
void FreeSupportDlls();

}  // namespace shell
