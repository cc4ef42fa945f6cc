// supportlibs.h -- the entry points of the four outside support DLLs (zlib,
// snappy, PNG and WebP codecs), the pointer types the engine binds them to,
// and the host build's registration of the same functions with LoadDll.
//
// Every entry point is extern "C" and __cdecl (the attribute only matters on
// 32-bit Windows). The types are fixed-width or size_t, never `long`, so the
// meaning is the same in the 32- and 64-bit Windows builds and on Linux:
//   - zlib lengths are uint32_t, the width of zlib's own `uLong` on Windows;
//   - snappy and WebP lengths are size_t, as in those libraries' C APIs;
//   - image dimensions, strides, levels and flags are int32_t.
#pragma once
#include <cstddef>
#include <cstdint>

#if defined(_WIN32) && !defined(_WIN64)
#define QV_CDECL __cdecl
#else
#define QV_CDECL
#endif

extern "C" {

// ---- QVZLB.DLL (exports by ordinal only) ----------------------------------
// Result codes are zlib's: 0 ok, -3 damaged data, -5 destination too small,
// other negative values for other failures.

// Ordinal 1. Inflates the zlib stream src[0, srcLen) into dest, which holds
// *destLen bytes; on return *destLen is the number of bytes written. A
// sound stream with no room at all (*destLen 0) gives -5, not zlib's -3.
int32_t QV_CDECL QVZlb_Decompress(uint8_t* dest, uint32_t* destLen, const uint8_t* src,
                                  uint32_t srcLen);
// Ordinal 2. Deflates src[0, srcLen) into a zlib stream at dest (capacity
// *destLen, updated to the bytes written). level: 0..9, or -1 for zlib's default.
int32_t QV_CDECL QVZlb_Compress(uint8_t* dest, uint32_t* destLen, const uint8_t* src,
                                uint32_t srcLen, int32_t level);

// ---- QVSNP.DLL (exports by name) -------------------------------------------
// Result codes: 0 ok, 1 invalid input, 2 output buffer too small.

// "QVSnp_CompressedLength": the largest compressed size of n input bytes.
size_t QV_CDECL QVSnp_CompressedLength(size_t n);
// "QVSnp_Compress": output has *outputLen bytes, at least
// QVSnp_CompressedLength(inputLen); *outputLen becomes the compressed size.
int32_t QV_CDECL QVSnp_Compress(const uint8_t* input, size_t inputLen, uint8_t* output,
                                size_t* outputLen);
// "QVSnp_Uncompress": output has *outputLen bytes; *outputLen becomes the
// original size. Damaged input fails without writing past the output.
int32_t QV_CDECL QVSnp_Uncompress(const uint8_t* input, size_t inputLen, uint8_t* output,
                                  size_t* outputLen);
// "QVSnp_UncompressedLength": reads the original size from the stream's header.
int32_t QV_CDECL QVSnp_UncompressedLength(const uint8_t* input, size_t inputLen,
                                          size_t* result);

// ---- QVPNG.DLL (exports by ordinal only) -----------------------------------
// One image at a time per thread: Prepare decodes, Decode copies the pixels
// out, Finish releases them. Every Prepare is followed by one Finish. Result
// codes: 0 ok, 101 not a PNG / damaged / truncated, 102 width or height above
// 8192, 103 Decode without a prepared image or with bad arguments.

// Ordinal 1. Decodes the whole PNG file data[0, dataLen) and keeps the pixels
// for Decode. fileName is only informative and may be null. *opaque is 1 when
// every pixel has alpha 255, else 0. The data is not used after the call.
int32_t QV_CDECL QVPng_Prepare(const char* fileName, const uint8_t* data, int32_t* width,
                               int32_t* height, int32_t* opaque, size_t dataLen);
// Ordinal 2. Writes the prepared image's first min(height, image height) rows
// as 32-bit blue, green, red, alpha pixels, top row first; row r starts at
// pixels + r * stride (stride may be negative for a bottom-up buffer, and its
// magnitude must be at least 4 * width).
int32_t QV_CDECL QVPng_Decode(uint8_t* pixels, int32_t height, int32_t stride);
// Ordinal 3. Releases what Prepare kept; harmless when nothing is kept.
void QV_CDECL QVPng_Finish();

// ---- QVWBP.DLL (exports by ordinal only) -----------------------------------
// Ordinal 1. The decoder's version, (major << 16) | (minor << 8) | revision.
int32_t QV_CDECL QVWbp_Version();
// Ordinal 2. Reads the image size; nonzero on success.
int32_t QV_CDECL QVWbp_GetInfo(const uint8_t* data, size_t length, int32_t* width,
                               int32_t* height);
// Ordinal 3. Decodes into width * height 32-bit blue, green, red, alpha
// pixels, rows of 4 * width bytes, top row first. Fails (0) unless the image
// is exactly width x height; nonzero on success.
int32_t QV_CDECL QVWbp_Decode(const uint8_t* data, uint8_t* pixels, size_t length, int32_t width,
                              int32_t height);
// Ordinal 4. Encodes width x height blue, green, red, alpha pixels (rows of
// 4 * width bytes, top row first) with the encoder's method 0..6 (6: smallest
// output) at quality 0..100, or losslessly when quality is -1 (colours under
// fully transparent pixels are kept too). Returns the number of bytes written
// to output, 0 on failure or when the result does not fit in outputCapacity.
size_t QV_CDECL QVWbp_Encode(const uint8_t* pixels, uint8_t* output, int32_t width,
                             int32_t height, int32_t method, int32_t quality,
                             size_t outputCapacity);

}  // extern "C"

namespace supportlibs {

// The pointer types the engine binds the entry points to.
using ZlbDecompressFn = int32_t(QV_CDECL*)(uint8_t*, uint32_t*, const uint8_t*, uint32_t);
using ZlbCompressFn = int32_t(QV_CDECL*)(uint8_t*, uint32_t*, const uint8_t*, uint32_t, int32_t);
using SnpCompressedLengthFn = size_t(QV_CDECL*)(size_t);
using SnpCompressFn = int32_t(QV_CDECL*)(const uint8_t*, size_t, uint8_t*, size_t*);
using SnpUncompressFn = int32_t(QV_CDECL*)(const uint8_t*, size_t, uint8_t*, size_t*);
using SnpUncompressedLengthFn = int32_t(QV_CDECL*)(const uint8_t*, size_t, size_t*);
using PngPrepareFn = int32_t(QV_CDECL*)(const char*, const uint8_t*, int32_t*, int32_t*, int32_t*,
                                        size_t);
using PngDecodeFn = int32_t(QV_CDECL*)(uint8_t*, int32_t, int32_t);
using PngFinishFn = void(QV_CDECL*)();
using WbpVersionFn = int32_t(QV_CDECL*)();
using WbpGetInfoFn = int32_t(QV_CDECL*)(const uint8_t*, size_t, int32_t*, int32_t*);
using WbpDecodeFn = int32_t(QV_CDECL*)(const uint8_t*, uint8_t*, size_t, int32_t, int32_t);
using WbpEncodeFn = size_t(QV_CDECL*)(const uint8_t*, uint8_t*, int32_t, int32_t, int32_t, int32_t,
                                      size_t);

// The DLLs' file names.
constexpr const char* kZlbDllName = "QVZLB.DLL";
constexpr const char* kSnpDllName = "QVSNP.DLL";
constexpr const char* kPngDllName = "QVPNG.DLL";
constexpr const char* kWbpDllName = "QVWBP.DLL";

// QVPNG.DLL's results.
constexpr int32_t kPngOk = 0;
constexpr int32_t kPngUnreadable = 101;
constexpr int32_t kPngTooLarge = 102;
constexpr int32_t kPngBadCall = 103;
constexpr int32_t kPngMaxDimension = 8192;

// Where each entry point lives in its DLL.
constexpr int kZlbDecompressOrdinal = 1;
constexpr int kZlbCompressOrdinal = 2;
constexpr int kPngPrepareOrdinal = 1;
constexpr int kPngDecodeOrdinal = 2;
constexpr int kPngFinishOrdinal = 3;
constexpr int kWbpVersionOrdinal = 1;
constexpr int kWbpGetInfoOrdinal = 2;
constexpr int kWbpDecodeOrdinal = 3;
constexpr int kWbpEncodeOrdinal = 4;

// Makes the support DLLs available to the headless platform's LoadDll under
// their Windows names.
void RegisterHeadlessDlls();

}  // namespace supportlibs
