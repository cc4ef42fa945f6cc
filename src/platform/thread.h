// thread.h -- threads and events. Both platforms share one implementation on
// top of the C++ library (mingw's posix thread model on Windows), so this is
// only a thin naming layer that keeps the engine's calls in one place.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace platform {

using ThreadFn = void (*)(void* arg);

struct Thread {
    std::thread impl;
};

// Starts fn(arg) on a new thread. False when the thread cannot be created.
bool StartThread(Thread& t, ThreadFn fn, void* arg);
void JoinThread(Thread& t);

// A Win32-style event: manual reset stays signalled until Reset, auto reset
// releases one waiter and clears itself.
struct Event {
    std::mutex m;
    std::condition_variable cv;
    bool signalled = false;
    bool manualReset = false;
};
void InitEvent(Event& e, bool manualReset, bool initiallySignalled);
void SetEvent(Event& e);
void ResetEvent(Event& e);
void WaitEvent(Event& e);
// False on timeout.
bool WaitEventFor(Event& e, uint32_t ms);

}  // namespace platform
