// fuzz_save_image.cpp -- a save image from arbitrary bytes, read the ways the
// engine reads one: as a memory save and as a ".sd" file by LOAD of several
// block numbers into integer, real and string variables and sets of them, and
// as the old file a SAVE merges new blocks into. A refused load must leave
// every variable as it was.
//
// The ".sd" file is the input held in memory: the save layer opens it for
// reading through g_fileOps, which here answers a stream over the input's
// bytes, so the reader runs its seeks and reads unchanged without a trip to
// the disk for every input.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/engine_state.h"
#include "platform/headless/headless.h"
#include "runtime/support_dlls.h"
#include "save/save_data.h"
#include "save/save_files.h"
#include "shell/engine_reset.h"
#include "supportlibs/supportlibs.h"

namespace {

struct Vars {
    uint32_t dims1[1] = {4};
    uint32_t dims2[2] = {2, 3};
    std::vector<int64_t> ints = std::vector<int64_t>(4, 11);
    std::vector<double> reals = std::vector<double>(6, 2.5);
    std::vector<std::string> strs = std::vector<std::string>(4, "s");
    // Reals compare by their bytes: a loaded NaN is still the same value.
    bool operator==(const Vars& o) const {
        return ints == o.ints && strs == o.strs && reals.size() == o.reals.size() &&
               std::memcmp(reals.data(), o.reals.data(), reals.size() * sizeof(double)) == 0;
    }
};
Vars g_vars;

// The bytes of the save file every path opens.
std::vector<uint8_t> g_file;
std::FILE* OpenInputFile(const std::string&) {
    static uint8_t none = 0;   // an empty vector may have no storage to point at
    return fmemopen(g_file.empty() ? &none : g_file.data(), g_file.size(), "rb");
}

save::VariableView IntView() { return {1, 1, g_vars.dims1, 4, &g_vars.ints, nullptr, nullptr}; }
save::VariableView RealView() { return {2, 2, g_vars.dims2, 6, nullptr, &g_vars.reals, nullptr}; }
save::VariableView StrView() { return {3, 1, g_vars.dims1, 4, nullptr, nullptr, &g_vars.strs}; }

bool FindVariable(int32_t number, save::VariableView* out) {
    switch (number) {
        case 1000: *out = IntView(); return true;
        case 1001: *out = RealView(); return true;
        case 1002: *out = StrView(); return true;
        default: return false;
    }
}

void Fresh() {
    shell::ResetEngine();
    platform::headless::Reset();
    runtime::g_dlls.zlbCompress = &QVZlb_Compress;
    runtime::g_dlls.zlbDecompress = &QVZlb_Decompress;
    runtime::g_dlls.snpCompressedLength = &QVSnp_CompressedLength;
    runtime::g_dlls.snpCompress = &QVSnp_Compress;
    runtime::g_dlls.snpUncompress = &QVSnp_Uncompress;
    runtime::g_dlls.snpUncompressedLength = &QVSnp_UncompressedLength;
    save::g_fileOps.openRead = OpenInputFile;
}

// One load; a refused one must change nothing.
void Load(save::LoadRequest r) {
    r.findVariable = FindVariable;
    const Vars before = g_vars;
    const auto memoryBefore = save::g_save.memory[1].bytes.size();
    if (save::LoadBlock(r) != 0) {
        if (!(g_vars == before) || save::g_save.memory[1].bytes.size() != memoryBefore) __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Fresh();
    const std::vector<uint8_t> image(data, data + size);
    save::g_save.memory[0].bytes = image;   // loads only read it
    for (int dno : {1, 2, 3, 1024}) {
        for (int target = 0; target < 4; ++target) {
            save::LoadRequest r;
            r.dno = dno;
            r.memory = 0;
            r.whole = target != 3;
            r.element = 2;
            r.variable = target == 1 ? RealView() : target == 2 ? StrView() : IntView();
            Load(r);
        }
    }
    g_file = image;
    for (int dno : {1, 1024}) {
        save::LoadRequest r;
        r.dno = dno;
        r.fromFile = true;
        r.path = "fuzz.sd";
        r.variable = StrView();
        save::g_save.memory[1].bytes.assign(3, 7);
        Load(r);
    }
    // The image as the old file of a merge.
    save::g_save.pending[2].assign(12, 0);
    save::g_save.pending[2][1] = 1;
    std::vector<uint8_t> merged;
    int32_t bad = 0;
    if (save::BuildFileImage(image, save::g_save.pending, &merged, &bad) == 0) {
        save::ImageIndex index;
        if (save::CheckImage(merged, &index) != 0 || index.offset[1] == 0) __builtin_trap();
    }
    return 0;   // the next input starts from a fresh engine
}
