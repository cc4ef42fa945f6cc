// qvpng.cpp -- QVPNG.DLL: decodes a PNG held in memory to 32-bit BGRA rows.
//
// Prepare decodes the whole file at once, so a damaged or truncated file is
// reported there (with the file's name still at hand to the caller) and
// Decode only copies rows. The decoded image is kept per thread, so two
// threads may decode at the same time.
#include <png.h>

#include <cstdlib>
#include <cstring>

#include "supportlibs/supportlibs.h"

namespace {

using supportlibs::kPngBadCall;
using supportlibs::kPngMaxDimension;
using supportlibs::kPngOk;
using supportlibs::kPngTooLarge;
using supportlibs::kPngUnreadable;

// The image between Prepare and Finish: plain data, so the thread-local needs
// no destructor (a thread that ends without Finish leaks it).
struct Prepared {
    uint8_t* pixels;  // malloc'd, height rows of 4 * width bytes
    int32_t width;
    int32_t height;
};
thread_local Prepared tPrepared;

void Release() {
    std::free(tPrepared.pixels);
    tPrepared = Prepared{};
}

struct Reader {
    const uint8_t* data;
    size_t size;
    size_t pos;
};

void ReadFromMemory(png_structp png, png_bytep out, size_t n) {
    auto* r = static_cast<Reader*>(png_get_io_ptr(png));
    if (n > r->size - r->pos) png_error(png, "truncated");
    std::memcpy(out, r->data + r->pos, n);
    r->pos += n;
}

// libpng's default handlers print; these only leave (error) or ignore (warning).
[[noreturn]] void OnError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void OnWarning(png_structp, png_const_charp) {}

// Everything one decode owns. It lives in memory the caller holds, so the
// values survive a longjmp back to DecodeAll's setjmp.
struct Job {
    png_structp png;
    png_infop info;
    Reader reader;
    uint8_t* pixels;
    png_bytep* rows;
    int32_t width;
    int32_t height;
};

// libpng leaves this function by longjmp on any error, so nothing in it may
// have a destructor; Job holds every resource for the caller to free.
int32_t DecodeAll(Job* job) {
    png_structp png = job->png;
    png_infop info = job->info;
    if (setjmp(png_jmpbuf(png))) return kPngUnreadable;

    png_set_read_fn(png, &job->reader, ReadFromMemory);
    // libpng's own limit (a million) would turn a large header into a read
    // error; the engine's smaller limit is checked below with its own result.
    png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    png_read_info(png, info);

    png_uint_32 w = png_get_image_width(png, info);
    png_uint_32 h = png_get_image_height(png, info);
    if (w > uint32_t(kPngMaxDimension) || h > uint32_t(kPngMaxDimension)) return kPngTooLarge;
    if (w == 0 || h == 0) return kPngUnreadable;

    int colorType = png_get_color_type(png, info);
    int bitDepth = png_get_bit_depth(png, info);
    bool hasAlpha = (colorType & PNG_COLOR_MASK_ALPHA) != 0;
    if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS)) {
        png_set_tRNS_to_alpha(png);
        hasAlpha = true;
    }
    if (bitDepth == 16) png_set_scale_16(png);
    if ((colorType & PNG_COLOR_MASK_COLOR) == 0) png_set_gray_to_rgb(png);
    png_set_bgr(png);
    if (!hasAlpha) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    size_t rowBytes = size_t(w) * 4;
    if (png_get_rowbytes(png, info) != rowBytes) return kPngUnreadable;

    job->pixels = static_cast<uint8_t*>(std::malloc(rowBytes * h));
    job->rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * h));
    if (!job->pixels || !job->rows) return kPngUnreadable;
    for (png_uint_32 y = 0; y < h; ++y) job->rows[y] = job->pixels + y * rowBytes;
    png_read_image(png, job->rows);
    // Reading on to IEND checks the image data's chunk checksums and finds a
    // file cut off after its pixels.
    png_read_end(png, nullptr);
    job->width = int32_t(w);
    job->height = int32_t(h);
    return kPngOk;
}

uint32_t ReadBE32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

bool AllOpaque(const uint8_t* pixels, size_t count) {
    for (size_t i = 0; i < count; ++i)
        if (pixels[i * 4 + 3] != 0xFF) return false;
    return true;
}

}  // namespace

extern "C" {

int32_t QV_CDECL QVPng_Prepare(const char* fileName, const uint8_t* data, int32_t* width,
                               int32_t* height, int32_t* opaque, size_t dataLen) {
    (void)fileName;
    Release();  // a caller that skipped Finish does not leak the last image
    if (!width || !height || !opaque) return kPngBadCall;
    if (!data || dataLen < 8 || png_sig_cmp(data, 0, 8) != 0) return kPngUnreadable;
    // The size is judged from the IHDR alone, before libpng reads (and may
    // stumble over) the chunks that follow it.
    if (dataLen >= 24 && std::memcmp(data + 12, "IHDR", 4) == 0 &&
        (ReadBE32(data + 16) > uint32_t(kPngMaxDimension) ||
         ReadBE32(data + 20) > uint32_t(kPngMaxDimension)))
        return kPngTooLarge;

    Job job{};
    job.reader = Reader{data, dataLen, 0};
    job.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, OnError, OnWarning);
    if (job.png) job.info = png_create_info_struct(job.png);
    int32_t rc = job.info ? DecodeAll(&job) : kPngUnreadable;
    png_destroy_read_struct(&job.png, &job.info, nullptr);
    std::free(job.rows);
    if (rc != kPngOk) {
        std::free(job.pixels);
        return rc;
    }
    tPrepared = Prepared{job.pixels, job.width, job.height};
    *width = job.width;
    *height = job.height;
    *opaque = AllOpaque(job.pixels, size_t(job.width) * size_t(job.height)) ? 1 : 0;
    return kPngOk;
}

int32_t QV_CDECL QVPng_Decode(uint8_t* pixels, int32_t height, int32_t stride) {
    const Prepared& p = tPrepared;
    if (!p.pixels || !pixels || height < 0) return kPngBadCall;
    size_t rowBytes = size_t(p.width) * 4;
    int64_t magnitude = stride < 0 ? -int64_t(stride) : int64_t(stride);
    if (uint64_t(magnitude) < rowBytes) return kPngBadCall;
    int32_t rows = height < p.height ? height : p.height;
    for (int32_t y = 0; y < rows; ++y)
        std::memcpy(pixels + ptrdiff_t(y) * stride, p.pixels + size_t(y) * rowBytes, rowBytes);
    return kPngOk;
}

void QV_CDECL QVPng_Finish() { Release(); }

}  // extern "C"
