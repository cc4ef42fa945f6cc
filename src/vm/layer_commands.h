// layer_commands.h -- the layer commands: LAYER sets up a layer or layer set,
// LAYER_DELETE frees one, LAYER_INFO answers a question about one.
#pragma once

namespace vm {

int CmdLayer();
int CmdLayerDelete();
int CmdLayerInfo();

}  // namespace vm
