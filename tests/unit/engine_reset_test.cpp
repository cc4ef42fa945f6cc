// engine_reset_test.cpp -- the whole-engine reset: after a run has left state
// in every layer, ResetEngine puts each module back as the process loaded it
// (and frees what the state owned, which the sanitizer build checks).
#include <cstdlib>
#include <cstring>

#include "base/engine_state.h"
#include "graphics/image_decode.h"
#include "graphics/layer.h"
#include "graphics/workers.h"
#include "platform/headless/headless.h"
#include "resources/file_lookup.h"
#include "resources/pack_archive.h"
#include "runtime/frame_state.h"
#include "runtime/settings.h"
#include "runtime/support_dlls.h"
#include "save/save_data.h"
#include "save/save_files.h"
#include "shell/engine_reset.h"
#include "shell/main_loop.h"
#include "shell/main_window.h"
#include "shell/startup.h"
#include "supportlibs/supportlibs.h"
#include "vm/arguments.h"
#include "vm/commands_core.h"
#include "vm/host.h"
#include "vm/message_text.h"
#include "vm/system_variables.h"
#include "vm_test_util.h"

namespace {

using EngineReset = vmtest::InterpreterTest;

// Counts calls to the layer tree's releaseRecord hook. It is zeroed before the record-owning node
// is made and must be exactly 1 after the reset, so the reset released that one record once.
int g_layersReleased = 0;

// Every module gets a value that differs from its load-time one, then one ResetEngine call is
// made, and each value is checked against its default.
TEST_F(EngineReset, EveryModuleGoesBackToItsLoadTimeValues) {
    // vm: a program in the middle of its run, with a second thread, variables,
    // a message text and the shell's host table; the swap points replaced.
    ASSERT_TRUE(Start("global int $i\n@SYSTEM_START\n$i = 5\nTEXT \"abc\"\nTHREAD name=\"w\" start=@w\nWAIT frames=100\n"
                      "@w\nWAIT frames=100\n"));
    // After this pass the node for thread "w" must exist, which the check two lines down relies
    // on. WAIT frames=100 keeps both threads waiting, so the tree is still full when the reset
    // runs.
    Pass();
    // On failure, the streamed report text shows which error the program hit.
    ASSERT_TRUE(NothingReported()) << runtime::g_errorReport.message;
    ASSERT_NE(runtime::FindNode(Root(), "w", false), nullptr);
    // The swap points are replaced with lambdas. After the reset, g_drawingThroughDevice() must
    // return false again, which shows the replacement was dropped and not just kept.
    vm::g_drawingThroughDevice = [] { return true; };
    vm::g_systemClocks.localTime = [] { return platform::LocalTime{}; };
    vm::g_eval.declaration = true;
    // This leaves rerun state behind, so the reset is seen to clear rerun.thresholdSet.
    vm::RequestRerun(true, 7);

    // shell
    bool existed = false;
    // The mutex is created through the platform layer under a known name. Afterwards the headless
    // platform must report it closed and the slot must be null, so the reset both closes the
    // handle and clears it.
    shell::g_startup.mutexSlots[2] = platform::CreateNamedMutex("reset-test", &existed);
    shell::g_startup.previewSize = 99;
    shell::g_startup.oneTimeTablesBuilt = true;
    shell::g_mainLoop.cornerMask = 3;
    shell::g_mainWindow.classRegistered = true;
    shell::g_mainWindow.closeMode = 2;

    // resources
    ASSERT_TRUE(resources::CacheAppend(0, "a.png", static_cast<uint8_t*>(std::malloc(4)), 4, 1));
    // kBlock holds "b.png" plus its terminating zero. Only the first 5 bytes, without the
    // terminator, are copied into the hand-over block.
    static const uint8_t kBlock[] = "b.png";
    resources::InstallHandOverList(std::vector<uint8_t>(kBlock, kBlock + 5), {});
    resources::g_lookup.config.imageOrder[0] = 1;
    // The replacement reader returns 0 bytes. After the reset, looseRead must be FreadLooseRead
    // again.
    resources::SetLooseReadForTesting([](void*, size_t, std::FILE*) { return size_t{0}; });
    // save: a pending block, a memory save, another folder, a swapped file call
    save::g_save.pending[3].assign(12, 1);
    // Memory save 499 gets 4112 bytes, and the reset must leave it empty.
    save::g_save.memory[499].bytes.assign(4112, 2);
    save::g_save.folder = "elsewhere\\";
    save::g_save.scheme = 2;
    save::g_fileOps.remove = [](const std::string&) { return false; };

    resources::g_packs.index.archives.push_back("x.qpf");
    // Flipping the low bit of the first length makes the table differ from
    // base::kBuildNameLengthTable. The reset must restore the whole table.
    resources::g_packs.nameLengths[0] ^= 1;

    // graphics: windows' sets, the redraw flag, running workers, the WebP entries
    graphics::g_layers.redraw = true;
    graphics::g_layers.composeWholeSets = true;
    // Any non-null pointer will do here, because the reset only has to null the slot.
    graphics::g_layers.windowSets[2] = reinterpret_cast<runtime::ObjectNode*>(&graphics::g_layers);
    // Two worker threads are started. The reset has to stop them so that WorkerCount() drops to 0.
    graphics::StartWorkers(2);
    ASSERT_EQ(graphics::WorkerCount(), 2);
    graphics::g_webp.available = true;

    // runtime: a layer owning a record, frames, settings, a DLL, a report
    runtime::ObjectTree& layers = runtime::g_objectTrees[runtime::kLayerTree];
    // The hook counts its calls and clears the node's record. The reset must call it for the
    // owning node and then clear the hook itself.
    layers.releaseRecord = [](runtime::ObjectNode* n) {
        ++g_layersReleased;
        n->record = nullptr;
    };
    g_layersReleased = 0;
    // A record pointer that is not null marks the new "W0/bg" node as owning a record, so the
    // reset has exactly one release to make.
    runtime::CreateNode(layers.root, "W0/bg", false, 1)->record = &layers;
    runtime::g_pacer.frameRate = 5;
    // The load-time value of backgroundRun is 1, so 0 here counts as a change.
    runtime::g_clocks.backgroundRun = 0;
    runtime::SetDebugMode(true);
    runtime::g_frame.frameHook = [](uint64_t) {};
    runtime::g_settings.width = 1;
    runtime::g_playerSettings.fileRead = true;
    runtime::g_engineConfig.width = 7;
    runtime::g_dlls.zlbDecompress = &QVZlb_Decompress;
    // With quit set to true, this raises the quit request and leaves error text, both of which the
    // reset must forget.
    runtime::ReportErrorPlain(104060, true, "x");
    ASSERT_GT(runtime::ErrorTextCount(), 0u);

    base::g_engine.paths.gameFolder = "game\\";
    base::g_engine.packedMode = true;

    // This is the single call being checked, and everything below reads the state it leaves.
    shell::ResetEngine();

    // shell
    EXPECT_FALSE(platform::headless::MutexOpen("reset-test"));
    EXPECT_EQ(shell::g_startup.mutexSlots[2], nullptr);
    EXPECT_EQ(shell::g_startup.previewSize, 0u);
    EXPECT_FALSE(shell::g_startup.oneTimeTablesBuilt);
    EXPECT_EQ(shell::g_mainLoop.cornerMask, 0);
    EXPECT_FALSE(shell::g_mainWindow.classRegistered);
    EXPECT_EQ(shell::g_mainWindow.closeMode.load(), 0);
    // vm
    EXPECT_EQ(Root(), nullptr);
    EXPECT_EQ(vm::g_interpreter.currentThread, nullptr);
    EXPECT_FALSE(vm::g_interpreter.rerun.thresholdSet);
    EXPECT_TRUE(vm::g_scriptList.names.empty());
    EXPECT_TRUE(vm::g_labels.labels.empty());
    EXPECT_TRUE(vm::g_variables.records.empty());
    EXPECT_TRUE(vm::g_variables.defs.empty());
    EXPECT_EQ(vm::g_messageText.text.get(), nullptr);
    EXPECT_EQ(vm::g_args.count, 0u);
    EXPECT_FALSE(vm::g_eval.declaration);
    EXPECT_TRUE(vm::g_commandDefs.commands.empty());
    EXPECT_EQ(vm::g_commandTable[0], nullptr);
    // Defaults that are plain functions are compared by address.
    EXPECT_EQ(vm::g_dataFileReader, &vm::ReadThroughFileLookup);
    EXPECT_FALSE(vm::g_drawingThroughDevice());
    EXPECT_EQ(vm::g_systemClocks.localTime, &platform::GetLocalTime);
    // The shell installs these host hooks. After the reset they must no longer point at the
    // shell's functions.
    EXPECT_NE(vm::g_host.runSuspensionAware, &shell::RunSuspensionAware);
    EXPECT_NE(vm::g_host.afterCommand, &shell::CornerEscapeAfterCommand);
    // save
    EXPECT_TRUE(save::g_save.pending[3].empty());
    EXPECT_TRUE(save::g_save.memory[499].bytes.empty());
    // The load-time save folder is "save\\", not an empty string.
    EXPECT_EQ(save::g_save.folder, "save\\");
    EXPECT_EQ(save::g_save.scheme, 0);
    EXPECT_EQ(save::g_fileOps.remove, save::kPlatformFileOps.remove);
    // graphics
    EXPECT_FALSE(graphics::g_layers.redraw);
    EXPECT_FALSE(graphics::g_layers.composeWholeSets);
    EXPECT_EQ(graphics::g_layers.windowSets[2], nullptr);
    EXPECT_EQ(graphics::WorkerCount(), 0);
    EXPECT_FALSE(graphics::g_webp.available);
    // resources
    EXPECT_TRUE(resources::g_lookup.cache.groups[0].entries.empty());
    EXPECT_TRUE(resources::g_lookup.handOver.block.empty());
    EXPECT_EQ(resources::g_lookup.config.imageOrder[0], 0);
    EXPECT_EQ(resources::g_lookup.looseRead, &resources::FreadLooseRead);
    EXPECT_TRUE(resources::g_packs.index.archives.empty());
    EXPECT_EQ(resources::g_packs.nameLengths, base::kBuildNameLengthTable);
    // runtime
    EXPECT_EQ(g_layersReleased, 1);
    // Every object tree, not just the layer tree, must end with no root and no release hook.
    for (const runtime::ObjectTree& t : runtime::g_objectTrees) {
        EXPECT_EQ(t.root, nullptr);
        EXPECT_EQ(t.releaseRecord, nullptr);
    }
    // The load-time frame rate is 60 and the settings width is 800, so neither goes back to zero.
    EXPECT_EQ(runtime::g_pacer.frameRate, 60);
    EXPECT_EQ(runtime::g_clocks.backgroundRun, 1);
    EXPECT_FALSE(runtime::g_frame.debugMode);
    EXPECT_EQ(runtime::g_frame.frameHook, nullptr);
    EXPECT_EQ(runtime::g_settings.width, 800);
    EXPECT_FALSE(runtime::g_playerSettings.fileRead);
    EXPECT_EQ(runtime::g_engineConfig.width, 0);
    EXPECT_EQ(runtime::g_dlls.zlbDecompress, nullptr);
    EXPECT_TRUE(runtime::g_errorReport.message.empty());
    EXPECT_FALSE(runtime::g_errorReport.dialogShown);
    EXPECT_EQ(runtime::ErrorTextCount(), 0u);
    // base
    EXPECT_FALSE(base::QuitRequested());
    EXPECT_EQ(base::g_engine.attention.load(), 0u);
    EXPECT_TRUE(base::g_engine.paths.gameFolder.empty());
    EXPECT_FALSE(base::g_engine.packedMode);
}

}  // namespace
