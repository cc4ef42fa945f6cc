// appender.h -- appended-pack executables: the engine's built length from its "QV_RES" resource, then the "QVER" block, an optional screen-saver preview and the archive.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace qvpack {

// Finds resource type "QV_RES", id 201, in a Windows executable image and
// reads its 32-bit value (the executable's built length). Empty string, or the reason.
std::string ReadQvResLength(const std::vector<uint8_t>& exe, uint32_t* value);

// Checks that a file is a bottom-up, uncompressed 24-bit BMP whose rows fit
// in it (pixels from byte 54, as the engine reads them). Empty string, or the reason.
std::string CheckPreviewBmp(const std::vector<uint8_t>& bmp);

// The bytes of an appended-pack executable: the first `builtLength` bytes of
// the engine (an older appended block is dropped), the "QVER" block with the
// preview, then the archive.
std::vector<uint8_t> BuildAppended(const std::vector<uint8_t>& exe, uint32_t builtLength,
                                   const std::vector<uint8_t>& archive, const std::vector<uint8_t>& preview);

// The whole command: reads the files, checks them, writes `out` through a
// temporary file. Empty string, or the reason.
std::string AppendArchive(const std::string& exePath, const std::string& archivePath, const std::string& previewPath,
                          const std::string& outPath);

}  // namespace qvpack
