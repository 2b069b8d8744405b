#include "analysis/RegionValidation.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace
{
constexpr int fftOrder = 10;
constexpr int fftSize = 1 << fftOrder;
constexpr float inverseFftSize = 0.0009765625f; // 1 / 1024, exactly
constexpr float negligible = 0.001f;

bool hasLengthNearMedian (const Region& region, int medianLength, int maxOffset)
{
    const auto length = (juce::int64) region.numSamples;
    return (juce::int64) medianLength - maxOffset < length && length < (juce::int64) medianLength + maxOffset;
}

/** Linear interpolation of the region onto 1024 points. The read position is
    accumulated in single precision, as the cut points were measured. */
void resampleToSpectrumSize (const Region& region, const float* samples, int numSourceSamples, float* destination)
{
    const auto lastSample = numSourceSamples - 1;
    const auto step = (float) region.numSamples * inverseFftSize;
    auto position = 0.0f;

    for (int i = 0; i < fftSize; ++i)
    {
        // The accumulated position can round up onto the sample after a region
        // that ends the signal; the clamp keeps that read inside it.
        const auto index = juce::jlimit (0, lastSample, region.startSample + (int) position);
        const auto next = index < lastSample ? index + 1 : index;
        const auto frac = position - std::floor (position);
        destination[i] = (1.0f - frac) * samples[index] + frac * samples[next];
        position += step;
    }
}

using Spectrum = std::array<float, Region::spectrumSize>;

Spectrum averageSpectrum (const RegionList& regions, int validCount)
{
    Spectrum average {};

    for (const auto& region : regions)
        if (region.isValid)
            for (size_t k = 0; k < average.size(); ++k)
                if (region.spectrum[k] > negligible)
                    average[k] += region.spectrum[k];

    for (auto& bin : average)
        bin /= (float) validCount;

    return average;
}

float spectralDeviation (const Region& region, const Spectrum& average)
{
    auto sum = 0.0f;

    for (int k = 0; k < fftSize; ++k)
    {
        const auto difference = std::abs (average[(size_t) k] - region.spectrum[(size_t) k]);

        if (difference > negligible)
            sum += difference;
    }

    return sum * inverseFftSize;
}

int countValid (const RegionList& regions)
{
    return (int) std::count_if (regions.begin(), regions.end(), [] (const Region& r) { return r.isValid; });
}
}

int markValidRegions (RegionList& regions,
                      const juce::AudioBuffer<float>& source,
                      int medianLength,
                      int maxOffset,
                      double spectrumPercent)
{
    if (regions.empty())
        return 0;

    for (auto& region : regions)
        region.isValid = hasLengthNearMedian (region, medianLength, maxOffset);

    const auto numSourceSamples = source.getNumChannels() > 0 ? source.getNumSamples() : 0;
    const auto validCount = countValid (regions);

    if (validCount == 0 || numSourceSamples == 0)
        return validCount;

    juce::dsp::FFT fft (fftOrder);
    juce::dsp::WindowingFunction<float> window ((size_t) fftSize, juce::dsp::WindowingFunction<float>::hann);
    const auto* samples = source.getReadPointer (0);

    for (auto& region : regions)
    {
        if (! region.isValid)
            continue;

        resampleToSpectrumSize (region, samples, numSourceSamples, region.spectrum.data());
        window.multiplyWithWindowingTable (region.spectrum.data(), (size_t) fftSize);
        fft.performFrequencyOnlyForwardTransform (region.spectrum.data());
    }

    // Every region is measured against the same average, which is not updated
    // as regions drop out.
    const auto average = averageSpectrum (regions, validCount);
    const auto limit = spectrumPercent * 0.01;

    for (auto& region : regions)
    {
        if (! region.isValid)
            continue;

        region.spectralDeviation = spectralDeviation (region, average);
        region.isValid = (double) region.spectralDeviation <= limit;
    }

    return countValid (regions);
}
