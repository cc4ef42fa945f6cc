// save_commands.h -- SAVE, LOAD and MEMSAVE_CLEAR: their arguments and the
// variables they name, handed to the save subsystem (save/save_data.h).
#pragma once

namespace vm {

int CmdSave();
int CmdLoad();
int CmdMemsaveClear();

// Lets the save subsystem read and restore layer images through the layer
// tree (save/save_data.h LayerHooks). Part of the engine's reset state.
void InstallLayerSaveHooks();

}  // namespace vm
