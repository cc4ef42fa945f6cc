// bridge_stub.cpp -- the bridge entry on systems without the engine's shared memory.
#include <cstdio>

#include "qvcc/bridge.h"

namespace qvcc {

int RunBridge() {
    std::fputs("qvcc: the development bridge runs only in the Windows build\n", stderr);
    return 1;
}

}  // namespace qvcc
