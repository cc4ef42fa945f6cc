// image_process_commands.h -- IMAGE_PROCESS: one image operation on a layer
// (filters, adjustments, rotation, scaling, canvas changes, paste,
// comparisons, fills, text, layer swaps), the result written back into the
// source or into a destination layer. The arithmetic is graphics/image_process.*.
#pragma once

namespace vm {

int CmdImageProcess();
// The command on arguments already in the argument slots (the fuzz target
// fills them directly).
int ImageProcessWithArguments();

}  // namespace vm
