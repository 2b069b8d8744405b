#pragma once

#include "support/WorkerPool.h"

#include <algorithm>

namespace detail
{
/** The cores work on this thread may spread over; 0 for all of them. */
inline thread_local int coreShare = 0;
}

/** Every core of the machine, or this thread's share of them while a
    ScopedCoreShare is alive on it. */
inline int numberOfCores()
{
    return detail::coreShare > 0 ? detail::coreShare : std::max (1, juce::SystemStats::getNumCpus());
}

/** Limits the threads that work started on this thread spreads over, so that
    several jobs at once share the machine instead of each claiming all of
    it. Results never depend on the number of threads. */
class ScopedCoreShare
{
public:
    explicit ScopedCoreShare (int cores)
        : previous (detail::coreShare)
    {
        detail::coreShare = std::max (1, cores);
    }
    ~ScopedCoreShare() { detail::coreShare = previous; }

private:
    int previous;

    JUCE_DECLARE_NON_COPYABLE (ScopedCoreShare)
};

/** Splits [0, count) into at most numThreads contiguous slices and runs
    task (slice, first, end) on each, on the installed WorkerPool, the
    calling thread taking slice 0. Returns once every slice is done. The
    slices never overlap, so a task that writes only inside its own slice
    needs no lock. Without a pool, or on one of its own threads, the same
    slices run here one after another: results never depend on the threads. */
template <typename Task>
void runInNumberedSlices (int count, int numThreads, Task&& task)
{
    auto* pool = WorkerPool::getInstalled();
    const auto slices = std::clamp (numThreads, 1, std::max (count, 1));

    if (pool != nullptr && slices > 1 && juce::ThreadPoolJob::getCurrentThreadPoolJob() == nullptr)
    {
        pool->runInNumberedSlices (count, slices, task);
        return;
    }

    for (int slice = 0; slice < slices; ++slice)
        task (slice, (int) ((juce::int64) count * slice / slices), (int) ((juce::int64) count * (slice + 1) / slices));
}

/** The same, for a task (first, end) that does not care which slice it is. */
template <typename Task>
void runInSlices (int count, int numThreads, Task&& task)
{
    runInNumberedSlices (count, numThreads, [&task] (int, int first, int end) { task (first, end); });
}
