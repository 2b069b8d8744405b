#include "generation/OutputGeneration.h"

#include "analysis/Signal.h"
#include "generation/CycleRenderer.h"
#include "generation/SeamRepairer.h"
#include "support/ParallelSlices.h"
#include "support/SignalMemory.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>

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

    // rand() is one sequence for the whole process: outputs planned at once
    // on several threads (a batch's jobs) would interleave their draws. The
    // seed and every draw of one output are taken under one lock, so each
    // gets exactly the sequence srand (seed) starts.
    static std::mutex randLock;
    const std::lock_guard<std::mutex> lock (randLock);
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

std::optional<CyclePlan> planFlatOutput (const juce::AudioBuffer<float>& source, const RegionList& regions, int cycleLength)
{
    if (regions.empty() || cycleLength <= 0 || source.getNumSamples() == 0 || source.getNumChannels() == 0)
        return std::nullopt;

    CyclePlan plan;
    plan.regionIndices = usableRegionIndices (source, regions, 0, (int) regions.size());
    plan.cycleLength = cycleLength;
    plan.numChannels = source.getNumChannels();

    if (plan.regionIndices.empty() || ! fitsInABuffer ((juce::int64) plan.numCycles() * cycleLength))
        return std::nullopt;

    return plan;
}

std::optional<CyclePlan> planRandomRegionsOutput (const juce::AudioBuffer<float>& source,
                                                  const RegionList& regions,
                                                  const RandomRegionsSettings& settings,
                                                  unsigned int seed)
{
    const auto lo = settings.firstRegion;
    const auto hi = settings.endRegion;
    const auto count = settings.count;

    // The range's end is exclusive, and the last region never takes part.
    if (! (0 <= lo && lo < hi && hi < (int) regions.size() && count >= 1))
        return std::nullopt;

    const auto pool = usableRegionIndices (source, regions, lo, hi);
    CyclePlan plan;
    plan.cycleLength = std::max (settings.cycleLength, 0);
    plan.numChannels = source.getNumChannels();

    if (pool.empty() || ! fitsInABuffer ((juce::int64) count * plan.cycleLength))
        return std::nullopt;

    for (const auto pick : drawPicks ((int) pool.size(), count, seed))
        plan.regionIndices.push_back (pool[(size_t) pick]);

    return plan;
}

GeneratedOutput renderOutput (const juce::AudioBuffer<float>& source, const RegionList& regions, const CyclePlan& plan, Seams seams)
{
    GeneratedOutput output;
    allocateSignal (output.signal, plan.numChannels, plan.numFrames());

    // Cycles are independent: each core renders a run of them into its own
    // stretch of the output, through channel pointers taken here once.
    if (plan.numFrames() > 0)
    {
        const auto* channels = output.signal.getArrayOfWritePointers();

        runInSlices (plan.numCycles(), numberOfCores(), [&] (int first, int end) {
            CycleRenderer renderer (plan.cycleLength, seams);
            renderer.render (source, regions, plan, first, end - first, channels, first * plan.cycleLength);
        });
    }

    output.cycles = makeCycleList (plan.numCycles(), plan.cycleLength);
    return output;
}

SeamLayout seamsOf (const RegionList& regions, const CyclePlan& plan)
{
    SeamLayout layout { {}, SeamRepairer::reachFor (plan.cycleLength) };

    for (int k = 0; k < plan.numCycles(); ++k)
        layout.seams.push_back ({ k * plan.cycleLength, SeamRepairer::isNatural (regions[(size_t) plan.regionBefore (k)], regions[(size_t) plan.regionIndices[(size_t) k]]) });

    return layout;
}

int countRepairedSeams (const juce::AudioBuffer<float>& source, const RegionList& regions, const CyclePlan& plan)
{
    SeamRepairer repairer (plan.cycleLength);
    auto repaired = 0;

    for (int k = 0; k < plan.numCycles(); ++k)
        if (repairer.fadeFor (regions[(size_t) plan.regionIndices[(size_t) k]], regions[(size_t) plan.regionAfter (k)], source.getNumSamples()).length() > 0)
            ++repaired;

    return repaired;
}
