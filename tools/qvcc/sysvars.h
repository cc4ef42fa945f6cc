// sysvars.h -- the system variables scripts read by name ($sys.*, $key.*, $press.*, $keyindex.*) and the key table.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "qvcc/program.h"

namespace qvcc {

// Appends a definition for every named system variable (scope: never reset).
void AddSystemVariables(std::vector<VarInfo>& vars);

// The 256 key indexes that end "qvc.qbn": entry n is the key that system
// variables 147+n (frames), 281+n (presses) and 415+n (its index) address.
std::array<uint8_t, base::kKeyTableSize> KeyTable();

}  // namespace qvcc
