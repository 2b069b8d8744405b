#include "generation/PlannedLoopSamples.h"

#include "support/ParallelSlices.h"

namespace
{
// Reads run over a window at least this long, so that the short reads a
// resampler makes seldom render a cycle twice.
constexpr int minimumWindowFrames = 1 << 17;
}

PlannedLoopSamples::PlannedLoopSamples (const juce::AudioBuffer<float>& sourceToRead, const RegionList& regionList, const CyclePlan& loopPlan, Seams seams)
    : source (sourceToRead)
    , regions (regionList)
    , plan (loopPlan)
    , pointers ((size_t) loopPlan.numChannels)
{
    for (int core = 0; core < numberOfCores(); ++core)
        renderers.push_back (std::make_unique<CycleRenderer> (plan.cycleLength, seams));
}

const float* const* PlannedLoopSamples::read (int start, int numFrames)
{
    if (start < windowStart || start + numFrames > windowEnd)
    {
        const auto firstCycle = start / plan.cycleLength;
        const auto end = start + std::max (numFrames, minimumWindowFrames);
        const auto endCycle = std::min (plan.numCycles(), (end + plan.cycleLength - 1) / plan.cycleLength);
        renderWindow (firstCycle, endCycle - firstCycle);
    }

    for (int channel = 0; channel < plan.numChannels; ++channel)
        pointers[(size_t) channel] = window.getReadPointer (channel, start - windowStart);

    return pointers.data();
}

void PlannedLoopSamples::renderWindow (int firstCycle, int numCycles)
{
    window.setSize (plan.numChannels, numCycles * plan.cycleLength, false, false, true);
    const auto* channels = window.getArrayOfWritePointers();

    // Each core renders a run of the window's cycles with a renderer of its own.
    runInNumberedSlices (numCycles, (int) renderers.size(), [&] (int slice, int first, int end) {
        renderers[(size_t) slice]->render (source, regions, plan, firstCycle + first, end - first, channels, first * plan.cycleLength);
    });

    windowStart = firstCycle * plan.cycleLength;
    windowEnd = windowStart + numCycles * plan.cycleLength;
}
