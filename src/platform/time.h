// time.h -- the engine's clock: milliseconds since an arbitrary origin that
// wrap at 2^32 (timeGetTime), sleeping, and the timer resolution.
#pragma once
#include <cstdint>

namespace platform {

uint32_t TimeGetTime();
void Sleep(uint32_t ms);

// The wait of a worker thread that follows the clock without driving it
// (the sound thread between its ticks). On a real clock it is a sleep. On the
// headless virtual clock it lasts until the clock has moved ms further, and it
// does not move the clock itself: the thread that moves the clock lets the
// worker run its turn at the moment it is due before moving on, so a run
// stays the same from one time to the next.
void WorkerSleep(uint32_t ms);
// Ends the worker's WorkerSleep early on a real clock, or its next one when
// it is not sleeping (the sound thread: a request waits in its ring). On the
// headless virtual clock it does nothing.
void WorkerWake();
// A worker about to be started: the clock waits for its first turn (up to its
// first WorkerSleep) before it moves, so the worker's ticks fall at the same
// moments in every run. The new thread calls WorkerBegin first thing.
void WorkerAnnounce();
void WorkerBegin();
// The worker's last turn is over: the clock need not wait for it any more.
void WorkerDone();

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
