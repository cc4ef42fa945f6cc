// time.h -- the engine's clock: milliseconds since an arbitrary origin that
// wrap at 2^32 (timeGetTime), sleeping, and the timer resolution.
#pragma once
#include <cstdint>

namespace platform {

uint32_t TimeGetTime();
void Sleep(uint32_t ms);

// Smallest timer period the device supports, and raising/restoring it.
uint32_t TimerPeriodMin();
void TimerBeginPeriod(uint32_t period);
void TimerEndPeriod(uint32_t period);

struct LocalTime {
    uint16_t year, month, dayOfWeek, day, hour, minute, second, milliseconds;
};
LocalTime GetLocalTime();

// Seconds since 1970 (the seed of the run-time library's generator).
int64_t UnixTime();

}  // namespace platform
