// support_dlls.cpp -- the support-DLL table.
#include "runtime/support_dlls.h"

namespace runtime {

SupportDlls g_dlls;

void ResetSupportDlls() { g_dlls = SupportDlls{}; }

}  // namespace runtime
