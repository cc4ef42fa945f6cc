// support_dlls.cpp -- loading the outside support DLLs and reporting what is
// missing; start-up goes on without them except QVSNP.
#include "shell/support_dlls.h"

#include "shell/message.h"
#include "shell/texts.h"

namespace shell {

using runtime::g_dlls;

// Entry points arrive untyped from the platform; each slot of the table
// states the type it is called with.
template <typename Fn>
static void Bind(Fn* slot, platform::LibraryHandle lib, int ordinal) {
    *slot = reinterpret_cast<Fn>(platform::DllProcByOrdinal(lib, ordinal));
}
// The by-name form of Bind; QVSNP's entry points are bound this way, while those of QVZLB and
// QVPNG are bound by ordinal. The callers test each slot for null afterwards.
template <typename Fn>
static void Bind(Fn* slot, platform::LibraryHandle lib, const char* name) {
    *slot = reinterpret_cast<Fn>(platform::DllProcByName(lib, name));
}

// On failure, the platform's error number and its system text fill the %d and %s of failureText,
// in that order. The null handle is then returned, so the caller binds nothing from that DLL.
static platform::LibraryHandle LoadWithMessage(const char* name, const FixedText& failureText) {
    uint32_t error = 0;
    platform::LibraryHandle h = platform::LoadDll(name, &error);
    if (!h) {
        std::string text = platform::SystemErrorText(error);
        EngineMessage("", failureText.sjis, static_cast<int>(error), text.c_str());
    }
    return h;
}

// The three DLLs are loaded one after another and independently. A failed load or a missing entry
// point shows its message, and the next DLL is still tried.
void LoadSupportDlls() {
    g_dlls.zlb = LoadWithMessage(supportlibs::kZlbDllName, kTextZlbLoadError);
    if (g_dlls.zlb) {
        Bind(&g_dlls.zlbDecompress, g_dlls.zlb, supportlibs::kZlbDecompressOrdinal);
        Bind(&g_dlls.zlbCompress, g_dlls.zlb, supportlibs::kZlbCompressOrdinal);
        // The message text goes in as the argument to "%s", so a percent sign inside it is never
        // read as a format.
        if (!g_dlls.zlbDecompress) EngineMessage(nullptr, "%s", kTextZlbMissing.sjis);
        if (!g_dlls.zlbCompress) EngineMessage(nullptr, "%s", kTextZlbMissing.sjis);
    }

    g_dlls.png = LoadWithMessage(supportlibs::kPngDllName, kTextPngLoadError);
    if (g_dlls.png) {
        Bind(&g_dlls.pngPrepare, g_dlls.png, supportlibs::kPngPrepareOrdinal);
        Bind(&g_dlls.pngDecode, g_dlls.png, supportlibs::kPngDecodeOrdinal);
        Bind(&g_dlls.pngFinish, g_dlls.png, supportlibs::kPngFinishOrdinal);
        if (!g_dlls.pngPrepare) EngineMessage(nullptr, "%s", kTextPngPreloadMissing.sjis);
        if (!g_dlls.pngDecode) EngineMessage(nullptr, "%s", kTextPngLoadMissing.sjis);
        if (!g_dlls.pngFinish) EngineMessage(nullptr, "%s", kTextPngEndMissing.sjis);
    }

    g_dlls.snp = LoadWithMessage(supportlibs::kSnpDllName, kTextSnpLoadError);
    if (g_dlls.snp) {
        Bind(&g_dlls.snpCompressedLength, g_dlls.snp, "QVSnp_CompressedLength");
        Bind(&g_dlls.snpCompress, g_dlls.snp, "QVSnp_Compress");
        Bind(&g_dlls.snpUncompressedLength, g_dlls.snp, "QVSnp_UncompressedLength");
        Bind(&g_dlls.snpUncompress, g_dlls.snp, "QVSnp_Uncompress");
        if (!g_dlls.snpUncompress) EngineMessage(nullptr, "%s", kTextSnpUncompressMissing.sjis);
        if (!g_dlls.snpCompress) EngineMessage(nullptr, "%s", kTextSnpCompressMissing.sjis);
        if (!g_dlls.snpUncompressedLength) EngineMessage(nullptr, "%s", kTextSnpUncompressedLengthMissing.sjis);
    }
}

// A failed load returns quietly, leaving tch null and tchProcs untouched. The procedures stay
// untyped, one per name in kNames and in that order, for their users to cast.
void LoadGestureDll() {
    uint32_t error = 0;
    g_dlls.tch = platform::LoadDll("qvtch.dll", &error);
    if (!g_dlls.tch) return;
    static const char* const kNames[runtime::kTchProcCount] = {"QVTCH_DLLVersion", "QVTCH_DecodeGesture", "QVTCH_RegisterTouchWindow",
                                          "QVTCH_UnregisterTouchWindow", "QVTCH_TouchInfo"};
    for (int i = 0; i < runtime::kTchProcCount; ++i) g_dlls.tchProcs[i] = platform::DllProcByName(g_dlls.tch, kNames[i]);
}

// The gesture DLL is freed first, then the three from LoadSupportDlls in the reverse of their load
// order; handles that never loaded are skipped. Resetting the whole table afterwards clears the
// handles and every bound entry point, so nothing points into a freed DLL and a second call frees
// nothing.
void FreeSupportDlls() {
    platform::LibraryHandle* order[] = {&g_dlls.tch, &g_dlls.snp, &g_dlls.png, &g_dlls.zlb};
    for (auto* h : order)
        if (*h) platform::FreeDll(*h);
    g_dlls = runtime::SupportDlls{};
}

}  // namespace shell
