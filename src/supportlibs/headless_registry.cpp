// headless_registry.cpp -- serves the linked support libraries to LoadDll.
#include "supportlibs/supportlibs.h"

namespace supportlibs {

void RegisterHeadlessDlls() {}

}  // namespace supportlibs
