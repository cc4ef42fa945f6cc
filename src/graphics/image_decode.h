// image_decode.h -- image files into layers: BMP and GIF by the engine's own
// code, JPEG through libjpeg-turbo, PNG and WebP through QVPNG/QVWBP, the
// engine's QCG in every method, PSD refused, ".psb" as an empty layer.
// Every decoder reads only the bytes it was given, checks the size before it
// allocates, and reports damage with the kind's error before returning
// nonzero.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "graphics/layer.h"
#include "platform/system.h"
#include "supportlibs/supportlibs.h"

namespace graphics {

// Kind codes of image files (the file lookup's codes of their endings).
enum ImageKind : int {
    kKindBmp = 1, kKindPng = 2, kKindJpeg = 3, kKindGif = 4, kKindPsd = 7,
    kKindQcg = 8, kKindPsb = 9, kKindWebp = 10,
};

// The QCG file header: 56 bytes, little-endian 32-bit fields.
inline constexpr size_t kQcgHeaderSize = 56;
enum QcgMethod : uint32_t { kQcgStored = 0, kQcgZlib = 1, kQcgSnappy = 2, kQcgWebp = 3 };
struct QcgHeader {
    uint32_t width, height, method;
    uint32_t size1, stored1, size2, stored2;
};
// Reads the header; false when the signature is wrong or the data is shorter.
bool ReadQcgHeader(const uint8_t* data, size_t size, QcgHeader* out);

// The optional WebP library, bound when it is present.
struct WebpEntries {
    platform::LibraryHandle library;
    supportlibs::WbpGetInfoFn getInfo;
    supportlibs::WbpDecodeFn decode;
    supportlibs::WbpEncodeFn encode;
    bool available;  // all three entries bound
};
extern WebpEntries g_webp;
void LoadWebpLibrary();
void FreeWebpLibrary();

// Frames of an animated GIF kept with the layer (only the first is shown).
struct GifFrame {
    int32_t left, top, width, height;
    uint32_t palette[256];
    std::vector<uint8_t> indices;
    uint8_t disposal, transparent, transparentIndex;
    uint16_t delay;
};
struct GifAnimation {
    std::vector<GifFrame> frames;
    uint16_t loopCount;
};
void FreeGifAnimation(Layer* l);

// One decoder per kind: data[0, size) into the layer. 0 on success, else
// nonzero after the report (fileName goes into the reports).
int DecodeBmp(Layer* l, const uint8_t* data, size_t size, std::string_view fileName);
int DecodeGif(Layer* l, const uint8_t* data, size_t size, std::string_view fileName);
int DecodeJpeg(Layer* l, const uint8_t* data, size_t size, std::string_view fileName);
int DecodePng(Layer* l, const uint8_t* data, size_t size, std::string_view fileName);
int DecodeWebp(Layer* l, const uint8_t* data, size_t size, std::string_view fileName);
int DecodeQcg(Layer* l, const uint8_t* data, size_t size, std::string_view fileName);
int DecodePsd(Layer* l, const uint8_t* data, size_t size, std::string_view fileName);
int DecodePsb(Layer* l, const uint8_t* data, size_t size, std::string_view fileName);

// Dispatch by kind; another kind reports 100030 (commandName, fileName).
int DecodeImage(Layer* l, int kind, const uint8_t* data, size_t size, std::string_view fileName,
                std::string_view commandName);
// After a successful decode: loaded size recorded, alpha-0 pixels made
// 0x00808080 (a decoder whose pixels are all opaque skips that pass), the
// adjusted copy dropped, the load time noted.
void FinishDecodedLayer(Layer* l, bool opaque = false);
// Finds the file (extension probing for images), reads it and decodes it.
// An empty name makes the layer 1 x 1 transparent black without alpha.
// 0, or nonzero after a report.
int LoadImageIntoLayer(Layer* l, std::string_view name, std::string_view commandName);

}  // namespace graphics
