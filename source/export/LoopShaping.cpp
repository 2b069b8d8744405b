#include "export/LoopShaping.h"

#include <cmath>
#include <random>

namespace
{
constexpr std::uint32_t ditherSeed = 20261216;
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
