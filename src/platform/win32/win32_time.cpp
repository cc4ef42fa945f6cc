// win32_time.cpp -- the engine's clock on Windows: the multimedia timer and the local time.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>
#include <mmsystem.h>

#include <ctime>

#include "platform/time.h"

namespace platform {

uint32_t TimeGetTime() { return static_cast<uint32_t>(::timeGetTime()); }

void Sleep(uint32_t ms) { ::Sleep(ms); }
// The worker's sleep is a wait on an auto-reset event that WorkerWake sets.
static HANDLE WorkerWakeEvent() {
    static const HANDLE event = ::CreateEventA(nullptr, FALSE, FALSE, nullptr);
    return event;
}
void WorkerSleep(uint32_t ms) {
    if (HANDLE e = WorkerWakeEvent()) ::WaitForSingleObject(e, ms);
    else ::Sleep(ms);
}
void WorkerWake() {
    if (HANDLE e = WorkerWakeEvent()) ::SetEvent(e);
}
void WorkerAnnounce() {}
void WorkerBegin() {}
void WorkerDone() {}

uint32_t TimerPeriodMin() {
    TIMECAPS caps{};
    if (::timeGetDevCaps(&caps, sizeof caps) != TIMERR_NOERROR) return 1;
    return static_cast<uint32_t>(caps.wPeriodMin);
}

void TimerBeginPeriod(uint32_t period) { ::timeBeginPeriod(period); }
void TimerEndPeriod(uint32_t period) { ::timeEndPeriod(period); }

LocalTime GetLocalTime() {
    SYSTEMTIME st{};
    ::GetLocalTime(&st);
    return LocalTime{st.wYear, st.wMonth, st.wDayOfWeek, st.wDay, st.wHour, st.wMinute, st.wSecond, st.wMilliseconds};
}

int64_t UnixTime() { return static_cast<int64_t>(std::time(nullptr)); }

}  // namespace platform
