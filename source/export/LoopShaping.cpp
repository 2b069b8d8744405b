#include "export/LoopShaping.h"

#include <cmath>
#include <random>

namespace
{
constexpr std::uint32_t ditherSeed = 20261216;
}

juce::AudioBuffer<float> mixToMono (const juce::AudioBuffer<float>& loop)
{
    juce::AudioBuffer<float> mono (1, loop.getNumSamples());
    const auto numChannels = loop.getNumChannels();
    auto* out = mono.getWritePointer (0);

    for (int i = 0; i < loop.getNumSamples(); ++i)
    {
        auto sum = 0.0;

        for (int channel = 0; channel < numChannels; ++channel)
            sum += loop.getSample (channel, i);

        out[i] = numChannels > 0 ? (float) (sum / numChannels) : 0.0f;
    }

    return mono;
}

juce::AudioBuffer<float> duplicateToStereo (const juce::AudioBuffer<float>& loop)
{
    juce::AudioBuffer<float> stereo (2, loop.getNumSamples());

    for (int channel = 0; channel < 2; ++channel)
        stereo.copyFrom (channel, 0, loop, 0, 0, loop.getNumSamples());

    return stereo;
}

float peakOf (const juce::AudioBuffer<float>& loop)
{
    auto peak = 0.0f;

    for (int channel = 0; channel < loop.getNumChannels(); ++channel)
        peak = std::max (peak, loop.getMagnitude (channel, 0, loop.getNumSamples()));

    return peak;
}

void normalizePeak (juce::AudioBuffer<float>& loop, double decibels)
{
    const auto peak = peakOf (loop);

    if (peak > 0.0f)
        loop.applyGain ((float) (juce::Decibels::decibelsToGain (decibels, -1000.0) / peak));
}

Quantizer::Quantizer (int bits, Dither ditherToUse, int numChannels, int numFrames)
    : steps (std::ldexp (1.0, bits - 1))
    , dither (ditherToUse)
{
    // Channel c's dither starts where channel c - 1's ends: two draws a frame.
    std::mt19937 random (ditherSeed);

    for (int channel = 0; channel < numChannels; ++channel)
    {
        channelRandom.push_back (random);

        if (dither == Dither::tpdf && channel + 1 < numChannels)
            for (int i = 0; i < 2 * numFrames; ++i)
                uniform (random);
    }
}

void Quantizer::process (juce::AudioBuffer<float>& block, int numFrames)
{
    for (int channel = 0; channel < block.getNumChannels(); ++channel)
    {
        auto* samples = block.getWritePointer (channel);
        auto& random = channelRandom[(size_t) channel];

        for (int i = 0; i < numFrames; ++i)
        {
            // The difference of two uniform values: triangular, one step wide
            // on either side of zero.
            const auto noise = dither == Dither::tpdf ? uniform (random) - uniform (random) : 0.0;
            const auto rounded = std::round ((double) samples[i] * steps + noise);
            samples[i] = (float) (juce::jlimit (-steps, steps - 1.0, rounded) / steps);
        }
    }
}

void quantize (juce::AudioBuffer<float>& loop, int bits, Dither dither)
{
    Quantizer (bits, dither, loop.getNumChannels(), loop.getNumSamples()).process (loop, loop.getNumSamples());
}
