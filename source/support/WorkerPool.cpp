/*
 * Spreads numbered slices and launched jobs over one juce::ThreadPool. Slices are tracked by a
 * SliceCount on the caller's stack, launched jobs by a counter in the pool, and each has its own
 * mutex and condition to wait on. The installed pool is a single atomic pointer that an
 * Installation sets and puts back.
 */
#include "support/WorkerPool.h"

#include <algorithm>
#include <atomic>

namespace
{
std::atomic<WorkerPool*> installedPool { nullptr };

int threadsFor (int numThreads)
{
    return numThreads > 0 ? numThreads : std::max (1, juce::SystemStats::getNumCpus());
}

/** Counts down the slices still running, and lets the caller wait for 0. */
class SliceCount
{
public:
    explicit SliceCount (int count)
        : remaining (count)
    {
    }

    void done()
    {
        // Notifying under the lock keeps the waiter from returning, and destroying this object,
        // before notify_all is through.
        const std::lock_guard<std::mutex> lock (mutex);

        if (--remaining == 0)
            zero.notify_all();
    }

    void wait()
    {
        std::unique_lock<std::mutex> lock (mutex);
        zero.wait (lock, [this] { return remaining == 0; });
    }

private:
    std::mutex mutex;
    std::condition_variable zero;
    int remaining;
};
}

WorkerPool::WorkerPool (int numThreads)
    : pool (threadsFor (numThreads))
{
}

WorkerPool::~WorkerPool()
{
    // A job is never cut short: a save in progress is written to its end.
    waitForLaunchedJobs();
}

void WorkerPool::launch (std::function<void()> job)
{
    {
        // Counted before the job is queued, so a wait right after launch cannot find zero while
        // the job is pending.
        const std::lock_guard<std::mutex> lock (mutex);
        ++numLaunched;
    }

    pool.addJob ([this, job = std::move (job)] {
        job();

        const std::lock_guard<std::mutex> lock (mutex);
        --numLaunched;
        finished.notify_all();
    });
}

void WorkerPool::waitForLaunchedJobs()
{
    std::unique_lock<std::mutex> lock (mutex);
    finished.wait (lock, [this] { return numLaunched == 0; });
}

void WorkerPool::runInNumberedSlices (int count, int numSlices, const std::function<void (int, int, int)>& task)
{
    const auto slices = std::clamp (numSlices, 1, std::max (count, 1));
    // For 10 items in 3 slices the starts are 0, 3, 6 and 10. The 64-bit product keeps large
    // counts from overflowing.
    const auto sliceStart = [count, slices] (int slice) { return (int) ((juce::int64) count * slice / slices); };
    SliceCount running (slices - 1);

    for (int slice = 1; slice < slices; ++slice)
    {
        // The references stay valid because the caller does not return before running.wait() has
        // seen every slice done.
        pool.addJob ([&task, &running, slice, first = sliceStart (slice), end = sliceStart (slice + 1)] {
            task (slice, first, end);
            running.done();
        });
    }

    task (0, 0, sliceStart (1));
    running.wait();
}

WorkerPool* WorkerPool::getInstalled()
{
    return installedPool.load();
}

WorkerPool::Installation::Installation (WorkerPool& pool)
    : previous (installedPool.exchange (&pool))
{
}

// Nested installations must end in reverse order, or an outer pool's pointer is restored wrongly.
WorkerPool::Installation::~Installation()
{
    installedPool.store (previous);
}
