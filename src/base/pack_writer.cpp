// pack_writer.cpp -- preparing entries on worker threads and writing them, in name order, as a pack archive.
#include "base/pack_writer.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>

#include "base/bytes.h"
#include "base/hash.h"
#include "base/sjis.h"

#ifndef _WIN32
#include "base/utf8_sjis.h"
#endif

namespace base {

namespace {

// Holds one entry's result, handed from a worker to the writer through its slot. ready is set
// under the shared mutex and tells the writer the slot may be taken; a non-empty error means the
// entry failed.
struct Prepared {
    bool ready = false;
    std::string error;
    uint8_t kind = 0;
    uint8_t compression = base::kPackStored;
    uint32_t size = 0;
    uint32_t checksum = 0;
    std::vector<uint8_t> stored;
    std::vector<uint8_t> repair;
    uint64_t bytesIn = 0;
};

// Reads in 64 KiB chunks until fread returns 0; returns false when the file cannot be opened or a
// read error is flagged.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* out) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    out->clear();
    uint8_t buf[1 << 16];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out->insert(out->end(), buf, buf + n);
    bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

// Kinds whose files are compressed already; deflating them rarely pays.
bool PreCompressedKind(uint8_t kind) { return kind == 2 || kind == 3 || kind == 4 || kind == 6 || kind == 10; }

// Bytes already in the entry take precedence, and the path is read only when bytes is empty, so an
// entry with neither becomes an empty stored entry.
void Prepare(const SourceEntry& src, const BuildOptions& o, Prepared* p) {
    std::vector<uint8_t> readBytes;
    const std::vector<uint8_t>* data = &src.bytes;
    if (src.bytes.empty() && !src.path.empty()) {
        if (!ReadWholeFile(src.path, &readBytes)) {
            p->error = "cannot read " + src.path;
            return;
        }
        data = &readBytes;
    }
    // The size field of a directory entry is 32 bits wide.
    if (data->size() > 0xFFFFFFFFu) {
        p->error = "larger than 4 GiB: " + src.path;
        return;
    }
    p->bytesIn = data->size();
    p->size = static_cast<uint32_t>(data->size());
    // A negative kindOverride means the kind comes from the name's ending.
    p->kind = src.kindOverride >= 0 ? static_cast<uint8_t>(src.kindOverride) : base::KindCodeOf(src.name);
    bool tryZlib = o.compress == CompressMode::kAlways ||
                   (o.compress == CompressMode::kAuto && !PreCompressedKind(p->kind));
    if (tryZlib && !data->empty()) {
        // compressBound gives the largest output deflate may produce, so compress2 has enough room
        // for its output.
        uLongf len = compressBound(static_cast<uLong>(data->size()));
        std::vector<uint8_t> z(len);
        // Levels outside 1..9 are clamped, so a level of 0 still compresses, at level 1.
        int level = o.level < 1 ? 1 : o.level > 9 ? 9 : o.level;
        // Kept only when it saves at least 1/64 of the bytes: smaller gains
        // do not repay the time the engine spends inflating.
        if (compress2(z.data(), &len, data->data(), static_cast<uLong>(data->size()), level) == Z_OK &&
            len < data->size() - data->size() / 64) {
            // This branch is reached only when deflate saved at least 1/64 of the bytes: 6400
            // input bytes must come out below 6300.
            z.resize(len);
            p->stored = std::move(z);
            p->compression = base::kPackZlib;
        }
    }
    // An entry read from disk moves its buffer instead of copying it; bytes supplied in the entry
    // are copied.
    if (p->compression == base::kPackStored) p->stored = data == &readBytes ? std::move(readBytes) : *data;
    // The checksum covers the bytes as stored, compressed or not, which are the bytes
    // VerifyOrRepair checks.
    p->checksum = base::MurmurHash2(p->stored.data(), p->stored.size());
    if (o.repairBlocks) {
        p->repair = base::BuildRepairBlock(p->stored.data(), p->stored.size());
    } else {
        // Eight zero bytes mean parity length 0 and block count 0, which is read as no repair
        // data.
        p->repair.assign(base::kRepairHeaderSize, 0);
    }
}

// Writes either to a file or, when memory is set, to a byte vector; memory wins when both are set.
struct Sink {
    std::FILE* file = nullptr;
    std::vector<uint8_t>* memory = nullptr;

    bool Append(const uint8_t* p, size_t n) {
        if (memory) {
            memory->insert(memory->end(), p, p + n);
            return true;
        }
        return n == 0 || std::fwrite(p, 1, n, file) == n;
    }
    // Overwrites bytes already appended; in the memory case it copies into the existing vector, so
    // the range from at to at + n must already lie inside it.
    bool WriteAt(uint64_t at, const uint8_t* p, size_t n) {
        if (memory) {
            std::memcpy(memory->data() + at, p, n);
            return true;
        }
        return std::fseek(file, static_cast<long>(at), SEEK_SET) == 0 && std::fwrite(p, 1, n, file) == n;
    }
};

// Entries go into the archive in the order given. The header and directory are written at offset 0
// only after every entry's data, because only then are the data offsets known.
std::string Write(const std::vector<SourceEntry>& entries, const BuildOptions& o, Sink sink, BuildStats* stats) {
    const size_t count = entries.size();
    size_t dirSize = 0;
    // The size is taken from the full name lengths, which matches the bytes appended only when
    // each name is at most 255 bytes.
    for (const auto& e : entries) dirSize += base::kEntryFixedSize + e.name.size();
    if (dirSize + base::kPackHeaderSize > 0xFFFFFFFFu) return "directory larger than 4 GiB";
    // Room for header and directory; they are written last, when the offsets are known.
    std::vector<uint8_t> zeros(base::kPackHeaderSize + dirSize, 0);
    if (!sink.Append(zeros.data(), zeros.size())) return "write failed";
    uint64_t offset = zeros.size();

    // A jobs value of 0 or less takes the hardware thread count, with at least 1 thread.
    int jobs = o.jobs > 0 ? o.jobs : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    std::vector<Prepared> slots(count);
    std::mutex m;
    std::condition_variable readyCv, spaceCv;
    size_t next = 0, written = 0;
    bool stop = false;
    // At most this many entries wait in memory ahead of the writer.
    const size_t window = size_t(jobs) * 4;

    auto worker = [&] {
        for (;;) {
            size_t i;
            {
                std::unique_lock lock(m);
                // A worker takes index next only while it is less than window ahead of the writer:
                // with 2 jobs the window is 8, so after 3 entries are written, indexes up to 10
                // may be prepared.
                spaceCv.wait(lock, [&] { return stop || next >= count || next < written + window; });
                // stop ends the workers once the writer has failed or finished.
                if (stop || next >= count) return;
                i = next++;
            }
            Prepared p;
            Prepare(entries[i], o, &p);
            std::lock_guard lock(m);
            // The result is stored under the lock, so the writer sees the whole result once ready
            // is true.
            slots[i] = std::move(p);
            slots[i].ready = true;
            readyCv.notify_all();
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < jobs; ++t) threads.emplace_back(worker);

    std::vector<uint8_t> dir;
    dir.reserve(dirSize);
    std::string error;
    BuildStats st;
    st.entries = count;
    // The writer takes slots strictly by index, so the output order does not depend on which
    // worker finishes first.
    for (size_t i = 0; i < count && error.empty(); ++i) {
        Prepared p;
        {
            std::unique_lock lock(m);
            readyCv.wait(lock, [&] { return slots[i].ready; });
            p = std::move(slots[i]);
            // Clearing the slot frees its buffers, and raising written opens room in the window
            // for waiting workers.
            slots[i] = Prepared{};
            written = i + 1;
            spaceCv.notify_all();
        }
        // The first failed entry, by index, ends the build with its message.
        if (!p.error.empty()) {
            error = p.error;
            break;
        }
        base::PackDirEntry e;
        e.hash = base::MurmurHash2(entries[i].name);
        e.name = entries[i].name;
        e.kind = p.kind;
        e.compression = p.compression;
        e.size = p.size;
        e.storedSize = static_cast<uint32_t>(p.stored.size());
        // The data offset is counted from the start of the output, where the archive base is 0.
        e.dataOffset = offset;
        e.checksum = p.checksum;
        base::AppendDirEntry(&dir, e, base::kBuildNameLengthTable, base::kPackNameKey);
        if (!sink.Append(p.stored.data(), p.stored.size()) || !sink.Append(p.repair.data(), p.repair.size())) {
            error = "write failed";
            break;
        }
        // Each entry's repair block follows its stored bytes, so the next entry's data starts
        // after both.
        offset += p.stored.size() + p.repair.size();
        st.bytesIn += p.bytesIn;
        if (p.compression == base::kPackZlib) ++st.compressed;
        if (o.progress) o.progress(i + 1, count, st.bytesIn);
    }
    {
        // Setting stop and waking workers blocked on the window lets join return even when the
        // loop broke early.
        std::lock_guard lock(m);
        stop = true;
        spaceCv.notify_all();
    }
    // Every worker is joined before returning, because the workers reference this function's
    // locals.
    for (auto& t : threads) t.join();
    if (!error.empty()) return error;

    uint8_t head[base::kPackHeaderSize];
    // The header and directory fill the zeros reserved at the start, now that every data offset is
    // known.
    base::WritePackHeader(head, {base::kPackVersion, static_cast<uint32_t>(count), static_cast<uint32_t>(dir.size())});
    if (!sink.WriteAt(0, head, sizeof head) || !sink.WriteAt(base::kPackHeaderSize, dir.data(), dir.size()))
        return "write failed";
    // bytesOut counts every byte written, header and directory included, because offset started
    // after them.
    st.bytesOut = offset;
    if (stats) *stats = st;
    return "";
}

}  // namespace

// Checks the limits and names, then sorts by lower-cased name. Sorting makes names that differ
// only in case into neighbours, so one pass over adjacent pairs finds duplicates.
std::string CheckEntries(std::vector<SourceEntry>* entries) {
    if (entries->size() > base::kMaxPackEntries)
        return "more than " + std::to_string(base::kMaxPackEntries) + " files (" + std::to_string(entries->size()) + ")";
    for (const auto& e : *entries) {
        if (e.name.empty()) return "an entry has an empty name";
        if (e.name.size() > base::kMaxPackNameLength)
            return "name longer than 255 bytes (" + std::to_string(e.name.size()) + "): " + e.name;
        // A name may not start with the backslash separator.
        if (e.name[0] == '\\') return "name starts with a separator: " + e.name;
    }
    std::sort(entries->begin(), entries->end(), [](const SourceEntry& a, const SourceEntry& b) {
        return base::AsciiLower(a.name) < base::AsciiLower(b.name);
    });
    for (size_t i = 1; i < entries->size(); ++i)
        if (base::EqualsIgnoreAsciiCase((*entries)[i - 1].name, (*entries)[i].name))
            return "two files have the same name: " + (*entries)[i].name;
    return "";
}

// Writes the entries as given, without running CheckEntries on them.
std::string WriteArchive(const std::vector<SourceEntry>& entries, const BuildOptions& options, std::FILE* out,
                         BuildStats* stats) {
    Sink s;
    s.file = out;
    return Write(entries, options, s, stats);
}

// Takes entries by value, so checking and sorting do not reorder the caller's list; image is
// cleared before writing.
std::string BuildArchiveImage(std::vector<SourceEntry> entries, const BuildOptions& options,
                              std::vector<uint8_t>* image, BuildStats* stats) {
    std::string err = CheckEntries(&entries);
    if (!err.empty()) return err;
    image->clear();
    Sink s;
    s.memory = image;
    return Write(entries, options, s, stats);
}

// Appends one entry per regular file under folder, named by its relative path with the parts
// joined by backslashes and ASCII lower-cased. Entries already in the vector are kept.
std::string CollectFolder(const std::string& folder, std::vector<SourceEntry>* entries) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path root(folder);
    if (!fs::is_directory(root, ec)) return "not a readable folder: " + folder;
    fs::recursive_directory_iterator it(root, fs::directory_options::none, ec), end;
    if (ec) return "cannot read folder " + folder + ": " + ec.message();
    for (; it != end; it.increment(ec)) {
        if (ec) return "cannot read folder " + folder + ": " + ec.message();
        // Directories and other entries that are not regular files are skipped.
        if (!it->is_regular_file(ec)) continue;
        fs::path rel = fs::relative(it->path(), root, ec);
        if (ec) return "cannot read " + it->path().string();
        std::string name;
        for (const auto& part : rel) {
            std::string piece = part.string();
#ifndef _WIN32
            // Names on this system are UTF-8; the engine asks in Shift-JIS.
            std::string sjis;
            if (!base::Utf8ToSjis(piece, sjis)) return "name has no Shift-JIS form: " + rel.string();
            piece = sjis;
#endif
            if (!name.empty()) name += '\\';
            name += piece;
        }
        base::AsciiLowerInPlace(name);
        SourceEntry e;
        e.name = name;
        e.path = it->path().string();
        entries->push_back(std::move(e));
        // The limit is checked while collecting, so a large folder stops early; the count includes
        // entries that were already in the vector.
        if (entries->size() > base::kMaxPackEntries)
            return "more than " + std::to_string(base::kMaxPackEntries) + " files";
    }
    return "";
}

}  // namespace base
