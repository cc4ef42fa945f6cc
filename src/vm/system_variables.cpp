// system_variables.cpp -- the getters of the system variables (numbers
// below 1000). Variables whose owning subsystem is not built yet answer 0 or
// the text their record holds; writable ones read back what was stored.
#include <array>
#include <iterator>
#include <mutex>

#include "base/engine_state.h"
#include "base/qbn_format.h"
#include "platform/system.h"
#include "platform/time.h"
#include "runtime/error_report.h"
#include "runtime/frame_state.h"
#include "runtime/input.h"
#include "runtime/window_records.h"
#include "runtime/object_tree.h"
#include "runtime/settings.h"
#include "save/save_data.h"
#include "vm/control_flow.h"
#include "vm/expr.h"
#include "vm/interpreter.h"
#include "vm/message_text.h"
#include "vm/command_table.h"
#include "vm/script_file.h"
#include "vm/system_variables.h"
#include "vm/variables.h"

namespace vm {

SystemVariableClocks g_systemClocks;

void RecordStartTime() { g_systemClocks.startTime = g_systemClocks.localTime(); }

void ResetSystemVariableClocks() { g_systemClocks = SystemVariableClocks{}; }

namespace {

using base::kVarInt;
using base::kVarReal;
using base::kVarStr;

int Int(SysValue* out, int64_t v) {
    *out = {kVarInt, v, 0, {}};
    return 0;
}
int Str(SysValue* out, std::string_view s) {
    *out = {kVarStr, 0, 0, s};
    return 0;
}

// Unlisted and not yet owned: 0 in the type of its definition.
int GetZero(int32_t n, int64_t, SysValue* out) {
    *out = {g_variables.records[size_t(n)].type, 0, 0, {}};
    return 0;
}

// Writable variables and those of later subsystems: what the record holds.
int GetStored(int32_t n, int64_t element, SysValue* out) {
    const Variable& v = g_variables.records[size_t(n)];
    *out = {v.type, 0, 0, {}};
    if (element < 0 || element >= v.count) return 0;
    if (v.type == kVarInt) out->i = v.ints[size_t(element)];
    else if (v.type == kVarReal) out->r = v.reals[size_t(element)];
    else if (v.type == kVarStr) out->s = v.strs[size_t(element)];
    return 0;
}

int GetDateTime(int32_t, int64_t element, SysValue* out) {
    if (element < 0 || element >= 16) return Int(out, 0);
    const platform::LocalTime t = element < 8 ? g_systemClocks.localTime() : g_systemClocks.startTime;
    const uint16_t f[8] = {t.year, t.month, t.day, t.dayOfWeek, t.hour, t.minute, t.second, t.milliseconds};
    return Int(out, f[element % 8]);
}

int GetClocks(int32_t, int64_t element, SysValue* out) {
    if (element == 0) return Int(out, platform::TimeGetTime());
    if (element >= 1 && element <= 4) return Int(out, runtime::ReadClock(int(element - 1)));
    return Int(out, 0);
}

int GetMemoryTotal(int32_t, int64_t, SysValue* out) { return Int(out, int64_t(platform::GetMemoryStatus().totalBytes)); }
int GetMemoryLoad(int32_t, int64_t, SysValue* out) { return Int(out, platform::GetMemoryStatus().loadPercent); }
int GetMemoryAvailable(int32_t, int64_t, SysValue* out) {
    return Int(out, int64_t(platform::GetMemoryStatus().availableBytes));
}
int GetUnpausedTime(int32_t, int64_t, SysValue* out) { return Int(out, runtime::UnpausedTime()); }
int GetOsVersion(int32_t, int64_t, SysValue* out) { return Int(out, base::g_engine.machine.windowsGeneration); }
int GetGraphicsVersion(int32_t, int64_t, SysValue* out) { return Int(out, base::g_engine.machine.directXVersion); }
int GetSoundEnabled(int32_t, int64_t, SysValue* out) { return Int(out, runtime::g_settings.soundMode != 0); }
int GetReadOnly(int32_t, int64_t, SysValue* out) { return Int(out, base::g_engine.gameFolderReadOnly); }
int GetPi(int32_t, int64_t, SysValue* out) {
    *out = {kVarReal, 0, 3.141592653589793, {}};
    return 0;
}
int GetDebugMode(int32_t, int64_t, SysValue* out) { return Int(out, runtime::g_settings.debugMode); }
int GetArguments(int32_t, int64_t element, SysValue* out) {
    const auto& a = base::g_engine.args;
    return Str(out, element >= 0 && element < base::kArgumentSlots ? std::string_view(a.entry[element]) : "");
}
int GetArgumentCount(int32_t, int64_t, SysValue* out) { return Int(out, base::g_engine.args.count); }
int Get999(int32_t, int64_t, SysValue* out) { return Int(out, 999); }

// 50, 51, 52: the element is a reference (variable × 2^32 + element) to a
// user variable, checked against the table and the variable's elements.
int ResolveReference(int64_t ref, const Variable** v, int64_t* element) {
    const int64_t var = int64_t(uint64_t(ref) >> 32);
    if (var < base::kFirstUserVariable || !VariableExists(var)) {
        runtime::ReportError(runtime::kErrNoSuchVariable, true);
        return -1;
    }
    *v = &g_variables.records[size_t(var)];
    *element = ref & 0xFFFFFFFF;
    if (*element >= (*v)->count) {
        runtime::ReportError(runtime::kErrIndexOutOfRange, true);
        return -1;
    }
    return 0;
}
int GetIndirectInt(int32_t, int64_t ref, SysValue* out) {
    const Variable* v;
    int64_t e;
    if (ResolveReference(ref, &v, &e) != 0) return -1;
    if (v->type == kVarInt) return Int(out, v->ints[size_t(e)]);
    if (v->type == kVarReal) return Int(out, TruncateReal(v->reals[size_t(e)]));
    runtime::ReportError(runtime::kErrIndirectType, true);
    return -1;
}
int GetIndirectReal(int32_t, int64_t ref, SysValue* out) {
    const Variable* v;
    int64_t e;
    if (ResolveReference(ref, &v, &e) != 0) return -1;
    if (v->type == kVarReal) *out = {kVarReal, 0, v->reals[size_t(e)], {}};
    else if (v->type == kVarInt) *out = {kVarReal, 0, double(v->ints[size_t(e)]), {}};
    else return runtime::ReportError(runtime::kErrIndirectType, true), -1;
    return 0;
}
int GetIndirectString(int32_t, int64_t ref, SysValue* out) {
    const Variable* v;
    int64_t e;
    if (ResolveReference(ref, &v, &e) != 0) return -1;
    if (v->type != kVarStr) return runtime::ReportError(runtime::kErrIndirectType, true), -1;
    return Str(out, v->strs[size_t(e)]);
}
int GetReferenceType(int32_t, int64_t ref, SysValue* out) {
    const int64_t var = int64_t(uint64_t(ref) >> 32);
    return Int(out, var >= base::kFirstUserVariable && VariableExists(var) ? g_variables.records[size_t(var)].type : 0);
}
int GetProgramFolder(int32_t, int64_t, SysValue* out) { return Str(out, base::g_engine.paths.gameFolder); }
int GetDataFolder(int32_t, int64_t, SysValue* out) { return Str(out, base::g_engine.paths.dataFolder); }
int GetSaveFolder(int32_t, int64_t, SysValue* out) { return Str(out, save::g_save.folder); }
int GetSaveScheme(int32_t, int64_t, SysValue* out) { return Int(out, save::g_save.scheme); }
int GetAppDataFolder(int32_t, int64_t, SysValue* out) { return Str(out, base::g_engine.paths.appDataFolder); }
int GetDocumentsFolder(int32_t, int64_t, SysValue* out) { return Str(out, base::g_engine.paths.documentsFolder); }
int GetFormatVersion(int32_t, int64_t, SysValue* out) { return Int(out, base::kQbnVersion); }
int GetFrameCount(int32_t, int64_t, SysValue* out) { return Int(out, int64_t(runtime::g_pacer.frameCounter)); }
int GetPassCount(int32_t, int64_t, SysValue* out) { return Int(out, int64_t(runtime::g_pacer.passCounter)); }
int GetScreenBits(int32_t, int64_t, SysValue* out) { return Int(out, base::g_engine.machine.desktopBits); }
int GetScreenWidth(int32_t, int64_t, SysValue* out) { return Int(out, base::g_engine.machine.desktopWidth); }
int GetScreenHeight(int32_t, int64_t, SysValue* out) { return Int(out, base::g_engine.machine.desktopHeight); }
int GetGameValue(int32_t, int64_t, SysValue* out) { return Int(out, g_varHeader.gameValue); }
int GetCharacter(int32_t, int64_t element, SysValue* out) {
    static char c[256];
    const uint8_t b = uint8_t(element);
    c[b] = char(b);
    return Str(out, std::string_view(&c[b], 1));
}

int GetLoopCounter(int32_t, int64_t, SysValue* out) { return Int(out, InnermostLoopCounter()); }

// 53-66: the current call level's parameters (53-59) and its last callee's
// results (60-66). A value beyond its kind's count reads as 0 or "".
int GetCallValue(int32_t n, int64_t element, SysValue* out) {
    const CallFrame* f = CurrentCallFrame();
    const bool results = n >= 60;
    const int which = results ? n - 60 : n - 53;   // 0-2 values, 3 any given, 4-6 given by kind
    *out = {which == 1 ? kVarReal : which == 2 ? kVarStr : kVarInt, 0, 0, {}};
    if (!f || element < 0 || element >= kCallValues) return 0;
    const CallValues& v = results ? f->results : f->params;
    const size_t e = size_t(element);
    switch (which) {
        case 0: if (element < v.intCount) out->i = v.ints[e]; break;
        case 1: if (element < v.realCount) out->r = v.reals[e]; break;
        case 2: if (element < v.strCount) out->s = v.strs[e]; break;
        case 3: out->i = v.intGiven[e] || v.realGiven[e] || v.strGiven[e]; break;
        case 4: out->i = v.intGiven[e]; break;
        case 5: out->i = v.realGiven[e]; break;
        case 6: out->i = v.strGiven[e]; break;
    }
    return 0;
}

// 67-69: the current thread's own parameters, set by THREAD.
int GetThreadParam(int32_t n, int64_t element, SysValue* out) {
    const ScriptThread* t = g_interpreter.currentThread;
    *out = {n == 68 ? kVarReal : n == 69 ? kVarStr : kVarInt, 0, 0, {}};
    if (!t || element < 0 || element >= kThreadParams) return 0;
    if (n == 67) out->i = t->paramInts[element];
    else if (n == 68) out->r = t->paramReals[element];
    else out->s = t->paramStrings[element];
    return 0;
}

int GetSettingsSwitch(int32_t, int64_t, SysValue* out) { return Int(out, runtime::g_playerSettings.scriptSwitch121); }
int GetMessageText(int32_t n, int64_t, SysValue* out) { return Str(out, MessageTextValue(n == 123)); }
int GetThreadName(int32_t, int64_t, SysValue* out) {
    const ScriptThread* t = g_interpreter.currentThread;
    return Str(out, t && t->node ? std::string_view(t->node->name) : std::string_view());
}
int GetTopThreadCount(int32_t, int64_t, SysValue* out) {
    const runtime::ObjectNode* root = runtime::g_objectTrees[runtime::kThreadTree].root;
    return Int(out, root ? root->indexCount : 0);
}

// 14: the dropped-file list; an element not below the count in 15 is an error.
int GetDroppedFile(int32_t, int64_t element, SysValue* out) {
    const Variable& count = g_variables.records[15];
    const int64_t n = count.type == kVarInt && count.count > 0 ? count.ints[0] : 0;
    if (element < 0 || element >= n) return runtime::ReportError(runtime::kErrIndexOutOfRange, true), -1;
    static std::string name;
    {
        std::lock_guard g(base::EngineLock());
        const auto& list = runtime::g_windows.droppedFiles;
        name = size_t(element) < list.size() ? list[size_t(element)] : std::string();
    }
    return Str(out, name);
}

// 133-142: the mouse in each window (133 and 134 both window 0's x).
int GetMouse(int32_t n, int64_t, SysValue* out) {
    const bool y = n >= 138;
    const int w = y ? n - 138 : n == 133 ? 0 : n - 134;
    const runtime::WindowRecord& r = runtime::g_windows.records[w];
    return Int(out, y ? r.mouseY : r.mouseX);
}

}  // namespace

int64_t InputKeyIndex(int32_t n, int64_t element) {
    const uint8_t* table = g_commandDefs.keyTable;
    if (n == 144) return element >= 1 ? element : -1;
    if (n >= 147 && n <= 275) return table[n - 147];
    if (n >= 276 && n <= 279) return element >= 0 && element < runtime::kMaxJoysticks ? runtime::JoystickDirectionIndex(int(element), n - 276) : -1;
    if (n == 280 || n == 414) {
        if (element < 0 || element >= runtime::kMaxJoysticks * runtime::kJoystickButtons) return -1;
        return runtime::JoystickButtonIndex(int(element / 32), int(element % 32));
    }
    if (n >= 281 && n <= 408) return table[n - 281];
    if (n == 409) return table[128];
    if (n >= 410 && n <= 413) return element >= 0 && element < runtime::kMaxJoysticks ? runtime::JoystickDirectionIndex(int(element), n - 410) : -1;
    return -1;
}

void WriteInputVariable(int32_t n, int64_t element, int64_t value) {
    const int64_t index = InputKeyIndex(n, element);
    if (index < 0) return;
    if (n <= 280) runtime::WriteKeyCounter(index, value);
    else runtime::WritePressCounter(index, value);
}

namespace {

int GetKeyFrames(int32_t n, int64_t element, SysValue* out) { return Int(out, runtime::ReadKeyCounter(InputKeyIndex(n, element))); }
int GetKeyPresses(int32_t n, int64_t element, SysValue* out) {
    return Int(out, n == 409 ? 0 : runtime::ReadPressCounter(InputKeyIndex(n, element)));
}
// 415-547: the key index itself.
int GetKeyIndex(int32_t n, int64_t element, SysValue* out) {
    if (n <= 542) return Int(out, g_commandDefs.keyTable[n - 415]);
    if (element < 0) return Int(out, 0);
    if (n <= 546) return Int(out, element < runtime::kMaxJoysticks ? runtime::JoystickDirectionIndex(int(element), n - 543) : 0);
    return Int(out, element < runtime::kMaxJoysticks * runtime::kJoystickButtons ? runtime::JoystickButtonIndex(int(element / 32), int(element % 32)) : 0);
}

// Getters by number; numbers not listed read as 0 (GetZero). Ranges are
// [first, last] inclusive. ORDER: later rows override earlier ones.
struct GetterRow {
    int16_t first, last;
    SysGetter getter;
};
constexpr GetterRow kGetterRows[] = {
    {0, 0, GetDateTime},          // date and time now (0-7) and at start (8-15)
    {1, 1, GetClocks},            // millisecond clock and the four game clocks
    {2, 2, GetOsVersion},         // operating-system version code
    {3, 3, GetGraphicsVersion},   // graphics runtime version
    {4, 4, GetSoundEnabled},      // sound enabled in the configuration
    {5, 5, GetMemoryTotal},       // physical memory in bytes
    {6, 6, GetMemoryLoad},        // memory load in percent
    {7, 7, GetMemoryAvailable},   // available physical memory in bytes
    {9, 9, GetReadOnly},          // game folder read-only
    {10, 10, GetPi},              // pi
    {11, 11, GetDebugMode},       // developer mode
    {12, 12, GetArguments},       // program path and command-line arguments
    {13, 13, GetArgumentCount},   // number of arguments
    {14, 15, GetStored},          // dropped-file list and its count (15 writable)
    {48, 48, GetLoopCounter},     // pass of the innermost LOOP
    {49, 49, Get999},             // the constant 999
    {50, 50, GetIndirectInt},     // indirect integer access
    {51, 51, GetIndirectReal},    // indirect real access
    {52, 52, GetIndirectString},  // indirect string access
    {53, 66, GetCallValue},       // call parameters and results with their given flags
    {67, 69, GetThreadParam},     // the current thread's parameters
    {70, 70, GetReferenceType},   // type of the referenced variable
    {103, 103, GetProgramFolder}, // the program's folder
    {104, 104, GetDataFolder},    // the data folder
    {105, 105, GetSaveFolder},    // the save folder
    {106, 106, GetAppDataFolder}, // application-data folder
    {107, 107, GetDocumentsFolder},  // documents folder
    {108, 108, GetFormatVersion}, // 555
    {109, 109, GetFrameCount},    // frames run
    {110, 110, GetPassCount},     // scheduling passes run
    {111, 111, GetUnpausedTime},  // millisecond clock less the paused time
    {112, 112, GetSaveScheme},    // the save-folder scheme 0-3
    {114, 114, GetScreenBits},    // screen colour depth
    {115, 115, GetScreenWidth},   // screen width
    {116, 116, GetScreenHeight},  // screen height
    {117, 120, GetStored},        // window requests (writable)
    {121, 121, GetSettingsSwitch},  // switch d10 of the settings file
    {122, 123, GetMessageText},   // message text and its width codes (writable)
    {124, 124, GetGameValue},     // the variable-table header's value
    {125, 125, GetThreadName},    // the current thread's name
    {126, 126, GetTopThreadCount},  // threads and folders at the top of the thread tree
    {127, 127, GetCharacter},     // one-byte string of the element
    {128, 131, GetStored},        // current paths of the four trees
    {132, 132, GetStored},        // last menu command (writable)
    {14, 14, GetDroppedFile},     // dropped-file list
    {133, 142, GetMouse},         // mouse position in each window
    {144, 144, GetKeyFrames},     // frame counter by key index
    {145, 146, GetStored},        // last key, last mouse button (writable)
    {147, 280, GetKeyFrames},     // frame counters of keys and joysticks
    {281, 414, GetKeyPresses},    // press counters
    {415, 547, GetKeyIndex},      // key indexes
};

constexpr std::array<SysGetter, base::kFirstUserVariable> MakeGetters() {
    std::array<SysGetter, base::kFirstUserVariable> t{};
    for (SysGetter& g : t) g = GetZero;
    for (const GetterRow& r : kGetterRows)
        for (int n = r.first; n <= r.last; ++n) t[size_t(n)] = r.getter;
    return t;
}

}  // namespace

constinit const std::array<SysGetter, base::kFirstUserVariable> g_systemGetters = MakeGetters();

}  // namespace vm
