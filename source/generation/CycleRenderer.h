#pragma once

#include "analysis/RegionResampler.h"
#include "generation/CyclePlan.h"
#include "generation/SeamRepairer.h"

#include <juce_audio_basics/juce_audio_basics.h>

/** Renders the cycles of a planned output, any run of them at a time: each
    cycle is its region resampled to the cycle length, with the seams on
    either side of it repaired where the recording never had them. A cycle
    depends only on its own region and its two neighbours', so runs can go to
    different threads, each with a renderer of its own, and a long output can
    be written a block at a time. The renderer keeps what it worked out for
    each region length from one call to the next. */
class CycleRenderer
{
public:
    CycleRenderer (int cycleLength, Seams seams);

    /** Cycles firstCycle .. firstCycle + numCycles - 1, written to the
        channels of destination (one pointer per channel) from frame
        destinationStart on. Calls on several threads may share a destination
        as long as their cycles differ. */
    void render (const juce::AudioBuffer<float>& source,
                 const RegionList& regions,
                 const CyclePlan& plan,
                 int firstCycle,
                 int numCycles,
                 float* const* destination,
                 int destinationStart);

private:
    RegionResampler resampler;
    SeamRepairer repairer;
    Seams seams;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CycleRenderer)
};
