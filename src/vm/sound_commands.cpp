// sound_commands.cpp -- SOUND, SOUND_DELETE and SOUND_INFO. They run on the
// script thread and reach the sound thread only through the request ring
// and the sound objects' records; they wait (1 ms polls, without the lock)
// after a load, a play, a pause and each deletion's stop, so the next line
// of the script sees the sound loaded, started or paused.
#include <mutex>
#include <string>

#include "audio/sound.h"
#include "base/command_ids.h"
#include "base/engine_state.h"
#include "resources/file_lookup.h"
#include "runtime/error_codes.h"
#include "runtime/error_report.h"
#include "runtime/settings.h"
#include "vm/arguments.h"
#include "vm/command_table.h"
#include "vm/sound_commands.h"
#include "vm/variables.h"

namespace vm {

namespace {

namespace param = base::param;
using runtime::ObjectNode;

// Resolves a script's sound name against "S0". False after the resolver's report.
bool ResolveSound(std::string_view name, runtime::ResolvedPath* resolved, ObjectNode** node) {
    // With no root in the sound tree, this reports success with a null node, and callers treat
    // that as nothing to act on. The lock is taken only for the tree lookup, after the path is
    // resolved.
    runtime::ObjectTree& tree = runtime::g_objectTrees[runtime::kSoundTree];
    *node = nullptr;
    if (!tree.root) return true;
    if (!runtime::ResolvePath(name, tree.currentPath, false, resolved)) return false;
    std::lock_guard g(base::EngineLock());
    *node = runtime::FindNode(tree.root, resolved->path, resolved->folderMark);
    return true;
}

// The comparison is case-sensitive, so a file found as "A.WAV" matches neither extension and is
// reported as the wrong kind.
bool EndsWith(const std::string& s, const char* tail) {
    const size_t n = std::char_traits<char>::length(tail);
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

void Post(ObjectNode* n, uint8_t kind, int64_t value, bool wait = false) {
    // The value is narrowed to 32 bits. With `wait`, the call blocks until the sound thread has
    // handled request i.
    const int i = audio::PostSoundRequest(n, kind, int32_t(value));
    if (wait) audio::WaitSoundRequest(i);
}

// SOUND's file argument: stop what plays, find the file, load it.
int LoadFile(ObjectNode* n, audio::SoundState* s) {
    // Anything playing is stopped, and the code waits for idle, so the sound thread is not still
    // using the old source when the load request arrives.
    if (s->state.load() != audio::kSoundIdle) {
        Post(n, audio::kReqStop, 0);
        audio::WaitSoundIdle(n);
    }
    resources::FileRequest request;
    std::string found;
    const std::string name(ArgText(param::kSoundFile));
    // A failed lookup returns 0 without a load, so SOUND goes on to apply its other arguments.
    if (resources::ResolveFile(&request, &found, name, resources::kCategorySound) != 0) return 0;
    int8_t kind = audio::kSourceNone;
    if (EndsWith(found, ".wav")) kind = audio::kSourceWav;
    else if (EndsWith(found, ".ogg")) kind = audio::kSourceOgg;
    if (kind == audio::kSourceNone) {
        runtime::ReportError(runtime::kErrFileKind, true, CommandName(base::kCmdSound), found);
        return -1;
    }
    {
        // The record is shared with the sound thread, so sourceKind is written under the engine
        // lock.
        std::lock_guard g(base::EngineLock());
        s->sourceKind = kind;
    }
    const int i = audio::PostSoundRequest(n, audio::kReqLoad, 0, found.c_str());
    // The code waits for the load so that the script's next line sees the sound loaded.
    audio::WaitSoundRequest(i);
    return 0;
}

}  // namespace

int CmdSound() {
    // Arguments are evaluated before the sound-mode check, so their errors are still reported when
    // sound is off.
    if (!EvaluateArguments(base::kCmdSound)) return -1;
    if (runtime::g_settings.soundMode == 0) return 0;
    runtime::ResolvedPath resolved;
    ObjectNode* n = nullptr;
    if (!ResolveSound(ArgText(param::kSoundName), &resolved, &n)) return -1;
    const bool withFile = ArgPresent(param::kSoundFile);
    // For a missing node: a folder path with a file is an error, a plain name without a file does
    // nothing, and otherwise a sound or folder object is created.
    if (!n) {
        if (resolved.folderMark && withFile) {
            runtime::ReportError(runtime::kErrFolderTakesNoFile, true, CommandName(base::kCmdSound));
            return -1;
        }
        if (!resolved.folderMark && !withFile) return 0;
        n = audio::CreateSoundObject(std::string(ArgText(param::kSoundName)).c_str(), resolved.folderMark);
        if (!n) return -1;
    } else if (n->folder && withFile) {
        runtime::ReportError(runtime::kErrFolderTakesNoFile, true, CommandName(base::kCmdSound));
        return -1;
    }
    audio::SoundState* s = audio::StateOf(n);
    // A node without a sound record ignores the remaining arguments, without an error.
    if (!s) return 0;
    if (withFile && LoadFile(n, s) != 0) return -1;
    if (ArgPresent(param::kSoundEnabled)) {
        int32_t volume;
        {
            std::lock_guard g(base::EngineLock());
            // The enabled flag is stored, then the current volume is posted again so that the
            // sound thread applies the change through a volume request.
            s->enabled = int8_t(ArgInt(param::kSoundEnabled));
            volume = s->volume;
        }
        Post(n, audio::kReqSetVolume, volume);
    }
    if (ArgPresent(param::kSoundStart)) Post(n, audio::kReqSetStart, ArgInt(param::kSoundStart));
    if (ArgPresent(param::kSoundLoopStart)) Post(n, audio::kReqSetLoopStart, ArgInt(param::kSoundLoopStart));
    if (ArgPresent(param::kSoundLoopEnd)) Post(n, audio::kReqSetLoopEnd, ArgInt(param::kSoundLoopEnd));
    if (ArgPresent(param::kSoundCount)) {
        // The limit is set in the record at once, so SOUND_INFO sees it before the sound thread
        // handles the request.
        s->playCountLimit = int32_t(ArgInt(param::kSoundCount));
        Post(n, audio::kReqSetLoops, ArgInt(param::kSoundCount));
    }
    if (ArgPresent(param::kSoundPan)) Post(n, audio::kReqSetPan, ArgInt(param::kSoundPan));
    if (ArgPresent(param::kSoundFrequency)) Post(n, audio::kReqSetFrequency, ArgInt(param::kSoundFrequency));
    if (ArgPresent(param::kSoundNop)) Post(n, audio::kReqNop, ArgInt(param::kSoundNop));
    if (ArgPresent(param::kSoundVolume))
        Post(n, ArgPresent(param::kSoundPlay) ? audio::kReqSetTarget : audio::kReqSetVolume, ArgInt(param::kSoundVolume));
    if (ArgPresent(param::kSoundPlay)) {
        const int64_t fade = ArgInt(param::kSoundFade, 0);
        // The fade defaults to 0. PLAY = 1 starts the sound and waits for it; any other value
        // fades the sound to a stop without waiting.
        if (ArgInt(param::kSoundPlay) == 1) Post(n, audio::kReqPlay, fade, true);
        else Post(n, audio::kReqFadeStop, fade);
    }
    // PAUSE = 1 pauses, and any other value posts 0. Either way the code waits, so the next line
    // sees the new state.
    if (ArgPresent(param::kSoundPause)) Post(n, audio::kReqPause, ArgInt(param::kSoundPause) == 1 ? 1 : 0, true);
    return 0;
}

int CmdSoundDelete() {
    if (!EvaluateArguments(base::kCmdSoundDelete)) return -1;
    runtime::ResolvedPath resolved;
    ObjectNode* n = nullptr;
    if (!ResolveSound(ArgText(param::kSoundDeleteName), &resolved, &n)) return -1;
    // A name that matches nothing is not an error.
    if (n) audio::DeleteSoundObject(n);
    return 0;
}

int CmdSoundInfo() {
    if (!EvaluateArguments(base::kCmdSoundInfo)) return -1;
    if (!ArgPresent(param::kSoundInfoTo)) return 0;
    const ArgSlot& to = Arg(param::kSoundInfoTo);
    // The target's type only decides what a missing record stores, and whether a position without
    // a rate is an error.
    const bool toString = VariableExists(to.refVar) && g_variables.records[size_t(to.refVar)].type == base::kVarStr;
    runtime::ResolvedPath resolved;
    ObjectNode* n = nullptr;
    if (!ResolveSound(ArgText(param::kSoundInfoName), &resolved, &n)) return -1;
    // Values are read under the lock and stored without it (a store may
    // report, and a report must not hold the sound thread up). Only this
    // thread frees sound records, so the record outlives the gaps.
    std::unique_lock g(base::EngineLock());
    auto storeInt = [&](int64_t v) {
        g.unlock();
        const int r = StoreInt(to.refVar, to.refElement, v);
        g.lock();
        return r;
    };
    auto storeText = [&](std::string v) {
        g.unlock();
        const int r = StoreString(to.refVar, to.refElement, v);
        g.lock();
        return r;
    };
    const audio::SoundState* s = audio::StateOf(n);
    // With no sound record, the result is "" or 0 to match the target.
    if (!s) return toString ? storeText({}) : storeInt(0);

    // The first of the flags decides; without one, every other selector
    // given stores in turn and the last wins.
    static constexpr int kFlags[] = {param::kSoundInfoLoaded, param::kSoundInfoEnabled, param::kSoundInfoPlaying,
                                     param::kSoundInfoPaused, param::kSoundInfoVolume, param::kSoundInfoPan,
                                     param::kSoundInfoFrequency};
    // Example: with LOADED and VOLUME both given, only LOADED is stored. Without any flag, each
    // present value is stored in list order into the same variable, and the first failing store
    // stops the loop.
    for (int id : kFlags) {
        if (!ArgPresent(id)) continue;
        switch (id) {
            case param::kSoundInfoLoaded: return storeInt(s->sourceKind != audio::kSourceNone ? 1 : 0);
            case param::kSoundInfoEnabled: return storeInt(s->enabled);
            case param::kSoundInfoPlaying: return storeInt(s->state.load() >= audio::kSoundFading ? 1 : 0);
            case param::kSoundInfoPaused: return storeInt(s->paused);
            case param::kSoundInfoVolume: return storeInt(s->volume);
            case param::kSoundInfoPan: return storeInt(s->pan);
            case param::kSoundInfoFrequency: return storeInt(s->frequency);
        }
    }
    static constexpr int kValues[] = {param::kSoundInfoKind,      param::kSoundInfoFile,      param::kSoundInfoStart,
                                      param::kSoundInfoLoopStart, param::kSoundInfoLoopEnd,   param::kSoundInfoCount,
                                      param::kSoundInfoPasses,    param::kSoundInfoPosition,  param::kSoundInfoLength,
                                      param::kSoundInfoChannels,  param::kSoundInfoBits,      param::kSoundInfoRate,
                                      param::kSoundInfoLevel1,    param::kSoundInfoLevel2,    param::kSoundInfoPcmOrigin};
    for (int id : kValues) {
        if (!ArgPresent(id)) continue;
        int r = 0;
        switch (id) {
            case param::kSoundInfoKind: r = storeInt(s->sourceKind); break;
            case param::kSoundInfoFile: r = storeText(s->fileName); break;
            case param::kSoundInfoStart: r = storeInt(s->start); break;
            case param::kSoundInfoLoopStart: r = storeInt(s->loopStart); break;
            case param::kSoundInfoLoopEnd: r = storeInt(s->loopEnd); break;
            case param::kSoundInfoCount: r = storeInt(s->playCountLimit.load()); break;
            case param::kSoundInfoPasses: r = storeInt(s->passesDone); break;
            case param::kSoundInfoPosition:
                if (s->bytesPerSecond != 0) {
                    // The position is in milliseconds. At 176400 bytes per second (44100 Hz,
                    // stereo, 16-bit), 352800 played bytes give 2000 ms.
                    r = storeInt(s->playedBytes * 1000 / s->bytesPerSecond);
                } else if (toString) {
                    g.unlock();
                    runtime::ReportError(runtime::kErrVariableType, true);
                    g.lock();
                    r = -1;
                } else {
                    r = storeInt(0);
                }
                break;
            case param::kSoundInfoLength: r = storeInt(s->length); break;
            case param::kSoundInfoChannels: r = storeInt(s->format.channels); break;
            case param::kSoundInfoBits: r = storeInt(s->format.bits); break;
            case param::kSoundInfoRate: r = storeInt(s->format.rate); break;
            // These report the levels of channels 0 and 1.
            case param::kSoundInfoLevel1: r = storeInt(audio::ChannelLevel(s, 0)); break;
            case param::kSoundInfoLevel2: r = storeInt(audio::ChannelLevel(s, 1)); break;
            case param::kSoundInfoPcmOrigin: r = storeInt(s->pcmOrigin); break;
        }
        if (r != 0) return r;
    }
    return 0;
}

}  // namespace vm
