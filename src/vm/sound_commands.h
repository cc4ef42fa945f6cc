// sound_commands.h -- the script commands of the sound subsystem.
#pragma once

namespace vm {

int CmdSound();        // SOUND: create, load, play, fade, pause and adjust a sound
int CmdSoundDelete();  // SOUND_DELETE: a sound, or a folder with all it holds
int CmdSoundInfo();    // SOUND_INFO: one property of a sound into a variable

}  // namespace vm
