// emote_standin.cpp -- a stand-in for the character-animation add-on
// "QVEmote.dll": it exports the driver start the engine calls when it loads
// the add-on (ordinal 1, 0: started) and draws nothing. With it in a game's
// folder the engine draws device sprites with the graphics device.
extern "C" __declspec(dllexport) int QVEmote_Start() { return 0; }
