// fuzz_decoder.h -- the body of the image-decoder fuzz targets: arbitrary
// bytes as a file of one kind, decoded into a fresh layer as LAYER would.
// Each target defines QV_FUZZ_KIND (and QV_FUZZ_WORKERS for QCG, and
// QV_FUZZ_SKIP, a filter of inputs to leave out, where it needs one) and
// includes this file.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/engine_state.h"
#include "graphics/image_decode.h"
#include "graphics/workers.h"
#include "platform/headless/headless.h"
#include "runtime/error_report.h"
#include "runtime/support_dlls.h"
#include "supportlibs/supportlibs.h"

namespace {

void BindOnce() {
    static bool bound = false;
    if (bound) return;
    bound = true;
    runtime::g_dlls.zlbDecompress = &QVZlb_Decompress;
    runtime::g_dlls.pngPrepare = &QVPng_Prepare;
    runtime::g_dlls.pngDecode = &QVPng_Decode;
    runtime::g_dlls.pngFinish = &QVPng_Finish;
    runtime::g_dlls.snpUncompress = &QVSnp_Uncompress;
    graphics::g_webp.getInfo = &QVWbp_GetInfo;
    graphics::g_webp.decode = &QVWbp_Decode;
    graphics::g_webp.encode = &QVWbp_Encode;
    graphics::g_webp.available = true;
#ifdef QV_FUZZ_WORKERS
    graphics::StartWorkers(QV_FUZZ_WORKERS);
#endif
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    BindOnce();
#ifdef QV_FUZZ_SKIP
    if (QV_FUZZ_SKIP(data, size)) return 0;
#endif
    // An exact-size copy: reading past the given length is caught by ASan.
    std::vector<uint8_t> file(data, data + size);
    graphics::Layer* l = graphics::NewLayerRecord();
    const int r = graphics::DecodeImage(l, QV_FUZZ_KIND, file.data(), file.size(), "fuzz", "LAYER");
    if (r == 0) {
        // A decoded layer holds a buffer of its size within the limits.
        if (l->width < 0 || l->height < 0 || l->width > graphics::kMaxPixelSide || l->height > graphics::kMaxPixelSide ||
            !l->storedPixels)
            __builtin_trap();
    }
    graphics::DropLayerRecord(l);
    // What a report leaves behind, so every input starts alike.
    runtime::ResetErrorReporting();
    base::ResetEngineState();
    platform::headless::Reset();
    return 0;
}
