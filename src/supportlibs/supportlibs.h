// supportlibs.h -- the outside support libraries as the host build links them.
#pragma once

namespace supportlibs {

// Makes the support DLLs available to the headless platform's LoadDll under
// their Windows names.
void RegisterHeadlessDlls();

}  // namespace supportlibs
