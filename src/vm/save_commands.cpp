// save_commands.cpp -- SAVE, LOAD and MEMSAVE_CLEAR. The handlers read their
// arguments, find the variables they name and pass plain views of them to
// the save subsystem, which owns the blocks, the images and the files.
#include "vm/save_commands.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "base/command_ids.h"
#include "graphics/layer.h"
#include "runtime/object_tree.h"
#include "runtime/error_report.h"
#include "save/save_data.h"
#include "vm/arguments.h"
#include "vm/variables.h"

namespace vm {

namespace {

namespace param = base::param;

runtime::ObjectTree& LayerTree() { return runtime::g_objectTrees[runtime::kLayerTree]; }

// The serialised layer: the record size, the pixel byte count, the record
// (only width and height are filled in; a reader takes nothing else from
// it) and the stored pixels, rows top to bottom.
int SerialiseLayer(std::string_view name, std::vector<uint8_t>* out) {
    runtime::ObjectTree& tree = LayerTree();
    runtime::ResolvedPath p;
    if (!tree.root) return runtime::ReportError(runtime::kErrObjectMissing, true, "SAVE", name), -1;
    if (!runtime::ResolvePath(name, tree.currentPath, false, &p)) return -1;
    const graphics::Layer* l = graphics::LayerOf(runtime::FindNode(tree.root, p.path, p.folderMark));
    if (!l) return runtime::ReportError(runtime::kErrObjectMissing, true, "SAVE", p.path), -1;
    const size_t rowBytes = size_t(l->width) * 4;
    const size_t pixelBytes = rowBytes * size_t(l->height);
    out->assign(8 + save::kLayerRecordSize + pixelBytes, 0);
    uint8_t* d = out->data();
    base::WriteU32LE(d, save::kLayerRecordSize);
    base::WriteU32LE(d + 4, uint32_t(pixelBytes));
    base::WriteU32LE(d + 8 + save::kLayerWidthAt, uint32_t(l->width));
    base::WriteU32LE(d + 8 + save::kLayerHeightAt, uint32_t(l->height));
    // A layer without a buffer saves as transparent black.
    if (l->storedPixels)
        for (int32_t y = 0; y < l->height; ++y)
            std::memcpy(d + 8 + save::kLayerRecordSize + size_t(y) * rowBytes, graphics::PixelRow(l, y), rowBytes);
    return 0;
}

// A new layer of the saved size and pixels takes the name's place. The new
// buffer is made first, so a refused size or a failed allocation leaves the
// layer that was there; the layer it replaces goes with its children, and
// the new one keeps its order.
int RestoreLayer(std::string_view name, int32_t width, int32_t height, std::span<const uint8_t> pixels) {
    runtime::ObjectTree& tree = LayerTree();
    runtime::ResolvedPath p;
    if (!tree.root) return runtime::ReportError(runtime::kErrObjectMissing, true, "LOAD", name), -1;
    if (!runtime::ResolvePath(name, tree.currentPath, false, &p)) return -1;
    if (p.path.empty()) return runtime::ReportError(runtime::kErrObjectMissing, true, "LOAD", name), -1;
    graphics::Layer* record = graphics::NewLayerRecord();
    if (!record) return -1;
    if (!graphics::AllocatePixels(record, width, height)) {
        graphics::DropLayerRecord(record);
        return -1;
    }
    const size_t rowBytes = size_t(width) * 4;
    if (pixels.size() < rowBytes * size_t(height)) {
        graphics::DropLayerRecord(record);
        return runtime::ReportError(runtime::kErrSaveBadImage, true), -1;
    }
    for (int32_t y = 0; y < height; ++y)
        std::memcpy(graphics::PixelRow(record, y), pixels.data() + size_t(y) * rowBytes, rowBytes);
    int64_t order = 0;
    if (runtime::ObjectNode* old = runtime::FindNode(tree.root, p.path, p.folderMark)) {
        order = old->order;
        graphics::MarkDirty(old);
        runtime::FreeNode(old);
    }
    runtime::ObjectNode* node = runtime::CreateNode(tree.root, p.path, false, order);
    if (!node) {
        graphics::DropLayerRecord(record);
        return -1;
    }
    node->record = record;
    graphics::MarkDirty(node);
    graphics::g_layers.redraw = true;
    return 0;
}

save::VariableView ViewOf(Variable& v) {
    return {v.type, v.dimCount, v.dims, v.count, &v.ints, &v.reals, &v.strs};
}

bool FindUserVariable(int32_t number, save::VariableView* out) {
    if (number < base::kFirstUserVariable || !VariableExists(number)) return false;
    Variable& v = g_variables.records[size_t(number)];
    if (v.count <= 0) return false;
    *out = ViewOf(v);
    return true;
}

// The user variable the argument names; reports 108010 when there is none.
Variable* ArgVariable(int id) {
    const int32_t n = Arg(id).refVar;
    if (n < base::kFirstUserVariable || !VariableExists(n)) {
        runtime::ReportError(runtime::kErrNoSuchVariable, true);
        return nullptr;
    }
    return &g_variables.records[size_t(n)];
}

// The layer's name: argument 4, with argument 5 as "." + its decimal.
std::string LayerName(int nameId, int suffixId) {
    std::string name(ArgText(nameId));
    if (ArgPresent(suffixId)) {
        name.push_back('.');
        name.append(std::to_string(ArgInt(suffixId)));
    }
    return name;
}

// The class and type of a set of variables: the largest of each among the
// given selectors int_group1..str_group4.
bool SetSelection(int* cls, int* type) {
    static_assert(param::kSaveStrGroup4 - param::kSaveIntGroup1 == 11, "the twelve selectors follow each other");
    *cls = *type = 0;
    for (int k = 0; k < 12; ++k) {
        if (!ArgPresent(param::kSaveIntGroup1 + k)) continue;
        *cls = std::max(*cls, k % 4 + 1);
        *type = std::max(*type, k / 4 + 1);
    }
    return *cls != 0;
}

}  // namespace

int CmdSave() {
    if (!EvaluateArguments(base::kCmdSave)) return -1;
    std::string path;
    if (ArgPresent(param::kSaveFile) && save::SaveFilePath(ArgText(param::kSaveFile), &path) != 0) return -1;
    if (ArgPresent(param::kSaveMemory) && ArgInt(param::kSaveMemory) == save::kBundleMemoryNumber)
        return save::BundleMemorySaves() == 0 ? 0 : -1;
    if (ArgPresent(param::kSaveBlock)) {
        const int dno = int(ArgInt(param::kSaveBlock));
        int cls = 0, type = 0;
        int r;
        if (SetSelection(&cls, &type)) {
            std::vector<save::SetMember> members;
            for (size_t n = base::kFirstUserVariable; n < g_variables.records.size(); ++n) {
                Variable& v = g_variables.records[n];
                if (v.category == cls && v.type == type && v.count > 0) members.push_back({int32_t(n), ViewOf(v)});
            }
            r = save::StageVariableSet(dno, members);
        } else if (ArgPresent(param::kSaveLayer)) {
            r = save::StageLayer(dno, LayerName(param::kSaveLayer, param::kSaveLayerSuffix));
        } else {
            Variable* v = ArgVariable(param::kSaveVar);
            if (!v) return -1;
            const ArgSlot& a = Arg(param::kSaveVar);
            r = save::StageVariable(dno, a.refVar, ViewOf(*v), a.refWhole, a.refElement);
        }
        if (r != 0) return -1;
    }
    if (ArgPresent(param::kSaveFile)) return save::WritePendingToFile(path) == 0 ? 0 : -1;
    if (ArgPresent(param::kSaveMemory)) return save::WritePendingToMemory(ArgInt(param::kSaveMemory)) == 0 ? 0 : -1;
    return 0;
}

int CmdLoad() {
    if (!EvaluateArguments(base::kCmdLoad)) return -1;
    save::LoadRequest r;
    r.dno = int(ArgInt(param::kLoadBlock));
    r.findVariable = FindUserVariable;
    if (ArgPresent(param::kLoadFile)) {
        if (save::SaveFilePath(ArgText(param::kLoadFile), &r.path) != 0) return -1;
        r.fromFile = true;
    } else if (ArgPresent(param::kLoadMemory)) {
        r.memory = ArgInt(param::kLoadMemory);
    } else {
        return 0;   // nowhere to load from
    }
    if (ArgPresent(param::kLoadLayer)) {
        r.toLayer = true;
        r.layerName = LayerName(param::kLoadLayer, param::kLoadLayerSuffix);
    } else if (ArgPresent(param::kLoadVar)) {
        Variable* v = ArgVariable(param::kLoadVar);
        if (!v) return -1;
        r.variable = ViewOf(*v);
        r.whole = Arg(param::kLoadVar).refWhole;
        r.element = Arg(param::kLoadVar).refElement;
    }
    return save::LoadBlock(r) == 0 ? 0 : -1;
}

int CmdMemsaveClear() {
    save::ClearPending();
    return 0;
}

void InstallLayerSaveHooks() { save::g_layerHooks = {SerialiseLayer, RestoreLayer}; }

}  // namespace vm
