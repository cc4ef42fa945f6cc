// image_reader.cpp -- the engine's decoders on a file in memory.
#include "qvimg/image_reader.h"

#include <cstring>

#include "graphics/image_decode.h"
#include "platform/headless/headless.h"
#include "resources/file_lookup.h"
#include "runtime/error_report.h"
#include "runtime/support_dlls.h"

namespace qvimg {

// Points the engine's support-library tables at the linked zlib, PNG, Snappy and WebP functions,
// which the decoders reached through DecodeFile call; the WebP table is also marked available.
void BindLinkedLibraries() {
    runtime::SupportDlls& d = runtime::g_dlls;
    d.zlbDecompress = &QVZlb_Decompress;
    d.zlbCompress = &QVZlb_Compress;
    d.pngPrepare = &QVPng_Prepare;
    d.pngDecode = &QVPng_Decode;
    d.pngFinish = &QVPng_Finish;
    d.snpUncompress = &QVSnp_Uncompress;
    d.snpCompress = &QVSnp_Compress;
    d.snpCompressedLength = &QVSnp_CompressedLength;
    d.snpUncompressedLength = &QVSnp_UncompressedLength;
    graphics::g_webp.getInfo = &QVWbp_GetInfo;
    graphics::g_webp.decode = &QVWbp_Decode;
    graphics::g_webp.encode = &QVWbp_Encode;
    graphics::g_webp.available = true;
}

std::string DecodeFile(const std::vector<uint8_t>& data, const std::string& name, Image* out, bool* hasAlpha) {
    // Clears the headless platform state and the engine's last error report before decoding, so
    // that a message left by an earlier file is not taken as this file's error.
    platform::headless::Reset();
    runtime::g_errorReport.message.clear();
    graphics::Layer* l = graphics::NewLayerRecord();
    if (!l) return "out of memory";
    const int kind = resources::KindCodeOfName(name);
    // The decoder is chosen by the kind code taken from the file name's ending, not from the
    // bytes; any nonzero result is a failure.
    const int r = graphics::DecodeImage(l, kind, data.data(), data.size(), name, "qvimg");
    std::string error;
    if (r != 0) {
        error = runtime::g_errorReport.message;
        // The error text falls back in order: the engine's error report, then the last dialog the
        // headless platform recorded, then a plain "cannot decode".
        if (error.empty() && !platform::headless::Dialogs().empty()) error = platform::headless::Dialogs().back().text;
        if (error.empty()) error = "cannot decode";
    } else {
        out->width = l->width;
        out->height = l->height;
        out->pixels.assign(size_t(l->width) * size_t(l->height), 0);
        // Four bytes a pixel: a 3x2 image copies 24 bytes. When the layer has no stored pixels,
        // the image stays all zero.
        if (l->storedPixels) std::memcpy(out->pixels.data(), l->storedPixels, out->pixels.size() * 4);
        if (hasAlpha) *hasAlpha = l->hasAlpha != 0;
    }
    // The layer record is dropped on success and failure alike, after its pixels have been copied
    // out.
    graphics::DropLayerRecord(l);
    return error;
}

}  // namespace qvimg
