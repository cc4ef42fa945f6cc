// workers.cpp -- the pixel worker pool and its job table.
#include "graphics/workers.h"

#include <atomic>
#include <cstring>

#include "platform/system.h"
#include "platform/thread.h"
#include "runtime/frame_state.h"

namespace graphics {

// Job functions of other files of this subsystem.
int32_t QcgPartJob(const JobBlock& job);      // image_qcg.cpp
int32_t BlendRowsJob(const JobBlock& job);    // compose.cpp
int32_t DrawBandsJob(const JobBlock& job);    // compose.cpp
int32_t ScaleNearestJob(const JobBlock& job);   // present.cpp
int32_t ScaleBilinearJob(const JobBlock& job);  // present.cpp
int32_t ImageRowJob(const JobBlock& job);     // image_process.cpp

namespace {

// The job table: one row per code.
struct JobRow {
    int32_t code;
    JobFn fn;
};
constexpr JobRow kJobRows[] = {
    {kJobBlendPlain, BlendRowsJob},
    {kJobBlendRule, BlendRowsJob},
    {kJobBlendAlpha, BlendRowsJob},
    {kJobBlendRuleAlpha, BlendRowsJob},
    {kJobDrawBands, DrawBandsJob},
    {kJobScaleNearest, ScaleNearestJob},
    {kJobScaleBilinear, ScaleBilinearJob},
    {kJobQcgStored, QcgPartJob},
    {kJobQcgZlib, QcgPartJob},
    {kJobQcgSnappy, QcgPartJob},
    {kJobQcgWebp, QcgPartJob},
    {kJobImageScaleNearest, ImageRowJob},
    {kJobImageScaleBilinear, ImageRowJob},
    {kJobImageScaleBilinear8, ImageRowJob},
    {kJobImageCopyRows, ImageRowJob},
};

struct Worker {
    platform::Thread thread;
    platform::Event start, accepted, done;
    JobBlock block;
    int index;  // set before the thread starts, never changed while it runs
};

struct Pool {
    Worker workers[kMaxWorkers];
    int count = 0;
    std::atomic<bool> stopping{false};
    // A process that ends with workers running still joins them.
    ~Pool() { StopWorkers(); }
};
Pool g_pool;

// Looks up the job function by the code word, so a block whose code has no table row yields -1
// instead of calling a null pointer.
void RunBlock(JobBlock& b) {
    const JobFn fn = JobFunction(b.words[kJobWordCode]);
    b.result = fn ? fn(b) : -1;
}

void WorkerLoop(void* arg) {
    Worker& w = *static_cast<Worker*>(arg);
    // Not the block's index word: the dispatching thread may be filling the
    // block already while this thread starts.
    platform::SetCurrentThreadIdealProcessor(w.index);
    for (;;) {
        runtime::g_interlock.workerIdle = 1;
        platform::WaitEvent(w.start);
        runtime::g_interlock.workerIdle = 0;
        // Clears done before accepted is signalled, so the dispatcher's later wait on done only
        // ends when this job finishes, not on an earlier job's signal.
        platform::ResetEvent(w.done);
        platform::SetEvent(w.accepted);
        if (g_pool.stopping.load()) break;
        RunBlock(w.block);
        platform::SetEvent(w.done);
    }
    platform::SetEvent(w.done);
}

void FillBlock(JobBlock& b, int index, int32_t code, RowRange rows, void* params) {
    // Zeroes every word first, so a job sees 0 in any of the 25 words that are not set here.
    std::memset(b.words, 0, sizeof b.words);
    b.words[kJobWordIndex] = index;
    b.words[kJobWordCode] = code;
    b.words[kJobWordFirstRow] = rows.first;
    b.words[kJobWordEndRow] = rows.end;
    b.params = params;
    b.result = 0;
}

// Hands worker i its filled block and waits until it has taken it.
void Hand(int i) {
    Worker& w = g_pool.workers[i];
    platform::SetEvent(w.start);
    platform::WaitEvent(w.accepted);
}

}  // namespace

JobFn JobFunction(int32_t code) {
    for (const JobRow& r : kJobRows)
        if (r.code == code) return r.fn;
    return nullptr;
}

int WorkerCountFor(int processors, int minimum, int maximum) {
    // Example: 2 processors, minimum 4 and maximum 16 give 4; 24 processors give 16.
    const int n = processors > minimum ? processors : minimum;
    return n < maximum ? n : maximum;
}

void StartWorkers(int n) {
    StopWorkers();
    if (n <= 0) return;
    if (n > kMaxWorkers) n = kMaxWorkers;
    g_pool.stopping = false;
    for (int i = 0; i < n; ++i) {
        Worker& w = g_pool.workers[i];
        platform::InitEvent(w.start, false, false);
        platform::InitEvent(w.accepted, false, false);
        platform::InitEvent(w.done, false, true);
        FillBlock(w.block, i, 0, {0, 0}, nullptr);
        w.index = i;
        // When a thread cannot be started, the loop stops and count stays at the workers already
        // running, so StopWorkers and Dispatch use only those.
        if (!platform::StartThread(w.thread, WorkerLoop, &w)) break;
        g_pool.count = i + 1;
    }
}

void StopWorkers() {
    const int n = g_pool.count;
    if (n == 0) return;
    g_pool.stopping = true;
    // Every worker is woken before any join, so no worker is left waiting on start while an
    // earlier one is being joined.
    for (int i = 0; i < n; ++i) platform::SetEvent(g_pool.workers[i].start);
    for (int i = 0; i < n; ++i) platform::JoinThread(g_pool.workers[i].thread);
    g_pool.count = 0;
    g_pool.stopping = false;
    runtime::g_interlock.workerIdle = 1;
}

int WorkerCount() { return g_pool.count; }

int32_t Dispatch(int32_t code, int32_t rows, void* params) {
    const int n = g_pool.count;
    // With no workers, one local block covers the whole range [0, rows) as worker 0 and runs on
    // the calling thread.
    if (n == 0) {
        JobBlock b;
        FillBlock(b, 0, code, {0, rows}, params);
        RunBlock(b);
        return b.result;
    }
    for (int i = 0; i < n; ++i) {
        // Example: 10 rows over 3 workers give [0, 3), [3, 6) and [6, 10).
        FillBlock(g_pool.workers[i].block, i, code, WorkerRows(i, n, rows), params);
        Hand(i);
    }
    int32_t result = 0;
    for (int i = 0; i < n; ++i) {
        platform::WaitEvent(g_pool.workers[i].done);
        // Keeps the first nonzero result in worker order, not in the order the workers finish.
        if (result == 0) result = g_pool.workers[i].block.result;
    }
    return result;
}

void RunJobs(int32_t code, void* const* params, int count, int32_t* results) {
    // Params beyond the running worker count are not run, and their results entries are left
    // unwritten; with no workers nothing runs.
    if (count > g_pool.count) count = g_pool.count;
    for (int i = 0; i < count; ++i) {
        FillBlock(g_pool.workers[i].block, i, code, {0, 0}, params[i]);
        Hand(i);
    }
    for (int i = 0; i < count; ++i) {
        platform::WaitEvent(g_pool.workers[i].done);
        results[i] = g_pool.workers[i].block.result;
    }
}

}  // namespace graphics
