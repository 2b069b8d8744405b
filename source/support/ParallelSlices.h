#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <thread>
#include <vector>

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
    task (slice, first, end) on each, the calling thread taking slice 0.
    Returns once every slice is done. The slices never overlap, so a task
    that writes only inside its own slice needs no lock. */
template <typename Task>
void runInNumberedSlices (int count, int numThreads, Task&& task)
{
    const auto slices = std::clamp (numThreads, 1, std::max (count, 1));

    if (slices == 1)
    {
        task (0, 0, count);
        return;
    }

    auto sliceStart = [count, slices] (int slice) { return (int) ((juce::int64) count * slice / slices); };

    std::vector<std::thread> helpers;
    helpers.reserve ((size_t) slices - 1);

    for (int slice = 1; slice < slices; ++slice)
        helpers.emplace_back ([&task, slice, first = sliceStart (slice), end = sliceStart (slice + 1)] { task (slice, first, end); });

    task (0, 0, sliceStart (1));

    for (auto& helper : helpers)
        helper.join();
}

/** The same, for a task (first, end) that does not care which slice it is. */
template <typename Task>
void runInSlices (int count, int numThreads, Task&& task)
{
    runInNumberedSlices (count, numThreads, [&task] (int, int first, int end) { task (first, end); });
}
