#include "generation/ShortTermLoudnessMeter.h"

#include <cmath>
#include <numeric>

double lufsOf (double meanPower)
{
    return -0.691 + 10.0 * std::log10 (std::max (meanPower, 1e-12));
}

ShortTermLoudnessMeter::ShortTermLoudnessMeter (int numChannels, int sampleRate, double windowSeconds, double hopSeconds)
    : window (std::max (1, (int) std::lround (windowSeconds * sampleRate)))
    , hop (std::max (1, (int) std::lround (hopSeconds * sampleRate)))
    , shelves ((size_t) numChannels)
    , highPasses ((size_t) numChannels)
    , recent (2 * (size_t) window, 0.0)
    , runPower ((size_t) framesPerRun)
    , framesToNextWindow (window)
{
    // A Hann-weighted window: at idle a 50 ms window holds under two firings,
    // and a flat one would rise and fall with where they fall in it.
    for (int i = 0; i < window; ++i)
        weights.push_back (0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * (i + 0.5) / window));

    totalWeight = std::accumulate (weights.begin(), weights.end(), 0.0);

    for (size_t channel = 0; channel < shelves.size(); ++channel)
    {
        shelves[channel].setCoefficients (dsp::kWeightingShelf (sampleRate));
        highPasses[channel].setCoefficients (dsp::kWeightingHighPass (sampleRate));
    }
}

void ShortTermLoudnessMeter::add (const juce::AudioBuffer<float>& block, int start, int numFrames)
{
    for (int done = 0; done < numFrames; done += framesPerRun)
    {
        const auto count = std::min (framesPerRun, numFrames - done);
        weighRun (block, start + done, count);

        for (int i = 0; i < count; ++i)
            addFramePower (runPower[(size_t) i]);
    }
}

void ShortTermLoudnessMeter::weighRun (const juce::AudioBuffer<float>& block, int start, int count)
{
    std::fill (runPower.begin(), runPower.begin() + count, 0.0);
    const auto numChannels = shelves.size();

    // Each frame's power is summed in the order of the channels. Two
    // channels are filtered side by side: each filter waits on its own last
    // output, and the two waits overlap.
    for (size_t channel = 0; channel < numChannels; channel += 2)
    {
        if (channel + 1 == numChannels)
        {
            weighChannel (block.getReadPointer ((int) channel, start), count, channel);
            continue;
        }

        const auto* left = block.getReadPointer ((int) channel, start);
        const auto* right = block.getReadPointer ((int) channel + 1, start);
        auto leftShelf = shelves[channel], rightShelf = shelves[channel + 1];
        auto leftHighPass = highPasses[channel], rightHighPass = highPasses[channel + 1];

        for (int i = 0; i < count; ++i)
        {
            const auto l = leftHighPass.process (leftShelf.process (left[i]));
            const auto r = rightHighPass.process (rightShelf.process (right[i]));
            runPower[(size_t) i] += l * l;
            runPower[(size_t) i] += r * r;
        }

        shelves[channel] = leftShelf;
        shelves[channel + 1] = rightShelf;
        highPasses[channel] = leftHighPass;
        highPasses[channel + 1] = rightHighPass;
    }
}

void ShortTermLoudnessMeter::weighChannel (const float* x, int count, size_t channel)
{
    auto shelf = shelves[channel];
    auto highPass = highPasses[channel];

    for (int i = 0; i < count; ++i)
    {
        const auto y = highPass.process (shelf.process (x[i]));
        runPower[(size_t) i] += y * y;
    }

    shelves[channel] = shelf;
    highPasses[channel] = highPass;
}

void ShortTermLoudnessMeter::addFramePower (double power)
{
    // Each frame's power is written twice, a window apart, so that the last
    // window always lies in one run.
    recent[slot] = recent[slot + (size_t) window] = power;
    slot = slot + 1 == (size_t) window ? 0 : slot + 1;

    if (--framesToNextWindow > 0)
        return;

    loudness.push_back (lufsOf (std::inner_product (weights.begin(), weights.end(), recent.begin() + (std::ptrdiff_t) slot, 0.0) / totalWeight));
    framesToNextWindow = hop;
}
