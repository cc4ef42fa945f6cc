// image_decode.cpp -- dispatch by kind, the steps after every decode, loading
// a named file, and the decoders that hand the work to a library (PNG, WebP)
// or refuse (PSD) or only size the layer (".psb").
#include "graphics/image_decode.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "base/bytes.h"
#include "base/engine_state.h"
#include "base/sjis.h"
#include "graphics/graphics_texts.h"
#include "platform/time.h"
#include "platform/ui.h"
#include "resources/file_lookup.h"
#include "runtime/error_codes.h"
#include "runtime/error_report.h"
#include "runtime/support_dlls.h"

namespace graphics {

// This is the single table of WebP entry points. It starts zeroed, is filled by LoadWebpLibrary
// and reset by FreeWebpLibrary, and DecodeWebp reads it through the available flag.
WebpEntries g_webp;

namespace {

// Shows the text in a box with only an OK button and an empty caption, owned by the error report's
// owner window. The WebP failures use this instead of ReportError.
void ShowPlain(const char* text) { platform::ShowMessageBox(runtime::g_errorReport.owner, text, "", platform::kMbOk); }

}  // namespace

void LoadWebpLibrary() {
    // Any earlier binding is released first, so a second call leaves one library loaded and no
    // entry points from the old one.
    FreeWebpLibrary();
    uint32_t error = 0;
    // The loader's error code is written into error but never read. A missing library leaves
    // g_webp cleared, with available false.
    g_webp.library = platform::LoadDll(supportlibs::kWbpDllName, &error);
    if (!g_webp.library) return;
    g_webp.getInfo = reinterpret_cast<supportlibs::WbpGetInfoFn>(
        platform::DllProcByOrdinal(g_webp.library, supportlibs::kWbpGetInfoOrdinal));
    g_webp.decode = reinterpret_cast<supportlibs::WbpDecodeFn>(
        platform::DllProcByOrdinal(g_webp.library, supportlibs::kWbpDecodeOrdinal));
    g_webp.encode = reinterpret_cast<supportlibs::WbpEncodeFn>(
        platform::DllProcByOrdinal(g_webp.library, supportlibs::kWbpEncodeOrdinal));
    // If any one ordinal fails to resolve, the library stays loaded but available is false, so
    // DecodeWebp refuses every file.
    g_webp.available = g_webp.getInfo && g_webp.decode && g_webp.encode;
}

void FreeWebpLibrary() {
    if (g_webp.library) platform::FreeDll(g_webp.library);
    // Resetting to a value-initialised struct clears the handle, the three pointers and available
    // at once.
    g_webp = WebpEntries{};
}

void FreeGifAnimation(Layer* l) {
    // animationFrames owns a GifAnimation. Deleting a null pointer does nothing, so this is
    // harmless on a layer without frames or when called twice.
    delete static_cast<GifAnimation*>(l->animationFrames);
    l->animationFrames = nullptr;
}

// ---- PNG ------------------------------------------------------------------------------

int DecodePng(Layer* l, const uint8_t* data, size_t size, std::string_view fileName) {
    const runtime::SupportDlls& d = runtime::g_dlls;
    // A PNG entry point that is not bound is reported as PNG damage, the only PNG error this
    // decoder has.
    if (!d.pngPrepare || !d.pngDecode || !d.pngFinish) {
        runtime::ReportError(runtime::kErrPngDamaged, true);
        return 1;
    }
    int32_t w = 0, h = 0, opaque = 0;
    const std::string name(fileName);
    // pngPrepare needs a NUL-terminated name, hence the std::string copy of the view. It fills w,
    // h and opaque.
    const int32_t r = d.pngPrepare(name.c_str(), data, &w, &h, &opaque, size);
    if (r != supportlibs::kPngOk) {
        // pngFinish runs on every path once pngPrepare has been called, including its own failure,
        // so the library's per-file state is released each time.
        d.pngFinish();
        if (r == supportlibs::kPngTooLarge)
            runtime::ReportError(runtime::kErrImageTooLarge, true, fileName);
        else
            runtime::ReportError(runtime::kErrPngDamaged, true);
        return 1;
    }
    if (!AllocatePixels(l, w, h)) {
        d.pngFinish();
        return 1;
    }
    // A nonzero opaque means the library found no transparency. hasAlpha is then 0, which also
    // makes DecodeImage skip the alpha-0 pass.
    l->hasAlpha = opaque == 0;
    // The library writes rows straight into storedPixels with a pitch of w * 4 bytes, one 32-bit
    // pixel per column.
    const int32_t dr = d.pngDecode(l->storedPixels, h, w * 4);
    d.pngFinish();
    if (dr != supportlibs::kPngOk) {
        runtime::ReportError(runtime::kErrPngDamaged, true);
        return 1;
    }
    return 0;
}

// ---- WebP -----------------------------------------------------------------------------

int DecodeWebp(Layer* l, const uint8_t* data, size_t size, std::string_view fileName) {
    if (!g_webp.available) {
        ShowPlain(kTextWebpUnavailable.sjis);
        return 1;
    }
    // A RIFF file holds "RIFF" at byte 0 and the form type at byte 8, with the chunk size between
    // them, so 12 bytes cover both checks.
    if (size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WEBP", 4) != 0) {
        ShowPlain(kTextFileCheckError);
        return 1;
    }
    // Every WebP layer is marked as having alpha, so FinishDecodedLayer always runs its alpha-0
    // pass on it.
    l->hasAlpha = 1;
    int32_t w = 0, h = 0;
    // A size of zero or less from getInfo counts as a failed check, so AllocatePixels never
    // receives it.
    if (!g_webp.getInfo(data, size, &w, &h) || w <= 0 || h <= 0) {
        ShowPlain(kTextFileCheckError);
        return 1;
    }
    if (w > kMaxPixelSide || h > kMaxPixelSide) {
        runtime::ReportError(runtime::kErrImageTooLarge, true, fileName);
        return 1;
    }
    if (!AllocatePixels(l, w, h)) return 1;
    if (!g_webp.decode(data, l->storedPixels, size, w, h)) {
        ShowPlain(kTextFileCheckError);
        return 1;
    }
    return 0;
}

// ---- PSD and character animations -------------------------------------------------

int DecodePsd(Layer*, const uint8_t*, size_t, std::string_view fileName) {
    runtime::ReportError(runtime::kErrPsdUnsupported, true, fileName);
    return 1;
}

// The bytes are never read, so any ".psb" file succeeds, even an empty one.
int DecodePsb(Layer* l, const uint8_t*, size_t, std::string_view) {
    // Without the animation add-on the layer stays an empty 2 x 2.
    if (!AllocatePixels(l, 2, 2)) return 1;
    l->hasAlpha = 0;
    return 0;
}

// ---- dispatch -----------------------------------------------------------------------

int DecodeImage(Layer* l, int kind, const uint8_t* data, size_t size, std::string_view fileName,
                std::string_view commandName) {
    using DecodeFn = int (*)(Layer*, const uint8_t*, size_t, std::string_view);
    // A kind with no case leaves fn null and is reported as a file-kind error that names both the
    // command and the file.
    DecodeFn fn = nullptr;
    switch (kind) {
        case kKindBmp: fn = DecodeBmp; break;
        case kKindPng: fn = DecodePng; break;
        case kKindJpeg: fn = DecodeJpeg; break;
        case kKindGif: fn = DecodeGif; break;
        case kKindPsd: fn = DecodePsd; break;
        case kKindQcg: fn = DecodeQcg; break;
        case kKindPsb: fn = DecodePsb; break;
        case kKindWebp: fn = DecodeWebp; break;
        default: break;
    }
    if (!fn) {
        runtime::ReportError(runtime::kErrFileKind, true, commandName, fileName);
        return 1;
    }
    const int r = fn(l, data, size, fileName);
    // JPEG pixels and those of a PNG its library called opaque all have alpha 255.
    if (r == 0) FinishDecodedLayer(l, kind == kKindJpeg || (kind == kKindPng && !l->hasAlpha));
    return r;
}

void FinishDecodedLayer(Layer* l, bool opaque) {
    // The decoded size is recorded before anything else, so it stays the image's own size even if
    // later commands change width and height.
    l->loadedWidth = l->width;
    l->loadedHeight = l->height;
    // Only colour is replaced. For example, 0x00FF0000 becomes 0x00808080, with alpha still 0,
    // while any pixel with alpha above 0 is left alone.
    if (l->storedPixels && !opaque) {
        uint32_t* p = reinterpret_cast<uint32_t*>(l->storedPixels);
        const size_t n = size_t(l->width) * size_t(l->height);
        for (size_t i = 0; i < n; ++i)
            if ((p[i] >> 24) == 0) p[i] = 0x00808080u;
    }
    // The adjusted copy was made from the previous pixels. It is freed, and displayPixels is
    // pointed back at storedPixels, so what is read for display is the new image.
    std::free(l->adjustedCopy);
    l->adjustedCopy = nullptr;
    l->displayPixels = l->storedPixels;
    // The time of this load is kept in the shared layer state and is overwritten by every
    // successful decode.
    g_layers.lastLoadTime = platform::TimeGetTime();
}

int LoadImageIntoLayer(Layer* l, std::string_view name, std::string_view commandName) {
    // An empty name is not an error: no file is looked up and the call succeeds with a 1 x 1
    // layer.
    if (name.empty()) {
        if (!AllocatePixels(l, 1, 1)) return 1;
        l->hasAlpha = 0;
        l->loadedWidth = l->loadedHeight = 1;
        return 0;
    }
    resources::FileRequest request;
    std::string found;
    // A QCG image is named with its ending, which the image lookup would
    // complete further; it is looked up as named.
    const bool qcg = name.size() >= 4 && base::EqualsIgnoreAsciiCase(name.substr(name.size() - 4), ".qcg");
    // A positive result is a lookup failure reported here. A negative result returns 1 with no
    // report from this function.
    const int r = resources::ResolveFile(&request, &found, name, qcg ? resources::kCategoryExact : resources::kCategoryImage);
    if (r != 0) {
        if (r > 0) runtime::ReportError(runtime::kErrFileKind, true, commandName, name);
        return 1;
    }
    // When the lookup gives kind 0, the kind is taken from the ending of the name actually found.
    if (request.kind == 0) request.kind = resources::KindCodeOfName(found);
    if (resources::LoadFoundFile(&request, found) != 0 || !request.data) {
        std::free(request.data);
        // request.data is freed on this path even when the load failed. No report is made once a
        // quit has been requested.
        if (!base::QuitRequested()) runtime::ReportError(runtime::kErrFileKind, true, commandName, name);
        return 1;
    }
    // The found name is passed, not the requested one, so decoder reports name the file that was
    // actually read.
    const int result = DecodeImage(l, request.kind, request.data, request.size, found, commandName);
    // The file's bytes are freed whatever the decoder returned.
    std::free(request.data);
    return result;
}

}  // namespace graphics
