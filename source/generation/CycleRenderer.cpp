/*
 * Writes a run of planned cycles channel by channel, each resampled from the source and then, if
 * asked, repaired at both ends using the regions the plan puts beside it.
 */
#include "generation/CycleRenderer.h"

CycleRenderer::CycleRenderer (int cycleLength, Seams seamsToUse)
    : resampler (cycleLength)
    , repairer (cycleLength)
    , seams (seamsToUse)
{
}

void CycleRenderer::render (const juce::AudioBuffer<float>& source,
                            const RegionList& regions,
                            const CyclePlan& plan,
                            int firstCycle,
                            int numCycles,
                            float* const* destination,
                            int destinationStart)
{
    // The resampler and repairer are built for one cycle length, so a plan with another length
    // needs its own renderer.
    jassert (resampler.getTargetLength() == plan.cycleLength);
    const auto numSourceSamples = source.getNumSamples();

    for (int channel = 0; channel < plan.numChannels; ++channel)
    {
        const auto* input = source.getReadPointer (channel);
        // Frames count from the run's first cycle: with firstCycle 3 and destinationStart 0, cycle
        // 3 lands at frame 0.
        auto* cycle = destination[channel] + destinationStart;

        for (int k = firstCycle; k < firstCycle + numCycles; ++k)
        {
            const auto& region = regions[(size_t) plan.regionIndices[(size_t) k]];
            resampler.resample (input, numSourceSamples, region, cycle);

            // The start and the end of a cycle are at most a quarter cycle
            // long each, so the two repairs never overlap.
            if (seams == Seams::repaired)
            {
                // Neighbours come from the plan, not the run, so cycle 0 is repaired against the
                // loop's last region.
                repairer.repairStart (input, numSourceSamples, regions[(size_t) plan.regionBefore (k)], region, cycle);
                repairer.repairEnd (input, numSourceSamples, region, regions[(size_t) plan.regionAfter (k)], cycle);
            }

            cycle += plan.cycleLength;
        }
    }
}
