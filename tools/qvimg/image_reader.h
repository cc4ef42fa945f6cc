// image_reader.h -- decodes an image file with the engine's own decoders,
// outside a running engine: the tool's and the tests' way to read images.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "qvimg/qcg_writer.h"

namespace qvimg {

// Binds the linked support libraries to the engine's tables (once is enough).
void BindLinkedLibraries();
// Decodes data as the kind its name's ending gives. Empty string on
// success; otherwise the engine's report or message.
std::string DecodeFile(const std::vector<uint8_t>& data, const std::string& name, Image* out, bool* hasAlpha = nullptr);

}  // namespace qvimg
