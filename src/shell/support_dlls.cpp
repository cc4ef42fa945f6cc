// support_dlls.cpp -- loading the outside support DLLs and reporting what is
// missing; start-up goes on without them except QVSNP.
#include "shell/support_dlls.h"

#include "shell/message.h"
#include "shell/texts.h"

namespace shell {

SupportDlls g_dlls;

static platform::LibraryHandle LoadWithMessage(const char* name, const FixedText& failureText) {
    uint32_t error = 0;
    platform::LibraryHandle h = platform::LoadDll(name, &error);
    if (!h) {
        std::string text = platform::SystemErrorText(error);
        EngineMessage("", failureText.sjis, static_cast<int>(error), text.c_str());
    }
    return h;
}

void LoadSupportDlls() {
    g_dlls.zlb = LoadWithMessage("QVZLB.DLL", kTextZlbLoadError);
    if (g_dlls.zlb) {
        g_dlls.zlbDecompress = platform::DllProcByOrdinal(g_dlls.zlb, 1);
        g_dlls.zlbCompress = platform::DllProcByOrdinal(g_dlls.zlb, 2);
        if (!g_dlls.zlbDecompress) EngineMessage(nullptr, "%s", kTextZlbMissing.sjis);
        if (!g_dlls.zlbCompress) EngineMessage(nullptr, "%s", kTextZlbMissing.sjis);
    }

    g_dlls.png = LoadWithMessage("QVPNG.DLL", kTextPngLoadError);
    if (g_dlls.png) {
        g_dlls.pngPrepare = platform::DllProcByOrdinal(g_dlls.png, 1);
        g_dlls.pngDecode = platform::DllProcByOrdinal(g_dlls.png, 2);
        g_dlls.pngFinish = platform::DllProcByOrdinal(g_dlls.png, 3);
        if (!g_dlls.pngPrepare) EngineMessage(nullptr, "%s", kTextPngPreloadMissing.sjis);
        if (!g_dlls.pngDecode) EngineMessage(nullptr, "%s", kTextPngLoadMissing.sjis);
        if (!g_dlls.pngFinish) EngineMessage(nullptr, "%s", kTextPngEndMissing.sjis);
    }

    g_dlls.snp = LoadWithMessage("QVSNP.DLL", kTextSnpLoadError);
    if (g_dlls.snp) {
        g_dlls.snpCompressedLength = platform::DllProcByName(g_dlls.snp, "QVSnp_CompressedLength");
        g_dlls.snpCompress = platform::DllProcByName(g_dlls.snp, "QVSnp_Compress");
        g_dlls.snpUncompressedLength = platform::DllProcByName(g_dlls.snp, "QVSnp_UncompressedLength");
        g_dlls.snpUncompress = platform::DllProcByName(g_dlls.snp, "QVSnp_Uncompress");
        if (!g_dlls.snpUncompress) EngineMessage(nullptr, "%s", kTextSnpUncompressMissing.sjis);
        if (!g_dlls.snpCompress) EngineMessage(nullptr, "%s", kTextSnpCompressMissing.sjis);
        if (!g_dlls.snpUncompressedLength) EngineMessage(nullptr, "%s", kTextSnpUncompressedLengthMissing.sjis);
    }
}

void LoadGestureDll() {
    uint32_t error = 0;
    g_dlls.tch = platform::LoadDll("qvtch.dll", &error);
    if (!g_dlls.tch) return;
    static const char* const kNames[5] = {"QVTCH_DLLVersion", "QVTCH_DecodeGesture", "QVTCH_RegisterTouchWindow",
                                          "QVTCH_UnregisterTouchWindow", "QVTCH_TouchInfo"};
    for (int i = 0; i < 5; ++i) g_dlls.tchProcs[i] = platform::DllProcByName(g_dlls.tch, kNames[i]);
}

void FreeSupportDlls() {
    platform::LibraryHandle* order[] = {&g_dlls.tch, &g_dlls.snp, &g_dlls.png, &g_dlls.zlb};
    for (auto* h : order)
        if (*h) platform::FreeDll(*h);
    g_dlls = SupportDlls{};
}

}  // namespace shell
