#pragma once

#include "export/LoopResampling.h"
#include "export/LoopShaping.h"
#include "generation/OutputGeneration.h"

#include <optional>

/** The program's loops whole in memory, made by the same code that makes
    them for the app and the command line, for the tests that look at a
    whole loop at once. */
namespace fixtures
{
/** A Flat output, planned and rendered as Generate makes it: nothing where
    there is nothing to plan. */
inline std::optional<GeneratedOutput> generateFlatOutput (const juce::AudioBuffer<float>& source, const RegionList& regions, int cycleLength)
{
    const auto plan = planFlatOutput (source, regions, cycleLength);
    return plan.has_value() ? std::optional<GeneratedOutput> (renderOutput (source, regions, *plan)) : std::nullopt;
}

/** A Random Regions output drawn from the seed, as Generate makes it:
    nothing where there is nothing to plan. */
inline std::optional<GeneratedOutput> generateRandomRegionsOutput (const juce::AudioBuffer<float>& source,
                                                                   const RegionList& regions,
                                                                   const RandomRegionsSettings& settings,
                                                                   unsigned int seed)
{
    const auto plan = planRandomRegionsOutput (source, regions, settings, seed);
    return plan.has_value() ? std::optional<GeneratedOutput> (renderOutput (source, regions, *plan)) : std::nullopt;
}

/** The loop resampled to `newLength` as the export resamples it (see
    resampleLoop): nothing when the resampler cannot be set up. */
inline std::optional<juce::AudioBuffer<float>> resampleLoop (const juce::AudioBuffer<float>& loop, int newLength)
{
    juce::AudioBuffer<float> resampled (loop.getNumChannels(), newLength);
    resampled.clear();
    BufferLoopSamples samples (loop);
    int written = 0;

    const auto sink = [&] (juce::AudioBuffer<float>& block, int numFrames) {
        for (int channel = 0; channel < resampled.getNumChannels(); ++channel)
            resampled.copyFrom (channel, written, block, channel, 0, numFrames);

        written += numFrames;
        return true;
    };

    if (! ::resampleLoop (samples, newLength, sink))
        return std::nullopt;

    return resampled;
}

/** The loop rounded as the export rounds it (see Quantizer). */
inline void quantize (juce::AudioBuffer<float>& loop, int bits, Dither dither)
{
    Quantizer (bits, dither, loop.getNumChannels(), loop.getNumSamples()).process (loop, loop.getNumSamples());
}
}
