// support_dlls.h -- binding the outside support DLLs at start-up into the
// engine's table (runtime/support_dlls.h), with the messages for what is
// missing, and freeing them at shutdown.
#pragma once
#include "runtime/support_dlls.h"

namespace shell {

// Loads QVZLB, QVPNG and QVSNP with their messages for what is missing.
void LoadSupportDlls();
// Loads the gesture decoder silently.
void LoadGestureDll();
// Frees the DLLs loaded here, in the shutdown order.
void FreeSupportDlls();

}  // namespace shell
