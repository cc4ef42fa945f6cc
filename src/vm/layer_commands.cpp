// layer_commands.cpp -- LAYER, LAYER_DELETE and LAYER_INFO: the script side
// of the layer tree. The records, buffers, dirty rectangles and decoders are
// graphics'; this file reads the arguments and applies them in order.
#include "vm/layer_commands.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "base/command_ids.h"
#include "base/engine_state.h"
#include "base/qbn_format.h"
#include "graphics/device.h"
#include "graphics/graphics_texts.h"
#include "graphics/image_decode.h"
#include "graphics/layer.h"
#include "platform/ui.h"
#include "runtime/error_codes.h"
#include "runtime/error_report.h"
#include "runtime/object_tree.h"
#include "vm/arguments.h"
#include "vm/command_table.h"
#include "vm/expr.h"
#include "vm/variables.h"

namespace vm {

namespace param = base::param;
using graphics::Layer;
using graphics::LayerOf;
using runtime::ObjectNode;

namespace {

// Every command in this file resolves names against this one tree and its current path.
runtime::ObjectTree& LayerTree() { return runtime::g_objectTrees[runtime::kLayerTree]; }


// The assignment operator written with a parameter, applied to a field's
// current value; a division by zero leaves the value as it is.
int64_t Apply(int64_t current, uint8_t op, int64_t v) {
    switch (op) {
        case base::kOpAssign: return v;
        case base::kOpAdd: return WrapAdd(current, v);
        case base::kOpSub: return WrapSub(current, v);
        case base::kOpMul: return WrapMul(current, v);
        case base::kOpDiv: return v == 0 ? current : SafeDiv(current, v);
        // Any other operator code leaves the value unchanged.
        default: return current;
    }
}

// The same for a field with a range: a plain set stores the operand as it
// is, every arithmetic result is held inside [lo, hi].
int64_t ApplyRanged(int64_t current, uint8_t op, int64_t v, int64_t lo, int64_t hi) {
    return ApplyHeld(current, op, v, lo, hi);
}

// Both read the operator and value from argument slot id, so the caller must have checked that the
// slot is present for the result to mean anything.
int64_t Op(int id, int64_t current) { return Apply(current, Arg(id).op, Arg(id).value); }
int64_t OpRanged(int id, int64_t current, int64_t lo, int64_t hi) {
    return ApplyRanged(current, Arg(id).op, Arg(id).value, lo, hi);
}

// A layer's order: subtraction, multiplication and division give at least 1.
int64_t ApplyOrder(int64_t current, uint8_t op, int64_t v) {
    // Only the three listed operators are raised to 1. Order 3 minus 5 gives -2, which becomes 1.
    // A plain set to 0 or an addition of -10 keeps its result as it is.
    int64_t x = Apply(current, op, v);
    if ((op == base::kOpSub || op == base::kOpMul || op == base::kOpDiv) && x < 1) x = 1;
    return x;
}

// Name plus "." and the suffix when the suffix is given (always a leaf then).
bool LayerPath(std::string_view name, bool withSuffix, int64_t suffix, runtime::ResolvedPath* out) {
    // Name "bg" with suffix 3 resolves "bg.3". Clearing folderMark makes a suffixed name look up a
    // leaf even when the resolved text carried a folder mark.
    std::string full(name);
    if (withSuffix) {
        full += '.';
        full += std::to_string(suffix);
    }
    if (!runtime::ResolvePath(full, LayerTree().currentPath, false, out)) return false;
    if (withSuffix) out->folderMark = false;
    return true;
}

ObjectNode* FindLayerNode(const runtime::ResolvedPath& p) {
    // When the tree has no root there is nothing to find, and the result is null.
    return LayerTree().root ? runtime::FindNode(LayerTree().root, p.path, p.folderMark) : nullptr;
}

void CopyName(char* field, std::string_view text) {
    // Text longer than kLayerNameCap - 1 bytes is cut to that length, and the field is always
    // terminated.
    const size_t n = std::min(text.size(), graphics::kLayerNameCap - 1);
    std::memcpy(field, text.data(), n);
    field[n] = 0;
}

void ShowPlain(const char* text, const char* caption) {
    // An OK-only message box owned by the error report's owner window.
    platform::ShowMessageBox(runtime::g_errorReport.owner, text, caption, platform::kMbOk);
}

// Cuts or extends a loaded image to width x height from its top-left
// corner; new area is opaque black.
bool CropOrPad(Layer* l, int64_t width, int64_t height) {
    // On an allocation failure the layer keeps its old buffer and size. Otherwise a 100x50 image
    // cut to 80x60 keeps 80 pixels of each of its 50 rows, and rows 50 to 59 stay black. The old
    // pixels are then freed, and both the stored and the display pointers take the new buffer.
    Layer scratch{};
    if (!graphics::AllocatePixels(&scratch, width, height)) return false;
    uint32_t* p = reinterpret_cast<uint32_t*>(scratch.storedPixels);
    std::fill(p, p + size_t(width) * size_t(height), 0xFF000000u);
    const int64_t w = std::min<int64_t>(width, l->width), h = std::min<int64_t>(height, l->height);
    if (l->storedPixels)
        for (int64_t y = 0; y < h; ++y) std::memcpy(graphics::PixelRow(&scratch, y), graphics::PixelRow(l, y), size_t(w) * 4);
    graphics::FreePixels(l);
    l->storedPixels = l->displayPixels = scratch.storedPixels;
    l->width = scratch.width;
    l->height = scratch.height;
    return true;
}

// Used after an image load fails or a mask's size differs, so the run ends once the current
// command returns.
void StopEngine() { base::SetQuitFlag(); }

}  // namespace

// ---- LAYER ---------------------------------------------------------------------------

int CmdLayer() {
    // Every later read of the argument slots depends on this evaluation; a failure ends the
    // command with -1.
    if (!EvaluateArguments(base::kCmdLayer)) return -1;
    const char* command = CommandName(base::kCmdLayer);
    runtime::ObjectTree& tree = LayerTree();
    // Without a layer tree there is nothing to create or change, and the command succeeds quietly.
    if (!tree.root) return 0;
    runtime::ResolvedPath path;
    if (!LayerPath(ArgText(param::kLayerName), ArgPresent(param::kLayerSuffix), ArgInt(param::kLayerSuffix), &path))
        return -1;
    // A folder mark on the resolved name means a layer set is meant rather than a leaf layer.
    const bool isSet = path.folderMark;
    ObjectNode* node = FindLayerNode(path);
    bool changed = false;

    bool haveOrder = false;
    int64_t order = 0;
    // The order operator works on the node's current order, or on 1 for a node not yet made, and
    // an existing node is moved at once. Without an order the suffix serves as the order, so "bg"
    // with suffix 3 is made at order 3.
    if (ArgPresent(param::kLayerOrder)) {
        order = ApplyOrder(node ? node->order : 1, Arg(param::kLayerOrder).op, Arg(param::kLayerOrder).value);
        haveOrder = true;
        if (node) runtime::ReorderNode(node, order);
        changed = true;
    } else if (ArgPresent(param::kLayerSuffix)) {
        order = ArgInt(param::kLayerSuffix);
        haveOrder = true;
    }

    const bool withImage = ArgPresent(param::kLayerImage), withShare = ArgPresent(param::kLayerShare);
    bool setCreated = false;
    if (!node && !isSet) {
        // A missing leaf is made only when an image or a share source is given. Otherwise the
        // command does nothing unless the must-exist parameter asks for a report.
        if (!withImage && !withShare) {
            if (!ArgPresent(param::kLayerMustExist)) return 0;
            runtime::ReportError(runtime::kErrLayerMissing, true, command, path.path);
            return -1;
        }
        // A new node needs an order, either given directly or taken from the suffix.
        if (!haveOrder) {
            runtime::ReportError(runtime::kErrNewObjectNoOrder, true, command);
            return -1;
        }
        // The source is looked up before the node is made, so a missing one
        // leaves nothing behind.
        Layer* source = nullptr;
        if (!withImage) {
            runtime::ResolvedPath sourcePath;
            if (!runtime::ResolvePath(ArgText(param::kLayerShare), tree.currentPath, false, &sourcePath)) return -1;
            source = LayerOf(FindLayerNode(sourcePath));
            if (!source) {
                runtime::ReportError(runtime::kErrObjectMissing, true, command, sourcePath.path);
                return -1;
            }
        }
        // A sharing node takes the source's record through ShareLayerRecord instead of a new one.
        // A fresh record is dropped again if the node cannot be made, so a failure leaves neither
        // record nor node behind.
        Layer* record = source ? nullptr : graphics::NewLayerRecord();
        if (!source && !record) return -1;
        node = runtime::CreateNode(tree.root, path.path, false, order);
        if (!node) {
            graphics::DropLayerRecord(record);
            return -1;
        }
        if (source)
            graphics::ShareLayerRecord(node, source);
        else
            node->record = record;
        changed = true;
    } else if (!node) {
        // Sets cannot take an image or a shared record. A missing set is made only when width,
        // height and an order are all given, its sides being the width and height operators
        // applied to 1.
        if (withImage || withShare) {
            runtime::ReportError(runtime::kErrLayerSetImage, true, command);
            return -1;
        }
        if (!ArgPresent(param::kLayerWidth) || !ArgPresent(param::kLayerHeight) || !haveOrder) return 0;
        node = graphics::CreateLayerSet(path.path, order, Op(param::kLayerWidth, 1), Op(param::kLayerHeight, 1));
        if (!node) return -1;
        setCreated = true;
        changed = true;
    }
    Layer* l = LayerOf(node);
    // A node without a layer record ends the command quietly.
    if (!l) return 0;

    // Step: the image file.
    bool loaded = false;
    if (withImage) {
        if (node->folder) {
            runtime::ReportError(runtime::kErrLayerSetImage, true, command);
            return -1;
        }
        // The layer is marked dirty before the load, so the area of the old image is redrawn too.
        graphics::MarkLayerDirty(node);
        // A failed load stops the engine instead of leaving a half-loaded layer running.
        if (graphics::LoadImageIntoLayer(l, ArgText(param::kLayerImage), command) != 0) {
            StopEngine();
            return -1;
        }
        loaded = true;
        changed = true;
    }

    // Step: the mask layer's blue channel becomes this layer's alpha.
    if (ArgPresent(param::kLayerMask)) {
        runtime::ResolvedPath maskPath;
        if (!runtime::ResolvePath(ArgText(param::kLayerMask), tree.currentPath, false, &maskPath)) return -1;
        // The mask is looked up as a leaf. A missing mask is skipped with no report, while a mask
        // of a different size stops the engine.
        const Layer* mask = LayerOf(runtime::FindNode(tree.root, maskPath.path, false));
        if (mask) {
            if (mask->width != l->width || mask->height != l->height) {
                ShowPlain(graphics::kTextMaskSizeDiffers.sjis, "");
                StopEngine();
                return -1;
            }
            if (mask->storedPixels && l->storedPixels) {
                const size_t n = size_t(l->width) * size_t(l->height) * 4;
                // Byte 0 of each mask pixel becomes byte 3 of the same pixel here, so the pixel
                // starting at byte 4 writes mask byte 4 into byte 7.
                for (size_t i = 0; i < n; i += 4) l->storedPixels[i + 3] = mask->storedPixels[i];
            }
            l->hasAlpha = 1;
            changed = true;
        }
    }

    // Step: the rule layer's name.
    if (ArgPresent(param::kLayerRule)) {
        // Rule "wipe" with suffix 2 is stored as "wipe.2", cut to the name field's capacity.
        std::string rule(ArgText(param::kLayerRule));
        if (ArgPresent(param::kLayerRuleSuffix)) {
            rule += '.';
            rule += std::to_string(ArgInt(param::kLayerRuleSuffix));
        }
        CopyName(l->ruleName, rule);
    }

    // Step: visibility, alpha, position, colour balance, saturation.
    if (ArgPresent(param::kLayerVisible)) {
        // The layer is marked dirty only when visibility actually changes, and before the new
        // value is stored.
        const int64_t v = Op(param::kLayerVisible, l->visible);
        if (v != l->visible) {
            graphics::MarkDirty(node);
            l->visible = v;
            changed = true;
        }
    }
    if (ArgPresent(param::kLayerAlpha)) {
        // Arithmetic on alpha is held within 0..256.
        const int32_t a = int32_t(OpRanged(param::kLayerAlpha, l->alpha, 0, 256));
        if (a != l->alpha) {
            graphics::MarkDirty(node);
            l->alpha = a;
            changed = true;
        }
    }
    // The whole position and the fine one, in hundredths, always move together. The dirty mark
    // comes before the fields change, so it covers the area being left, and it is made only when
    // the whole position moves.
    auto moveTo = [&](int64_t* axis, int64_t* fine, int64_t whole, int64_t newFine) {
        if (whole != *axis) {
            graphics::MarkDirty(node);  // the area it leaves
            changed = true;
        }
        *axis = whole;
        *fine = newFine;
    };
    if (ArgPresent(param::kLayerX)) {
        const int64_t x = Op(param::kLayerX, l->x);
        // X sets fine X to 100 times X. Fine X sets X by integer division, so 250 gives 2 and -250
        // gives -2. Because fine X is applied second, it wins when both are given.
        moveTo(&l->x, &l->fineX, x, WrapMul(x, 100));
    }
    if (ArgPresent(param::kLayerFineX)) {
        const int64_t f = Op(param::kLayerFineX, l->fineX);
        moveTo(&l->x, &l->fineX, f / 100, f);
    }
    if (ArgPresent(param::kLayerY)) {
        const int64_t y = Op(param::kLayerY, l->y);
        moveTo(&l->y, &l->fineY, y, WrapMul(y, 100));
    }
    if (ArgPresent(param::kLayerFineY)) {
        const int64_t f = Op(param::kLayerFineY, l->fineY);
        moveTo(&l->y, &l->fineY, f / 100, f);
    }
    if (ArgPresent(param::kLayerBalance)) {
        // The colour balance is held within 0..16777216 and counts as a change even when the value
        // is unchanged.
        l->colourBalance = uint32_t(OpRanged(param::kLayerBalance, l->colourBalance, 0, 16777216));
        changed = true;
    }
    if (ArgPresent(param::kLayerSaturation)) {
        l->saturation = int32_t(OpRanged(param::kLayerSaturation, l->saturation, 0, 256));
        changed = true;
    }

    // Step: size.
    const bool withWidth = ArgPresent(param::kLayerWidth), withHeight = ArgPresent(param::kLayerHeight);
    // A set that was just created already has its size. Resizing an existing set resets and marks
    // its dirty area both before and after the reallocation, so the old and new extents are both
    // redrawn.
    if (node->folder && !setCreated && (withWidth || withHeight)) {
        const int64_t w = withWidth ? Op(param::kLayerWidth, l->width) : l->width;
        const int64_t h = withHeight ? Op(param::kLayerHeight, l->height) : l->height;
        // The area the set covered before is redrawn in its parent too.
        graphics::ResetSetDirtyArea(node);
        graphics::MarkLayerSetDirty(node);
        if (!graphics::AllocatePixels(l, w, h)) return -1;
        graphics::ResetSetDirtyArea(node);
        graphics::MarkLayerSetDirty(node);
        changed = true;
    } else if (!node->folder && (withWidth || withHeight)) {
        // Only an image loaded in this same command is cropped or padded, and then width and
        // height must both be given. Otherwise the width and height only count as a change.
        if (loaded) {
            if (!withWidth || !withHeight) {
                runtime::ReportError(runtime::kErrParameterMissing, true, command);
                return -1;
            }
            graphics::MarkLayerDirty(node);
            if (!CropOrPad(l, Op(param::kLayerWidth, l->width), Op(param::kLayerHeight, l->height))) return -1;
        }
        changed = true;
    }

    // Step: rule progress, rule edge, blend mode.
    if (ArgPresent(param::kLayerRuleProgress)) {
        // Rule progress is held within 0..256. The rule edge and blend mode take the operator's
        // result unheld.
        l->ruleProgress = int32_t(OpRanged(param::kLayerRuleProgress, l->ruleProgress, 0, 256));
        changed = true;
    }
    if (ArgPresent(param::kLayerRuleEdge)) {
        l->ruleEdge = int32_t(Op(param::kLayerRuleEdge, l->ruleEdge));
        changed = true;
    }
    if (ArgPresent(param::kLayerBlend)) {
        l->blendMode = Op(param::kLayerBlend, l->blendMode);
        changed = true;
    }

    // Step: device sprite, capture layer.
    if (ArgPresent(param::kLayerDeviceSprite) && ArgInt(param::kLayerDeviceSprite) == 1 && graphics::g_layers.deviceInUse) {
        if (l->deviceSprite == 0) l->deviceSprite = 1;
        l->spriteOption = uint8_t(ArgPresent(param::kLayerSprite) ? ArgInt(param::kLayerSprite) + 1 : 0);
        l->tileLimits[0] = 512;
        l->tileLimits[1] = 256;
        if (!graphics::BuildSpriteTextures(l, l->tileLimits[0], l->tileLimits[1])) return -1;
        changed = true;
    }
    if (ArgPresent(param::kLayerCapture)) {
        // Capture value 1 makes this node the capture layer, 0 clears it, and any other value
        // leaves it as it is.
        const int64_t c = ArgInt(param::kLayerCapture);
        if (c == 1) graphics::g_layers.captureNode = node;
        if (c == 0) graphics::g_layers.captureNode = nullptr;
    }

    // Step: the values the device path draws with.
    auto set64 = [&](int id, int64_t* field) {
        if (!ArgPresent(id)) return;
        const int64_t v = Op(id, *field);
        changed |= v != *field;
        *field = v;
    };
    auto set32Ranged = [&](int id, int32_t* field, int64_t lo, int64_t hi) {
        if (!ArgPresent(id)) return;
        const int32_t v = int32_t(OpRanged(id, *field, lo, hi));
        changed |= v != *field;
        *field = v;
    };
    // setFloat truncates the current value to an integer before applying the operator, so a yaw of
    // 1.7 plus 1 becomes 2.
    auto setFloat = [&](int id, float* field) {
        if (!ArgPresent(id)) return;
        const float v = float(Op(id, int64_t(*field)));
        changed |= v != *field;
        *field = v;
    };
    set64(param::kLayerScaleX, &l->scaleX);
    set64(param::kLayerScaleY, &l->scaleY);
    setFloat(param::kLayerYaw, &l->yaw);
    setFloat(param::kLayerPitch, &l->pitch);
    setFloat(param::kLayerRoll, &l->roll);
    set64(param::kLayerPivotX, &l->pivotX);
    set64(param::kLayerPivotY, &l->pivotY);
    set64(param::kLayerSprite3, &l->spriteValues[0]);
    set64(param::kLayerSprite4, &l->spriteValues[1]);
    set64(param::kLayerSprite5, &l->spriteValues[2]);
    set32Ranged(param::kLayerSpriteSaturation, &l->spriteSaturation, 0, 256);
    if (ArgPresent(param::kLayerSpriteBalance)) {
        const uint32_t v = uint32_t(OpRanged(param::kLayerSpriteBalance, l->spriteColourBalance, 0, 16777216));
        changed |= v != l->spriteColourBalance;
        l->spriteColourBalance = v;
    }
    set64(param::kLayerSpriteEffect, &l->spriteEffect);
    if (ArgPresent(param::kLayerSpritePartner)) {
        CopyName(l->spritePartner, ArgText(param::kLayerSpritePartner));
        changed = true;
    }
    set32Ranged(param::kLayerSpriteFade, &l->spriteFade, 0, 256);
    // The buffer-reuse flag is held within 0..1 and is not counted as a change.
    if (ArgPresent(param::kLayerReuseBuffer)) l->reuseBuffer = OpRanged(param::kLayerReuseBuffer, l->reuseBuffer, 0, 1);
    // An immediate render is honoured only while the device is in use, and it always counts as a
    // change.
    const bool renderNow = ArgPresent(param::kLayerRenderNow) && graphics::g_layers.deviceInUse;
    if (renderNow) changed = true;

    // User values never count as a change.
    if (ArgPresent(param::kLayerUserA)) l->userA = Op(param::kLayerUserA, l->userA);
    if (ArgPresent(param::kLayerUserB)) l->userB = Op(param::kLayerUserB, l->userB);

    // Any change asks for a redraw and marks the node. This happens before DeviceFrame, so a
    // requested render already includes every change made above.
    if (changed) {
        graphics::g_layers.redraw = true;
        graphics::MarkDirty(node);
    }
    if (renderNow) graphics::DeviceFrame();
    return 0;
}

// ---- LAYER_DELETE ----------------------------------------------------------------------

int CmdLayerDelete() {
    if (!EvaluateArguments(base::kCmdLayerDelete)) return -1;
    runtime::ResolvedPath path;
    if (!LayerPath(ArgText(param::kLayerDeleteName), ArgPresent(param::kLayerDeleteSuffix),
                   ArgInt(param::kLayerDeleteSuffix), &path))
        return -1;
    ObjectNode* node = FindLayerNode(path);
    // A missing node, one without a record, or the root is left alone. The node is marked dirty
    // before it is freed, so the area it covered is redrawn.
    if (!node || !node->record || !node->parent) return 0;
    graphics::MarkDirty(node);
    runtime::FreeNode(node);
    return 0;
}

// ---- LAYER_INFO ------------------------------------------------------------------------

namespace {

// The child at a position counted from the end (1 = the last), or null.
ObjectNode* ChildFromEnd(const ObjectNode* set, int64_t position) {
    // Position 1 is the last child and 2 the one before it. Asking for position 4 of a set with 3
    // children gives null.
    if (position < 1) return nullptr;
    ObjectNode* c = set->lastChild;
    for (int64_t k = 1; c && k < position; ++k) c = c->prev;
    return c;
}

// Selector 21-23: the layer's pixel under a point of a window, or -1.
int64_t WindowPixel(const ObjectNode* node, const Layer* l, int64_t selectorValue, int selector) {
    // Selector values 1 to 3 pick window views 0 to 2, and any other value, or a missing view
    // callback, gives -1.
    if (selectorValue < 1 || selectorValue > 3 || !graphics::g_layers.windowView) return -1;
    graphics::WindowView view{};
    if (!graphics::g_layers.windowView(int(selectorValue - 1), &view) || !view.exists) return -1;
    // The point comes from px and py when they are given, and otherwise from the mouse. It must
    // lie inside the window's client area.
    int64_t x = ArgPresent(param::kLayerInfoPx) ? ArgInt(param::kLayerInfoPx) : view.mouseX;
    int64_t y = ArgPresent(param::kLayerInfoPy) ? ArgInt(param::kLayerInfoPy) : view.mouseY;
    if (x < 0 || y < 0 || x >= view.clientWidth || y >= view.clientHeight) return -1;
    // Each layer from this one upward that has a parent shifts the point by its own position.
    // Point (100, 50) in a layer at x 20 inside a set at x 30 becomes (50, 50).
    for (const ObjectNode* n = node; n; n = n->parent)
        if (const Layer* a = LayerOf(n); a && n->parent) {
            x = WrapSub(x, a->x);
            y = WrapSub(y, a->y);
        }
    if (x < 0 || y < 0 || x >= l->width || y >= l->height || !l->storedPixels) return -1;
    const uint32_t p = graphics::PixelRow(l, y)[x];
    // The colour selector keeps the low 24 bits, the alpha selector the top 8 bits, and the pixel
    // selector returns the whole value.
    if (selector == param::kLayerInfoWindowColor) return p & 0xFFFFFF;
    if (selector == param::kLayerInfoWindowAlpha) return p >> 24;
    return p;
}

// Selector 25: one edge of the box around pixels whose alpha exceeds the threshold.
int64_t AlphaBounds(const Layer* l, int64_t edge, int64_t threshold) {
    // Only alpha strictly above the threshold counts. Because rows scan downward, top is the first
    // row that qualifies and bottom the last. Pixels at (2, 5) and (7, 3) give top 3, bottom 5,
    // left 2 and right 7.
    int64_t top = -1, bottom = -1, left = -1, right = -1;
    if (l->storedPixels)
        for (int64_t y = 0; y < l->height; ++y) {
            const uint32_t* row = graphics::PixelRow(l, y);
            for (int64_t x = 0; x < l->width; ++x) {
                if (int64_t(row[x] >> 24) <= threshold) continue;
                if (top < 0) top = y;
                bottom = y;
                if (left < 0 || x < left) left = x;
                if (x > right) right = x;
            }
        }
    // With no pixel above the threshold every edge is -1. An edge number outside 1..4 gives 0.
    if (top < 0) return -1;
    switch (edge) {
        case 1: return top;
        case 2: return bottom;
        case 3: return left;
        case 4: return right;
        default: return 0;
    }
}

}  // namespace

int CmdLayerInfo() {
    if (!EvaluateArguments(base::kCmdLayerInfo)) return -1;
    // Without a target variable nothing is computed or stored.
    if (!ArgPresent(param::kLayerInfoTo)) return 0;
    const ArgSlot& to = Arg(param::kLayerInfoTo);
    // Text answers are stored only into a string variable; for any other target they store nothing
    // and the command returns 0.
    const bool toString = VariableExists(to.refVar) && g_variables.records[size_t(to.refVar)].type == base::kVarStr;
    auto storeInt = [&](int64_t v) { return StoreInt(to.refVar, to.refElement, v); };
    auto storeText = [&](std::string_view v) { return toString ? StoreString(to.refVar, to.refElement, v) : 0; };

    runtime::ResolvedPath path;
    if (!LayerPath(ArgText(param::kLayerInfoName), ArgPresent(param::kLayerInfoSuffix), ArgInt(param::kLayerInfoSuffix),
                   &path))
        return -1;
    const ObjectNode* node = FindLayerNode(path);
    const Layer* l = LayerOf(node);
    // A missing layer stores an empty string or 0, which also serves as the existence answer.
    if (!l) return toString ? StoreString(to.refVar, to.refElement, {}) : storeInt(0);

    // The order of this array decides which selector answers when several are given. The first one
    // present returns, except that a folder-only selector on a leaf falls through to the next.
    static constexpr int kSelectors[] = {
        param::kLayerInfoExists,     param::kLayerInfoVisible,     param::kLayerInfoAlpha,
        param::kLayerInfoRuleProgress, param::kLayerInfoRule,      param::kLayerInfoRuleEdge,
        param::kLayerInfoX,          param::kLayerInfoY,           param::kLayerInfoOrder,
        param::kLayerInfoBlend,      param::kLayerInfoWidth,       param::kLayerInfoHeight,
        param::kLayerInfoScaleX,     param::kLayerInfoScaleY,      param::kLayerInfoSprite3,
        param::kLayerInfoSprite4,    param::kLayerInfoSprite5,     param::kLayerInfoDeviceSprite,
        param::kLayerInfoFindUser,   param::kLayerInfoUserA,       param::kLayerInfoUserB,
        param::kLayerInfoChildCount, param::kLayerInfoChildName,   param::kLayerInfoChildFolder,
        param::kLayerInfoWindowColor, param::kLayerInfoWindowAlpha, param::kLayerInfoWindowPixel,
        param::kLayerInfoPixelColor, param::kLayerInfoBounds,
    };
    // The position defaults to 1 and is never below 1.
    const int64_t position = std::max<int64_t>(1, ArgInt(param::kLayerInfoPosition, 1));
    for (int id : kSelectors) {
        if (!ArgPresent(id)) continue;
        switch (id) {
            case param::kLayerInfoExists: return storeInt(1);
            case param::kLayerInfoVisible: return storeInt(l->visible);
            case param::kLayerInfoAlpha: return storeInt(l->alpha);
            case param::kLayerInfoRuleProgress: return storeInt(l->ruleProgress);
            case param::kLayerInfoRule: return storeText(l->ruleName);
            case param::kLayerInfoRuleEdge: return storeInt(l->ruleEdge);
            case param::kLayerInfoX: return storeInt(l->x);
            case param::kLayerInfoY: return storeInt(l->y);
            case param::kLayerInfoOrder: return storeInt(node->order);
            case param::kLayerInfoBlend: return storeInt(l->blendMode);
            case param::kLayerInfoWidth: return storeInt(l->width);
            case param::kLayerInfoHeight: return storeInt(l->height);
            case param::kLayerInfoScaleX: return storeInt(l->scaleX);
            case param::kLayerInfoScaleY: return storeInt(l->scaleY);
            case param::kLayerInfoSprite3: return storeInt(l->spriteValues[0]);
            case param::kLayerInfoSprite4: return storeInt(l->spriteValues[1]);
            case param::kLayerInfoSprite5: return storeInt(l->spriteValues[2]);
            case param::kLayerInfoDeviceSprite: return storeInt(l->deviceSprite);
            // The search walks from the given position toward the first child and returns the
            // matching child's position counted from the end, or 0. Because this entry comes
            // before the plain user selectors, user A given as a search key does not answer by
            // itself for a set.
            case param::kLayerInfoFindUser: {
                if (!node->folder) continue;
                if (!ArgPresent(param::kLayerInfoUserA)) return storeInt(0);
                const int64_t a = ArgInt(param::kLayerInfoUserA), b = ArgInt(param::kLayerInfoUserB);
                const bool withB = ArgPresent(param::kLayerInfoUserB);
                int64_t k = position;
                for (const ObjectNode* c = ChildFromEnd(node, position); c; c = c->prev, ++k) {
                    const Layer* cl = LayerOf(c);
                    if (cl && cl->userA == a && (!withB || cl->userB == b)) return storeInt(k);
                }
                return storeInt(0);
            }
            case param::kLayerInfoUserA: return storeInt(l->userA);
            case param::kLayerInfoUserB: return storeInt(l->userB);
            case param::kLayerInfoChildCount:
                if (!node->folder) continue;
                return storeInt(node->childCount);
            case param::kLayerInfoChildName: {
                if (!node->folder) continue;
                const ObjectNode* c = ChildFromEnd(node, position);
                return storeText(c ? std::string_view(c->name) : std::string_view());
            }
            case param::kLayerInfoChildFolder: {
                if (!node->folder) continue;
                const ObjectNode* c = ChildFromEnd(node, position);
                return storeInt(c ? c->folder : 0);
            }
            case param::kLayerInfoWindowColor:
            case param::kLayerInfoWindowAlpha:
            case param::kLayerInfoWindowPixel: return storeInt(WindowPixel(node, l, ArgInt(id), id));
            case param::kLayerInfoPixelColor: {
                // Both coordinates are required, and a missing one is reported with that
                // parameter's name.
                for (int p : {param::kLayerInfoPx, param::kLayerInfoPy})
                    if (!ArgPresent(p)) {
                        const ParamDef* def = FindParamDef(base::kCmdLayerInfo, p);
                        runtime::ReportError(runtime::kErrQueryParamMissing, true, CommandName(base::kCmdLayerInfo),
                                             def ? def->name : std::string());
                        return -1;
                    }
                const int64_t x = ArgInt(param::kLayerInfoPx), y = ArgInt(param::kLayerInfoPy);
                // A point outside the layer, or a layer without pixels, answers -1.
                if (x < 0 || y < 0 || x >= l->width || y >= l->height || !l->storedPixels) return storeInt(-1);
                return storeInt(graphics::PixelRow(l, y)[x] & 0xFFFFFF);
            }
            // For bounds, px carries the edge number and py the alpha threshold.
            case param::kLayerInfoBounds:
                return storeInt(AlphaBounds(l, ArgInt(param::kLayerInfoPx), ArgInt(param::kLayerInfoPy)));
        }
    }
    // When no selector is given, 0 is stored.
    return storeInt(0);
}

}  // namespace vm
