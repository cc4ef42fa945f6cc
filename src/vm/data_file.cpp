// data_file.cpp -- the replaceable reader of compiled data files.
#include "vm/data_file.h"

#include <cstdio>
#include <string>

#include "base/engine_state.h"
#include "platform/file.h"
#include "resources/file_lookup.h"
#include "vm/error_report.h"

namespace vm {

int ReadLooseDataFile(const char* name, std::vector<uint8_t>* out) {
    const std::string path = base::g_engine.paths.dataFolder + name;
    if (!platform::FileExists(path)) return 104060;
    std::FILE* f = platform::OpenFile(path, "rb");
    if (!f) return 104010;
    int code = 0;
    const int64_t size = platform::FileSize(path);
    if (size < 0 || size > int64_t(1) << 31) {
        code = 104010;
    } else {
        out->resize(size_t(size));
        if (size > 0 && std::fread(out->data(), 1, size_t(size), f) != size_t(size)) code = 104010;
    }
    std::fclose(f);
    if (code) out->clear();
    return code;
}

int ReadThroughFileLookup(const char* name, std::vector<uint8_t>* out) {
    return resources::ReadDataFileInto(name, out) == 0 ? 0 : kAlreadyReported;
}

DataFileReader g_dataFileReader = ReadThroughFileLookup;

bool LoadCompiledFile(const char* name, std::vector<uint8_t>* out) {
    out->clear();
    const int code = g_dataFileReader(name, out);
    if (code == 0) return true;
    if (code != kAlreadyReported) ReportErrorPlain(code, true, name);
    return false;
}

}  // namespace vm
