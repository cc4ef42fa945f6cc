// system_variables.h -- the clock sources of the system-variable getters.
#pragma once
#include "platform/time.h"

namespace vm {

// Where system variable 0 reads the local time (tests set a fixed day).
using LocalTimeSource = platform::LocalTime (*)();
extern LocalTimeSource g_localTimeSource;
// Remembers the time of engine start (system variable 0, elements 8-15).
void RecordStartTime();

}  // namespace vm
