#include "generation/OutputGeneration.h"

#include "analysis/ParallelSlices.h"
#include "analysis/RegionResampler.h"
#include "analysis/Signal.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

bool isUsableRegion (const Region& region, int numSourceSamples)
{
    return region.isValid
           && region.startSample >= 0
           && region.numSamples >= 0
           && (juce::int64) region.startSample + region.numSamples <= numSourceSamples
           && region.startSample < numSourceSamples;
}

namespace
{
/** The indices of the usable regions first..end-1, in order: entry p is the
    p-th usable region of the range. */
std::vector<int> usableRegionIndices (const juce::AudioBuffer<float>& source, const RegionList& regions, int first, int end)
{
    std::vector<int> indices;

    for (int r = first; r < end; ++r)
        if (isUsableRegion (regions[(size_t) r], source.getNumSamples()))
            indices.push_back (r);

    return indices;
}

/** The draws of Random Regions, one per output cycle: each differs from the
    previous repeatWindow draws. Every channel of a cycle comes from the one
    entry drawn, so the stereo image stays the recording's. Some entry is
    always allowed (numEntries - repeatWindow >= 1), and rand() reaches every
    entry, so the redraw loop ends. */
std::vector<int> drawPicks (int numEntries, int count, unsigned int seed)
{
    const auto repeatWindow = numEntries / 2;
    std::vector<int> recentPicks;
    recentPicks.reserve ((size_t) repeatWindow + 1);
    std::vector<int> picks;
    picks.reserve ((size_t) count);
    std::srand (seed);

    for (int k = 0; k < count; ++k)
    {
        auto pick = std::rand() % numEntries;

        while (std::find (recentPicks.begin(), recentPicks.end(), pick) != recentPicks.end())
            pick = std::rand() % numEntries;

        recentPicks.push_back (pick);

        if ((int) recentPicks.size() > repeatWindow)
            recentPicks.erase (recentPicks.begin());

        picks.push_back (pick);
    }

    return picks;
}

/** The cycle records of an output: count cycles of cycleLength samples. */
RegionList makeCycleList (int count, int cycleLength)
{
    RegionList cycles ((size_t) count);

    for (int k = 0; k < count; ++k)
    {
        cycles[(size_t) k].startSample = k * cycleLength;
        cycles[(size_t) k].isValid = true;
        cycles[(size_t) k].numSamples = cycleLength;
    }

    return cycles;
}

/** Sizes that fit the 32-bit sample counts of a buffer. */
bool fitsInABuffer (juce::int64 numSamples)
{
    return numSamples <= std::numeric_limits<int>::max();
}
}

std::optional<FlatPlan> planFlatOutput (const juce::AudioBuffer<float>& source, const RegionList& regions, int cycleLength)
{
    if (regions.empty() || cycleLength <= 0 || source.getNumSamples() == 0 || source.getNumChannels() == 0)
        return std::nullopt;

    FlatPlan plan;
    plan.regionIndices = usableRegionIndices (source, regions, 0, (int) regions.size());
    plan.cycleLength = cycleLength;
    plan.numChannels = source.getNumChannels();

    if (plan.regionIndices.empty() || ! fitsInABuffer ((juce::int64) plan.numCycles() * cycleLength))
        return std::nullopt;

    return plan;
}

void renderFlatCycles (const juce::AudioBuffer<float>& source,
                       const RegionList& regions,
                       const FlatPlan& plan,
                       int firstCycle,
                       int numCycles,
                       RegionResampler& resampler,
                       float* const* destination,
                       int destinationStart)
{
    jassert (resampler.getTargetLength() == plan.cycleLength);

    for (int channel = 0; channel < plan.numChannels; ++channel)
    {
        const auto* input = source.getReadPointer (channel);
        auto* output = destination[channel] + destinationStart;

        for (int k = firstCycle; k < firstCycle + numCycles; ++k)
        {
            resampler.resample (input, source.getNumSamples(), regions[(size_t) plan.regionIndices[(size_t) k]], output);
            output += plan.cycleLength;
        }
    }
}

std::optional<GeneratedOutput> generateFlatOutput (const juce::AudioBuffer<float>& source, const RegionList& regions, int cycleLength)
{
    const auto plan = planFlatOutput (source, regions, cycleLength);

    if (! plan.has_value())
        return std::nullopt;

    GeneratedOutput output;
    allocateSignal (output.signal, plan->numChannels, plan->numFrames());
    // Cycles are independent: each core resamples a run of them into its own
    // stretch of the output, through channel pointers taken here once.
    const auto* channels = output.signal.getArrayOfWritePointers();

    runInSlices (plan->numCycles(), numberOfCores(), [&] (int first, int end) {
        RegionResampler resampler (plan->cycleLength);
        renderFlatCycles (source, regions, *plan, first, end - first, resampler, channels, first * plan->cycleLength);
    });
    output.cycles = makeCycleList (plan->numCycles(), cycleLength);
    return output;
}

std::optional<GeneratedOutput> generateRandomRegionsOutput (const juce::AudioBuffer<float>& source,
                                                            const RegionList& regions,
                                                            const RandomRegionsSettings& settings,
                                                            unsigned int seed)
{
    const auto lo = settings.firstRegion;
    const auto hi = settings.endRegion;
    const auto count = settings.count;
    const auto n = std::max (settings.cycleLength, 0);

    // The range's end is exclusive, and the last region never takes part.
    if (! (0 <= lo && lo < hi && hi < (int) regions.size() && count >= 1))
        return std::nullopt;

    const auto numChannels = source.getNumChannels();
    const auto pool = usableRegionIndices (source, regions, lo, hi);

    if (pool.empty() || ! fitsInABuffer ((juce::int64) count * n))
        return std::nullopt;

    // Only the regions drawn are resampled, each straight into its place: the
    // same region resampled again gives the same samples.
    const auto picks = drawPicks ((int) pool.size(), count, seed);

    GeneratedOutput output;
    allocateSignal (output.signal, numChannels, count * n);
    RegionResampler resampler (n);

    for (int k = 0; k < count && n > 0; ++k)
    {
        const auto& region = regions[(size_t) pool[(size_t) picks[(size_t) k]]];

        for (int channel = 0; channel < numChannels; ++channel)
            resampler.resample (source.getReadPointer (channel), source.getNumSamples(), region, output.signal.getWritePointer (channel, k * n));
    }

    output.cycles = makeCycleList (count, n);
    return output;
}
