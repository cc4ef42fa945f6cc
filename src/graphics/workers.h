// workers.h -- the pixel worker threads. Each worker owns a job block and
// three auto-reset events (start, accepted, done). The calling thread fills
// a worker's block, signals start and waits for accepted before it moves to
// the next worker, then waits for every done: it is blocked for the whole
// job, so the layers the job touches are never seen by two parties at once.
#pragma once
#include <cstdint>

namespace graphics {

inline constexpr int kMaxWorkers = 16;
inline constexpr int kJobBlockWords = 25;

// Job codes; each has a row in the job table (workers.cpp).
enum JobCode : int32_t {
    kJobBlendPlain = 101,      // blend rows through the plain table
    kJobBlendRule = 102,       // the rule table
    kJobBlendAlpha = 103,      // the alpha table
    kJobBlendRuleAlpha = 104,  // the rule-alpha table
    kJobDrawBands = 105,       // a set's recorded drawing, band of rows by band (compose.cpp)
    kJobScaleNearest = 201,    // scale a window's image for presenting, nearest pixel
    kJobScaleBilinear = 202,   // the same, bilinear
    kJobQcgStored = 1000, kJobQcgZlib = 1001, kJobQcgSnappy = 1002, kJobQcgWebp = 1003,
    // Rows of the image command's scalers (image_process.cpp).
    kJobImageScaleNearest = 11, kJobImageScaleBilinear = 21, kJobImageScaleBilinear8 = 29, kJobImageCopyRows = 41,
};

// Words of a job block.
enum JobWord : int {
    kJobWordIndex = 0,     // the worker's index
    kJobWordCode = 1,      // the job code
    kJobWordFirstRow = 2,  // first row of the worker's range
    kJobWordEndRow = 3,    // one past its last row
};

// What a worker is handed: the 25 words and the job's parameter record.
struct JobBlock {
    int32_t words[kJobBlockWords];
    void* params;
    int32_t result;  // the job function's result, 0 success
};
using JobFn = int32_t (*)(const JobBlock& job);
// The job function of a code, or null for a code without a row.
JobFn JobFunction(int32_t code);

// Row range of worker i of n over `rows` rows: [i * rows / n, (i + 1) * rows / n).
struct RowRange {
    int32_t first, end;
};
inline RowRange WorkerRows(int i, int n, int32_t rows) {
    return {int32_t(int64_t(i) * rows / n), int32_t(int64_t(i + 1) * rows / n)};
}

// The number of workers for a machine: min(maximum, max(processors, minimum)).
int WorkerCountFor(int processors, int minimum, int maximum);

// Starts n workers (at most kMaxWorkers; 0 starts none, and the calling
// thread then does every job itself). Stops any running pool first.
void StartWorkers(int n);
// Raises the stop flag, signals every start event and joins the workers.
void StopWorkers();
// Workers running now.
int WorkerCount();

// Hands rows [0, rows) of one job to every worker, split by WorkerRows, and
// waits until all are done. Without workers the calling thread runs the
// whole range. 0 when every part succeeded, else the first failure.
int32_t Dispatch(int32_t code, int32_t rows, void* params);
// Gives the job with params[k] to worker k for k < count (count at most
// WorkerCount()), rows left 0, and waits; results[k] receives each result.
void RunJobs(int32_t code, void* const* params, int count, int32_t* results);

}  // namespace graphics
