// updater_logic.cpp -- the updater's steps: single instance, install checks, running-game check, patch checks, two confirmations, three copies.
#include "updater/updater_logic.h"

#include <cstdio>

#include "updater/updater_config.h"

namespace updater {

namespace {

constexpr size_t kMaxPath = 260;

bool IsLeadByte(unsigned char c) { return c >= 0x81 && c <= 0xFE; }

// Formats a message with up to two string arguments into a bounded buffer.
std::string Format(const char* format, const char* a, const char* b = "") {
    char buf[2048];
    std::snprintf(buf, sizeof buf, format, a, b);
    return buf;
}

void Show(const UpdaterOs& os, const std::string& text, const std::string& caption, unsigned flags) {
    os.messageBox(text.c_str(), caption.c_str(), flags);
}

void NotInstalled(const UpdaterOs& os, const FixedText& caption) {
    Show(os, Format(kTextNotInstalled.sjis, kGameTitle.sjis), caption.sjis, kMbOk | kMbIconError);
}

bool EndsWithSeparator(const std::string& s) {
    bool last = false;
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        last = c == '\\' || c == '/';
        i += IsLeadByte(c) && i + 1 < s.size() ? 2 : 1;
    }
    return last;
}

// The game counts as running when its instance mutex or its folder mutex
// is held (the engine keeps only the folder mutex once it has started), or
// when its main window exists.
bool GameRunning(const UpdaterOs& os, const std::string& folder) {
    bool running = false;
    std::string instance = InstanceNameFor(folder + kGameExecutable);
    std::string folderName = InstanceNameFor(folder);
    for (const std::string& name : {instance, folderName}) {
        bool existed = false;
        void* m = os.createMutex(name.c_str(), &existed);
        if (!m || existed) running = true;
        if (m) os.closeMutex(m);
    }
    return running || os.windowExists(instance.c_str());
}

int Update(const UpdaterOs& os) {
    std::string folder;
    switch (os.readInstallFolder(&folder)) {
        case RegistryResult::kNoKey: NotInstalled(os, kCaptionError1); return 0;
        case RegistryResult::kNoValue: NotInstalled(os, kCaptionError2); return 0;
        case RegistryResult::kOk: break;
    }
    // The installer writes the folder with a final separator; one is added
    // when it is missing, so the file names never run into the folder name.
    if (!folder.empty() && !EndsWithSeparator(folder)) folder += '\\';
    bool installed = !folder.empty();
    for (const char* name : kInstallRequired) installed = installed && os.exists(folder + name);
    // Every path the update touches must fit the system's path limit.
    for (const CopyStep& c : kCopies) installed = installed && (folder + c.to).size() + 12 < kMaxPath;
    if (!installed) {
        NotInstalled(os, kCaptionError3);
        return 0;
    }
    if (GameRunning(os, folder)) {
        Show(os, Format(kTextRunning.sjis, kGameTitle.sjis), kCaptionError.sjis, kMbOk | kMbIconError);
        return 0;
    }
    for (const char* name : kPatchRequired) {
        if (!os.exists(name)) {
            Show(os, kTextPatchIncomplete.sjis, kCaptionError.sjis, kMbOk | kMbIconError);
            return 0;
        }
    }
    std::string caption = Format(kCaptionUpdate.sjis, kGameTitle.sjis);
    for (const FixedText* question : {&kTextConfirmFirst, &kTextConfirmSecond}) {
        if (os.messageBox(Format(question->sjis, kVersionText).c_str(), caption.c_str(),
                          kMbYesNo | kMbIconInformation) != kIdYes) {
            Show(os, kTextCancelled.sjis, kCaptionCancelled.sjis, kMbOk | kMbIconInformation);
            return 0;
        }
    }
    bool allCopied = true;
    for (const CopyStep& c : kCopies) allCopied = SafeCopy(os, c.from, folder + c.to) && allCopied;
    if (allCopied)
        Show(os, Format(kTextDone.sjis, kVersionText, kVersionText), kCaptionDone.sjis, kMbOk | kMbIconInformation);
    else
        Show(os, kTextFailed.sjis, kCaptionFailed.sjis, kMbOk | kMbIconError);
    return 0;
}

}  // namespace

std::string InstanceNameFor(const std::string& path) {
    std::string s = path;
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (IsLeadByte(c) && i + 1 < s.size()) {
            i += 2;
            continue;
        }
        if (c >= 'A' && c <= 'Z') s[i] = static_cast<char>(c - 'A' + 'a');
        if (c == '\\') s[i] = ':';
        ++i;
    }
    return s;
}

bool SafeCopy(const UpdaterOs& os, const std::string& from, const std::string& to) {
    if (os.exists(to) && os.isReadOnly(to)) return false;
    const std::string temp = to + ".updating";
    int64_t size = os.fileSize(from);
    bool ok = size >= 0 && os.copyFile(from, temp) && os.fileSize(temp) == size && os.replaceFile(temp, to);
    if (!ok && os.exists(temp)) os.deleteFile(temp);
    return ok;
}

int RunUpdater(const UpdaterOs& os) {
    bool existed = false;
    void* mutex = os.createMutex(kMutexName, &existed);
    if (!mutex) return 0;
    if (!existed) Update(os);
    os.closeMutex(mutex);
    return 0;
}

}  // namespace updater
