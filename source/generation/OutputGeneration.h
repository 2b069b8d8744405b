#pragma once

#include "analysis/Region.h"
#include "analysis/SeamJudge.h"
#include "generation/CyclePlan.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <optional>

/** A generated output: the signal, and one record per cycle of it. */
struct GeneratedOutput
{
    juce::AudioBuffer<float> signal;
    RegionList cycles;
};

/** Whether a region can be read from a source of this length: valid and lying
    wholly inside it. Regions detected on an earlier, longer source are
    skipped rather than read past the end. */
bool isUsableRegion (const Region& region, int numSourceSamples);

/** "Flat": every usable region, in order, one cycle each. Nothing when there
    is no usable region, the cycle length is 0 or the source is empty. */
std::optional<CyclePlan> planFlatOutput (const juce::AudioBuffer<float>& source, const RegionList& regions, int cycleLength);

struct RandomRegionsSettings
{
    int firstRegion = 0; // the first region of the range
    int endRegion = 0; // one past the last region of the range
    int count = 0; // cycles to generate
    int cycleLength = 0;
};

/** "Random Regions": count cycles, each drawn with rand() from the usable
    regions of the range, never repeating one of the last (usable / 2)
    draws. One draw gives every channel of its cycle. The generator is seeded
    with srand (seed) first, so one seed gives one output. Nothing when the
    range or count is unusable or holds no usable region. */
std::optional<CyclePlan> planRandomRegionsOutput (const juce::AudioBuffer<float>& source,
                                                  const RegionList& regions,
                                                  const RandomRegionsSettings& settings,
                                                  unsigned int seed);

/** The planned output, whole: every cycle resampled to the cycle length and
    joined, with the seams the recording never had repaired (see
    SeamRepairer), on every core. */
GeneratedOutput renderOutput (const juce::AudioBuffer<float>& source, const RegionList& regions, const CyclePlan& plan, Seams seams = Seams::repaired);

/** Every seam of the planned loop, the wrap (frame 0) first, each marked
    natural when its two cycles were neighbours in the recording, and how
    far a repair reaches either side of the others. */
SeamLayout seamsOf (const RegionList& regions, const CyclePlan& plan);

/** How many seams of the planned loop, the wrap included, a repair changes. */
int countRepairedSeams (const juce::AudioBuffer<float>& source, const RegionList& regions, const CyclePlan& plan);
