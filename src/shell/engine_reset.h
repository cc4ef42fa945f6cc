// engine_reset.h -- putting the whole engine back as it was when the process
// loaded: what every test fixture, fuzz target and benchmark starts from.
#pragma once

namespace shell {

// Resets every module's state, one reset per module, top layer first (the
// order and its reasons are in engine_reset.cpp). The platform is not part
// of it: the headless machine has its own reset (platform::headless::Reset),
// which a test calls as well when it wants a fresh machine.
void ResetEngine();

}  // namespace shell
