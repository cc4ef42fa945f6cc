// fuzz_image_process.cpp -- IMAGE_PROCESS on small layers with arbitrary
// parameters. Input: source width and height (0..15 each), a destination
// width and height, flags (has-alpha, second destination), then records of
// 9 bytes: a parameter id and a 64-bit value; the rest fills the source's
// pixels. Every selector, rectangle, amount and size goes through the
// command; the sanitizers catch any read or write outside a buffer.
#include <cstdint>
#include <cstring>
#include <memory>

#include "base/command_ids.h"
#include "graphics/layer.h"
#include "platform/headless/headless.h"
#include "runtime/object_tree.h"
#include "shell/engine_reset.h"
#include "vm/arguments.h"
#include "vm/image_process_commands.h"

namespace {

namespace P = base::param;

graphics::Layer* Make(const char* path, int64_t w, int64_t h, bool hasAlpha, const uint8_t*& data, size_t& size) {
    runtime::ObjectNode* n = runtime::CreateNode(runtime::g_objectTrees[runtime::kLayerTree].root, path, false, 1);
    if (!n) return nullptr;
    graphics::Layer* l = graphics::NewLayerRecord();
    n->record = l;
    if (!graphics::AllocatePixels(l, w, h)) return l;
    const size_t bytes = std::min(size, size_t(w * h * 4));
    std::memcpy(l->storedPixels, data, bytes);
    data += bytes;
    size -= bytes;
    l->hasAlpha = hasAlpha;
    return l;
}

void SetText(int slot, int id, const char* text) {
    vm::ArgSlot& s = vm::g_args.slot[slot];
    s.id = uint8_t(id);
    s.op = 0;
    const size_t n = std::strlen(text);
    s.text = std::make_unique<char[]>(n + 1);
    std::memcpy(s.text.get(), text, n + 1);
    s.textLength = uint32_t(n);
    vm::g_args.map[id] = uint8_t(slot);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5) return 0;
    shell::ResetEngine();
    platform::headless::Reset();
    if (!graphics::InitLayerTree(16, 16)) return 0;
    const int64_t sw = data[0] & 15, sh = data[1] & 15, dw = data[2] & 15, dh = data[3] & 15;
    const uint8_t flags = data[4];
    data += 5;
    size -= 5;

    // Arguments: source and destinations, then the records.
    std::memset(vm::g_args.map, 0, sizeof vm::g_args.map);
    int slot = 1;
    SetText(slot++, P::kImageProcessSource, "a");
    SetText(slot++, P::kImageProcessDest1, (flags & 2) ? "a" : "d");
    if (flags & 4) SetText(slot++, P::kImageProcessDest2, "e");
    const int records = std::min<int>(int(size / 9), 12);
    for (int k = 0; k < records; ++k, data += 9, size -= 9) {
        const int id = 9 + data[0] % 62;  // amounts, rectangle, sizes and every selector
        if (id == P::kImageProcessText || (flags & 8 && id >= P::kImageProcessFont && id <= P::kImageProcessDrawText))
            continue;
        int64_t v;
        std::memcpy(&v, data + 1, 8);
        if (flags & 16) v = int64_t(int8_t(v));  // small values reach the interesting edges more often
        vm::ArgSlot& s = vm::g_args.slot[slot];
        s.id = uint8_t(id);
        s.op = 0;
        s.value = v;
        vm::g_args.map[id] = uint8_t(slot++);
    }
    vm::g_args.count = uint32_t(slot - 1);

    Make("W0/a", sw, sh, flags & 1, data, size);
    if (!(flags & 2)) Make("W0/d", dw, dh, flags & 32, data, size);
    if (flags & 4) Make("W0/e", dh, dw, false, data, size);
    vm::ImageProcessWithArguments();
    shell::ResetEngine();
    platform::headless::Reset();
    return 0;
}
