// headless_system.cpp -- the headless platform: a machine without a screen
// whose facts come from the configuration, whose clock may be virtual and
// whose message boxes are recorded and answered from a script.
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <unordered_map>

#include "base/sjis.h"
#include "base/utf8_sjis.h"
#include "platform/file.h"
#include "platform/headless/headless.h"
#include "platform/sync.h"
#include "platform/system.h"
#include "platform/time.h"

namespace platform::headless {

struct State {
    std::mutex m;
    Config config;
    std::vector<DialogRecord> dialogs;
    std::vector<int> answers;
    std::vector<std::string> typed;
    bool clipboardHasText = false;
    std::string clipboard;
    std::map<std::string, std::string> registry;  // RegistryKey(...) -> value
    std::vector<LaunchRecord> launches;
    std::vector<std::string> broughtToFront;
    std::map<std::string, int> mutexes;  // name -> open handles; -1 held by "another process"
    std::vector<std::unique_ptr<BuiltinDll>> dlls;  // stable addresses serve as handles
    uint32_t clock = 0;
    bool clockSet = false;
    // Workers waiting on the virtual clock (WorkerSleep) and the number of
    // workers woken whose turn is not over yet; the clock does not move on
    // while one is running.
    struct Sleeper {
        uint32_t deadline;
        bool waiting;
    };
    std::vector<Sleeper*> sleepers;
    int runningWorkers = 0;
    std::condition_variable clockChanged;
    // On the real clock: a wake asked for (WorkerWake) that ends the
    // worker's current or next WorkerSleep.
    std::mutex wakeM;
    std::condition_variable wakeSignal;
    bool wakePending = false;
};

State& S() {
    static State s;
    return s;
}

Config& GetConfig() { return S().config; }

void ResetWindows();  // headless_ui.cpp
void ResetInputMachine();  // headless_input.cpp

void Reset() {
    State& s = S();
    {
        // The window and input records have their own locks, which the window
        // code holds while it calls back into this state: they are reset after
        // this lock is released, never inside it.
        std::lock_guard g(s.m);
        s.config = Config{};
        s.dialogs.clear();
        s.answers.clear();
        s.typed.clear();
        s.clipboardHasText = false;
        s.clipboard.clear();
        s.registry.clear();
        s.launches.clear();
        s.broughtToFront.clear();
        s.mutexes.clear();
        s.clockSet = false;
        for (State::Sleeper* w : s.sleepers) w->waiting = false;
        s.sleepers.clear();
        s.runningWorkers = 0;
        s.clockChanged.notify_all();
    }
    ResetWindows();
    ResetInputMachine();
}

const std::vector<DialogRecord>& Dialogs() { return S().dialogs; }
void QueueDialogAnswer(int answer) {
    std::lock_guard g(S().m);
    S().answers.push_back(answer);
}
void QueueTypedText(const std::string& text) {
    std::lock_guard g(S().m);
    S().typed.push_back(text);
}

void SetClipboard(const std::string* text) {
    std::lock_guard g(S().m);
    S().clipboardHasText = text != nullptr;
    S().clipboard = text ? *text : std::string();
}
bool ClipboardHasText() {
    std::lock_guard g(S().m);
    return S().clipboardHasText;
}
std::string ClipboardText() {
    std::lock_guard g(S().m);
    return S().clipboard;
}

static std::string RegistryKey(int root, std::string_view subkey, std::string_view name) {
    std::string key = std::to_string(root) + '\n' + base::AsciiLower(subkey);
    while (!key.empty() && key.back() == '\\') key.pop_back();
    return key + '\n' + base::AsciiLower(name);
}

void SetRegistryValue(int root, const std::string& subkey, const std::string& name, const std::string& value) {
    std::lock_guard g(S().m);
    S().registry[RegistryKey(root, subkey, name)] = value;
}

// The root names a registry path starts with, in RegistryRoot order.
static const char* const kRootNames[kRegistryRootCount] = {
    "HKEY_CLASSES_ROOT\\", "HKEY_CURRENT_USER\\",   "HKEY_LOCAL_MACHINE\\", "HKEY_USERS\\",
    "HKEY_PERFORMANCE_DATA\\", "HKEY_CURRENT_CONFIG\\", "HKEY_DYN_DATA\\"};

bool LoadRegistryText(const std::string& text, std::string* error) {
    int root = -1;
    std::string subkey;
    size_t at = 0;
    for (int lineNo = 1; at < text.size(); ++lineNo) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#') continue;
        auto fail = [&](const char* why) {
            *error = "line " + std::to_string(lineNo) + ": " + why;
            return false;
        };
        if (line[first] == '[') {
            const size_t close = line.rfind(']');
            if (close == std::string::npos || close < first) return fail("a key line needs its closing ]");
            std::string path = line.substr(first + 1, close - first - 1);
            base::ReplaceSingleByte(path, '/', '\\');
            root = -1;
            for (int r = 0; r < kRegistryRootCount; ++r) {
                const std::string_view prefix = kRootNames[r];
                if (path.compare(0, prefix.size(), prefix) == 0) {
                    root = r;
                    subkey = path.substr(prefix.size());
                }
            }
            if (root < 0) return fail("a key must start with a root such as HKEY_CURRENT_USER\\");
            continue;
        }
        const size_t eq = line.find('=');
        if (eq == std::string::npos) return fail("expected [KEY] or NAME=VALUE");
        if (root < 0) return fail("a value before the first [KEY] line");
        std::string name = line.substr(first, eq - first);
        if (name == "@") name.clear();
        SetRegistryValue(root, subkey, name, line.substr(eq + 1));
    }
    return true;
}

const std::vector<LaunchRecord>& Launches() { return S().launches; }
const std::vector<std::string>& WindowsBroughtToFront() { return S().broughtToFront; }
void RecordBroughtToFront(const std::string& className) {
    std::lock_guard g(S().m);
    S().broughtToFront.push_back(className);
}

void HoldMutexElsewhere(const std::string& name) {
    std::lock_guard g(S().m);
    S().mutexes[name] = -1;
}
bool MutexOpen(const std::string& name) {
    std::lock_guard g(S().m);
    auto it = S().mutexes.find(name);
    return it != S().mutexes.end() && it->second != 0;
}

void RegisterBuiltinDll(const BuiltinDll& dll) {
    std::lock_guard g(S().m);
    for (auto& d : S().dlls)
        if (base::EqualsIgnoreAsciiCase(d->name, dll.name)) {
            *d = dll;
            return;
        }
    S().dlls.push_back(std::make_unique<BuiltinDll>(dll));
}

static uint32_t& Clock() {
    State& s = S();
    if (!s.clockSet) {
        s.clock = s.config.clockStart;
        s.clockSet = true;
    }
    return s.clock;
}
// Set while this thread is a worker in its turn (woken by the clock).
static thread_local bool t_workerRunning = false;

// Moves the clock ms forward. Each sleeping worker whose deadline falls
// within the step is woken when the clock reaches it, and the clock waits
// until the worker's turn is over (it sleeps again or says it is done).
void AdvanceClock(uint32_t ms) {
    State& s = S();
    std::unique_lock g(s.m);
    uint32_t remaining = ms;
    for (;;) {
        // A worker that moves the clock itself does not wait for its own turn.
        s.clockChanged.wait(g, [&] { return s.runningWorkers == (t_workerRunning ? 1 : 0); });
        State::Sleeper* next = nullptr;
        uint32_t due = 0;
        for (State::Sleeper* w : s.sleepers) {
            int32_t d = int32_t(w->deadline - Clock());
            uint32_t wait = d < 0 ? 0 : uint32_t(d);
            if (!next || wait < due) next = w, due = wait;
        }
        if (!next || due > remaining) break;
        Clock() += due;
        remaining -= due;
        std::erase(s.sleepers, next);
        next->waiting = false;
        ++s.runningWorkers;
        s.clockChanged.notify_all();
    }
    Clock() += remaining;
}
void SetClock(uint32_t now) {
    std::lock_guard g(S().m);
    Clock() = now;
}

// Records a message box and picks its answer: the next queued answer, else
// the configured default, else the first button of the box.
std::string ForLog(std::string_view sjis) {
    std::string out;
    base::SjisToUtf8(sjis, out);
    return out;
}

int RecordDialog(const char* text, const char* caption, uint32_t flags) {
    State& s = S();
    std::lock_guard g(s.m);
    int answer;
    if (!s.answers.empty()) {
        answer = s.answers.front();
        s.answers.erase(s.answers.begin());
    } else if (s.config.defaultAnswer) {
        answer = s.config.defaultAnswer;
    } else {
        answer = (flags & 0xF) == kMbYesNo || (flags & 0xF) == kMbYesNoCancel ? kIdYes : kIdOk;
    }
    s.dialogs.push_back({caption == nullptr, caption ? caption : "", text ? text : "", flags, answer, false, {}, {}});
    if (s.config.echoDialogs)
        std::fprintf(stderr, "[dialog] caption=%s%s%s text=\"%s\" answer=%d\n", caption ? "\"" : "(null)",
                     caption ? ForLog(caption).c_str() : "", caption ? "\"" : "", ForLog(text ? text : "").c_str(),
                     answer);
    return answer;
}

// Records a text-input dialog and picks what the player leaves in its field:
// the next queued text, else the first text. The field takes at most
// `limit` bytes when limit > 0 (cut at a character boundary), and the answer
// at most kInputAnswerCap - 1.
bool RecordInputDialog(const InputDialogDesc& d, std::string* answer) {
    State& s = S();
    std::lock_guard g(s.m);
    if (s.config.inputDialogFails) return false;
    std::string typed = d.initial ? d.initial : "";
    if (!s.typed.empty()) {
        typed = s.typed.front();
        s.typed.erase(s.typed.begin());
        if (d.limit > 0 && typed.size() > uint64_t(d.limit))
            typed.resize(base::CharBoundaryAtOrBefore(typed, size_t(d.limit)));
    }
    if (typed.size() > kInputAnswerCap - 1) typed.resize(base::CharBoundaryAtOrBefore(typed, kInputAnswerCap - 1));
    DialogRecord r{false, d.caption ? d.caption : "", d.text ? d.text : "", 0, kIdOk, true, d.initial ? d.initial : "",
                   typed};
    s.dialogs.push_back(r);
    if (s.config.echoDialogs)
        std::fprintf(stderr, "[input] caption=\"%s\" text=\"%s\" typed=\"%s\"\n", ForLog(r.caption).c_str(),
                     ForLog(r.text).c_str(), ForLog(typed).c_str());
    *answer = std::move(typed);
    return true;
}

}  // namespace platform::headless

namespace platform {

bool ShowInputDialog(const InputDialogDesc& desc, std::string* answer) {
    return headless::RecordInputDialog(desc, answer);
}

int SetClipboardText(std::string_view text) {
    const std::string t(text);
    headless::SetClipboard(&t);
    return 0;
}

bool GetClipboardText(std::string* out, size_t cap) {
    if (!headless::ClipboardHasText()) return false;
    std::string t = headless::ClipboardText();
    // Up to the terminator, as the clipboard's text block holds it.
    if (size_t nul = t.find('\0'); nul != std::string::npos) t.resize(nul);
    if (t.size() > cap) {
        // A double-byte character that starts at the last byte taken comes whole.
        const size_t n = base::CharBoundaryAtOrBefore(t, cap);
        t.resize(n < cap ? n + 2 : cap);
    }
    *out = std::move(t);
    return true;
}

using headless::S;

// ---- time -----------------------------------------------------------------

uint32_t TimeGetTime() {
    if (S().config.virtualClock) {
        std::lock_guard g(S().m);
        return headless::Clock();
    }
    using namespace std::chrono;
    auto ms = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    return static_cast<uint32_t>(ms);
}

void Sleep(uint32_t ms) {
    if (S().config.virtualClock) {
        headless::AdvanceClock(ms);
        std::this_thread::yield();
        return;
    }
    if (ms == 0) std::this_thread::yield();
    else std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

static void EndWorkerTurn(headless::State& s) {
    if (!headless::t_workerRunning) return;
    headless::t_workerRunning = false;
    if (s.runningWorkers > 0) --s.runningWorkers;
    s.clockChanged.notify_all();
}

void WorkerSleep(uint32_t ms) {
    headless::State& s = S();
    if (!s.config.virtualClock) {
        std::unique_lock g(s.wakeM);
        s.wakeSignal.wait_for(g, std::chrono::milliseconds(ms), [&] { return s.wakePending; });
        s.wakePending = false;
        return;
    }
    std::unique_lock g(s.m);
    EndWorkerTurn(s);
    headless::State::Sleeper me{headless::Clock() + ms, true};
    s.sleepers.push_back(&me);
    s.clockChanged.wait(g, [&] { return !me.waiting; });
    headless::t_workerRunning = true;
}

void WorkerWake() {
    headless::State& s = S();
    // On the virtual clock a worker's turns fall where the clock puts them.
    if (s.config.virtualClock) return;
    {
        std::lock_guard g(s.wakeM);
        s.wakePending = true;
    }
    s.wakeSignal.notify_all();
}

void WorkerAnnounce() {
    headless::State& s = S();
    std::lock_guard g(s.m);
    ++s.runningWorkers;
}

void WorkerBegin() { headless::t_workerRunning = true; }

void WorkerDone() {
    headless::State& s = S();
    std::lock_guard g(s.m);
    EndWorkerTurn(s);
}

uint32_t TimerPeriodMin() { return 1; }
void TimerBeginPeriod(uint32_t) {}
void TimerEndPeriod(uint32_t) {}

LocalTime GetLocalTime() {
    using namespace std::chrono;
    auto now = system_clock::now();
    std::time_t t = system_clock::to_time_t(now);
    std::tm tm{};
    localtime_r(&t, &tm);
    auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    return LocalTime{uint16_t(tm.tm_year + 1900), uint16_t(tm.tm_mon + 1), uint16_t(tm.tm_wday),
                     uint16_t(tm.tm_mday),        uint16_t(tm.tm_hour),    uint16_t(tm.tm_min),
                     uint16_t(tm.tm_sec),         uint16_t(ms)};
}

int64_t UnixTime() { return static_cast<int64_t>(std::time(nullptr)); }

// ---- files ------------------------------------------------------------------

// Maps an engine path ("\\" or "/" separators, any letter case) onto the
// file system: each component that does not exist as written is matched
// against the folder's entries ignoring ASCII case.
static std::string MapPath(const std::string& path) {
    std::string p = path;
    base::ReplaceSingleByte(p, '\\', '/');
    if (p.empty()) return p;
    std::string out = p[0] == '/' ? "/" : "";
    size_t i = p[0] == '/' ? 1 : 0;
    while (i <= p.size()) {
        size_t j = p.find('/', i);
        if (j == std::string::npos) j = p.size();
        std::string comp = p.substr(i, j - i);
        if (!comp.empty()) {
            std::string candidate = out + comp;
            struct stat st;
            if (stat(candidate.c_str(), &st) != 0 && comp != "." && comp != "..") {
                if (DIR* d = opendir(out.empty() ? "." : out.c_str())) {
                    while (dirent* e = readdir(d)) {
                        if (base::EqualsIgnoreAsciiCase(e->d_name, comp)) {
                            candidate = out + e->d_name;
                            break;
                        }
                    }
                    closedir(d);
                }
            }
            out = candidate;
            if (j < p.size()) out += '/';
        }
        i = j + 1;
    }
    return out;
}

std::FILE* OpenFile(const std::string& path, const char* mode) { return std::fopen(MapPath(path).c_str(), mode); }

bool CopyFileReplacing(const std::string& from, const std::string& to) {
    std::error_code ec;
    return std::filesystem::copy_file(MapPath(from), MapPath(to), std::filesystem::copy_options::overwrite_existing,
                                      ec) &&
           !ec;
}
bool RemoveEmptyFolder(const std::string& path) {
    std::string p = MapPath(path);
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return rmdir(p.c_str()) == 0;
}

bool IsDirectory(const std::string& path) {
    struct stat st;
    return stat(MapPath(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// ---- the folder listings behind FileExists ----------------------------------
//
// A name that is not on disk as written can only be settled by reading its
// folders, and lookups that complete extensions miss far more often than they
// hit. So the listings of folders under the current folder are kept, each
// watched through inotify, and any change in any watched folder drops them
// all. The kernel queues a folder's event before the call that changed the
// folder returns, and every check reads the queue first, so no answer comes
// from a listing older than a change that happened before the check.
// Paths that leave that scheme (absolute, "." or "..", no inotify) are mapped
// on the disk each time.

namespace {

// Maps keyed by string that are searched with a string_view, without a copy.
struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
template <typename V>
using NameMap = std::unordered_map<std::string, V, NameHash, std::equal_to<>>;

struct Listing {
    NameMap<unsigned char> exact;  // name -> d_type
    NameMap<std::string> folded;   // ASCII-folded name -> its first name in listing order
};

struct ListingCache {
    std::mutex m;
    int notify = -1;           // inotify descriptor, -1 while none is open
    bool unavailable = false;  // inotify cannot be had: every check goes to the disk
    std::string cwd;           // the folder the listings are relative to
    NameMap<Listing> folders;  // "" is the current folder, then mapped names joined by '/'
};
constexpr size_t kMaxListedFolders = 256;

ListingCache& Listings() {
    static ListingCache c;
    return c;
}

// Forgets every listing. Closing the descriptor ends its watches and
// discards their queued events.
void DropListings(ListingCache& c) {
    if (c.notify >= 0) close(c.notify);
    c.notify = -1;
    c.folders.clear();
    c.cwd.clear();
}

// A forked child must not read its parent's queue: events it took would be
// lost to the parent.
void ListingsPrepareFork() { Listings().m.lock(); }
void ListingsParentAfterFork() { Listings().m.unlock(); }
void ListingsChildAfterFork() {
    ListingCache& c = Listings();
    DropListings(c);
    c.m.unlock();
}

// Reads the queue: any event at all drops the listings. Then makes sure a
// descriptor is open and the listings belong to the current folder. False
// when listings cannot be used for this check.
bool RefreshListings(ListingCache& c) {
    if (c.unavailable) return false;
    if (c.notify >= 0) {
        alignas(inotify_event) char buf[4096];
        ssize_t r = read(c.notify, buf, sizeof buf);
        if (r > 0 || (r < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) DropListings(c);
    }
    char here[PATH_MAX];
    if (!getcwd(here, sizeof here)) return false;
    if (c.notify >= 0 && c.cwd != here) DropListings(c);
    if (c.notify < 0) {
        static const bool forkHandlers =
            pthread_atfork(ListingsPrepareFork, ListingsParentAfterFork, ListingsChildAfterFork) == 0;
        c.notify = forkHandlers ? inotify_init1(IN_NONBLOCK | IN_CLOEXEC) : -1;
        if (c.notify < 0) {
            c.unavailable = true;
            return false;
        }
        c.cwd = here;
    }
    return true;
}

std::string FoldAsciiLetters(std::string_view s) {
    std::string f(s);
    for (char& ch : f)
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    return f;
}

// The listing of a folder (relative to the current folder), read and watched
// on first use; null when the folder cannot be watched or read.
const Listing* FolderListing(ListingCache& c, const std::string& folder) {
    auto it = c.folders.find(folder);
    if (it != c.folders.end()) return &it->second;
    if (c.folders.size() >= kMaxListedFolders) {
        std::string here = c.cwd;
        DropListings(c);
        c.notify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (c.notify < 0) {
            c.unavailable = true;
            return nullptr;
        }
        c.cwd = here;
    }
    const char* dir = folder.empty() ? "." : folder.c_str();
    // Watched before it is read, so a change made while it is read is not missed.
    constexpr uint32_t kChanges = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;
    if (inotify_add_watch(c.notify, dir, kChanges | IN_ONLYDIR) < 0) return nullptr;
    DIR* d = opendir(dir);
    if (!d) return nullptr;
    Listing l;
    while (dirent* e = readdir(d)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        l.exact.emplace(e->d_name, e->d_type);
        l.folded.emplace(FoldAsciiLetters(e->d_name), e->d_name);  // the first of several stays
    }
    closedir(d);
    return &c.folders.emplace(folder, std::move(l)).first->second;
}

enum class Listed { kNo, kYes, kAskDisk };

// FileExists from the listings for a relative path with "/" separators:
// each component as written, else its first case-folded match, as MapPath
// maps it.
Listed ExistsByListings(ListingCache& c, std::string_view p) {
    std::string folder;
    size_t i = 0;
    while (true) {
        while (i < p.size() && p[i] == '/') ++i;
        size_t j = p.find('/', i);
        if (j == std::string_view::npos) j = p.size();
        const std::string_view comp = p.substr(i, j - i);
        if (comp == "." || comp == "..") return Listed::kAskDisk;
        const Listing* l = FolderListing(c, folder);
        if (!l) return Listed::kAskDisk;
        auto hit = l->exact.find(comp);
        if (hit == l->exact.end()) {
            auto f = l->folded.find(FoldAsciiLetters(comp));
            if (f == l->folded.end()) return Listed::kNo;  // no entry of that name in any case
            hit = l->exact.find(f->second);
        }
        const unsigned char type = hit->second;
        const bool last = j >= p.size();
        if (last && type == DT_REG) return Listed::kYes;
        if (last && type == DT_DIR) return Listed::kNo;
        if (!last && type != DT_DIR && type != DT_LNK && type != DT_UNKNOWN) return Listed::kNo;  // a file has no entries
        if (!folder.empty()) folder += '/';
        folder += hit->first;
        if (last) {
            // A link or an entry of unknown type: the disk says what it is.
            struct stat st;
            return stat(folder.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? Listed::kYes : Listed::kNo;
        }
        i = j + 1;
    }
}

}  // namespace

// Inside a group of checks the listings are brought up to date once.
thread_local int t_checkGroups = 0;
thread_local bool t_groupRefreshed = false;

void BeginFileChecks() {
    if (t_checkGroups++ == 0) t_groupRefreshed = false;
}
void EndFileChecks() {
    if (t_checkGroups > 0 && --t_checkGroups == 0) t_groupRefreshed = false;
}

bool FileExists(const std::string& path) {
    std::string p = path;
    base::ReplaceSingleByte(p, '\\', '/');
    // A name ending in a separator is a folder or nothing.
    if (p.empty() || p.back() == '/') return false;
    if (p[0] != '/') {
        ListingCache& c = Listings();
        std::lock_guard g(c.m);
        const bool usable = t_groupRefreshed && c.notify >= 0 ? true : RefreshListings(c);
        if (t_checkGroups > 0) t_groupRefreshed = usable;
        if (usable) {
            Listed r = ExistsByListings(c, p);
            if (r != Listed::kAskDisk) return r == Listed::kYes;
        }
    }
    // Most absolute paths exist as written; only a miss needs the mapping.
    struct stat st;
    if (stat(p.c_str(), &st) == 0) return S_ISREG(st.st_mode);
    return stat(MapPath(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

int64_t FileSize(const std::string& path) {
    struct stat st;
    if (stat(MapPath(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return static_cast<int64_t>(st.st_size);
}

bool ListFolder(const std::string& path, std::vector<FolderEntry>* out) {
    out->clear();
    std::string dir = MapPath(path);
    DIR* d = opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return false;
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        struct stat st;
        bool folder = stat((dir + "/" + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        out->push_back({name, folder});
    }
    closedir(d);
    return true;
}

ReadHandle OpenForReading(const std::string& path) {
    // The path as written first: the case-insensitive mapping costs a look
    // at every folder on the way, and most paths need none.
    std::string direct = path;
    base::ReplaceSingleByte(direct, '\\', '/');
    int fd = open(direct.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) fd = open(MapPath(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    return reinterpret_cast<ReadHandle>(static_cast<intptr_t>(fd) + 1);
}

static int Fd(ReadHandle h) { return static_cast<int>(reinterpret_cast<intptr_t>(h) - 1); }

int64_t ReadAt(ReadHandle h, uint64_t offset, void* out, size_t n) {
    if (offset > uint64_t(INT64_MAX)) return 0;
    size_t done = 0;
    while (done < n) {
        ssize_t r = pread(Fd(h), static_cast<char*>(out) + done, n - done, static_cast<off_t>(offset + done));
        if (r < 0) return -1;
        if (r == 0) break;
        done += size_t(r);
    }
    return int64_t(done);
}

int64_t ReadHandleLength(ReadHandle h) {
    struct stat st;
    return fstat(Fd(h), &st) == 0 ? int64_t(st.st_size) : -1;
}

void CloseReadHandle(ReadHandle h) {
    if (h) close(Fd(h));
}

// ---- writing whole files safely ----------------------------------------------

static int WriteFd(WriteHandle h) { return static_cast<int>(reinterpret_cast<intptr_t>(h) - 1); }

WriteHandle CreateFileForWriting(const std::string& path, int* error) {
    const int fd = ::open(MapPath(path).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        *error = errno;
        return nullptr;
    }
    return reinterpret_cast<WriteHandle>(static_cast<intptr_t>(fd) + 1);
}

bool WriteToFile(WriteHandle h, const void* data, size_t n, int* error) {
    const char* p = static_cast<const char*>(data);
    while (n > 0) {
        const ssize_t w = ::write(WriteFd(h), p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            *error = w < 0 ? errno : ENOSPC;
            return false;
        }
        p += w;
        n -= size_t(w);
    }
    return true;
}

bool FlushFileToDisk(WriteHandle h, int* error) {
    if (::fsync(WriteFd(h)) == 0) return true;
    *error = errno;
    return false;
}

bool CloseWriteHandle(WriteHandle h, int* error) {
    if (::close(WriteFd(h)) == 0) return true;
    *error = errno;
    return false;
}

bool ReplaceFileWith(const std::string& from, const std::string& to, int* error) {
    const std::string target = MapPath(to);
    if (::rename(MapPath(from).c_str(), target.c_str()) != 0) {
        *error = errno;
        return false;
    }
    // The new name reaches the disk with its folder.
    const size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
    return true;
}

bool RemoveFile(const std::string& path) { return ::unlink(MapPath(path).c_str()) == 0; }

bool CreateFolder(const std::string& path) {
    const std::string p = MapPath(path);
    if (::mkdir(p.c_str(), 0755) == 0) return true;
    struct stat st;
    return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string FileErrorText(int error) { return std::strerror(error); }

bool SeekFile(std::FILE* f, int64_t offset, int origin) { return fseeko(f, static_cast<off_t>(offset), origin) == 0; }
int64_t TellFile(std::FILE* f) { return static_cast<int64_t>(ftello(f)); }

// ---- named mutexes --------------------------------------------------------

struct HeadlessMutex {
    std::string name;
};

MutexHandle CreateNamedMutex(const char* name, bool* alreadyExisted) {
    std::lock_guard g(S().m);
    int& count = S().mutexes[name];
    *alreadyExisted = count != 0;
    if (count >= 0) ++count;
    return new HeadlessMutex{name};
}

void ReleaseNamedMutex(MutexHandle) {}

void CloseNamedMutex(MutexHandle m) {
    if (!m) return;
    auto* hm = static_cast<HeadlessMutex*>(m);
    {
        std::lock_guard g(S().m);
        auto it = S().mutexes.find(hm->name);
        if (it != S().mutexes.end() && it->second > 0 && --it->second == 0) S().mutexes.erase(it);
    }
    delete hm;
}

// ---- the process and the machine -----------------------------------------

std::string ModuleFileName() { return S().config.modulePath; }

std::string GetSpecialFolder(SpecialFolder which) {
    return which == SpecialFolder::AppData ? S().config.appDataFolder : S().config.documentsFolder;
}

bool SetWorkingFolder(const std::string& path) { return chdir(MapPath(path).c_str()) == 0; }

bool GetOsBuildNumber(uint32_t* build) {
    *build = S().config.osBuild & 0xFFFF;
    return S().config.osBuildKnown;
}

int ProcessorCount() { return S().config.processors; }
void SetCurrentThreadIdealProcessor(int) {}
DesktopMetrics GetDesktopMetrics() { return S().config.desktop; }

MemoryStatus GetMemoryStatus() { return S().config.memory; }

bool GetSystemDllVersion(const char*, uint16_t version[4]) {
    // A fixed, plausible runtime: 9.0c.
    version[0] = 4; version[1] = 9; version[2] = 0; version[3] = 904;
    return true;
}

bool ReadOwnResource(const char* type, int id, std::vector<unsigned char>* out) {
    const auto& c = S().config;
    if (std::strcmp(type, "QV_RES") != 0 || id != 201 || !c.hasQvResource) return false;
    if (!c.qvResource.empty()) {
        *out = c.qvResource;
        return true;
    }
    // As a built program: the length of the module file itself. The
    // headless engine usually has no executable file; 4 then marks it as an
    // ordinary executable.
    int64_t len = FileSize(c.modulePath);
    uint32_t v = len <= 0 ? 4 : static_cast<uint32_t>(len);
    out->assign({uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
    return true;
}

LibraryHandle LoadDll(const char* name, uint32_t* error) {
    std::lock_guard g(S().m);
    for (const auto& missing : S().config.missingDlls)
        if (base::EqualsIgnoreAsciiCase(missing, name)) {
            *error = 126;  // the module could not be found
            return nullptr;
        }
    // A linked library lives as long as the program; its record is the handle.
    for (const auto& d : S().dlls)
        if (base::EqualsIgnoreAsciiCase(d->name, name)) return d.get();
    *error = 126;
    return nullptr;
}

void* DllProcByOrdinal(LibraryHandle lib, int ordinal) {
    if (!lib) return nullptr;
    for (auto& [n, fn] : static_cast<headless::BuiltinDll*>(lib)->ordinals)
        if (n == ordinal) return fn;
    return nullptr;
}

void* DllProcByName(LibraryHandle lib, const char* name) {
    if (!lib) return nullptr;
    for (auto& [n, fn] : static_cast<headless::BuiltinDll*>(lib)->exports)
        if (n == name) return fn;
    return nullptr;
}

void FreeDll(LibraryHandle) {}

std::string SystemErrorText(uint32_t error) {
    return error == 126 ? "The specified module could not be found.\r\n" : "";
}

bool StartProgram(const std::string& program, const std::vector<std::string>& args) {
    std::lock_guard g(S().m);
    S().launches.push_back({program, args, false});
    return true;
}

bool ShellOpen(const std::string& file, const std::string& parameters) {
    std::lock_guard g(S().m);
    S().launches.push_back({file, {parameters}, true});
    return true;
}

bool ShellOpenAndWait(const std::string& file, const std::string& parameters) {
    std::lock_guard g(S().m);
    S().launches.push_back({file, {parameters}, true});
    return true;
}

bool FindAssociatedProgram(const std::string& file, std::string* program) {
    std::lock_guard g(S().m);
    const size_t dot = file.rfind('.');
    if (dot == std::string::npos) return false;
    for (const auto& [ending, prog] : S().config.associations) {
        if (base::EqualsIgnoreAsciiCase(file.substr(dot), ending)) {
            *program = prog;
            return true;
        }
    }
    return false;
}

bool ReadRegistryValue(int root, const std::string& subkey, const char* valueName, std::string* out, size_t cap) {
    std::lock_guard g(S().m);
    auto it = S().registry.find(headless::RegistryKey(root, subkey, valueName ? valueName : ""));
    if (it == S().registry.end() || it->second.size() > cap) return false;
    *out = it->second;
    return true;
}

bool CanWriteInFolder(const std::string& folder) {
    if (!S().config.folderWritable) return false;
    std::string tmpl = MapPath(folder);
    if (!tmpl.empty() && tmpl.back() != '/') tmpl += '/';
    tmpl += "iniXXXXXX";
    int fd = mkstemp(tmpl.data());
    if (fd < 0) return false;
    close(fd);
    unlink(tmpl.c_str());
    return true;
}

void DisableDesktopComposition() {}
void ComInitialize() {}
void ComUninitialize() {}

}  // namespace platform
