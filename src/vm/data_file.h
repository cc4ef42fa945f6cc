// data_file.h -- reading a compiled data file of "qvbin" whole into memory,
// through one replaceable reader so tests and the file lookup can supply it.
#pragma once
#include <cstdint>
#include <vector>

namespace vm {

// Reads the whole file `name` (relative to the data folder) into *out.
// Returns 0; the ErrorCode of the failure for the caller to report (104060
// not found, 104010 unreadable, 901040 its pack archive cannot be opened);
// or kAlreadyReported.
using DataFileReader = int (*)(const char* name, std::vector<uint8_t>* out);
inline constexpr int kAlreadyReported = -1;

// The reader in use. The default finds the file through the file lookup
// (preload cache, compiler hand-over, pack archives, loose file), which
// reports its own failures.
extern DataFileReader g_dataFileReader;
int ReadThroughFileLookup(const char* name, std::vector<uint8_t>* out);
// Back to the file lookup (process load).
void ResetDataFileReader();

// Reads a compiled file; a failure is reported without script position,
// with the file name and the quit flag set. False on failure.
bool LoadCompiledFile(const char* name, std::vector<uint8_t>* out);

}  // namespace vm
