#include "analysis/RegionResampler.h"

#include <juce_core/juce_core.h>

#include <cmath>

namespace
{
// Offsets are kept for at most this many points over all lengths (64 MB);
// past that, a length is worked out again each time it comes up.
constexpr size_t largestCachedPositions = 8u << 20;

/** The common case: every read lies inside the signal. */
void interpolate (const float* first, const int* offset, const float* fraction, int n, float* destination)
{
    for (int i = 0; i < n; ++i)
        destination[i] = (1.0f - fraction[i]) * first[offset[i]] + fraction[i] * first[offset[i] + 1];
}

/** The same products, each then multiplied by the window. */
void interpolateWindowed (const float* first, const int* offset, const float* fraction, const float* window, int n, float* destination)
{
    for (int i = 0; i < n; ++i)
    {
        const auto value = (1.0f - fraction[i]) * first[offset[i]] + fraction[i] * first[offset[i] + 1];
        destination[i] = value * window[i];
    }
}

/** Near the end of the signal: the accumulated position can round up onto
    the sample after a region that ends it, and the clamp keeps that read
    inside. */
void interpolateClamped (const float* source, int lastSample, int start, const int* offset, const float* fraction, const float* window, int n, float* destination)
{
    for (int i = 0; i < n; ++i)
    {
        const auto index = (int) juce::jlimit<juce::int64> (0, lastSample, (juce::int64) start + offset[i]);
        const auto next = index < lastSample ? index + 1 : index;
        const auto value = (1.0f - fraction[i]) * source[index] + fraction[i] * source[next];
        destination[i] = window != nullptr ? value * window[i] : value;
    }
}
}

RegionResampler::RegionResampler (int targetLengthToUse)
    : targetLength (std::max (targetLengthToUse, 0))
{
}

RegionResampler::ReadPositions RegionResampler::computePositions (int regionLength) const
{
    ReadPositions positions;
    positions.offset.resize ((size_t) targetLength);
    positions.fraction.resize ((size_t) targetLength);

    const auto step = (float) regionLength / (float) targetLength;
    auto position = 0.0f;

    for (size_t i = 0; i < (size_t) targetLength; ++i)
    {
        positions.offset[i] = (int) position;
        positions.fraction[i] = position - std::floor (position);
        position += step;
    }

    return positions;
}

const RegionResampler::ReadPositions& RegionResampler::positionsFor (int regionLength, bool keep)
{
    if (const auto found = positionsByLength.find (regionLength); found != positionsByLength.end())
        return found->second;

    if (! keep && cachedPositions + (size_t) targetLength > largestCachedPositions)
    {
        scratch = computePositions (regionLength);
        return scratch;
    }

    cachedPositions += (size_t) targetLength;
    return positionsByLength.emplace (regionLength, computePositions (regionLength)).first->second;
}

void RegionResampler::prepareFor (const RegionList& regions, const std::vector<int>& regionIndices)
{
    for (auto index : regionIndices)
        positionsFor (regions[(size_t) index].numSamples, true);
}

void RegionResampler::resample (const float* source, int numSourceSamples, const Region& region, float* destination, const float* window)
{
    if (targetLength == 0)
        return;

    const auto& read = positionsFor (region.numSamples, false);
    const auto lastSample = numSourceSamples - 1;
    const auto start = region.startSample;

    if (start >= 0 && (juce::int64) start + read.offset.back() + 1 <= lastSample)
    {
        if (window != nullptr)
            interpolateWindowed (source + start, read.offset.data(), read.fraction.data(), window, targetLength, destination);
        else
            interpolate (source + start, read.offset.data(), read.fraction.data(), targetLength, destination);

        return;
    }

    interpolateClamped (source, lastSample, start, read.offset.data(), read.fraction.data(), window, targetLength, destination);
}
