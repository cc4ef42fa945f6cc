// workers.h -- the pixel worker threads: a small pool that runs one job per
// worker while the calling (main) thread waits for all of them.
#pragma once
#include <cstdint>

namespace graphics {

inline constexpr int kMaxWorkers = 16;

// Job codes the workers understand; each has a row in the job table.
enum JobCode : int32_t {
    kJobQcgStored = 1000, kJobQcgZlib = 1001, kJobQcgSnappy = 1002, kJobQcgWebp = 1003,
};
// One job: the code picks the function, which reads arg and returns 0 on
// success (the result comes back in `result`).
struct WorkerJob {
    int32_t code;
    void* arg;
    int32_t result;
};
using JobFn = int32_t (*)(void* arg);
// The table of job functions by code; codes without a function fail (-1).
JobFn JobFunction(int32_t code);

// Starts n workers (at most kMaxWorkers; 0 or 1 start none: the main thread
// does the work). Stops any running pool first.
void StartWorkers(int n);
void StopWorkers();
// Workers running now.
int WorkerCount();
// Gives job k to worker k for k < count (count at most WorkerCount()) and
// waits until every one has finished.
void RunJobs(WorkerJob* jobs, int count);

}  // namespace graphics
