// labels.cpp -- reading the label table and finding a label by name.
#include "vm/labels.h"

#include "base/bytes.h"
#include "base/qbn_format.h"
#include "runtime/error_report.h"
#include "vm/data_file.h"
#include "vm/script_file.h"

namespace vm {

LabelTable g_labels;

void ResetLabels() { g_labels = LabelTable{}; }

int ParseLabelTable(const std::vector<uint8_t>& image, uint32_t scriptCount, LabelTable* out) {
    out->labels.clear();
    if (image.size() < base::kLabelHeaderSize) return runtime::kErrDamagedData;
    // The record count is read from offset 8, and the 256 bucket starts follow from offset 12 at
    // four bytes each, all inside the header size checked just above.
    const uint32_t n = base::ReadU32LE(&image[8]);
    // Each record takes at least 13 bytes: a count beyond that is a lie.
    if (n > (image.size() - base::kLabelHeaderSize) / 13) return runtime::kErrDamagedData;
    // A start that is negative or above the count becomes the count. With 10 records, a stored 15
    // or -1 turns into 10, so FindLabel's scan for that bucket begins past the last record and
    // finds nothing.
    for (int b = 0; b < 256; ++b) {
        const int32_t s = int32_t(base::ReadU32LE(&image[12 + 4 * size_t(b)]));
        out->bucketStart[b] = s < 0 || uint32_t(s) > n ? int32_t(n) : s;
    }
    // Bucket 0 always scans from the first record, whatever the file holds.
    out->bucketStart[0] = 0;
    out->labels.reserve(n);
    size_t at = base::kLabelHeaderSize;
    // Each record is a length byte, the name, then hash (4), target (4), script (2) and the two
    // depth bytes: 13 + len bytes in all, checked as a whole before any field is read.
    for (uint32_t i = 0; i < n; ++i) {
        if (at >= image.size()) return runtime::kErrDamagedData;
        const size_t len = image[at];
        if (image.size() - at < 13 + len) return runtime::kErrDamagedData;
        const uint8_t* p = &image[at + 1];
        LabelRecord r;
        r.name.assign(reinterpret_cast<const char*>(p), len);
        r.hash = base::ReadU32LE(p + len);
        r.target = base::ReadU32LE(p + len + 4);
        r.script = base::ReadU16LE(p + len + 8);
        r.ifDepth = int8_t(p[len + 10]);
        r.loopDepth = int8_t(p[len + 11]);
        if (r.script >= scriptCount) return runtime::kErrDamagedData;
        if (r.ifDepth < 0 || r.ifDepth > base::kMaxBlockDepth || r.loopDepth < 0 || r.loopDepth > base::kMaxBlockDepth)
            return runtime::kErrDamagedData;
        out->labels.push_back(std::move(r));
        at += 13 + len;
    }
    return 0;
}

bool LoadLabelTable() {
    std::vector<uint8_t> image;
    if (!LoadCompiledFile(base::kLabelFile, &image)) return false;
    const int code = ParseLabelTable(image, uint32_t(g_scriptList.names.size()), &g_labels);
    if (code == 0) return true;
    runtime::ReportErrorPlain(code, true);
    return false;
}

int32_t FindLabel(std::string_view name) {
    const uint32_t hash = base::LabelHash(name);
    const auto& labels = g_labels.labels;
    const size_t n = labels.size();
    // The scan runs from the hash's bucket to the end of the table, not just to the next bucket's
    // start, and compares the hash before the name. The value returned indexes g_labels.labels.
    for (size_t i = size_t(g_labels.bucketStart[hash >> 24]); i < n; ++i) {
        const LabelRecord& r = labels[i];
        if (r.hash == hash && r.name == name) return int32_t(i);
    }
    return -1;
}

}  // namespace vm
