// image_jpeg.cpp -- JPEG through libjpeg-turbo, read from memory and written
// straight into the layer's rows as blue, green, red, alpha 255.
#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

#include "graphics/image_decode.h"
#include "runtime/error_codes.h"
#include "runtime/error_report.h"

namespace graphics {

namespace {

struct JpegError {
    // base must be the first member, because OnFatal casts the library's err pointer back to
    // JpegError.
    jpeg_error_mgr base;
    std::jmp_buf back;
};

// A fatal library error jumps back to the setjmp in DecodeJpeg instead of ending the process.
void OnFatal(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegError*>(info->err)->back, 1); }
// Warning and trace messages are dropped without being shown.
void OnMessage(j_common_ptr) {}

// The whole file is the one buffer the source hands over.
void InitSource(j_decompress_ptr) {}
boolean FillInput(j_decompress_ptr info) {
    // Past the end: an end-of-image marker, as the library expects.
    static const JOCTET kEnd[2] = {0xFF, JPEG_EOI};
    info->src->next_input_byte = kEnd;
    info->src->bytes_in_buffer = 2;
    // It returns TRUE every time it is asked, so a cut file reads as ending there instead of
    // suspending the decoder.
    return TRUE;
}
void SkipInput(j_decompress_ptr info, long n) {
    if (n <= 0) return;
    jpeg_source_mgr* s = info->src;
    // A skip longer than what remains drops the rest, leaving only the end marker.
    if (size_t(n) > s->bytes_in_buffer) {
        FillInput(info);
        return;
    }
    s->next_input_byte += n;
    s->bytes_in_buffer -= size_t(n);
}
void TermSource(j_decompress_ptr) {}

}  // namespace

int DecodeJpeg(Layer* l, const uint8_t* data, size_t size, std::string_view fileName) {
    jpeg_decompress_struct info;
    JpegError error;
    jpeg_source_mgr source;
    info.err = jpeg_std_error(&error.base);
    error.base.error_exit = OnFatal;
    error.base.output_message = OnMessage;
    if (setjmp(error.back)) {
        // The fatal path also destroys the decompressor, releasing whatever the library had
        // allocated before the jump.
        jpeg_destroy_decompress(&info);
        runtime::ReportError(runtime::kErrJpegDamaged, true);
        return 1;
    }
    jpeg_create_decompress(&info);
    source.next_input_byte = data;
    source.bytes_in_buffer = size;
    source.init_source = InitSource;
    source.fill_input_buffer = FillInput;
    source.skip_input_data = SkipInput;
    source.resync_to_restart = jpeg_resync_to_restart;
    source.term_source = TermSource;
    info.src = &source;
    jpeg_read_header(&info, TRUE);
    // Only one- and three-component images are accepted; any other component count is reported as
    // damage.
    if (info.num_components != 1 && info.num_components != 3) {
        jpeg_destroy_decompress(&info);
        runtime::ReportError(runtime::kErrJpegDamaged, true);
        return 1;
    }
    // JCS_EXT_BGRA writes four bytes per pixel in blue, green, red, alpha order with alpha 255.
    // That matches the layer's 32-bit pixels, so rows need no conversion.
    info.out_color_space = JCS_EXT_BGRA;
    jpeg_calc_output_dimensions(&info);
    if (info.output_width > kMaxPixelSide || info.output_height > kMaxPixelSide) {
        jpeg_destroy_decompress(&info);
        runtime::ReportError(runtime::kErrImageTooLarge, true, fileName);
        runtime::ReportError(runtime::kErrJpegDamaged, true);
        return 1;
    }
    if (!AllocatePixels(l, info.output_width, info.output_height)) {
        jpeg_destroy_decompress(&info);
        return 1;
    }
    l->hasAlpha = 0;
    jpeg_start_decompress(&info);
    while (info.output_scanline < info.output_height) {
        // Each call decodes the row at output_scanline straight into that row of the layer.
        JSAMPROW row = reinterpret_cast<JSAMPROW>(PixelRow(l, info.output_scanline));
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return 0;
}

}  // namespace graphics
