// image_process_text.cpp -- the text selectors of IMAGE_PROCESS: the amount
// chooses the text style slot the drawing uses, and the text is drawn glyph
// by glyph into the source layer, the pen moving right by each character's
// advance.
#include "vm/image_process_text.h"

#include <algorithm>

#include "base/sjis.h"
#include "runtime/error_report.h"
#include "text/text.h"

namespace vm {

int ImageProcessText(const ImageProcessTextCall& call) {
    text::TextState& t = text::g_text;
    text::Fonts();
    if (call.chooseFace) {
        if (call.amount < 0 || call.amount >= text::kStyleSlots) {
            runtime::ReportError(runtime::kErrParamOutOfRange, true, "IMAGE_PROCESS", "amount", call.amount, 0,
                                 text::kStyleSlots - 1);
            return -1;
        }
        t.current = int(call.amount);
    }
    if (!call.draw) return 0;
    graphics::Layer* l = call.layer;
    if (!l || !l->storedPixels || l->width <= 0 || l->height <= 0) return 0;
    const text::TextStyle& s = t.slots[t.current];
    const text::PixelTarget target{reinterpret_cast<uint32_t*>(l->storedPixels), l->width, l->height, l->hasAlpha != 0};
    const uint32_t colour = uint32_t(call.amount) & 0xFFFFFF;
    bool wroteAlpha = false;
    // Positions far outside any layer (sides are at most 8192) are held
    // where the pen's arithmetic cannot overflow; they draw nothing.
    constexpr int64_t kFar = int64_t(1) << 32;
    int64_t x = std::clamp(call.left, -kFar, kFar);
    const int64_t top = std::clamp(call.top, -kFar, kFar);
    std::string_view rest = call.text;
    // Characters that start right of the layer cannot show.
    while (!rest.empty() && rest[0] != '\0' && x < l->width) {
        const size_t n = base::IsLeadByte(uint8_t(rest[0])) && rest.size() >= 2 ? 2 : 1;
        int w, h;
        if (!text::RasteriseGlyph(rest.substr(0, n), s.size, s.boxHeight, s.bold, s.smooth, &w, &h)) return -1;
        wroteAlpha |= text::PutGlyph(target, x, top, w, h, colour);
        x += w;
        rest.remove_prefix(n);
    }
    // Cells drawn without ink only carry the glyph's alpha.
    if (wroteAlpha) l->hasAlpha = 1;
    if (call.node) graphics::MarkDirty(call.node);
    return 0;
}

void ResetImageProcessTextFace() { text::g_text.current = 0; }

}  // namespace vm
