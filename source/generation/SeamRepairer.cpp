#include "generation/SeamRepairer.h"

#include <juce_core/juce_core.h>

#include <cmath>

namespace
{
// Positions are kept for at most this many samples over all region lengths
// (4 MB); past that, a length is worked out again each time it comes up.
constexpr size_t largestCachedPositions = 1u << 20;

/** The recording at a fractional position from `start`, interpolated as the
    cycles are; the caller has checked that both samples exist. */
float interpolateAt (const float* source, int start, float position)
{
    const auto whole = std::floor (position);
    const auto index = start + (int) whole;
    const auto fraction = position - whole;
    return (1.0f - fraction) * source[index] + fraction * source[index + 1];
}
}

SeamRepairer::SeamRepairer (int cycleLengthToUse)
    : cycleLength (std::max (cycleLengthToUse, 0))
    , quarter (reachFor (cycleLength))
{
}

bool SeamRepairer::isNatural (const Region& from, const Region& to)
{
    return (juce::int64) from.startSample + from.numSamples == to.startSample;
}

const std::vector<float>& SeamRepairer::runOnPositions (int regionLength)
{
    if (const auto found = runOnByLength.find (regionLength); found != runOnByLength.end())
        return found->second;

    const auto keep = cachedPositions + (size_t) quarter <= largestCachedPositions;
    auto& positions = keep ? runOnByLength[regionLength] : scratch;

    // The same repeated addition that placed the cycle's own samples, carried
    // on past its last one, so the stream goes on without a jolt.
    const auto step = (float) regionLength / (float) cycleLength;
    auto position = 0.0f;

    for (int i = 0; i < cycleLength; ++i)
        position += step;

    positions.resize ((size_t) quarter);

    for (auto& p : positions)
    {
        p = position;
        position += step;
    }

    cachedPositions += keep ? (size_t) quarter : 0;
    return positions;
}

float SeamRepairer::runInPosition (int regionLength, int samplesBeforeStart) const
{
    const auto step = (float) regionLength / (float) cycleLength;
    return -((float) samplesBeforeStart * step);
}

SeamRepairer::Fade SeamRepairer::fadeFor (const Region& from, const Region& to, int numSourceSamples)
{
    Fade fade;

    if (quarter == 0 || isNatural (from, to))
        return fade;

    const auto lastSample = (juce::int64) numSourceSamples - 1;
    const auto& runOn = runOnPositions (from.numSamples);
    const auto canRunOn = [&] (int j) { return from.startSample + (juce::int64) std::floor (runOn[(size_t) j]) + 1 <= lastSample; };

    if (canRunOn (quarter - 1))
        fade.after = quarter;
    else
        while (fade.after < quarter && canRunOn (fade.after))
            ++fade.after;

    const auto canRunIn = [&] (int m) { return to.startSample + (juce::int64) std::floor (runInPosition (to.numSamples, m)) >= 0; };

    if (canRunIn (quarter))
        fade.before = quarter;
    else
        while (fade.before < quarter && canRunIn (fade.before + 1))
            ++fade.before;

    return fade;
}

float SeamRepairer::weight (const Fade& fade, int sampleOfFade) const
{
    // A raised cosine from A to B, centred on each sample, so the two ends
    // are as near 0 and 1 as the fade's length allows and the curve is
    // symmetric about its middle.
    const auto phase = juce::MathConstants<double>::pi * (sampleOfFade + 0.5) / fade.length();
    return (float) (0.5 - 0.5 * std::cos (phase));
}

void SeamRepairer::repairStart (const float* source, int numSourceSamples, const Region& from, const Region& to, float* cycle)
{
    const auto fade = fadeFor (from, to, numSourceSamples);

    if (fade.after == 0)
        return;

    const auto& runOn = runOnPositions (from.numSamples);

    for (int j = 0; j < fade.after; ++j)
    {
        const auto a = interpolateAt (source, from.startSample, runOn[(size_t) j]);
        const auto w = weight (fade, fade.before + j);
        cycle[j] = (1.0f - w) * a + w * cycle[j];
    }
}

void SeamRepairer::repairEnd (const float* source, int numSourceSamples, const Region& from, const Region& to, float* cycle)
{
    const auto fade = fadeFor (from, to, numSourceSamples);

    for (int m = 1; m <= fade.before; ++m)
    {
        const auto b = interpolateAt (source, to.startSample, runInPosition (to.numSamples, m));
        const auto w = weight (fade, fade.before - m);
        auto& sample = cycle[cycleLength - m];
        sample = (1.0f - w) * sample + w * b;
    }
}
