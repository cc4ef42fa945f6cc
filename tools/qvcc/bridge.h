// bridge.h -- the compiler's side of the development bridge (shared memory with the engine; Windows only).
#pragma once

namespace qvcc {

// Runs the exchange with the engine that started "VADar.exe qv". Returns the
// process exit code. Outside Windows it reports that the bridge is unavailable.
int RunBridge();

}  // namespace qvcc
