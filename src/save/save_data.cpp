// save_data.cpp -- pending blocks, the save image, memory saves, the bundle of
// memory saves, and the restoring of variables and layers.
#include "save/save_data.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "base/bytes.h"
#include "base/sjis.h"
#include "platform/ui.h"
#include "runtime/error_report.h"
#include "runtime/support_dlls.h"
#include "save/save_files.h"
#include "save/save_texts.h"

namespace save {

SaveState g_save;
LayerHooks g_layerHooks;

// Swapping with an empty vector gives up the memory as well as the contents, which clear() would
// keep. The read position returns to the start.
void ClearMemorySaves() {
    for (MemorySave& m : g_save.memory) {
        std::vector<uint8_t>().swap(m.bytes);
        m.readPos = 0;
    }
}

// Pending blocks and memory saves are emptied, the folder returns to "save\" and the scheme to 0.
void ResetSaveState() {
    ClearPending();
    ClearMemorySaves();
    g_save.folder = "save\\";
    g_save.scheme = 0;
}

void ClearPending() {
    // Each block's memory is freed. An empty block means nothing is pending for that number, which
    // the planning and CheckPendingFree rely on.
    for (std::vector<uint8_t>& b : g_save.pending) std::vector<uint8_t>().swap(b);
}

namespace {

using runtime::ReportError;

// Largest serialised variable LOAD accepts: the header of 8 dimensions and
// 40,000,000 bytes of values.
constexpr uint32_t kMaxValueBytes = 40000000;
// The type, the dimension count, 8 dimension words, the length word, then the values: 4 + 4 + 32 +
// 4 + 40,000,000 = 40,000,044 bytes.
constexpr size_t kMaxSerialisedVariable = 4 + 4 + 4 * 8 + 4 + size_t(kMaxValueBytes);
// A string longer than this in a save is taken as a damaged file.
constexpr uint32_t kMaxStoredString = 4096;
// zlib's deflate expands at most 1032 to 1; anything claiming more is damaged.
constexpr uint64_t kMaxDeflateRatio = 1032;

// Appends x as four little-endian bytes at the end of v.
void PutU32(std::vector<uint8_t>& v, uint32_t x) {
    const size_t at = v.size();
    v.resize(at + 4);
    base::WriteU32LE(v.data() + at, x);
}
void PutBytes(std::vector<uint8_t>& v, const void* p, size_t n) {
    v.insert(v.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n);
}

// A message box with no owner window and an empty caption.
void Message(const char* text) { platform::ShowMessageBox(nullptr, text, "", 0); }

// Buffers kept from one save or load to the next, so that large saves do not
// allocate and clear fresh memory each time. Each is grown, never shrunk;
// the caller keeps the length it uses.
uint8_t* Scratch(std::vector<uint8_t>& buffer, size_t n) {
    // The buffer only ever grows, and bytes past what the caller writes keep old contents. A
    // pointer from an earlier call is no longer valid once a larger request on the same buffer has
    // grown it.
    if (buffer.size() < n) buffer.resize(n);
    return buffer.data();
}
// These buffers are shared by every save and load that uses them. Each use must be done with its
// data before a later call grows that buffer again.
std::vector<uint8_t> g_serialised, g_compressed, g_payload, g_expanded, g_oldImage;

// Names the three variable types for the type-mismatch report; any other value gives an empty
// name.
const char* TypeName(uint8_t type) {
    switch (type) {
        case 1: return "int";
        case 2: return "real";
        case 3: return "str";
        default: return "";
    }
}

}  // namespace

// ---- headers and images --------------------------------------------------------------

BlockHeader ReadBlockHeader(const uint8_t* p) {
    // Layout: byte 0 is the kind, byte 1 the field named one, bytes 2–3 the variable number, bytes
    // 4–7 the stored length and bytes 8–11 the expanded length, all little-endian.
    return {p[0], p[1], base::ReadU16LE(p + 2), base::ReadU32LE(p + 4), base::ReadU32LE(p + 8)};
}

// Writes the same layout ReadBlockHeader reads, one byte at a time for the 16-bit variable number.
void WriteBlockHeader(uint8_t* p, const BlockHeader& h) {
    p[0] = h.kind;
    p[1] = h.one;
    p[2] = uint8_t(h.variable);
    p[3] = uint8_t(h.variable >> 8);
    base::WriteU32LE(p + 4, h.stored);
    base::WriteU32LE(p + 8, h.expanded);
}

// Where the record at `offset` ends, or 0 when it does not fit in n bytes.
static uint64_t RecordEnd(const uint8_t* image, uint64_t n, uint64_t offset) {
    // A record is its 4-byte number, then its block header, whose stored length sits 8 bytes in,
    // then the payload. offset > n is tested before n - offset, so the subtraction cannot wrap. An
    // offset inside the image header is refused.
    if (offset < kRecordsOffset || offset > n || n - offset < kRecordHeaderSize) return 0;
    const uint64_t stored = base::ReadU32LE(image + offset + 8);
    // Stored is compared against what remains instead of being added to the offset, so a huge
    // stored value cannot overflow the sum.
    if (stored > n - offset - kRecordHeaderSize) return 0;
    return offset + kRecordHeaderSize + stored;
}

namespace {

// The old image of a merge may be in memory only in part: Get brings bytes
// [at, at + n) in before they are looked at, and fails when they cannot be
// read. With no fetch the whole image is in memory already.
struct OldBytes {
    bool (*fetch)(void* ctx, uint64_t at, uint64_t n) = nullptr;
    void* ctx = nullptr;
    // No fetch function, or an empty range, counts as success without calling anything.
    bool Get(uint64_t at, uint64_t n) const { return !fetch || n == 0 || fetch(ctx, at, n); }
};
// Returned in place of an ErrorCode when the old image could not be read.
constexpr int kOldReadFailed = -2;

// A record header at offset, when it lies inside the image, is in memory.
bool GetRecordHeader(const OldBytes& bytes, uint64_t n, uint64_t offset) {
    // A header outside the image is not fetched. Returning true lets RecordEnd refuse it as
    // damaged data, instead of reporting a read failure.
    if (offset > n || n - offset < kRecordHeaderSize) return true;   // RecordEnd refuses it
    return bytes.Get(offset, kRecordHeaderSize);
}

// The header bytes are fetched first, then the magic, version and header length are checked in
// that order. A short file with other leading bytes is therefore "not save data", not damaged. A
// table entry of 0 means that block number has no record.
int CheckImageIn(std::span<const uint8_t> image, ImageIndex* out, const OldBytes& bytes) {
    if (!bytes.Get(0, std::min<uint64_t>(image.size(), kRecordsOffset))) return kOldReadFailed;
    if (image.size() < 8 || std::memcmp(image.data(), kImageMagic, 4) != 0) return runtime::kErrSaveNotSaveData;
    if (base::ReadU32LE(image.data() + 4) != kImageVersion) return runtime::kErrSaveVersion;
    if (image.size() < kRecordsOffset) return runtime::kErrDamagedData;
    out->count = base::ReadU32LE(image.data() + 8);
    for (int i = 0; i < kBlockCount; ++i) {
        const uint32_t at = base::ReadU32LE(image.data() + kImageHeaderSize + 4 * size_t(i));
        // The record header must be in memory before RecordEnd reads its stored length.
        if (at != 0 && !GetRecordHeader(bytes, image.size(), at)) return kOldReadFailed;
        if (at != 0 && RecordEnd(image.data(), image.size(), at) == 0) return runtime::kErrDamagedData;
        out->offset[size_t(i)] = at;
    }
    return 0;
}

}  // namespace

// For an image that lies wholly in memory, so nothing needs fetching.
int CheckImage(std::span<const uint8_t> image, ImageIndex* out) { return CheckImageIn(image, out, OldBytes{}); }

// The table is indexed from 0 while block numbers start at 1. The entry holds the offset where the
// record's number begins.
static void PutRecord(std::vector<uint8_t>& out, int dno, const std::vector<uint8_t>& block, uint32_t* table) {
    table[dno - 1] = uint32_t(out.size());
    PutU32(out, uint32_t(dno));
    PutBytes(out, block.data(), block.size());
}

// Magic, version, record count, block count at byte 12, then the offset table from
// kImageHeaderSize.
static void PutImageHeader(uint8_t* out, uint32_t count, const uint32_t* table) {
    std::memcpy(out, kImageMagic, 4);
    base::WriteU32LE(out + 4, kImageVersion);
    base::WriteU32LE(out + 8, count);
    base::WriteU32LE(out + 12, kBlockCount);
    for (int i = 0; i < kBlockCount; ++i) base::WriteU32LE(out + kImageHeaderSize + 4 * size_t(i), table[i]);
}

namespace {

// A file image laid out as pieces written one after another: the header
// with its table first, then each record as its number and its block, or a
// stretch of the old image. The pieces point into the old image, the
// pending blocks and the plan itself, which must outlive them.
struct ImagePlan {
    // The header is filled by finish only after every offset is known. numbers gives each block
    // number stable storage for its 4-byte record number; index 0 is unused.
    uint8_t head[kRecordsOffset];
    uint8_t numbers[kBlockCount + 1][4];
    std::vector<std::span<const uint8_t>> pieces;
    uint64_t size = 0;
};

// An empty piece adds nothing to the file, so it is not listed.
void PlanPiece(ImagePlan& plan, std::span<const uint8_t> piece) {
    if (piece.empty()) return;
    plan.pieces.push_back(piece);
    plan.size += piece.size();
}

// The table entry is the plan's size before the number piece is added, which is the record's
// offset in the new file.
void PlanRecord(ImagePlan& plan, int dno, const std::vector<uint8_t>& block, uint32_t* table) {
    table[dno - 1] = uint32_t(plan.size);
    base::WriteU32LE(plan.numbers[dno], uint32_t(dno));
    PlanPiece(plan, plan.numbers[dno]);
    PlanPiece(plan, block);
}

// BuildFileImage's work without gathering the image; an image over 4 GiB
// cannot be addressed by its table and is refused as too large.
// `bytes` brings the parts of the old image it looks at into memory; a
// failure to read them gives kOldReadFailed.
int PlanFileImage(std::span<const uint8_t> old, std::span<const std::vector<uint8_t>> blocks, ImagePlan* planOut,
                  int32_t* badDno, const OldBytes& bytes = OldBytes{}) {
    // The plan may be reused, so its pieces and size start over.
    ImagePlan& plan = *planOut;
    uint32_t table[kBlockCount] = {};
    uint32_t count = 0;
    plan.pieces.clear();
    plan.size = 0;
    // The span refers to plan.head itself, not a copy, so finish can write the header after the
    // pieces are listed.
    PlanPiece(plan, plan.head);
    // Blocks are indexed by block number; a number past the span, or an empty block, has nothing
    // pending.
    auto pending = [&](size_t dno) { return dno < blocks.size() && !blocks[dno].empty(); };
    auto finish = [&] {
        // Table entries are 32-bit, so an image over UINT32_MAX bytes cannot be addressed and is
        // refused.
        if (plan.size > UINT32_MAX) return int(runtime::kErrSaveTooLarge);
        PutImageHeader(plan.head, count, table);
        return 0;
    };
    // With no old image, records are laid out in block-number order.
    if (old.empty()) {
        for (int d = 1; d <= kBlockCount; ++d)
            if (pending(size_t(d))) {
                PlanRecord(plan, d, blocks[size_t(d)], table);
                ++count;
            }
        return finish();
    }
    ImageIndex index;
    if (const int e = CheckImageIn(old, &index, bytes)) return e;
    bool replaces = false;
    // Decides between appending and rewriting: true when any pending number already has a record
    // in the old image.
    for (int d = 1; d <= kBlockCount; ++d) replaces = replaces || (pending(size_t(d)) && index.offset[size_t(d - 1)] != 0);
    // The count starts from the old one; a replaced record takes its old slot and does not add to
    // it.
    count = index.count;
    if (!replaces) {
        // Append: the old image stays byte for byte; new records follow it.
        if (!bytes.Get(kRecordsOffset, old.size() - kRecordsOffset)) return kOldReadFailed;
        PlanPiece(plan, old.subspan(kRecordsOffset));
        std::memcpy(table, index.offset.data(), sizeof table);
        for (int d = 1; d <= kBlockCount; ++d)
            if (pending(size_t(d))) {
                PlanRecord(plan, d, blocks[size_t(d)], table);
                ++count;
            }
        return finish();
    }
    // Rewrite: walk the old records in file order; a pending block takes the
    // place of the record with its number.
    bool placed[kBlockCount + 1] = {};
    // Every old record is checked in a first pass, so a damaged record or bad number is found
    // before any old record is planned.
    std::vector<std::pair<uint64_t, uint64_t>> records;   // begin, end
    // Stops after index.count records or at the image's end. Bytes after the last counted record
    // are not carried into the new image.
    for (uint64_t at = kRecordsOffset, k = 0; k < index.count && at < old.size(); ++k) {
        if (!GetRecordHeader(bytes, old.size(), at)) return kOldReadFailed;
        const uint64_t end = RecordEnd(old.data(), old.size(), at);
        if (end == 0) return runtime::kErrDamagedData;
        const int32_t dno = int32_t(base::ReadU32LE(old.data() + at));
        // A number outside 1..kBlockCount returns -1 with the number in *badDno; the caller shows
        // it in a message.
        if (dno < 1 || dno > kBlockCount) {
            *badDno = dno;
            return -1;
        }
        records.emplace_back(at, end);
        at = end;
    }
    for (const auto& [begin, end] : records) {
        const int dno = int(base::ReadU32LE(old.data() + begin));
        // Only the first old record of a number takes the pending block. Any later record with
        // that number is copied, and its table entry then points at the copy.
        if (pending(size_t(dno)) && !placed[dno]) {
            PlanRecord(plan, dno, blocks[size_t(dno)], table);
            placed[dno] = true;
        } else {
            if (!bytes.Get(begin, end - begin)) return kOldReadFailed;
            // A kept record moves when an earlier replacement changed size, so its table entry is
            // set to where it now lands.
            table[dno - 1] = uint32_t(plan.size);
            PlanPiece(plan, old.subspan(begin, end - begin));
        }
    }
    // Pending blocks with no old record follow all the old ones and add to the count.
    for (int d = 1; d <= kBlockCount; ++d)
        if (pending(size_t(d)) && !placed[d]) {
            PlanRecord(plan, d, blocks[size_t(d)], table);
            ++count;
        }
    return finish();
}

}  // namespace

// The whole old image must be in memory. The plan's pieces are gathered into one vector, reserved
// at the plan's exact size.
int BuildFileImage(std::span<const uint8_t> old, std::span<const std::vector<uint8_t>> blocks,
                   std::vector<uint8_t>* out, int32_t* badDno) {
    out->clear();
    auto plan = std::make_unique<ImagePlan>();
    if (const int e = PlanFileImage(old, blocks, plan.get(), badDno)) return e;
    out->reserve(size_t(plan->size));
    for (const std::span<const uint8_t> piece : plan->pieces) out->insert(out->end(), piece.begin(), piece.end());
    return 0;
}

// Only block numbers below kBundleBlock go into a memory image, in number order. The final size is
// summed first so one reservation of at least kMinMemoryImage bytes serves the whole build.
void BuildMemoryImage(std::span<const std::vector<uint8_t>> blocks, std::vector<uint8_t>* out) {
    uint32_t table[kBlockCount] = {};
    uint32_t count = 0;
    size_t size = kRecordsOffset;
    for (size_t d = 1; d < blocks.size() && d < size_t(kBundleBlock); ++d)
        if (!blocks[d].empty()) size += 4 + blocks[d].size();
    out->clear();
    out->reserve(size < kMinMemoryImage ? kMinMemoryImage : size);
    // The header area is zeroed and filled last, once the table is known.
    out->assign(kRecordsOffset, 0);
    for (size_t d = 1; d < blocks.size() && d < size_t(kBundleBlock); ++d)
        if (!blocks[d].empty()) {
            PutRecord(*out, int(d), blocks[d], table);
            ++count;
        }
    PutImageHeader(out->data(), count, table);
}

// ---- variables -----------------------------------------------------------------------

// Copies n bytes; the short strings most saves hold are copied with a few
// loads and stores instead of a call per string.
static inline void CopyBytes(void* toBytes, const void* fromBytes, size_t n) {
    // Copies of 8 to 16 bytes use two overlapping 8-byte words; for n = 11 these are bytes 0–7 and
    // 3–10, and the overlap writes the same values twice. 4 to 7 bytes work the same way with
    // 4-byte words. Fewer than 4 go byte by byte, and n = 0 copies nothing.
    auto* to = static_cast<uint8_t*>(toBytes);
    auto* from = static_cast<const uint8_t*>(fromBytes);
    if (n > 16) {
        std::memcpy(to, from, n);
    } else if (n >= 8) {
        uint64_t a, b;
        std::memcpy(&a, from, 8);
        std::memcpy(&b, from + n - 8, 8);
        std::memcpy(to, &a, 8);
        std::memcpy(to + n - 8, &b, 8);
    } else if (n >= 4) {
        uint32_t a, b;
        std::memcpy(&a, from, 4);
        std::memcpy(&b, from + n - 4, 4);
        std::memcpy(to, &a, 4);
        std::memcpy(to + n - 4, &b, 4);
    } else {
        for (size_t i = 0; i < n; ++i) to[i] = from[i];
    }
}

// SerialiseVariable into the front of *buffer, grown as needed and never
// cleared, so a buffer kept between saves is not filled twice; the length in
// *length. Strings are measured while they are copied: each is visited once.
static bool SerialiseInto(const VariableView& v, bool whole, int64_t element, std::vector<uint8_t>* buffer,
                          size_t* length) {
    // The format is: type, dimension count, one word per dimension, the values' length, then the
    // values. The head is 12 + 4 × dims bytes; two dimensions give 20, with the length word at 16.
    if (v.type < 1 || v.type > 3) return false;
    const int64_t first = whole ? 0 : element;
    const int64_t n = whole ? v.count : 1;
    // A single element is written as one value with no dimensions. An element outside 0..count-1
    // is refused.
    if (first < 0 || first + n > v.count) return false;
    const uint32_t dims = whole ? v.dimCount : 0;
    const size_t head = 12 + 4 * size_t(dims);
    uint64_t bytes = 0;
    if (v.type != 3) {
        // Ints and reals both take 8 bytes per element, so 1000 elements take 8000 bytes.
        bytes = uint64_t(n) * 8;
        if (bytes > UINT32_MAX) return false;
        uint8_t* p = Scratch(*buffer, head + size_t(bytes)) + head;
        std::memcpy(p, v.type == 1 ? static_cast<const void*>(v.ints->data() + first)
                                   : static_cast<const void*>(v.reals->data() + first), size_t(bytes));
    } else {
        const std::string* s = v.strs->data() + first;
        // A first guess of the size; the buffer grows when the strings need more.
        size_t cap = head + size_t(n) * 16;
        uint8_t* base = Scratch(*buffer, cap);
        size_t at = head;
        for (int64_t i = 0; i < n; ++i) {
            const size_t len = s[i].size();
            if (cap - at < 4 + len) {
                // Checked before growing, so the values' length always fits its 32-bit word.
                if (at - head + 4 + uint64_t(len) > UINT32_MAX) return false;
                cap = std::max(cap * 2, at + 4 + len);
                // base is taken again because growing may move the buffer's data.
                base = Scratch(*buffer, cap);
            }
            base::WriteU32LE(base + at, uint32_t(len));
            CopyBytes(base + at + 4, s[i].data(), len);
            at += 4 + len;
        }
        bytes = at - head;
        if (bytes > UINT32_MAX) return false;
    }
    // The header goes in last: a string length is known only after the copy, and the buffer may
    // have moved.
    uint8_t* p = buffer->data();
    base::WriteU32LE(p, v.type);
    base::WriteU32LE(p + 4, dims);
    for (uint32_t d = 0; d < dims; ++d) base::WriteU32LE(p + 8 + 4 * d, v.dims[d]);
    base::WriteU32LE(p + head - 4, uint32_t(bytes));
    *length = head + size_t(bytes);
    return true;
}

// The scratch space only grows, so the output is cut to the serialised length. On failure it is
// cleared.
bool SerialiseVariable(const VariableView& v, bool whole, int64_t element, std::vector<uint8_t>* out) {
    size_t length = 0;
    if (!SerialiseInto(v, whole, element, out, &length)) {
        out->clear();
        return false;
    }
    out->resize(length);
    return true;
}

// Checks everything before the target is touched and returns a VariableRestore that points into
// data. CommitVariable later copies from it, so data must outlive the restore. Errors are reported
// here and give -1.
int DecodeVariable(std::span<const uint8_t> data, const VariableView& target, bool whole, int64_t element,
                   std::string_view fileName, VariableRestore* out) {
    const uint8_t* p = data.data();
    const size_t n = data.size();
    if (n < 8) return ReportError(runtime::kErrDamagedData, true), -1;
    const uint32_t type = base::ReadU32LE(p);
    if (type < 1 || type > 3) return ReportError(runtime::kErrDamagedData, true), -1;
    if (type != target.type) return ReportError(runtime::kErrSaveVariableType, true, TypeName(target.type)), -1;
    const uint32_t dims = base::ReadU32LE(p + 4);
    // At most 8 dimensions, and the dimension words and length word must fit before the length is
    // read.
    if (dims > 8 || n < 8 + 4 * size_t(dims) + 4) return ReportError(runtime::kErrDamagedData, true), -1;
    const uint32_t length = base::ReadU32LE(p + 8 + 4 * size_t(dims));
    if (length > kMaxValueBytes) return ReportError(runtime::kErrSaveTooLarge, true), -1;
    // A whole load needs the target's dimension count and sizes. An element load needs a value
    // stored with no dimensions.
    if (whole ? dims != target.dimCount : dims != 0) return ReportError(runtime::kErrSaveDimensionCount, true), -1;
    if (whole)
        for (uint32_t d = 0; d < dims; ++d)
            if (base::ReadU32LE(p + 8 + 4 * size_t(d)) != target.dims[d])
                return ReportError(runtime::kErrSaveDimensionSize, true), -1;
    const size_t valuesAt = 8 + 4 * size_t(dims) + 4;
    // n is at least valuesAt by the check above, so n - valuesAt cannot wrap.
    if (length > n - valuesAt) return ReportError(runtime::kErrDamagedData, true), -1;
    const uint8_t* v = p + valuesAt;
    const int64_t start = whole ? 0 : element;
    if (start < 0 || start >= target.count) return ReportError(runtime::kErrIndexOutOfRange, true), -1;
    // The elements from start to the end of the target are all the stored values may fill.
    const uint64_t room = uint64_t(target.count - start);
    *out = {target, start, v, length};
    if (type != 3) {
        // For example, a 10-element target loaded at element 7 has room 3. A 32-byte length (4
        // values) is refused, and so is a length that is not a multiple of 8.
        if (length % 8 != 0 || length / 8 > room) return ReportError(runtime::kErrDamagedData, true), -1;
        return 0;
    }
    uint64_t elements = 0;
    // Each string's length prefix is walked, counting elements against room. A string over
    // kMaxStoredString bytes gets a message naming the file, cut to its first 512 bytes, in place
    // of a report.
    for (size_t at = 0; at < length; ++elements) {
        if (length - at < 4 || elements >= room) return ReportError(runtime::kErrDamagedData, true), -1;
        const uint32_t len = base::ReadU32LE(v + at);
        at += 4;
        if (len > kMaxStoredString) {
            char text[1024];
            const std::string name(fileName.substr(0, 512));
            std::snprintf(text, sizeof text, kTextBadStringLength.sjis, name.c_str());
            Message(text);
            return -1;
        }
        if (len > length - at) return ReportError(runtime::kErrDamagedData, true), -1;
        at += len;
    }
    return 0;
}

// Does no checking; it relies on DecodeVariable having checked the same restore.
void CommitVariable(VariableRestore& r) {
    const size_t s = size_t(r.start);
    if (r.target.type == 1) {
        std::memcpy(r.target.ints->data() + s, r.values, r.length);
    } else if (r.target.type == 2) {
        std::memcpy(r.target.reals->data() + s, r.values, r.length);
    } else {
        size_t e = s;
        // e moves to the next string after each length-prefixed value.
        for (size_t at = 0; at < r.length; ++e) {
            const uint32_t len = base::ReadU32LE(r.values + at);
            std::string& str = (*r.target.strs)[e];
            // Loading a save over the values it came from mostly finds the
            // lengths unchanged: copy in place then.
            if (str.size() == len)
                CopyBytes(str.data(), r.values + at + 4, len);
            else
                str.assign(reinterpret_cast<const char*>(r.values + at + 4), len);
            at += 4 + size_t(len);
        }
    }
}

// ---- codecs -------------------------------------------------------------------------------

namespace {

// A kind-0 block of serialised variable data, compressed with the variable codec.
bool MakeVariableBlock(int32_t number, const uint8_t* data, size_t n, std::vector<uint8_t>* block) {
    const runtime::SupportDlls& d = runtime::g_dlls;
    // Both codec functions are needed, and the input length must fit the header's 32-bit expanded
    // field.
    if (!d.snpCompressedLength || !d.snpCompress || n > UINT32_MAX) return false;
    // cap starts as the codec's largest output for n bytes; compression sets it to the real
    // compressed size.
    size_t cap = d.snpCompressedLength(n);
    uint8_t* packed = Scratch(g_compressed, kBlockHeaderSize + cap);
    if (d.snpCompress(data, n, packed + kBlockHeaderSize, &cap) != 0 || cap > UINT32_MAX) return false;
    WriteBlockHeader(packed, {kBlockVariable, 1, uint16_t(number), uint32_t(cap), uint32_t(n)});
    // Copied out of the shared scratch buffer so that buffer can be reused.
    block->assign(packed, packed + kBlockHeaderSize + cap);
    return true;
}

// Decompresses a kind-0 payload into the front of *out (grown as needed; its
// first h.expanded bytes are the data); false after the codec's message.
bool ExpandVariable(const BlockHeader& h, const uint8_t* payload, std::vector<uint8_t>* out) {
    const runtime::SupportDlls& d = runtime::g_dlls;
    size_t length = 0;
    // The header's expanded size is limited before the codec is asked about it.
    if (h.expanded > kMaxSerialisedVariable) {
        ReportError(runtime::kErrSaveTooLarge, true);
        return false;
    }
    // The stream's own expanded length must agree with the block header.
    if (!d.snpUncompress || !d.snpUncompressedLength || d.snpUncompressedLength(payload, h.stored, &length) != 0 ||
        length != h.expanded) {
        Message(kTextSnpUncompressError);
        return false;
    }
    // The decompressed length must match the header once more.
    if (d.snpUncompress(payload, h.stored, Scratch(*out, length), &length) != 0 || length != h.expanded) {
        Message(kTextSnpUncompressError);
        return false;
    }
    return true;
}

// Inflates exactly `expanded` bytes from a zlib stream; false on any other result.
bool Inflate(const uint8_t* in, uint32_t n, uint32_t expanded, std::vector<uint8_t>* out) {
    auto inflate = runtime::g_dlls.zlbDecompress;
    // Refuses any expanded size beyond n × 1032 + 64 before allocating; 100 stored bytes allow at
    // most 103,264.
    if (!inflate || uint64_t(expanded) > uint64_t(n) * kMaxDeflateRatio + 64) return false;
    out->assign(expanded, 0);
    uint32_t got = expanded;
    // got goes in as the capacity and comes back as the bytes written; exactly expanded must come
    // back.
    return inflate(out->data(), &got, in, n) == 0 && got == expanded;
}

// Deflates into *out at the level; the zlib result, 0 on success.
int32_t Deflate(const uint8_t* in, size_t n, int level, size_t headroom, std::vector<uint8_t>* out) {
    auto deflate = runtime::g_dlls.zlbCompress;
    // Gives -2 with no codec, or for input over half the 32-bit range, so the capacity below still
    // fits in 32 bits.
    if (!deflate || n > UINT32_MAX / 2) return -2;
    // For example, 1000 input bytes give a capacity of 1264.
    uint32_t cap = uint32_t(n + n / 5 + 64);
    // The headroom bytes stay zero at the front, for the block header the caller writes there.
    out->assign(headroom + cap, 0);
    const int32_t r = deflate(out->data() + headroom, &cap, in, uint32_t(n), level);
    // Cut to the compressed size only on success.
    if (r == 0) out->resize(headroom + cap);
    return r;
}

// A block number holds one pending block until it is written; staging it again before that is
// reported.
bool CheckPendingFree(int dno) {
    if (!g_save.pending[size_t(dno)].empty()) {
        ReportError(runtime::kErrSaveBlockPending, true);
        return false;
    }
    return true;
}

}  // namespace

// ---- staging ----------------------------------------------------------------------------------

int SaveFilePath(std::string_view name, std::string* path) {
    // Lowered and with '/' turned into '\' first, so the checks below catch both separators.
    std::string n = base::AsciiLower(name);
    base::ReplaceSingleByte(n, '/', '\\');
    if (n.size() > 32) return ReportError(runtime::kErrSaveNameTooLong, true), -1;
    // No folder, drive or stream, no control character.
    bool bad = false;
    // Steps a character at a time, so the second byte of a two-byte Shift-JIS character is not
    // taken for '\' or ':'.
    for (size_t i = 0; i < n.size(); i += base::CharLength(n, i)) {
        const unsigned char c = static_cast<unsigned char>(n[i]);
        if (c == '\\' || c == ':' || c < 0x20 || c == 0x7F) bad = true;
    }
    // Nor a device name, with or without an extension.
    const std::string stem = n.substr(0, n.find('.'));
    static const char* const kDevices[] = {"con", "prn", "aux", "nul"};
    for (const char* d : kDevices) bad = bad || stem == d;
    // com1 to com9 and lpt1 to lpt9.
    if (stem.size() == 4 && (stem.rfind("com", 0) == 0 || stem.rfind("lpt", 0) == 0) && stem[3] >= '1' && stem[3] <= '9')
        bad = true;
    if (bad) return ReportError(runtime::kErrSaveNameHasFolder, true), -1;
    // ".sd" is added unless the name already ends with it: "a" becomes "a.sd" and "x.sd" stays as
    // it is.
    if (n.size() < 3 || n.compare(n.size() - 3, 3, ".sd") != 0) n += ".sd";
    *path = g_save.folder + n;
    return 0;
}

// When the type is valid and the element in range, a failure can only be a size over 32 bits;
// otherwise it is reported as an index out of range.
int StageVariable(int dno, int32_t number, const VariableView& v, bool whole, int64_t element) {
    if (!CheckPendingFree(dno)) return -1;
    size_t length = 0;
    if (!SerialiseInto(v, whole, element, &g_serialised, &length)) {
        ReportError(v.type >= 1 && v.type <= 3 && (whole || (element >= 0 && element < v.count))
                        ? runtime::kErrSaveTooLarge : runtime::kErrIndexOutOfRange, true);
        return -1;
    }
    if (!MakeVariableBlock(number, g_serialised.data(), length, &g_save.pending[size_t(dno)])) {
        // Cleared, so a failed compression does not leave a partial block pending.
        g_save.pending[size_t(dno)].clear();
        Message(kTextCompressError.sjis);
        return -1;
    }
    return 0;
}

// The outer set-kind header is followed by one complete compressed variable block per member. The
// outer expanded field is the sum of the members' serialised lengths, capped at UINT32_MAX. Any
// failure returns before the slot is filled.
int StageVariableSet(int dno, std::span<const SetMember> members) {
    if (!CheckPendingFree(dno)) return -1;
    std::vector<uint8_t> block(kBlockHeaderSize, 0), member;
    uint64_t estimate = 0;
    for (const SetMember& m : members) {
        size_t length = 0;
        if (!SerialiseInto(m.view, true, 0, &g_serialised, &length)) return ReportError(runtime::kErrSaveTooLarge, true), -1;
        if (!MakeVariableBlock(m.number, g_serialised.data(), length, &member)) return Message(kTextCompressError.sjis), -1;
        estimate += length;
        PutBytes(block, member.data(), member.size());
    }
    if (block.size() - kBlockHeaderSize > UINT32_MAX) return ReportError(runtime::kErrSaveTooLarge, true), -1;
    WriteBlockHeader(block.data(), {kBlockVariableSet, 1, 0, uint32_t(block.size() - kBlockHeaderSize),
                                    uint32_t(estimate > UINT32_MAX ? UINT32_MAX : estimate)});
    g_save.pending[size_t(dno)] = std::move(block);
    return 0;
}

// The layer subsystem serialises the layer. The data is deflated at level 9 behind room for the
// layer-kind header.
int StageLayer(int dno, std::string_view layerName) {
    if (!g_layerHooks.serialise) return ReportError(runtime::kErrObjectMissing, true, "SAVE", layerName), -1;
    if (!CheckPendingFree(dno)) return -1;
    std::vector<uint8_t> data, block;
    // A failing hook gives -1 with nothing further reported here.
    if (g_layerHooks.serialise(layerName, &data) != 0) return -1;
    if (Deflate(data.data(), data.size(), 9, kBlockHeaderSize, &block) != 0) return Message(kTextCompressError.sjis), -1;
    WriteBlockHeader(block.data(), {kBlockLayer, 1, 0, uint32_t(block.size() - kBlockHeaderSize), uint32_t(data.size())});
    g_save.pending[size_t(dno)] = std::move(block);
    return 0;
}

// Each memory save becomes its raw length, its packed length, then its bytes deflated at level 1;
// an empty save is two zero words. A 5000-byte save packing to 900 bytes adds 908 bytes. It goes
// in the bundle slot with no pending check, replacing any block already there.
int BundleMemorySaves() {
    std::vector<uint8_t> block(kBlockHeaderSize, 0), packed;
    uint64_t expanded = 0;
    for (const MemorySave& m : g_save.memory) {
        const size_t n = m.bytes.size();
        expanded += n + 8;
        if (n == 0) {
            PutU32(block, 0);
            PutU32(block, 0);
            continue;
        }
        if (Deflate(m.bytes.data(), n, 1, 0, &packed) != 0) return Message(kTextCompressError.sjis), -1;
        PutU32(block, uint32_t(n));
        PutU32(block, uint32_t(packed.size()));
        PutBytes(block, packed.data(), packed.size());
    }
    if (block.size() - kBlockHeaderSize > UINT32_MAX || expanded > UINT32_MAX)
        return ReportError(runtime::kErrSaveTooLarge, true), -1;
    WriteBlockHeader(block.data(), {kBlockVariable, 1, 0, uint32_t(block.size() - kBlockHeaderSize), uint32_t(expanded)});
    g_save.pending[kBundleBlock] = std::move(block);
    return 0;
}

// ---- writing ------------------------------------------------------------------------------------

// Reads a whole open file into the front of *out, its length in *n. True,
// or false with errno in *error.
static bool ReadWholeFile(std::FILE* f, std::vector<uint8_t>* out, size_t* n, int* error) {
    // The size is found by seeking to the end. The first capacity is the size, at most 64 MiB,
    // plus one. A 1000-byte file gets 1001: the first read takes 1000 and the second returns 0, so
    // no growth happens.
    errno = 0;
    *n = 0;
    const int64_t size = platform::SeekFile(f, 0, SEEK_END) ? platform::TellFile(f) : -1;
    bool failed = size < 0 || !platform::SeekFile(f, 0, SEEK_SET);
    if (!failed) {
        // The size is only a first guess (a folder answers nonsense, a file
        // may change while it is read): read to the end, growing as needed.
        size_t cap = size_t(std::min<int64_t>(size, int64_t(1) << 26)) + 1;
        size_t got;
        while ((got = std::fread(Scratch(*out, cap) + *n, 1, cap - *n, f)) > 0) {
            *n += got;
            if (*n == cap) cap *= 2;
        }
        failed = std::ferror(f) != 0;
    }
    *error = failed ? (errno ? errno : EIO) : 0;
    return !failed;
}

// System error numbers get the platform's text, C library ones strerror's.
static void ReportWriteFailure(const std::string& path, int error, bool systemError) {
    const std::string text = systemError ? platform::FileErrorText(error) : std::string(std::strerror(error));
    ReportError(runtime::kErrSaveWrite, true, path, error, text);
}

namespace {

// An old save file larger than this is read only in the parts a merge looks
// at (its table, its record headers and the records it keeps): a save that
// replaces a large block does not read that block first. Smaller files are
// read whole, in one go.
constexpr int64_t kReadWholeBelow = int64_t(1) << 20;

// The context the fetch callback receives: the open file, the memory that mirrors it, and the
// error of a failed read.
struct OldFile {
    std::FILE* f = nullptr;
    uint8_t* bytes = nullptr;   // the image's place in memory, filled as read
    int error = 0;
};

// Bytes are read to the same offset in memory as in the file, so the image can be addressed as if
// it had been read whole.
bool FetchOldFile(void* ctx, uint64_t at, uint64_t n) {
    OldFile& o = *static_cast<OldFile*>(ctx);
    errno = 0;
    if (!platform::SeekFile(o.f, int64_t(at), SEEK_SET) || std::fread(o.bytes + at, 1, size_t(n), o.f) != n) {
        o.error = errno ? errno : EIO;
        return false;
    }
    return true;
}

}  // namespace

// A file that does not exist (ENOENT) gives r = 1 and a fresh image. An existing empty file is
// refused as not save data. Any other open or read failure is a write failure. The pending blocks
// are cleared on every path.
int WritePendingToFile(const std::string& path) {
    // Kept between calls. Its pieces point into g_oldImage and the pending blocks, which stay as
    // they are until the write is done.
    static ImagePlan plan;
    int error = 0;
    size_t oldLength = 0;
    int r = 0;
    OldFile oldFile;
    OldBytes oldBytes;
    errno = 0;
    std::FILE* f = g_fileOps.openRead(path);
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> closer(f, std::fclose);
    if (!f) {
        error = errno;
        r = errno == ENOENT ? 1 : -1;
    } else {
        std::setvbuf(f, nullptr, _IOFBF, kReadBufferSize);
        const int64_t size = platform::SeekFile(f, 0, SEEK_END) ? platform::TellFile(f) : -1;
        // Only files over 1 MiB that fit in 32 bits are fetched piece by piece; all others are
        // read whole.
        if (size > kReadWholeBelow && uint64_t(size) <= UINT32_MAX) {
            // Room is made for the whole file, but only the parts the plan fetches are filled.
            oldFile = {f, Scratch(g_oldImage, size_t(size)), 0};
            oldBytes = {FetchOldFile, &oldFile};
            oldLength = size_t(size);
        } else {
            r = ReadWholeFile(f, &g_oldImage, &oldLength, &error) ? 0 : -1;
        }
    }
    // When the file did not exist, the empty span makes PlanFileImage build a new image.
    const std::span<const uint8_t> old(g_oldImage.data(), r == 0 ? oldLength : 0);
    int result = 0;
    int32_t badDno = 0;
    int e = 0;
    if (r < 0) {
        ReportWriteFailure(path, error, false);
        result = -1;
    } else if (r == 0 && oldLength == 0) {
        ReportError(runtime::kErrSaveNotSaveData, true);   // present, but not a save image
        result = -1;
    } else if ((e = PlanFileImage(old, g_save.pending, &plan, &badDno, oldBytes)) != 0) {
        // A failed fetch is reported with its read error, a positive result as an error code, and
        // -1 as a bad block number message.
        if (e == kOldReadFailed) {
            ReportWriteFailure(path, oldFile.error, false);
        } else if (e > 0) {
            ReportError(e, true);
        } else {
            char text[256];
            std::snprintf(text, sizeof text, kTextBadDno.sjis, int(badDno));
            Message(text);
        }
        result = -1;
    } else {
        // The old file is closed before it is replaced.
        closer.reset();   // the old file is closed before it is replaced
        // The folder is created only when the file was absent.
        if (r == 1) CreateSaveFolder();
        if (!WriteFileSafely(path, plan.pieces, &error)) {
            ReportWriteFailure(path, error, true);
            result = -1;
        }
    }
    ClearPending();
    return result;
}

// m must be 0..kMemorySaveCount-1. The pending blocks are cleared on both paths.
int WritePendingToMemory(int64_t m) {
    if (m < 0 || m >= kMemorySaveCount) {
        ReportError(runtime::kErrParamOutOfRange, true, "SAVE", "memory", m, 0, kMemorySaveCount - 1);
        ClearPending();
        return -1;
    }
    MemorySave& s = g_save.memory[size_t(m)];
    // Replaces that memory save wholly with the pending blocks numbered below kBundleBlock.
    BuildMemoryImage(g_save.pending, &s.bytes);
    s.readPos = 0;
    ClearPending();
    return 0;
}

// ---- loading ---------------------------------------------------------------------------------------

namespace {

// The block LOAD found: its header and stored payload.
struct FoundBlock {
    BlockHeader header;
    // A payload in g_payload stays valid only until the next file load grows that buffer.
    const uint8_t* payload;   // header.stored bytes, in a memory save or g_payload
};

// Checks the image's first bytes and the record at the table entry. 0, or an ErrorCode.
int CheckRecordPlace(const uint8_t first[8], uint32_t offset, uint64_t size) {
    // The order is magic, version, absent block (table entry 0), then an offset outside the image
    // or too close to its end.
    if (std::memcmp(first, kImageMagic, 4) != 0) return runtime::kErrSaveNotSaveData;
    if (base::ReadU32LE(first + 4) != kImageVersion) return runtime::kErrSaveVersion;
    if (offset == 0) return runtime::kErrSaveBlockMissing;
    if (offset < kRecordsOffset || offset > size || size - offset < kRecordHeaderSize) return runtime::kErrDamagedData;
    return 0;
}

// Reads only the first 8 bytes, one table entry, the record header and the payload, not the whole
// file.
int FindInFile(const std::string& path, int dno, FoundBlock* out) {
    std::FILE* f = g_fileOps.openRead(path);
    if (!f) return ReportError(runtime::kErrSaveRead, true, path), -1;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> closer(f, std::fclose);
    std::setvbuf(f, nullptr, _IOFBF, kReadBufferSize);
    uint8_t head[8] = {}, entry[4] = {}, record[kRecordHeaderSize] = {};
    const bool ok = platform::SeekFile(f, 0, SEEK_END);
    const int64_t size = ok ? platform::TellFile(f) : -1;
    // A file under 8 bytes is not save data; a size that cannot be found is a read error.
    if (size < 8 || !platform::SeekFile(f, 0, SEEK_SET) || std::fread(head, 1, 8, f) != 8)
        return ReportError(size < 0 ? runtime::kErrSaveRead : runtime::kErrSaveNotSaveData, true, path), -1;
    uint32_t offset = 0;
    // The entry is read only when the whole table fits. A file too short for it with the right
    // magic and version is damaged; otherwise the offset stays 0 and CheckRecordPlace names the
    // fault.
    if (uint64_t(size) >= kRecordsOffset && platform::SeekFile(f, int64_t(kImageHeaderSize + 4 * size_t(dno - 1)), SEEK_SET) &&
        std::fread(entry, 1, 4, f) == 4)
        offset = base::ReadU32LE(entry);
    else if (std::memcmp(head, kImageMagic, 4) == 0 && base::ReadU32LE(head + 4) == kImageVersion)
        return ReportError(runtime::kErrDamagedData, true), -1;
    if (const int e = CheckRecordPlace(head, offset, uint64_t(size))) return ReportError(e, true), -1;
    if (!platform::SeekFile(f, offset, SEEK_SET) || std::fread(record, 1, sizeof record, f) != sizeof record)
        return ReportError(runtime::kErrSaveRead, true, path), -1;
    // The 4 bytes before the block header are the record number.
    out->header = ReadBlockHeader(record + 4);
    // size - offset - kRecordHeaderSize cannot wrap, because CheckRecordPlace required the header
    // to fit.
    if (out->header.stored > uint64_t(size) - offset - kRecordHeaderSize) return ReportError(runtime::kErrDamagedData, true), -1;
    uint8_t* payload = Scratch(g_payload, out->header.stored);
    if (std::fread(payload, 1, out->header.stored, f) != out->header.stored)
        return ReportError(runtime::kErrSaveRead, true, path), -1;
    out->payload = payload;
    return 0;
}

// The payload is not copied; it points into the memory save. readPos is set to just past the
// record.
int FindInMemory(int64_t m, int dno, FoundBlock* out) {
    if (m < 0 || m >= kMemorySaveCount)
        return ReportError(runtime::kErrParamOutOfRange, true, "LOAD", "memory", m, 0, kMemorySaveCount - 1), -1;
    MemorySave& s = g_save.memory[size_t(m)];
    s.readPos = 0;
    const std::vector<uint8_t>& b = s.bytes;
    uint8_t head[8] = {};
    if (b.size() >= 8) std::memcpy(head, b.data(), 8);
    uint32_t offset = 0;
    // The same short-image rule as FindInFile: a right magic and version with no room for the
    // table means damaged data.
    if (b.size() >= kRecordsOffset) offset = base::ReadU32LE(b.data() + kImageHeaderSize + 4 * size_t(dno - 1));
    else if (b.size() >= 8 && std::memcmp(head, kImageMagic, 4) == 0 && base::ReadU32LE(head + 4) == kImageVersion)
        return ReportError(runtime::kErrDamagedData, true), -1;
    if (const int e = CheckRecordPlace(head, offset, b.size())) return ReportError(e, true), -1;
    out->header = ReadBlockHeader(b.data() + offset + 4);
    if (out->header.stored > b.size() - offset - kRecordHeaderSize) return ReportError(runtime::kErrDamagedData, true), -1;
    out->payload = b.data() + offset + kRecordHeaderSize;
    s.readPos = offset + kRecordHeaderSize + out->header.stored;
    return 0;
}

// Restores all 500 memory saves from a bundle, or none of them.
int RestoreBundle(const FoundBlock& b) {
    // Every entry is inflated into local images first. The memory saves are replaced only when all
    // kMemorySaveCount entries decode, so a bad bundle leaves them unchanged.
    std::vector<std::vector<uint8_t>> images(kMemorySaveCount);
    const uint8_t* p = b.payload;
    const size_t n = b.header.stored;
    size_t at = 0;
    for (int i = 0; i < kMemorySaveCount; ++i) {
        // at never passes n, because each packed length was checked against what remained.
        if (n - at < 8) return Message(kTextBundleLoadError), -1;
        const uint32_t length = base::ReadU32LE(p + at), packed = base::ReadU32LE(p + at + 4);
        at += 8;
        if (length == 0) continue;
        if (packed > n - at || !Inflate(p + at, packed, length, &images[size_t(i)])) return Message(kTextBundleLoadError), -1;
        at += packed;
    }
    for (int i = 0; i < kMemorySaveCount; ++i) {
        g_save.memory[size_t(i)].bytes = std::move(images[size_t(i)]);
        g_save.memory[size_t(i)].readPos = 0;
    }
    return 0;
}

// Every member is found by its variable number, expanded and decoded before any is committed, so
// one bad member leaves all the variables unchanged.
int RestoreSet(const FoundBlock& b, const LoadRequest& r) {
    std::vector<VariableRestore> restores;
    std::vector<std::vector<uint8_t>> data;   // each member's values, kept until the commit
    const uint8_t* p = b.payload;
    const size_t n = b.header.stored;
    for (size_t at = 0; at < n;) {
        if (n - at < kBlockHeaderSize) return ReportError(runtime::kErrDamagedData, true), -1;
        const BlockHeader h = ReadBlockHeader(p + at);
        at += kBlockHeaderSize;
        if (h.kind != kBlockVariable || h.stored > n - at) return ReportError(runtime::kErrDamagedData, true), -1;
        VariableView view;
        if (!r.findVariable || !r.findVariable(h.variable, &view)) return ReportError(runtime::kErrDamagedData, true), -1;
        // A member's bytes keep their place when data grows, because moving an inner vector keeps
        // its heap buffer. Restores pointing into earlier members stay valid.
        data.emplace_back();
        if (!ExpandVariable(h, p + at, &data.back())) return -1;
        at += h.stored;
        restores.emplace_back();
        if (DecodeVariable(std::span<const uint8_t>(data.back().data(), h.expanded), view, true, 0,
                           r.fromFile ? r.path : std::string(), &restores.back()) != 0)
            return -1;
    }
    for (VariableRestore& v : restores) CommitVariable(v);
    return 0;
}

// The expanded data is the record size, the pixel byte count, the layer record, then the pixels;
// it must hold at least the first three.
int RestoreLayer(const FoundBlock& b, const LoadRequest& r) {
    std::vector<uint8_t> data;
    if (b.header.expanded < 8 + kLayerRecordSize ||
        !Inflate(b.payload, b.header.stored, b.header.expanded, &data))
        return Message(kTextUncompressError), -1;
    if (base::ReadU32LE(data.data()) != kLayerRecordSize) return ReportError(runtime::kErrSaveBadImage, true), -1;
    const int32_t w = int32_t(base::ReadU32LE(data.data() + 8 + kLayerWidthAt));
    const int32_t h = int32_t(base::ReadU32LE(data.data() + 8 + kLayerHeightAt));
    // Too large a side gets a message with both sizes, then an out-of-memory report.
    if (w > kMaxLayerSide || h > kMaxLayerSide) {
        char text[256];
        std::snprintf(text, sizeof text, kTextImageTooLarge.sjis, int(w), int(h));
        Message(text);
        return ReportError(runtime::kErrOutOfMemory, true), -1;
    }
    // A negative side makes pixels UINT64_MAX, so the checks below fail. A 640×480 layer needs
    // 1,228,800 pixel bytes, both in the count word and in the bytes that follow the record.
    const uint64_t pixels = w < 0 || h < 0 ? UINT64_MAX : uint64_t(w) * 4 * uint64_t(h);
    if (base::ReadU32LE(data.data() + 4) != pixels || data.size() - 8 - kLayerRecordSize != pixels)
        return ReportError(runtime::kErrSaveBadImage, true), -1;
    if (!g_layerHooks.restore) return ReportError(runtime::kErrObjectMissing, true, "LOAD", r.layerName), -1;
    return g_layerHooks.restore(r.layerName, w, h, std::span<const uint8_t>(data).subspan(8 + kLayerRecordSize));
}

}  // namespace

// After the block is found: a file's bundle block restores the memory saves, and a set restores
// its members. Otherwise the kind must match the request, image for a layer and variable for a
// variable, or a mismatch error is reported.
int LoadBlock(const LoadRequest& r) {
    if (r.dno < 1 || r.dno > kBlockCount) return ReportError(runtime::kErrSaveBlockMissing, true), -1;
    FoundBlock b;
    if ((r.fromFile ? FindInFile(r.path, r.dno, &b) : FindInMemory(r.memory, r.dno, &b)) != 0) return -1;
    if (r.fromFile && r.dno == kBundleBlock) return RestoreBundle(b);
    if (b.header.kind == kBlockVariableSet) return RestoreSet(b, r);
    if (b.header.kind != kBlockVariable && b.header.kind != kBlockLayer) return ReportError(runtime::kErrDamagedData, true), -1;
    if (r.toLayer) {
        if (b.header.kind != kBlockLayer) return ReportError(runtime::kErrSaveNotImage, true), -1;
        return RestoreLayer(b, r);
    }
    if (b.header.kind == kBlockLayer) return ReportError(runtime::kErrSaveIsImage, true), -1;
    // A single variable is expanded into the shared buffer, decoded against the request, then
    // committed.
    if (!ExpandVariable(b.header, b.payload, &g_expanded)) return -1;
    VariableRestore restore;
    if (DecodeVariable(std::span<const uint8_t>(g_expanded.data(), b.header.expanded), r.variable, r.whole, r.element, r.fromFile ? r.path : std::string(), &restore) != 0) return -1;
    CommitVariable(restore);
    return 0;
}

}  // namespace save
