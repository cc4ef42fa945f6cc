// appender.cpp -- reading the "QV_RES" length out of a PE image and writing appended-pack executables.
#include "qvpack/appender.h"

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "base/bytes.h"
#include "base/pack_format.h"

namespace qvpack {

namespace {

// Index 2 in the PE optional header's data-directory list is the resource table.
constexpr uint32_t kResourceDirectory = 2;  // index among the PE data directories

// A bounds-checked view of the executable's bytes. U32 and U16 check nothing themselves, so every
// read must be preceded by a Has test that covers it.
struct Image {
    const std::vector<uint8_t>& b;
    // Written as at <= size and size - at >= n, so the test cannot overflow however large at or n
    // are.
    bool Has(uint64_t at, uint64_t n) const { return at <= b.size() && b.size() - at >= n; }
    uint32_t U32(uint64_t at) const { return base::ReadU32LE(&b[at]); }
    uint16_t U16(uint64_t at) const { return base::ReadU16LE(&b[at]); }
};

// One section-table row: virtual address, virtual size, raw data size and raw file offset.
struct Section {
    uint32_t va, vsize, rawSize, rawOffset;
};

// Maps an RVA to a file offset through the first section containing it. Only addresses inside a
// section's raw data on disk map, so an RVA in a section's tail beyond rawSize fails.
bool RvaToOffset(const std::vector<Section>& sections, uint32_t rva, uint64_t* off) {
    for (const auto& s : sections) {
        uint32_t span = s.vsize > s.rawSize ? s.vsize : s.rawSize;
        // Example: a section at va 0x1000 with rawOffset 0x400 maps rva 0x1234 to file offset
        // 0x634.
        if (rva >= s.va && rva - s.va < span && rva - s.va < s.rawSize) {
            *off = uint64_t(s.rawOffset) + (rva - s.va);
            return true;
        }
    }
    return false;
}

// Finds the entry of a resource directory at `dir` (offset in the file)
// matching a name (when name is set) or an id. Returns its OffsetToData.
bool FindEntry(const Image& img, uint64_t rsrc, uint64_t dir, const char* name, uint32_t id, uint32_t* target) {
    if (!img.Has(dir, 16)) return false;
    // The 16-byte directory header ends with the counts of named and id entries. The 8-byte
    // entries follow it, named entries first, and the loop walks both kinds together.
    uint32_t named = img.U16(dir + 12), ids = img.U16(dir + 14);
    for (uint32_t i = 0; i < named + ids; ++i) {
        uint64_t e = dir + 16 + 8 * uint64_t(i);
        if (!img.Has(e, 8)) return false;
        uint32_t n = img.U32(e), data = img.U32(e + 4);
        bool match = false;
        // A set high bit means the name field is an offset from the resource section to a
        // length-prefixed UTF-16 string. Names are compared only when name is given, ids only when
        // it is null.
        if (name && (n & 0x80000000u)) {
            uint64_t s = rsrc + (n & 0x7FFFFFFFu);
            // An entry whose name lies outside the file is skipped, and the search goes on with
            // the next entry.
            if (!img.Has(s, 2)) continue;
            uint32_t len = img.U16(s);
            if (len != std::strlen(name) || !img.Has(s + 2, 2 * uint64_t(len))) continue;
            match = true;
            // Each UTF-16 unit is compared with the name's byte value, so the match is exact and
            // case-sensitive.
            for (uint32_t k = 0; k < len && match; ++k) match = img.U16(s + 2 + 2 * k) == uint8_t(name[k]);
        } else if (!name && !(n & 0x80000000u)) {
            match = n == id;
        }
        if (match) {
            *target = data;
            return true;
        }
    }
    return false;
}

}  // namespace

// Walks from the MZ header to the PE header, the optional header, the data directories and the
// section table. It then descends three resource levels (type "QV_RES", id 201, first language) to
// a data entry and reads the first 4 bytes of that resource.
std::string ReadQvResLength(const std::vector<uint8_t>& exe, uint32_t* value) {
    Image img{exe};
    if (!img.Has(0, 64) || exe[0] != 'M' || exe[1] != 'Z') return "not a Windows executable";
    // Offset 0x3C of the DOS header holds the PE header's file offset.
    uint64_t pe = img.U32(0x3C);
    if (!img.Has(pe, 24) || std::memcmp(&exe[pe], "PE\0\0", 4) != 0) return "not a Windows executable";
    // In the file header the section count is at 6 and the optional header's size at 20. The
    // optional header starts right after the 24 bytes of signature and file header.
    uint32_t sectionCount = img.U16(pe + 6), optSize = img.U16(pe + 20);
    uint64_t opt = pe + 24;
    if (!img.Has(opt, optSize) || optSize < 2) return "damaged executable header";
    uint16_t magic = img.U16(opt);
    // 0x20B is PE32+ and 0x10B is PE32. The directory count and table sit 16 bytes later in PE32+
    // because of its wider fields.
    uint64_t countAt = magic == 0x20B ? opt + 108 : opt + 92;
    uint64_t dirsAt = magic == 0x20B ? opt + 112 : opt + 96;
    if (magic != 0x10B && magic != 0x20B) return "damaged executable header";
    // The directory count must exceed 2 so that entry 2 exists. Only its RVA is read below; the
    // size next to it is not used.
    if (!img.Has(countAt, 4) || img.U32(countAt) <= kResourceDirectory || !img.Has(dirsAt + 8 * kResourceDirectory, 8))
        return "the executable has no resources";
    uint32_t rsrcRva = img.U32(dirsAt + 8 * kResourceDirectory);
    std::vector<Section> sections;
    uint64_t sec = opt + optSize;
    for (uint32_t i = 0; i < sectionCount; ++i, sec += 40) {
        if (!img.Has(sec, 40)) return "damaged section table";
        // Row fields: virtual size at 8, virtual address at 12, raw size at 16, raw offset at 20.
        sections.push_back({img.U32(sec + 12), img.U32(sec + 8), img.U32(sec + 16), img.U32(sec + 20)});
    }
    uint64_t rsrc = 0;
    if (rsrcRva == 0 || !RvaToOffset(sections, rsrcRva, &rsrc)) return "the executable has no resources";
    uint32_t typeDir = 0, idDir = 0, langEntry = 0;
    // A high bit in OffsetToData marks a subdirectory. Both the type level and the id level must
    // point to one, or there is no next level to search.
    if (!FindEntry(img, rsrc, rsrc, "QV_RES", 0, &typeDir) || !(typeDir & 0x80000000u))
        return "the executable has no QV_RES resource";
    if (!FindEntry(img, rsrc, rsrc + (typeDir & 0x7FFFFFFFu), nullptr, 201, &idDir) || !(idDir & 0x80000000u))
        return "the executable has no QV_RES resource 201";
    uint64_t langDir = rsrc + (idDir & 0x7FFFFFFFu);
    if (!img.Has(langDir, 24) || img.U16(langDir + 12) + img.U16(langDir + 14) == 0)
        return "damaged QV_RES resource";
    // Takes the first language entry's OffsetToData, at 16+4. A set high bit there would mean yet
    // another directory instead of a data entry.
    langEntry = img.U32(langDir + 16 + 4);
    if (langEntry & 0x80000000u) return "damaged QV_RES resource";
    uint64_t dataEntry = rsrc + langEntry;
    if (!img.Has(dataEntry, 16)) return "damaged QV_RES resource";
    // The data entry holds an RVA and a size. The RVA is mapped through the section table, unlike
    // the directory offsets, which are relative to rsrc.
    uint32_t dataRva = img.U32(dataEntry), dataSize = img.U32(dataEntry + 4);
    uint64_t dataOff = 0;
    if (dataSize < 4 || !RvaToOffset(sections, dataRva, &dataOff) || !img.Has(dataOff, 4))
        return "damaged QV_RES resource";
    *value = img.U32(dataOff);
    return "";
}

// Reads the BITMAPFILEHEADER and BITMAPINFOHEADER fields at their fixed offsets, after making sure
// the first 54 bytes exist.
std::string CheckPreviewBmp(const std::vector<uint8_t>& bmp) {
    if (bmp.size() < 54 || bmp[0] != 'B' || bmp[1] != 'M') return "the preview is not a BMP file";
    int32_t w = static_cast<int32_t>(base::ReadU32LE(&bmp[18]));
    int32_t h = static_cast<int32_t>(base::ReadU32LE(&bmp[22]));
    uint16_t bits = base::ReadU16LE(&bmp[28]);
    uint32_t compression = base::ReadU32LE(&bmp[30]);
    uint32_t pixelsAt = base::ReadU32LE(&bmp[10]);
    if (bits != 24 || compression != 0) return "the preview must be an uncompressed 24-bit BMP";
    // A negative height, which marks a top-down BMP, is refused by h <= 0.
    if (w <= 0 || h <= 0 || w > 8192 || h > 8192) return "the preview must be a bottom-up BMP of at most 8192 x 8192";
    if (pixelsAt != 54) return "the preview's pixels must follow its 54-byte header";
    // Rows are padded to 4 bytes: width 10 gives 30 bytes, so the stride is 32.
    uint64_t stride = (uint64_t(w) * 3 + 3) & ~uint64_t(3);
    if (54 + stride * uint64_t(h) > bmp.size()) return "the preview is shorter than its pixels";
    return "";
}

std::vector<uint8_t> BuildAppended(const std::vector<uint8_t>& exe, uint32_t builtLength,
                                   const std::vector<uint8_t>& archive, const std::vector<uint8_t>& preview) {
    // Keeping only builtLength bytes drops anything appended earlier. builtLength must not exceed
    // exe.size(), which AppendArchive checks.
    std::vector<uint8_t> out(exe.begin(), exe.begin() + builtLength);
    uint8_t block[16];
    std::memcpy(block, "QVER", 4);
    // Example: a 1000-byte preview stores 1016 here (the 16-byte block plus the preview), then
    // 1000 as the preview size, then 0.
    base::WriteU32LE(block + 4, static_cast<uint32_t>(16 + preview.size()));  // archive offset from the block
    base::WriteU32LE(block + 8, static_cast<uint32_t>(preview.size()));
    base::WriteU32LE(block + 12, 0);
    out.insert(out.end(), block, block + 16);
    out.insert(out.end(), preview.begin(), preview.end());
    out.insert(out.end(), archive.begin(), archive.end());
    return out;
}

// Reads the file in 64 KiB chunks. It returns an empty string, or the reason when the file cannot
// be opened or a read error occurs.
static std::string ReadAll(const std::string& path, std::vector<uint8_t>* out) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return "cannot open " + path;
    out->clear();
    uint8_t buf[1 << 16];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out->insert(out->end(), buf, buf + n);
    bool bad = std::ferror(f);
    std::fclose(f);
    return bad ? "cannot read " + path : "";
}

std::string AppendArchive(const std::string& exePath, const std::string& archivePath, const std::string& previewPath,
                          const std::string& outPath) {
    std::vector<uint8_t> exe, archive, preview;
    std::string err = ReadAll(exePath, &exe);
    if (err.empty()) err = ReadAll(archivePath, &archive);
    if (err.empty() && !previewPath.empty()) err = ReadAll(previewPath, &preview);
    if (!err.empty()) return err;
    uint32_t built = 0;
    err = ReadQvResLength(exe, &built);
    if (!err.empty()) return exePath + ": " + err;
    // A length of 0, or one past the end of the file, cannot mark the engine's end, so the run
    // stops before anything is written.
    if (built == 0 || built > exe.size())
        return exePath + ": its QV_RES length (" + std::to_string(built) + ") does not fit the file (" +
               std::to_string(exe.size()) + " bytes); was it patched after linking?";
    base::PackHeader h{};
    // The archive must hold at least a full pack header, and that header must parse.
    if (archive.size() < base::kPackHeaderSize || !base::ParsePackHeader(archive.data(), &h))
        return archivePath + ": not a pack archive";
    if (!previewPath.empty()) {
        err = CheckPreviewBmp(preview);
        if (!err.empty()) return previewPath + ": " + err;
    }
    // The block's archive offset is a 32-bit field, so the block plus the preview must fit in it.
    if (16 + preview.size() > 0xFFFFFFFFu) return "the preview is too large";
    std::vector<uint8_t> out = BuildAppended(exe, built, archive, preview);
    // The output is written beside the target and renamed into place, so a failed write does not
    // replace outPath.
    std::string tmp = outPath + ".tmp";
    std::FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) return "cannot create " + tmp;
    bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    ok = std::fclose(f) == 0 && ok;
    std::error_code ec;
    if (ok) {
        std::filesystem::rename(tmp, outPath, ec);
        if (ec) {  // some systems do not rename over an existing file
            ec.clear();
            std::filesystem::remove(outPath, ec);
            std::filesystem::rename(tmp, outPath, ec);
        }
    }
    // On any failure the temporary file is removed and only the write error is reported.
    if (!ok || ec) {
        std::filesystem::remove(tmp, ec);
        return "cannot write " + outPath;
    }
    return "";
}

}  // namespace qvpack
