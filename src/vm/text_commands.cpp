// text_commands.cpp -- TEXT_STYLE and TEXT_INFO over the text style slots.
// Slot 0 is mirrored into the message-text record: every field TEXT_STYLE
// changes on slot 0 is written there too, and TEXT_INFO reads the style
// values from there.
#include "vm/text_commands.h"

#include <algorithm>

#include "base/command_ids.h"
#include "base/qbn_format.h"
#include "runtime/error_report.h"
#include "text/text.h"
#include "vm/arguments.h"
#include "vm/expr.h"
#include "vm/message_text.h"
#include "vm/variables.h"

namespace vm {

namespace param = base::param;

namespace {

constexpr const char* kStyleCommand = "TEXT_STYLE";
constexpr const char* kInfoCommand = "TEXT_INFO";


// One style field with its range and the range class a plain set must pass.
struct StyleField {
    int id;
    const char* name;
    int setClass;
    int64_t lo, hi;
};

// A field's new value from its operator: a set is checked against the
// field's class and stored as it is; the arithmetic operators take any
// operand and hold the result in the field's range (a division by zero
// keeps the value). False after a report.
bool NewValue(const StyleField& f, int64_t current, int64_t* out) {
    const ArgSlot& a = Arg(f.id);
    if (a.op == base::kOpAssign && !CheckRange(f.setClass, a.value, kStyleCommand, f.name)) return false;
    // Operators LET alone uses leave the field, held in its range.
    *out = a.op > base::kOpDiv ? std::clamp(current, f.lo, f.hi) : ApplyHeld(current, a.op, a.value, f.lo, f.hi);
    return true;
}

// Font number n (from 1) checked against the list; the entry, or -1 after a report.
int64_t FontEntryOf(int64_t n, const char* command, const char* param) {
    const int64_t count = int64_t(text::Fonts().size());
    if (n < 1) {
        runtime::ReportError(runtime::kErrParamTooSmall, true, command, param, n, 1);
        return -1;
    }
    if (n > count) {
        runtime::ReportError(runtime::kErrFontNumberTooLarge, true, command, param, n, count);
        return -1;
    }
    return n - 1;
}

int StyleCommand() {
    text::TextState& t = text::g_text;
    text::Fonts();
    if (ArgPresent(param::kTextStyleSlot)) {
        const int64_t slot = ArgInt(param::kTextStyleSlot);
        // The parameter's range class lets 8 through; there are eight slots.
        if (slot < 0 || slot >= text::kStyleSlots) {
            runtime::ReportError(runtime::kErrParamOutOfRange, true, kStyleCommand, "slot", slot, 0, text::kStyleSlots - 1);
            return -1;
        }
        t.current = int(slot);
    }
    text::TextStyle& s = t.slots[t.current];
    const bool mirror = t.current == 0;
    MessageText& m = g_messageText;

    if (ArgPresent(param::kTextStyleFont)) {
        const int64_t e = FontEntryOf(ArgInt(param::kTextStyleFont), kStyleCommand, "font");
        if (e < 0) return -1;
        s.font = int32_t(e);
    }
    if (ArgPresent(param::kTextStyleFace)) {
        const std::string_view face = ArgText(param::kTextStyleFace);
        const auto& fonts = text::Fonts();
        for (size_t i = 0; i < fonts.size(); ++i)
            if (fonts[i].faceName == face) {
                s.font = int32_t(i);
                break;
            }
    }
    if (ArgPresent(param::kTextStyleSmooth)) {
        s.smooth = uint8_t(ArgInt(param::kTextStyleSmooth));
        if (mirror) m.smooth = s.smooth;
    }

    // The arithmetic operators start from the selected slot's own value.
    static constexpr StyleField kFields[] = {
        {param::kTextStyleColor1, "color1", 25, 0, 0xFFFFFF},
        {param::kTextStyleColor2, "color2", 25, 0, 0xFFFFFF},
        {param::kTextStyleGradient, "gradient", 8, 0, 8},
        {param::kTextStyleOrientation, "orientation", 8, 0, 8},
        {param::kTextStyleInkOnly, "ink_only", 3, 0, 1},
        {param::kTextStyleSize, "size", 12, 0, text::kMaxTextSize},
        {param::kTextStyleBoxHeight, "box_height", 12, 0, text::kMaxTextSize},
        {param::kTextStyleBold, "bold", 3, 0, 1},
    };
    for (const StyleField& f : kFields) {
        if (!ArgPresent(f.id)) continue;
        int64_t v;
        switch (f.id) {
            case param::kTextStyleColor1:
                if (!NewValue(f, s.colour1, &v)) return -1;
                s.colour1 = int32_t(v);
                if (mirror) m.colour1 = s.colour1;
                break;
            case param::kTextStyleColor2:
                if (!NewValue(f, s.colour2, &v)) return -1;
                s.colour2 = int32_t(v);
                if (mirror) m.colour2 = s.colour2;
                break;
            case param::kTextStyleGradient:
                if (!NewValue(f, s.gradient, &v)) return -1;
                s.gradient = uint8_t(v);
                if (mirror) m.gradient = s.gradient;
                break;
            case param::kTextStyleOrientation:
                if (!NewValue(f, s.orientation, &v)) return -1;
                s.orientation = uint8_t(v);
                if (mirror) m.orientation = s.orientation;
                break;
            case param::kTextStyleInkOnly:
                if (!NewValue(f, s.inkOnly, &v)) return -1;
                s.inkOnly = uint8_t(v);
                if (mirror) m.inkOnly = s.inkOnly;
                break;
            case param::kTextStyleSize:
                if (!NewValue(f, s.size, &v)) return -1;
                s.size = int32_t(v);
                if (mirror) m.size = s.size;
                break;
            case param::kTextStyleBoxHeight:
                if (!NewValue(f, s.boxHeight, &v)) return -1;
                s.boxHeight = int32_t(v);
                if (mirror) m.boxHeight = s.boxHeight;
                break;
            case param::kTextStyleBold:
                if (!NewValue(f, s.bold, &v)) return -1;
                s.bold = uint8_t(v);
                if (mirror) m.bold = s.bold;
                break;
            default: break;
        }
    }
    return 0;
}

}  // namespace

int CmdTextStyle() {
    if (!EvaluateArguments(base::kCmdTextStyle)) return -1;
    const int r = StyleCommand();
    text::g_text.current = 0;
    return r;
}

int CmdTextInfo() {
    if (!EvaluateArguments(base::kCmdTextInfo)) return -1;
    if (!ArgPresent(param::kTextInfoTo)) return 0;
    const ArgSlot& to = Arg(param::kTextInfoTo);
    auto store = [&](int64_t v) { return StoreInt(to.refVar, to.refElement, v); };
    const MessageText& m = g_messageText;
    auto given = [](int id) { return ArgPresent(id); };
    auto givenOne = [](int id) { return ArgPresent(id) && ArgInt(id) == 1; };

    if (given(param::kTextInfoSmooth)) return store(m.smooth);
    if (given(param::kTextInfoColor1)) return store(m.colour1);
    if (given(param::kTextInfoColor2)) return store(m.colour2);
    if (given(param::kTextInfoGradient)) return store(m.gradient);
    if (given(param::kTextInfoOrientation)) return store(m.orientation);
    if (given(param::kTextInfoInkOnly)) return store(m.inkOnly);
    if (given(param::kTextInfoSize)) return store(m.size);
    if (given(param::kTextInfoBoxHeight)) return store(m.boxHeight);
    if (given(param::kTextInfoBold)) return store(m.bold);
    if (givenOne(param::kTextInfoFontCount)) return store(int64_t(text::Fonts().size()));
    if (given(param::kTextInfoZero)) return store(0);
    if (given(param::kTextInfoCharWidth) || given(param::kTextInfoCharHeight)) {
        const text::TextStyle& s0 = text::g_text.slots[0];
        text::Fonts();
        int w, h;
        if (!text::RasteriseGlyph(ArgText(param::kTextInfoText), s0.size, s0.boxHeight, s0.bold, s0.smooth, &w, &h))
            return -1;
        return store(given(param::kTextInfoCharWidth) ? w : h);
    }
    if (givenOne(param::kTextInfoFace) || givenOne(param::kTextInfoNonJapanese)) {
        int64_t entry = text::g_text.slots[text::g_text.current].font;
        if (ArgPresent(param::kTextInfoFont)) {
            entry = FontEntryOf(ArgInt(param::kTextInfoFont), kInfoCommand, "font");
            if (entry < 0) return -1;
        }
        const auto& fonts = text::Fonts();
        if (entry < 0 || size_t(entry) >= fonts.size()) {
            // No fonts at all: the current slot's entry 0 does not exist.
            return givenOne(param::kTextInfoFace) ? StoreString(to.refVar, to.refElement, {}) : store(0);
        }
        const text::FontEntry& f = fonts[size_t(entry)];
        if (givenOne(param::kTextInfoFace)) return StoreString(to.refVar, to.refElement, f.faceName);
        return store(f.nonJapanese);
    }
    return store(0);
}

}  // namespace vm
