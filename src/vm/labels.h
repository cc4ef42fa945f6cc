// labels.h -- the label table "qvbin\qvl.qbn" and the hashed label lookup
// every jump uses.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vm {

struct LabelRecord {
    std::string name;
    uint32_t hash;
    uint32_t target;     // command index within its script
    uint16_t script;
    int8_t ifDepth;
    int8_t loopDepth;
};

struct LabelTable {
    std::vector<LabelRecord> labels;
    int32_t bucketStart[256];   // 0..N, N for a bucket whose labels cannot be found
};
extern LabelTable g_labels;
// Forgets the table (process load).
void ResetLabels();

// Builds the label table from a file image. Every record must lie inside the
// image, name a script below scriptCount and carry depths 0..63; a bucket
// start outside 0..N is taken as N. Returns 0, or the ErrorCode of the
// damage (not reported).
int ParseLabelTable(const std::vector<uint8_t>& image, uint32_t scriptCount, LabelTable* out);
// Reads "qvbin\qvl.qbn" into g_labels; reports failures. False on failure.
bool LoadLabelTable();

// The number of the label called `name`, or -1. Starts at the bucket of the
// hash's top byte and scans on to the end of the table.
int32_t FindLabel(std::string_view name);

}  // namespace vm
