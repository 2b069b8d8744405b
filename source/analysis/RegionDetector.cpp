#include "analysis/RegionDetector.h"

#include "dsp/Statistics.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace
{
/** Pass 1: accept a rising crossing once more than minSpacing samples have
    passed since the last accepted one and the signal has swung past the
    threshold both ways since then. The cut goes on the sample nearer zero. */
void findCandidateBoundaries (RegionDetector& detector, const float* raw, int numSamples, std::vector<int>& boundaries)
{
    const auto minSpacing = (int) ((float) detector.sampleRate / detector.maxFrequency);
    const auto filtering = detector.mode == DetectionMode::filtered;
    const auto threshold = detector.thresholdGain;

    auto prev = raw[0];
    auto counter = 0;
    auto sawAbove = false;
    auto sawBelow = false;

    for (int i = 1; i < numSamples; ++i)
    {
        const auto v = filtering ? detector.lowPass.process (raw[i]) : raw[i];

        sawAbove = sawAbove || v > threshold;
        sawBelow = sawBelow || v < -threshold;

        if (prev < 0.0f && v >= 0.0f && counter > minSpacing && sawAbove && sawBelow)
        {
            boundaries.push_back (std::abs (prev) > std::abs (v) ? i : i - 1);
            counter = 0;
            sawAbove = false;
            sawBelow = false;
        }

        prev = v;
        ++counter;
    }
}

/** Pass 2: move each candidate to the nearest rising zero crossing of the
    recording itself, from half a window before it to just under half a window
    after. Near the ends of the signal the window is cut to the samples that
    exist (a crossing at l needs sample l - 1 too). Without a crossing in the
    window the cut lands half a window early. */
void snapToRawCrossings (const RegionDetector& detector, const float* raw, int numSamples, std::vector<int>& boundaries)
{
    const auto half = detector.refineWindow / 2;

    for (size_t b = 1; b < boundaries.size(); ++b)
    {
        const auto e = boundaries[b];
        const auto first = std::max (e - half, 1);
        const auto last = std::min (e + half - 1, numSamples - 1);

        auto best = e - half;
        auto prev = raw[first - 1];

        for (int l = first; l <= last; ++l)
        {
            const auto cur = raw[l];

            if (prev < 0.0f && cur >= 0.0f && std::abs (e - l) < std::abs (e - best))
                best = l;

            prev = cur;
        }

        boundaries[b] = best;
    }
}

/** Snapping moves cuts by up to half a window, so at low sample rates a cut
    can land on or before its neighbour, or before the start. Such a cut is
    dropped and its cycle merged into the one before: two candidates that snap
    to the same crossing make one cut, and every region keeps a positive
    length. */
void dropOutOfOrderBoundaries (std::vector<int>& boundaries, int numSamples)
{
    auto kept = boundaries.begin() + 1;

    for (auto it = boundaries.begin() + 1; it != boundaries.end(); ++it)
        if (*it > *(kept - 1) && *it < numSamples)
            *kept++ = *it;

    boundaries.erase (kept, boundaries.end());
}
}

void findRegionBoundaries (RegionDetector& detector, const juce::AudioBuffer<float>& source, std::vector<int>& boundaries)
{
    boundaries.clear();
    detector.lowPass.reset();

    const auto numSamples = source.getNumChannels() > 0 ? source.getNumSamples() : 0;
    boundaries.push_back (0);

    if (numSamples == 0)
        return;

    // The filter output is never written anywhere: both passes read the
    // recording's own samples, so no copy of the signal is needed.
    const auto* raw = source.getReadPointer (0);

    findCandidateBoundaries (detector, raw, numSamples, boundaries);

    if (detector.mode != DetectionMode::zeroCrossings)
    {
        snapToRawCrossings (detector, raw, numSamples, boundaries);
        dropOutOfOrderBoundaries (boundaries, numSamples);
    }
}

RegionList makeRegions (const std::vector<int>& boundaries, int numSourceSamples)
{
    RegionList regions (boundaries.size());

    for (size_t i = 0; i < regions.size(); ++i)
    {
        const auto end = i + 1 < boundaries.size() ? boundaries[i + 1] : numSourceSamples;
        regions[i].startSample = boundaries[i];
        regions[i].numSamples = end - boundaries[i];
        regions[i].isValid = true;
    }

    return regions;
}

int computeMedianLength (const RegionList& regions)
{
    if (regions.empty())
        return 0;

    std::vector<int> lengths;
    lengths.reserve (regions.size());

    for (const auto& region : regions)
        lengths.push_back (region.numSamples);

    return dsp::midpointMedian (std::move (lengths));
}

int computeMaxMedianDifference (const RegionList& regions, int medianLength)
{
    juce::int64 largest = 0;

    for (const auto& region : regions)
        largest = std::max (largest, std::abs ((juce::int64) medianLength - region.numSamples));

    return (int) std::min<juce::int64> (largest, std::numeric_limits<int>::max());
}

float computeMaxZeroCrossingDecibels (const RegionList& regions, const juce::AudioBuffer<float>& source)
{
    const auto numSamples = source.getNumChannels() > 0 ? source.getNumSamples() : 0;
    auto highest = 0.0f;

    for (const auto& region : regions)
        if (region.startSample >= 0 && region.startSample < numSamples)
            highest = std::fmax (highest, source.getSample (0, region.startSample));

    return juce::Decibels::gainToDecibels (highest);
}
