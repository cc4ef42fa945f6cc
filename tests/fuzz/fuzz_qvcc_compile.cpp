// fuzz_qvcc_compile.cpp -- the script compiler on arbitrary source bytes: it must report, never crash.
// The input is split at the first byte 0x00 into two source files, so that
// declarations and labels shared between files are exercised too.
#include <cstdint>
#include <string>

#include "qvcc/compiler.h"
#include "qvcc/writers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string all(reinterpret_cast<const char*>(data), size);
    size_t cut = all.find('\0');
    qvcc::CompileInput in;
    in.files.push_back({"a.orv", "a.orv", all.substr(0, cut)});
    if (cut != std::string::npos) in.files.push_back({"b.orv", "b.orv", all.substr(cut + 1)});
    qvcc::Program prog;
    qvcc::Diagnostics diag;
    std::vector<qvcc::SourceText> texts;
    if (qvcc::CompileProgram(in, qvcc::BuiltinCommands(), prog, diag, texts)) {
        auto files = qvcc::WriteAll(prog, qvcc::BuiltinCommands());
        (void)files;
    }
    (void)qvcc::FormatDiagnostics(diag);
    return 0;
}
