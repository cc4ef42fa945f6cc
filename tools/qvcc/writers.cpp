// writers.cpp -- serialising scripts, the script list, labels, variables, errors, commands and configuration.
#include "base/utf8_sjis.h"
#include "qvcc/writers.h"

#include <cstdio>
#include <cstring>

#include "qvcc/expr.h"
#include "qvcc/source_text.h"
#include "qvcc/sysvars.h"

namespace qvcc {

namespace {

// Multi-byte values are written little-endian, lowest byte first: U32 of 0x01020304 appends 04 03
// 02 01. Bits beyond the written width are dropped, so U8 keeps only v & 0xFF.
void U8(std::string& s, uint32_t v) { s += char(v & 0xFF); }
void U16(std::string& s, uint32_t v) { s += char(v & 0xFF); s += char((v >> 8) & 0xFF); }
void U32(std::string& s, uint32_t v) { for (int k = 0; k < 4; ++k) s += char((v >> (8 * k)) & 0xFF); }
void U64(std::string& s, uint64_t v) { for (int k = 0; k < 8; ++k) s += char((v >> (8 * k)) & 0xFF); }
// Every file starts with an 8-byte header: the four tag bytes, then kQbnVersion as a 32-bit value.
void Header(std::string& s, const char (&tag)[4]) {
    s.append(tag, 4);
    U32(s, base::kQbnVersion);
}

// Texts of the C runtime's errno values 0..36, shown when a save file cannot be written.
constexpr const char* kFileErrors[] = {
    /* 0  */ "エラーはありません。",
    /* 1  */ "操作は許可されていません。",
    /* 2  */ "ファイルまたはディレクトリが見つかりません。",
    /* 3  */ "プロセスが見つかりません。",
    /* 4  */ "関数呼び出しが中断されました。",
    /* 5  */ "入出力エラーです。",
    /* 6  */ "デバイスまたはアドレスが見つかりません。",
    /* 7  */ "引数リストが長すぎます。",
    /* 8  */ "実行形式のエラーです。",
    /* 9  */ "ファイル番号が正しくありません。",
    /* 10 */ "子プロセスがありません。",
    /* 11 */ "リソースが一時的に利用できません。",
    /* 12 */ "メモリが足りません。",
    /* 13 */ "アクセスが拒否されました。",
    /* 14 */ "アドレスが正しくありません。",
    /* 15 */ "不明なエラーです。",
    /* 16 */ "リソースが使用中です。",
    /* 17 */ "ファイルが既に存在します。",
    /* 18 */ "デバイスをまたぐリンクはできません。",
    /* 19 */ "デバイスが見つかりません。",
    /* 20 */ "ディレクトリではありません。",
    /* 21 */ "ディレクトリです。",
    /* 22 */ "引数が正しくありません。",
    /* 23 */ "システムで開いているファイルが多すぎます。",
    /* 24 */ "開いているファイルが多すぎます。",
    /* 25 */ "I/O 制御操作が正しくありません。",
    /* 26 */ "不明なエラーです。",
    /* 27 */ "ファイルが大きすぎます。",
    /* 28 */ "ディスクの空き容量が足りません。",
    /* 29 */ "シークが正しくありません。",
    /* 30 */ "読み取り専用のファイルシステムです。",
    /* 31 */ "リンクが多すぎます。",
    /* 32 */ "パイプが壊れています。",
    /* 33 */ "数値引数が定義域外です。",
    /* 34 */ "結果が大きすぎます。",
    /* 35 */ "不明なエラーです。",
    /* 36 */ "リソースのデッドロックが起こりました。",
};
// The count must equal kFileErrorTextCount because WriteCommands writes every entry with no count
// in front of them.
static_assert(std::size(kFileErrors) == base::kFileErrorTextCount, "kFileErrors: errno texts 0..36");

}  // namespace

// Builds the command, argument and line sections side by side: each command adds 4 bytes to cmd
// and 4 to line, and each argument adds 12 to arg, so 2 commands with 3 arguments give 8, 36 and 8
// bytes. After the 32-byte header (tag, version, command count, four section sizes, a zero) the
// sections follow in the order cmd, arg, expr, line.
std::string WriteScriptFile(const ScriptOut& s, const base::ScriptKey& key) {
    std::string cmd, arg, line;
    for (const CmdRec& c : s.commands) {
        U8(cmd, c.number);
        U8(cmd, uint32_t(c.args.size()));
        U16(cmd, c.packed);
        for (const ArgRec& a : c.args) {
            U8(arg, a.id);
            // The second byte of every argument record is always 0.
            U8(arg, 0);
            U8(arg, a.kind);
            U8(arg, a.op);
            U32(arg, a.length);
            U32(arg, a.offset);
        }
        U32(line, c.line);
    }
    std::string out;
    Header(out, base::kTagScript);
    U32(out, uint32_t(s.commands.size()));
    U32(out, uint32_t(cmd.size()));
    U32(out, uint32_t(arg.size()));
    U32(out, uint32_t(s.expr.size()));
    U32(out, uint32_t(line.size()));
    U32(out, 0);
    // Each section is scrambled separately from its own start with the same key; only a copy is
    // scrambled, so neither the local sections nor s.expr change, and the const_cast merely lets
    // s.expr share the list.
    for (std::string* sec : {&cmd, &arg, const_cast<std::string*>(&s.expr), &line}) {
        std::string scrambled = *sec;
        base::ScrambleSection(reinterpret_cast<uint8_t*>(scrambled.data()), scrambled.size(), key);
        out += scrambled;
    }
    return out;
}

// Each entry holds its index, the name length, the name bytes without a terminator, 16 zero bytes
// and listValue, so a 10-byte name takes 38 bytes.
std::string WriteScriptList(const Program& p) {
    std::string out;
    Header(out, base::kTagScriptList);
    U32(out, uint32_t(p.scripts.size()));
    for (size_t i = 0; i < p.scripts.size(); ++i) {
        U32(out, uint32_t(i));
        U32(out, uint32_t(p.scripts[i].name.size()));
        out += p.scripts[i].name;
        out.append(16, '\0');
        U32(out, p.scripts[i].listValue);
    }
    return out;
}

// Always 16 bytes: the header, highestVariable at offset 8 and gameValue at offset 12.
std::string WriteVarHeader(const Program& p) {
    std::string out;
    Header(out, base::kTagVarHeader);
    U32(out, uint32_t(p.highestVariable));
    U32(out, p.config.gameValue);
    return out;
}

// Layout: the label count, 256 bucket starts (1024 bytes), then per label a 1-byte name length,
// the name, hash, target, a 16-bit script number and the two depths as single bytes.
std::string WriteLabels(const Program& p) {
    std::string out;
    Header(out, base::kTagLabels);
    U32(out, uint32_t(p.labels.size()));
    // Bucket start b: the first label whose hash has top byte b, or, for an
    // empty bucket, the first label of any later bucket (N when none).
    for (uint32_t b = 0; b < 256; ++b) {
        // The scan yields the described starts only when labels are ordered by the hash's top
        // byte; for top bytes 02, 02, 05, buckets 0..2 start at 0, buckets 3..5 at 2, and 6..255
        // at 3.
        uint32_t start = 0;
        while (start < p.labels.size() && (p.labels[start].hash >> 24) < b) ++start;
        U32(out, start);
    }
    for (const LabelOut& l : p.labels) {
        U8(out, uint32_t(l.name.size()));
        out += l.name;
        U32(out, l.hash);
        U32(out, l.target);
        U16(out, l.script);
        // Negative depths are stored as their two's-complement byte, so -1 becomes 0xFF.
        U8(out, uint8_t(l.ifDepth));
        U8(out, uint8_t(l.loopDepth));
    }
    return out;
}

// Each record holds scope, category, the script number (only for kScopeScript, else 0), the
// variable number, type, the dimension count with one 32-bit size per dimension, then the initial
// value in a form chosen by the type.
std::string WriteVarDefs(const Program& p) {
    std::string out;
    Header(out, base::kTagVarDefs);
    U16(out, uint32_t(p.variables.size()));
    for (const VarInfo& v : p.variables) {
        U8(out, v.scope);
        U8(out, v.category);
        U16(out, v.scope == base::kScopeScript ? uint32_t(v.script) : 0);
        U16(out, uint32_t(v.number));
        U8(out, v.type);
        U8(out, uint32_t(v.dims.size()));
        for (uint32_t d : v.dims) U32(out, d);
        if (v.type == base::kVarInt) {
            // Integers take 8 bytes in two's complement, so -1 is eight 0xFF bytes.
            U64(out, uint64_t(v.initInt));
        } else if (v.type == base::kVarReal) {
            // memcpy moves the double's bit pattern into an integer without type punning, keeping
            // the exact value.
            uint64_t bits;
            std::memcpy(&bits, &v.initReal, 8);
            U64(out, bits);
        } else {
            // A string is stored as the expression code EmitStringLiteral produces for its text,
            // prefixed by that code's 16-bit length.
            std::string code;
            EmitStringLiteral(v.initStr, code);
            U16(out, uint32_t(code.size()));
            out += code;
        }
    }
    return out;
}

// Fixed layout after the header: zeros at 8 and 12, width at 16, height 20, visible 24, image
// order 28..35, sound order 36..39, threaded, debug, sound mode, resizable and frame at 40 to 56,
// the cache flags at 64 and 68, and the title length at 76 with the title bytes from 78.
std::string WriteConfig(const ConfigOut& c) {
    std::string out;
    Header(out, base::kTagConfig);
    U32(out, 0);
    U32(out, 0);
    U32(out, uint32_t(c.width));
    U32(out, uint32_t(c.height));
    U32(out, c.visible);
    // The order arrays go out as raw bytes, all 8 and all 4 slots, including the zero ones.
    out.append(reinterpret_cast<const char*>(c.imageOrder), 8);
    out.append(reinterpret_cast<const char*>(c.soundOrder), 4);
    U32(out, c.threaded);
    U32(out, c.debug);
    U32(out, c.soundMode);
    U32(out, c.resizable);
    U32(out, c.frame);
    U32(out, 0);   // offset 60: no effect
    U32(out, c.cacheUnpacked);
    U32(out, c.cachePacked);
    U32(out, 0);   // offset 72: not read
    U16(out, uint32_t(c.title.size()));
    out += c.title;
    return out;
}

// The count field is base::kCommandCount rather than the table size; each command is a
// NUL-terminated name, a parameter-count byte, and per parameter a NUL-terminated name ("-" when
// empty), its type and its range class.
std::string WriteCommands(const CommandTable& t) {
    std::string out;
    Header(out, base::kTagCommands);
    U32(out, base::kCommandCount);
    U32(out, 0);
    for (const CommandDef& c : t.commands) {
        out += c.name;
        out += '\0';
        U8(out, uint32_t(c.params.size()));
        for (const ParamDef& p : c.params) {
            out += p.name.empty() ? "-" : p.name;
            out += '\0';
            U8(out, p.type);
            U8(out, p.rangeClass);
        }
    }
    // The error texts follow with no count, each converted to Shift-JIS and NUL-terminated; the
    // key table then closes the file.
    for (const char* text : kFileErrors) {
        std::string sjis;
        base::Utf8ToSjis(text, sjis);
        out += sjis;
        out += '\0';
    }
    auto keys = KeyTable();
    out.append(reinterpret_cast<const char*>(keys.data()), keys.size());
    return out;
}

// One entry per line: exactly six digits, blanks, then the text, with blank lines and lines
// starting with '#' skipped, so "000123 Not found" gives code 123. Backslash-n and backslash-t
// become newline and tab, and any other backslash stays as it is. It stops at the first bad line,
// leaving the entries parsed so far in out.
bool ParseErrorTexts(std::string_view utf8, std::vector<ErrorText>& out, std::string& error) {
    out.clear();
    int lineNo = 0;
    size_t pos = 0;
    while (pos < utf8.size()) {
        size_t nl = utf8.find('\n', pos);
        if (nl == std::string_view::npos) nl = utf8.size();
        std::string_view line = utf8.substr(pos, nl - pos);
        pos = nl + 1;
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line[0] == '#') continue;
        size_t i = 0;
        uint32_t code = 0;
        while (i < line.size() && line[i] >= '0' && line[i] <= '9') code = code * 10 + uint32_t(line[i++] - '0');
        // i equals the digit count, so five or seven digits fail, as do a code with nothing after
        // it and a non-blank right after the digits; "000123 " is accepted with an empty text.
        if (i != 6 || i == line.size() || (line[i] != ' ' && line[i] != '\t')) {
            error = "line " + std::to_string(lineNo) + ": expected a six-digit code and a text";
            return false;
        }
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        std::string text;
        for (; i < line.size(); ++i) {
            if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == 'n') { text += '\n'; ++i; continue; }
            if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == 't') { text += '\t'; ++i; continue; }
            text += line[i];
        }
        std::string sjis;
        if (!base::Utf8ToSjis(text, sjis)) {
            error = "line " + std::to_string(lineNo) + ": text has characters without a Shift-JIS form";
            return false;
        }
        // Duplicate codes are found by a linear scan, so n entries take about n*n/2 comparisons.
        for (const ErrorText& e : out)
            if (e.code == code) {
                error = "line " + std::to_string(lineNo) + ": code listed twice";
                return false;
            }
        out.push_back({code, std::move(sjis)});
    }
    // The count limit is checked only after every line has parsed, so a bad line is reported
    // before an overflow.
    if (out.size() > size_t(base::kMaxErrorTexts)) {
        error = "more than 256 error texts";
        return false;
    }
    return true;
}

// Header, count and a zero, then each code as 32 bits followed by its NUL-terminated Shift-JIS
// text, in input order.
std::string WriteErrorTexts(const std::vector<ErrorText>& texts) {
    std::string out;
    Header(out, base::kTagErrors);
    U32(out, uint32_t(texts.size()));
    U32(out, 0);
    for (const ErrorText& e : texts) {
        U32(out, e.code);
        out += e.text;
        out += '\0';
    }
    return out;
}

// One key from MakeScriptKey serves every script file of this call; the fixed files come first,
// then one file per script named by kScriptFileFormat with its index, the same index
// WriteScriptList gives that script.
std::vector<OutFile> WriteAll(const Program& p, const CommandTable& t) {
    std::vector<OutFile> files;
    base::ScriptKey key = base::MakeScriptKey();
    files.push_back({base::kCommandFile, WriteCommands(t)});
    std::vector<ErrorText> texts;
    std::string err;
    ParseErrorTexts(BuiltinErrorTextsSource(), texts, err);
    files.push_back({base::kErrorTextFile, WriteErrorTexts(texts)});
    files.push_back({base::kScriptListFile, WriteScriptList(p)});
    files.push_back({base::kVarHeaderFile, WriteVarHeader(p)});
    files.push_back({base::kLabelFile, WriteLabels(p)});
    files.push_back({base::kVarDefFile, WriteVarDefs(p)});
    files.push_back({base::kConfigFile, WriteConfig(p.config)});
    for (size_t i = 0; i < p.scripts.size(); ++i) {
        char name[32];
        std::snprintf(name, sizeof name, base::kScriptFileFormat, int(i));
        files.push_back({name, WriteScriptFile(p.scripts[i], key)});
    }
    return files;
}

}  // namespace qvcc
