// qvcc_test_util.h -- helpers for the compiler tests: compile sources in memory, read files back by their layouts.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "qvcc/compiler.h"
#include "qvcc/writers.h"

namespace qvtest {

struct Result {
    qvcc::Program prog;
    qvcc::Diagnostics diag;
    std::vector<qvcc::SourceText> texts;
    bool ok = false;
    std::string Messages() const { return qvcc::FormatDiagnostics(diag); }
};

// Compiles (name, text) pairs as script files 0, 1, ...
inline Result Compile(std::vector<std::pair<std::string, std::string>> files) {
    Result r;
    qvcc::CompileInput in;
    for (auto& [name, text] : files) in.files.push_back({name, name, text});
    r.ok = qvcc::CompileProgram(in, qvcc::BuiltinCommands(), r.prog, r.diag, r.texts);
    return r;
}

inline uint32_t U32(const std::string& s, size_t at) {
    uint32_t v = 0;
    for (int k = 3; k >= 0; --k) v = v << 8 | uint8_t(s.at(at + size_t(k)));
    return v;
}
inline uint16_t U16(const std::string& s, size_t at) { return uint16_t(uint8_t(s.at(at)) | uint8_t(s.at(at + 1)) << 8); }

// Bytes written as a list of numbers, for golden comparisons.
inline std::string Bytes(std::initializer_list<int> b) {
    std::string s;
    for (int v : b) s += char(v);
    return s;
}

// One decoded command of a compiled script file, read by the file layout.
struct FileArg {
    int id, kind, op;
    uint32_t length, offset;
    std::string code;   // expression bytes when the record holds an expression
};
struct FileCmd {
    int number, count;
    uint16_t packed;
    uint32_t line;
    std::vector<FileArg> args;
};

// Unscrambles a script file with the given key bytes and splits it into records.
inline std::vector<FileCmd> ReadScriptFile(const std::string& f, const uint8_t key[4]) {
    uint32_t k = U32(f, 8), l1 = U32(f, 12), l2 = U32(f, 16), l3 = U32(f, 20), l4 = U32(f, 24);
    auto section = [&](size_t at, uint32_t len) {
        std::string s = f.substr(at, len);
        for (size_t i = 0; i < s.size(); ++i) s[i] = char(uint8_t(s[i]) ^ key[i % 4]);
        return s;
    };
    std::string cmd = section(32, l1), arg = section(32 + l1, l2), expr = section(32 + l1 + l2, l3),
                line = section(32 + l1 + l2 + l3, l4);
    std::vector<FileCmd> out;
    size_t a = 0;
    for (uint32_t i = 0; i < k; ++i) {
        FileCmd c{uint8_t(cmd[4 * i]), uint8_t(cmd[4 * i + 1]), U16(cmd, 4 * i + 2), U32(line, 4 * i), {}};
        for (int j = 0; j < c.count; ++j, a += 12) {
            FileArg x{uint8_t(arg[a]), uint8_t(arg[a + 2]), uint8_t(arg[a + 3]), U32(arg, a + 4), U32(arg, a + 8), {}};
            if (x.offset + uint64_t(x.length) <= expr.size()) x.code = expr.substr(x.offset, x.length);
            c.args.push_back(x);
        }
        out.push_back(c);
    }
    return out;
}

}  // namespace qvtest
