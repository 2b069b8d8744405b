#pragma once

#include "analysis/Region.h"
#include "analysis/RegionResampler.h"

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

/** "Flat": every usable region, in order, resampled to cycleLength samples.
    Nothing when there is no usable region, the cycle length is 0 or the
    source is empty. */
std::optional<GeneratedOutput> generateFlatOutput (const juce::AudioBuffer<float>& source, const RegionList& regions, int cycleLength);

/** What "Flat" will string together, for building its output a piece at a
    time instead of whole: the usable regions in order, one cycle each. */
struct FlatPlan
{
    std::vector<int> regionIndices;
    int cycleLength = 0;
    int numChannels = 0;

    int numCycles() const { return (int) regionIndices.size(); }
    int numFrames() const { return numCycles() * cycleLength; }
};

/** Nothing in the same cases as generateFlatOutput. */
std::optional<FlatPlan> planFlatOutput (const juce::AudioBuffer<float>& source, const RegionList& regions, int cycleLength);

/** Cycles firstCycle .. firstCycle + numCycles - 1 of the Flat output: the
    very samples generateFlatOutput puts there, written to the channels of
    destination (one pointer per channel) from frame destinationStart on. The
    resampler's target length is the plan's cycle length; it keeps what it
    worked out from one call to the next. Calls on several threads may share
    a destination buffer as long as their cycles differ: nothing here touches
    the buffer object itself. */
void renderFlatCycles (const juce::AudioBuffer<float>& source,
                       const RegionList& regions,
                       const FlatPlan& plan,
                       int firstCycle,
                       int numCycles,
                       RegionResampler& resampler,
                       float* const* destination,
                       int destinationStart);

struct RandomRegionsSettings
{
    int firstRegion = 0; // the first region of the range
    int endRegion = 0; // one past the last region of the range
    int count = 0; // cycles to generate
    int cycleLength = 0;
};

/** "Random Regions": count cycles, each drawn with rand() from the usable
    regions of the range, never repeating one of the last (usable / 2)
    draws. One draw gives every channel of its cycle. The generator is seeded with srand (seed) first, so one seed gives
    one output. Nothing when the range or count is unusable or holds no
    usable region. */
std::optional<GeneratedOutput> generateRandomRegionsOutput (const juce::AudioBuffer<float>& source,
                                                            const RegionList& regions,
                                                            const RandomRegionsSettings& settings,
                                                            unsigned int seed);
