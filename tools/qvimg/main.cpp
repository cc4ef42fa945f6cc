// main.cpp -- the qvimg command line: PNG, BMP, JPEG (and every kind the
// engine reads) to QCG in each method, any of them back to PNG, and an
// image's facts.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/command_line.h"
#include "base/utf8_sjis.h"
#include "graphics/image_decode.h"
#include "qvimg/image_reader.h"
#include "qvimg/qcg_writer.h"
#include "qvcc/writers.h"
#include "runtime/error_report.h"

namespace {

// Prints to stderr with the tool's prefix and returns exit code 1, so that callers can return its
// result directly.
int Fail(const std::string& message) {
    std::fprintf(stderr, "qvimg: %s\n", message.c_str());
    return 1;
}

// Reads the whole file as bytes. It gives false only when the file cannot be opened or a read
// error occurs, so an empty file gives an empty vector and true.
bool ReadAll(const std::string& path, std::vector<uint8_t>* out) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    out->assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    return !f.bad();
}

// A stream that failed to open ignores the write, and the flush then reports failure. Open, write
// and flush errors therefore all end as false.
bool WriteAll(const std::string& path, const std::vector<uint8_t>& data) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
    return bool(f.flush());
}

// Returns 0 after filling image, or 1 after printing the reason. hasAlpha is passed on to
// DecodeFile as given, so it may be null.
int Load(const std::string& path, qvimg::Image* image, bool* hasAlpha = nullptr) {
    std::vector<uint8_t> data;
    if (!ReadAll(path, &data)) return Fail("cannot read " + path);
    const std::string error = qvimg::DecodeFile(data, path, image, hasAlpha);
    if (!error.empty()) {
        // The engine's report is Shift-JIS over several lines; one UTF-8 line here.
        std::string text, line;
        base::SjisToUtf8(error, text);
        // Each run of carriage returns and line feeds becomes a single space. "A\r\nB" gives "A
        // B", and a break before any text adds nothing because the line is still empty.
        for (char c : text) {
            if (c == '\r' || c == '\n') {
                if (!line.empty() && line.back() != ' ') line += ' ';
            } else {
                line += c;
            }
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        // Trailing spaces were trimmed just above, so a report that ends in a line break does not
        // leave a space before the end.
        return Fail(path + ": " + line);
    }
    return 0;
}

// Load, then encode with the chosen method, then write. The first step that fails prints its
// reason and its code is returned.
int ToQcg(const std::string& in, const std::string& out, uint32_t method) {
    qvimg::Image image;
    // Load has already printed its message when it returns nonzero, so its code is passed on
    // unchanged.
    if (int r = Load(in, &image)) return r;
    std::vector<uint8_t> data;
    const std::string error = qvimg::EncodeQcg(image, method, &data);
    if (!error.empty()) return Fail(error);
    if (!WriteAll(out, data)) return Fail("cannot write " + out);
    return 0;
}

int ToPng(const std::string& in, const std::string& out) {
    qvimg::Image image;
    if (int r = Load(in, &image)) return r;
    std::vector<uint8_t> data;
    const std::string error = qvimg::EncodePng(image, &data);
    if (!error.empty()) return Fail(error);
    if (!WriteAll(out, data)) return Fail("cannot write " + out);
    return 0;
}

// The QCG header line is printed only when the bytes parse as a header. Every file then goes
// through the full decode, so a QCG whose header reads but whose pixels do not still ends in an
// error.
int Info(const std::string& path) {
    std::vector<uint8_t> data;
    if (!ReadAll(path, &data)) return Fail("cannot read " + path);
    graphics::QcgHeader h;
    if (graphics::ReadQcgHeader(data.data(), data.size(), &h)) {
        // Indexed by the header's method. Values from 4 up print "unknown" instead of reading past
        // the table.
        static const char* const kMethods[] = {"stored", "zlib", "snappy", "webp"};
        std::printf("%s: QCG %ux%u, method %u (%s), part 1 %u bytes in %u, part 2 %u bytes in %u\n", path.c_str(),
                    h.width, h.height, h.method, h.method < 4 ? kMethods[h.method] : "unknown", h.size1, h.stored1,
                    h.size2, h.stored2);
    }
    qvimg::Image image;
    bool alpha = false;
    if (int r = Load(path, &image, &alpha)) return r;
    // The byte count is the file's size as read, not the size of the decoded pixels.
    std::printf("%s: %dx%d, %s, %zu bytes\n", path.c_str(), image.width, image.height,
                alpha ? "with alpha" : "opaque", data.size());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Converts images to the engine's QCG format and back to PNG, and prints their facts.", "qvimg"};
    app.require_subcommand(1);
    std::string in, out;
    // The default is method 1 (zlib). The check below limits --method to 0..3.
    uint32_t method = 1;
    CLI::App* toQcg = app.add_subcommand("to-qcg", "Write IN (PNG, BMP, JPEG, GIF, WebP, QCG) as the QCG image OUT.");
    toQcg->add_option("IN", in, "Image to read")->required()->type_name("");
    toQcg->add_option("OUT", out, "QCG file to write")->required()->type_name("");
    toQcg->add_option("--method", method, "0 stored, 1 zlib, 2 Snappy, 3 WebP (lossless)")
        ->type_name("N")
        ->check(base::WholeNumber(0, 3))
        ->default_val(method);
    CLI::App* toPng = app.add_subcommand("to-png", "Write IN (any image the engine reads) as the PNG file OUT.");
    toPng->add_option("IN", in, "Image to read")->required()->type_name("");
    toPng->add_option("OUT", out, "PNG file to write")->required()->type_name("");
    CLI::App* info = app.add_subcommand("info", "Print the size, alpha and (for QCG) the header of FILE.");
    info->add_option("FILE", in, "Image to read")->required()->type_name("");

    // Any result other than kCommandLineOk is returned as the exit code before any image work
    // starts.
    int code = base::ParseCommandLine(app, argc, argv, 1);
    if (code != base::kCommandLineOk) return code;
    // This must run before any decode, because the decoders call through the tables it fills.
    qvimg::BindLinkedLibraries();
    // The engine's error texts, so that a refused image names its fault.
    std::vector<qvcc::ErrorText> texts;
    std::string textError;
    // The built-in error-text source is parsed, written as its binary image and loaded into the
    // runtime. When parsing fails, this step is skipped without a message and the command still
    // runs.
    if (qvcc::ParseErrorTexts(qvcc::BuiltinErrorTextsSource(), texts, textError)) {
        const std::string image = qvcc::WriteErrorTexts(texts);
        runtime::LoadErrorTexts(std::vector<uint8_t>(image.begin(), image.end()));
    }
    // Exactly one subcommand is required, so when neither to-qcg nor to-png was parsed, the one
    // given is info.
    if (toQcg->parsed()) return ToQcg(in, out, method);
    if (toPng->parsed()) return ToPng(in, out);
    return Info(in);
}
