#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <thread>
#include <vector>

/** Every core of the machine. */
inline int numberOfCores()
{
    return std::max (1, juce::SystemStats::getNumCpus());
}

/** Splits [0, count) into numThreads contiguous slices and runs
    task (first, end) on each, the calling thread taking the first slice.
    Returns once every slice is done. The slices never overlap, so a task
    that writes only inside its own slice needs no lock. */
template <typename Task>
void runInSlices (int count, int numThreads, Task&& task)
{
    const auto slices = std::clamp (numThreads, 1, std::max (count, 1));

    if (slices == 1)
    {
        task (0, count);
        return;
    }

    auto sliceStart = [count, slices] (int slice) { return (int) ((juce::int64) count * slice / slices); };

    std::vector<std::thread> helpers;
    helpers.reserve ((size_t) slices - 1);

    for (int slice = 1; slice < slices; ++slice)
        helpers.emplace_back ([&task, first = sliceStart (slice), end = sliceStart (slice + 1)] { task (first, end); });

    task (0, sliceStart (1));

    for (auto& helper : helpers)
        helper.join();
}
