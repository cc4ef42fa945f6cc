// engine_reset.cpp -- the whole-engine reset, layer by layer.
#include "shell/engine_reset.h"

#include "audio/sound.h"
#include "base/engine_state.h"
#include "graphics/compose.h"
#include "graphics/device.h"
#include "graphics/image_decode.h"
#include "graphics/layer.h"
#include "graphics/present.h"
#include "graphics/workers.h"
#include "resources/file_lookup.h"
#include "resources/pack_archive.h"
#include "runtime/error_report.h"
#include "runtime/frame_state.h"
#include "runtime/input.h"
#include "runtime/menus.h"
#include "runtime/object_tree.h"
#include "runtime/settings.h"
#include "runtime/support_dlls.h"
#include "runtime/window_records.h"
#include "save/save_data.h"
#include "save/save_files.h"
#include "shell/main_loop.h"
#include "shell/main_window.h"
#include "shell/startup.h"
#include "shell/support_dlls.h"
#include "text/text.h"
#include "vm/arguments.h"
#include "vm/command_table.h"
#include "vm/commands_core.h"
#include "vm/data_file.h"
#include "vm/expr.h"
#include "vm/host.h"
#include "vm/interpreter.h"
#include "vm/labels.h"
#include "vm/message_text.h"
#include "vm/save_commands.h"
#include "vm/script_file.h"
#include "vm/system_variables.h"
#include "vm/variables.h"
#include "vm/window_commands.h"

namespace shell {

// The layers go top down, as at shutdown: each lets go of what it holds
// before the layer beneath it is cleared, because state points downwards
// (script threads live in the runtime's thread tree and point into the
// loaded scripts; the shell holds mutexes and DLLs of the machine).
//  1. shell: a script thread still running is told to quit and joined (the
//     quit flag it raises is lowered again in step 6), the mutex slots are
//     released and the support DLLs freed, then its records are cleared.
//  2. vm: the script threads first, freed through the thread tree while its
//     release function is still installed; then the scripts they pointed
//     into, and every other table of the virtual machine; the swap points
//     (host table, data-file reader, drawing answer) go back to their
//     defaults.
//  2b. save: the pending blocks and memory saves are freed, the save folder
//     and the file calls go back to their defaults (the layer hooks stay:
//     the layer subsystem installs them once).
//  3. audio: the sound thread is told to stop and joined, the device
//     closed; the sound records go with the sound tree in step 5.
//  4. resources: the preload cache's entries are freed; the hand-over list,
//     the lookup configuration and the mounted archives are forgotten.
//  5. runtime: the remaining object trees are freed through their owners'
//     release functions, which are forgotten only afterwards; then the
//     report state and the loaded error texts, the pacer and clocks, the
//     settings, and the support-DLL table (already freed in step 1).
//  6. base: the engine state last, so the quit flag ends lowered whatever
//     the steps above did.
void ResetEngine() {
    ResetMainLoopState();
    ResetStartupState();
    FreeSupportDlls();
    ResetMainWindowState();

    vm::ResetInterpreter();
    vm::ResetScriptFiles();
    vm::ResetLabels();
    vm::ResetVariableState();
    vm::ResetMessageText();
    vm::ResetArguments();
    vm::ResetEvaluator();
    vm::ResetCommandTable();
    vm::ResetSystemVariableClocks();
    vm::ResetHost();
    vm::ResetDataFileReader();
    vm::ResetDrawingThroughDevice();
    vm::ResetWindowCommands();

    save::ResetSaveState();
    save::g_fileOps = save::kPlatformFileOps;
    vm::InstallLayerSaveHooks();
    audio::ResetSound();
    text::ResetTextState();

    graphics::StopWorkers();
    graphics::ResetComposeState();
    graphics::ResetPresentState();
    graphics::FreeWebpLibrary();
    graphics::ResetLayerState();
    graphics::ResetDeviceState();

    resources::ResetFileLookup();
    resources::ResetPackArchives();

    runtime::ResetMenuState();
    runtime::ResetObjectTrees();
    runtime::ResetErrorReporting();
    runtime::ClearErrorTexts();
    runtime::ResetFrameState();
    runtime::ResetSettings();
    runtime::ResetSupportDlls();
    runtime::ResetInput();
    runtime::ResetWindowRecords();

    base::ResetEngineState();
}

}  // namespace shell
