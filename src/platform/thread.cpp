// thread.cpp -- threads and events over the C++ library, for both platforms.
#include "platform/thread.h"

#include <chrono>
#include <system_error>

namespace platform {

bool StartThread(Thread& t, ThreadFn fn, void* arg) {
    try {
        t.impl = std::thread(fn, arg);
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

// Joining only when joinable makes a second call, or a call on a thread that never started, do
// nothing.
void JoinThread(Thread& t) {
    if (t.impl.joinable()) t.impl.join();
}

void InitEvent(Event& e, bool manualReset, bool initiallySignalled) {
    std::lock_guard g(e.m);
    e.manualReset = manualReset;
    e.signalled = initiallySignalled;
}

void SetEvent(Event& e) {
    {
        std::lock_guard g(e.m);
        e.signalled = true;
    }
    // A manual-reset event stays signalled, so every waiter may pass; an auto-reset one wakes a
    // single waiter.
    if (e.manualReset) e.cv.notify_all();
    else e.cv.notify_one();
}

void ResetEvent(Event& e) {
    std::lock_guard g(e.m);
    e.signalled = false;
}

void WaitEvent(Event& e) {
    std::unique_lock g(e.m);
    e.cv.wait(g, [&] { return e.signalled; });
    // Clearing under the same lock lets only one waiter consume an auto-reset signal.
    if (!e.manualReset) e.signalled = false;
}

bool WaitEventFor(Event& e, uint32_t ms) {
    std::unique_lock g(e.m);
    // With ms 0 this only tests the current state; the predicate is checked again after the
    // timeout.
    if (!e.cv.wait_for(g, std::chrono::milliseconds(ms), [&] { return e.signalled; })) return false;
    if (!e.manualReset) e.signalled = false;
    return true;
}

}  // namespace platform
