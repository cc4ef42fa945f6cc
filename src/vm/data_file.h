// data_file.h -- reading a compiled data file of "qvbin" whole into memory,
// through one replaceable reader so tests and the file lookup can supply it.
#pragma once
#include <cstdint>
#include <vector>

namespace vm {

// Reads the whole file `name` (relative to the data folder) into *out.
// Returns 0, or the ErrorCode of the failure: 104060 not found, 104010
// unreadable, 901040 its pack archive cannot be opened.
using DataFileReader = int (*)(const char* name, std::vector<uint8_t>* out);

// The reader in use. The default reads loose files from the data folder.
extern DataFileReader g_dataFileReader;
int ReadLooseDataFile(const char* name, std::vector<uint8_t>* out);

// Reads a compiled file; a failure is reported without script position,
// with the file name and the quit flag set. False on failure.
bool LoadCompiledFile(const char* name, std::vector<uint8_t>* out);

}  // namespace vm
