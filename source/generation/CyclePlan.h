#pragma once

#include <cstddef>
#include <vector>

/** What an output strings together: the region each of its cycles is
    resampled from, in order, and the length of every cycle. The output is a
    loop, so the last cycle is followed by the first. */
struct CyclePlan
{
    std::vector<int> regionIndices;
    int cycleLength = 0;
    int numChannels = 0;

    int numCycles() const { return (int) regionIndices.size(); }
    int numFrames() const { return numCycles() * cycleLength; }

    /** The region of the cycle before cycle k, and after it, round the loop. */
    int regionBefore (int k) const { return regionIndices[(std::size_t) (k > 0 ? k - 1 : numCycles() - 1)]; }
    int regionAfter (int k) const { return regionIndices[(std::size_t) (k + 1 < numCycles() ? k + 1 : 0)]; }
};

/** Whether the seams the recording never had are made continuous, or the
    cycles are joined as they were cut. */
enum class Seams
{
    repaired,
    plain
};
