// system_variables.h -- the clock sources of the system-variable getters.
#pragma once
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

}  // namespace vm
