// workers.cpp -- the pixel worker pool.
#include "graphics/workers.h"

#include <condition_variable>
#include <mutex>

#include "platform/thread.h"

namespace graphics {

int32_t QcgPartJob(void* arg);  // image_qcg.cpp

namespace {

struct Worker {
    platform::Thread thread;
    WorkerJob* job = nullptr;  // set by RunJobs, cleared by the worker when done
};

struct Pool {
    std::mutex m;
    std::condition_variable wake, done;
    Worker workers[kMaxWorkers];
    int count = 0;
    int pending = 0;
    bool stop = false;
    // A process that ends with workers running still joins them.
    ~Pool() { StopWorkers(); }
};
Pool g_pool;

struct WorkerStart {
    int index;
};
WorkerStart g_starts[kMaxWorkers];

void WorkerLoop(void* arg) {
    const int index = static_cast<WorkerStart*>(arg)->index;
    Worker& w = g_pool.workers[index];
    std::unique_lock<std::mutex> lock(g_pool.m);
    for (;;) {
        g_pool.wake.wait(lock, [&] { return g_pool.stop || w.job; });
        if (w.job) {
            WorkerJob* job = w.job;
            lock.unlock();
            const JobFn fn = JobFunction(job->code);
            job->result = fn ? fn(job->arg) : -1;
            lock.lock();
            w.job = nullptr;
            if (--g_pool.pending == 0) g_pool.done.notify_all();
            continue;
        }
        if (g_pool.stop) return;
    }
}

}  // namespace

JobFn JobFunction(int32_t code) {
    switch (code) {
        case kJobQcgStored:
        case kJobQcgZlib:
        case kJobQcgSnappy:
        case kJobQcgWebp: return QcgPartJob;
        default: return nullptr;
    }
}

void StartWorkers(int n) {
    StopWorkers();
    if (n < 2) return;
    if (n > kMaxWorkers) n = kMaxWorkers;
    g_pool.stop = false;
    for (int i = 0; i < n; ++i) {
        g_starts[i].index = i;
        if (!platform::StartThread(g_pool.workers[i].thread, WorkerLoop, &g_starts[i])) break;
        g_pool.count = i + 1;
    }
    if (g_pool.count < 2) StopWorkers();
}

void StopWorkers() {
    {
        std::lock_guard<std::mutex> lock(g_pool.m);
        g_pool.stop = true;
    }
    g_pool.wake.notify_all();
    for (int i = 0; i < g_pool.count; ++i) platform::JoinThread(g_pool.workers[i].thread);
    g_pool.count = 0;
    g_pool.stop = false;
}

int WorkerCount() { return g_pool.count; }

void RunJobs(WorkerJob* jobs, int count) {
    if (count > g_pool.count) count = g_pool.count;
    if (count <= 0) return;
    std::unique_lock<std::mutex> lock(g_pool.m);
    g_pool.pending = count;
    for (int i = 0; i < count; ++i) g_pool.workers[i].job = &jobs[i];
    g_pool.wake.notify_all();
    g_pool.done.wait(lock, [] { return g_pool.pending == 0; });
}

}  // namespace graphics
