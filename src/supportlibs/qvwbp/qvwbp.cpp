// qvwbp.cpp -- QVWBP.DLL: WebP size query, decoding to BGRA and encoding from BGRA.
#include <webp/decode.h>
#include <webp/encode.h>

#include <cstring>

#include "supportlibs/supportlibs.h"

namespace {

// The caller's output buffer as the encoder's writer: a write that would pass
// its end fails the encode instead of overflowing.
struct Sink {
    uint8_t* out;
    size_t capacity;
    size_t used;
};

int WriteToSink(const uint8_t* data, size_t size, const WebPPicture* picture) {
    auto* sink = static_cast<Sink*>(picture->custom_ptr);
    if (size > sink->capacity - sink->used) return 0;
    if (size) std::memcpy(sink->out + sink->used, data, size);
    sink->used += size;
    return 1;
}

// libwebp's own effort level for its one-call lossless encoders.
constexpr float kLosslessEffort = 70.0f;

}  // namespace

extern "C" {

int32_t QV_CDECL QVWbp_Version() { return WebPGetDecoderVersion(); }

int32_t QV_CDECL QVWbp_GetInfo(const uint8_t* data, size_t length, int32_t* width,
                               int32_t* height) {
    if (!data || !width || !height) return 0;
    int w = 0, h = 0;
    if (!WebPGetInfo(data, length, &w, &h)) return 0;
    *width = w;
    *height = h;
    return 1;
}

int32_t QV_CDECL QVWbp_Decode(const uint8_t* data, uint8_t* pixels, size_t length, int32_t width,
                              int32_t height) {
    if (!data || !pixels || width <= 0 || height <= 0) return 0;
    // The buffer is sized from width and height: an image of another size is
    // refused rather than written with the wrong stride.
    int w = 0, h = 0;
    if (!WebPGetInfo(data, length, &w, &h) || w != width || h != height) return 0;
    int stride = width * 4;
    size_t size = size_t(stride) * size_t(height);
    return WebPDecodeBGRAInto(data, length, pixels, size, stride) != nullptr ? 1 : 0;
}

size_t QV_CDECL QVWbp_Encode(const uint8_t* pixels, uint8_t* output, int32_t width,
                             int32_t height, int32_t method, int32_t quality,
                             size_t outputCapacity) {
    if (!pixels || !output || width <= 0 || height <= 0) return 0;
    if (width > WEBP_MAX_DIMENSION || height > WEBP_MAX_DIMENSION) return 0;
    if (method < 0 || method > 6 || quality < -1 || quality > 100) return 0;

    WebPConfig config;
    if (!WebPConfigInit(&config)) return 0;
    config.method = method;
    if (quality < 0) {
        config.lossless = 1;
        config.exact = 1;  // keep the colour of fully transparent pixels
        config.quality = kLosslessEffort;
    } else {
        config.quality = float(quality);
    }
    if (!WebPValidateConfig(&config)) return 0;

    WebPPicture picture;
    if (!WebPPictureInit(&picture)) return 0;
    Sink sink{output, outputCapacity, 0};
    picture.use_argb = config.lossless;
    picture.width = width;
    picture.height = height;
    picture.writer = WriteToSink;
    picture.custom_ptr = &sink;
    bool ok = WebPPictureImportBGRA(&picture, pixels, width * 4) && WebPEncode(&config, &picture);
    WebPPictureFree(&picture);
    return ok ? sink.used : 0;
}

}  // extern "C"
