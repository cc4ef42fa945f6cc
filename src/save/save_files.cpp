// save_files.cpp -- writing save files whole and safely, and the save folder.
#include "save/save_files.h"

#include <cstdio>
#include <cstring>

#include "base/bytes.h"
#include "base/engine_state.h"
#include "base/sjis.h"
#include "platform/system.h"
#include "save/save_data.h"

namespace save {

static std::FILE* OpenForReading(const std::string& path) { return platform::OpenFile(path, "rb"); }

// g_fileOps starts as a copy of the platform table, and WriteFileSafely reaches the disk only
// through it, so replacing its entries redirects every write it makes.
const FileOps kPlatformFileOps = {platform::CreateFileForWriting, platform::WriteToFile, platform::FlushFileToDisk,
                                  platform::CloseWriteHandle,     platform::ReplaceFileWith, platform::RemoveFile,
                                  OpenForReading};
FileOps g_fileOps = kPlatformFileOps;

bool WriteFileSafely(const std::string& path, std::span<const uint8_t> data, int* error) {
    const std::span<const uint8_t> one[1] = {data};
    return WriteFileSafely(path, one, error);
}

// The data goes to path plus ".tmp", which is flushed and closed and only then replaces path; on
// any failure the temporary file is removed and *error holds the failing step's code.
bool WriteFileSafely(const std::string& path, std::span<const std::span<const uint8_t>> pieces, int* error) {
    const std::string temp = path + ".tmp";
    platform::WriteHandle h = g_fileOps.create(temp, error);
    if (!h) return false;
    bool ok = true;
    // Small pieces (a record's number, a short block) are gathered here.
    static uint8_t gathered[kWritePiece];
    size_t held = 0;
    auto writeOut = [&](const uint8_t* p, size_t n) {
        // Splits n bytes into writes of at most kWritePiece bytes and stops at the first failure;
        // with n of 2.5 pieces that is two full writes and one half write.
        for (size_t at = 0; ok && at < n; at += kWritePiece)
            ok = g_fileOps.write(h, p + at, n - at < kWritePiece ? n - at : kWritePiece, error);
    };
    for (const std::span<const uint8_t> piece : pieces) {
        if (!ok) break;
        if (held + piece.size() <= kWritePiece) {
            std::memcpy(gathered + held, piece.data(), piece.size());
            held += piece.size();
            continue;
        }
        // The piece does not fit beside the held bytes, so those go out first; a smaller piece
        // then starts a new gathering, and a larger one is written directly.
        writeOut(gathered, held);
        held = 0;
        if (piece.size() < kWritePiece) {
            std::memcpy(gathered, piece.data(), piece.size());
            held = piece.size();
        } else {
            writeOut(piece.data(), piece.size());
        }
    }
    if (ok) writeOut(gathered, held);
    ok = ok && g_fileOps.flush(h, error);
    // Close runs even after a failed write or flush, and its error is kept only when nothing
    // failed before, so *error reports the first failure.
    int closeError = 0;
    const bool closed = g_fileOps.close(h, &closeError);
    if (ok && !closed) {
        ok = false;
        *error = closeError;
    }
    ok = ok && g_fileOps.replace(temp, path, error);
    if (!ok) g_fileOps.remove(temp);
    return ok;
}

// ---- the save folder --------------------------------------------------------------

std::string SaveFolderForScheme(int scheme, const std::string& appData, const std::string& documents) {
    const std::string tail = std::string("\\") + kPublisherWord + "_SaveData\\" + kGameWord + "\\save\\";
    switch (scheme) {
        case 1: return appData + tail;
        case 2: return documents + tail;
        case 3: return documents + "\\My Games" + tail;
        // Scheme 0, or any other value, gives the relative "save\\" folder.
        default: return "save\\";
    }
}

// Words past a short or missing scheme file stay 0, and a word outside 0..3 leaves the scheme as
// it was; the result is always 0.
int ChooseSaveFolder() {
    const base::EnginePaths& p = base::g_engine.paths;
    int32_t words[32] = {};
    if (std::FILE* f = platform::OpenFile(p.gameFolder + "\\" + kSchemeFileName, "rb")) {
        uint8_t raw[sizeof words] = {};
        const size_t got = std::fread(raw, 1, sizeof raw, f);
        std::fclose(f);
        // A trailing partial word is dropped.
        for (size_t i = 0; i < got / 4; ++i) words[i] = int32_t(base::ReadU32LE(raw + 4 * i));
        const int32_t w = words[kSchemeWord];
        if (w >= 0 && w <= 3) g_save.scheme = uint8_t(w);
    }
    g_save.folder = SaveFolderForScheme(g_save.scheme, p.appDataFolder, p.documentsFolder);
    return 0;
}

bool CreateSaveFolder() {
    // Every prefix that ends at a separator, from the top: "C:\" and the
    // like fail harmlessly, folders that exist are left as they are.
    const std::string& folder = g_save.folder;
    // Stepping by CharLength keeps a double-byte character's second byte from being read as a
    // separator.
    for (size_t i = 0; i < folder.size(); i += base::CharLength(folder, i)) {
        if (folder[i] != '\\' && folder[i] != '/') continue;
        if (i == 0) continue;
        platform::CreateFolder(folder.substr(0, i));
    }
    std::string whole = folder;
    if (base::EndsWithSingleByte(whole, '\\') || base::EndsWithSingleByte(whole, '/')) whole.pop_back();
    // Only the last folder decides the result, and an empty folder counts as success.
    return whole.empty() || platform::CreateFolder(whole);
}

}  // namespace save
