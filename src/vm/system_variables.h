// system_variables.h -- the clock sources of the system-variable getters,
// and the key indexes the input system variables address.
#pragma once
#include <cstdint>

#include "platform/time.h"

namespace vm {

// Where system variable 0 reads the local time (tests set a fixed day).
using LocalTimeSource = platform::LocalTime (*)();

struct SystemVariableClocks {
    LocalTimeSource localTime = platform::GetLocalTime;
    platform::LocalTime startTime{};  // system variable 0, elements 8-15
};
extern SystemVariableClocks g_systemClocks;
// Remembers the time of engine start (system variable 0, elements 8-15).
void RecordStartTime();
// Back to the values at process load: the system's local time, no start time.
void ResetSystemVariableClocks();

// The key index an input system variable (144, 147-414) addresses with an
// element, or -1 when it addresses none.
int64_t InputKeyIndex(int32_t number, int64_t element);
// Writes an input system variable: frame counters by the key-counter rule,
// press counters as given. Other numbers and elements are ignored.
void WriteInputVariable(int32_t number, int64_t element, int64_t value);
inline bool InputVariable(int32_t number) { return number == 144 || (number >= 147 && number <= 414); }

}  // namespace vm
