// image_qcg.cpp -- the engine's own QCG images: a 56-byte header and the
// 32-bit pixels in two parts, each stored, zlib, Snappy or WebP. With two or
// more pixel workers the two parts decode at the same time.
#include <cstring>

#include "base/bytes.h"
#include "graphics/graphics_texts.h"
#include "graphics/image_decode.h"
#include "graphics/workers.h"
#include "platform/ui.h"
#include "runtime/error_codes.h"
#include "runtime/error_report.h"
#include "runtime/support_dlls.h"

namespace graphics {

namespace {

// One part's work: its bytes in the file and its range of the pixels.
struct QcgPart {
    uint32_t method;
    const uint8_t* source;
    size_t sourceSize;
    uint8_t* target;
    size_t targetSize;
    int32_t width;  // for WebP bands
};

int32_t DecodePart(const QcgPart& p) {
    switch (p.method) {
        case kQcgStored:
            std::memcpy(p.target, p.source, p.targetSize);
            return 0;
        case kQcgZlib: {
            if (!runtime::g_dlls.zlbDecompress) return -1;
            uint32_t n = uint32_t(p.targetSize);
            if (runtime::g_dlls.zlbDecompress(p.target, &n, p.source, uint32_t(p.sourceSize)) != 0) return -1;
            return n == p.targetSize ? 0 : -1;
        }
        case kQcgSnappy: {
            if (!runtime::g_dlls.snpUncompress) return -1;
            size_t n = p.targetSize;
            if (runtime::g_dlls.snpUncompress(p.source, p.sourceSize, p.target, &n) != 0) return -1;
            return n == p.targetSize ? 0 : -1;
        }
        case kQcgWebp: {
            if (!g_webp.available) return -1;
            if (p.targetSize == 0) return 0;
            int32_t w = 0, h = 0;
            if (!g_webp.getInfo(p.source, p.sourceSize, &w, &h)) return -1;
            // A part is a band of whole rows of the image's width.
            if (w != p.width || h <= 0 || uint64_t(w) * uint64_t(h) * 4 != p.targetSize) return -1;
            return g_webp.decode(p.source, p.target, p.sourceSize, w, h) ? 0 : -1;
        }
        default: return 0;
    }
}

void ShowPlain(const char* text) { platform::ShowMessageBox(runtime::g_errorReport.owner, text, "", platform::kMbOk); }

// The header's sizes must describe exactly the image and lie in the file.
bool PartsFit(const QcgHeader& h, size_t fileSize) {
    const uint64_t pixels = uint64_t(h.width) * h.height * 4;
    if (uint64_t(h.size1) + h.size2 != pixels) return false;
    if (kQcgHeaderSize + uint64_t(h.stored1) + h.stored2 > fileSize) return false;
    if (h.method == kQcgStored && (h.stored1 != h.size1 || h.stored2 != h.size2)) return false;
    return true;
}

}  // namespace

int32_t QcgPartJob(const JobBlock& job) { return DecodePart(*static_cast<const QcgPart*>(job.params)); }

bool ReadQcgHeader(const uint8_t* data, size_t size, QcgHeader* out) {
    if (size < kQcgHeaderSize || std::memcmp(data, "QCG\0", 4) != 0) return false;
    out->width = base::ReadU32LE(data + 4);
    out->height = base::ReadU32LE(data + 8);
    out->method = base::ReadU32LE(data + 16);
    out->size1 = base::ReadU32LE(data + 32);
    out->stored1 = base::ReadU32LE(data + 36);
    out->size2 = base::ReadU32LE(data + 48);
    out->stored2 = base::ReadU32LE(data + 52);
    return true;
}

int DecodeQcg(Layer* l, const uint8_t* data, size_t size, std::string_view fileName) {
    QcgHeader h;
    if (!ReadQcgHeader(data, size, &h)) {
        ShowPlain(kTextFileCheckError);
        return 1;
    }
    if (h.width > kMaxPixelSide || h.height > kMaxPixelSide) {
        runtime::ReportError(runtime::kErrImageTooLarge, true, fileName);
        return 1;
    }
    if (!PartsFit(h, size)) {
        ShowPlain(kTextFileCheckError);
        return 1;
    }
    if (!AllocatePixels(l, h.width, h.height)) return 1;
    l->hasAlpha = 1;
    if (h.method > kQcgWebp) return 0;  // an unknown method leaves the cleared image
    QcgPart parts[2] = {
        {h.method, data + kQcgHeaderSize, h.stored1, l->storedPixels, h.size1, int32_t(h.width)},
        {h.method, data + kQcgHeaderSize + h.stored1, h.stored2, l->storedPixels + h.size1, h.size2, int32_t(h.width)},
    };
    int32_t results[2];
    if (WorkerCount() >= 2) {
        void* const params[2] = {&parts[0], &parts[1]};
        RunJobs(int32_t(kJobQcgStored + h.method), params, 2, results);
    } else {
        results[0] = DecodePart(parts[0]);
        results[1] = results[0] == 0 ? DecodePart(parts[1]) : 0;
    }
    if (results[0] != 0 || results[1] != 0) {
        // Snappy parts report both failures as the first.
        const bool second = results[0] == 0 && h.method != kQcgSnappy;
        ShowPlain(second ? kTextUncompressError2 : kTextUncompressError1);
        return 1;
    }
    return 0;
}

}  // namespace graphics
