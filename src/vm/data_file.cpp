// data_file.cpp -- the replaceable reader of compiled data files.
#include "vm/data_file.h"

#include "resources/file_lookup.h"
#include "runtime/error_report.h"

namespace vm {

// The default reader: any failure of the file lookup becomes kAlreadyReported, because the lookup
// reports its own failures, so LoadCompiledFile adds no second report.
int ReadThroughFileLookup(const char* name, std::vector<uint8_t>* out) {
    return resources::ReadDataFileInto(name, out) == 0 ? 0 : kAlreadyReported;
}

DataFileReader g_dataFileReader = ReadThroughFileLookup;

void ResetDataFileReader() { g_dataFileReader = ReadThroughFileLookup; }

bool LoadCompiledFile(const char* name, std::vector<uint8_t>* out) {
    out->clear();
    const int code = g_dataFileReader(name, out);
    if (code == 0) return true;
    // Only codes the reader returned without reporting are reported here.
    if (code != kAlreadyReported) runtime::ReportErrorPlain(code, true, name);
    return false;
}

}  // namespace vm
