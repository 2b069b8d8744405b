#include "export/SeamMeter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// Steps this many frames either side of a seam, the seam's own included,
// belong to the seam, not to the inside of the loop.
constexpr int seamReach = 2;
constexpr double insideShare = 0.999;
constexpr int droppedMantissaBits = 13;
constexpr std::uint32_t numStepBins = 1u << (31 - droppedMantissaBits);

std::uint32_t binOf (float step)
{
    std::uint32_t bits;
    std::memcpy (&bits, &step, sizeof (bits));
    return (bits & 0x7fffffffu) >> droppedMantissaBits;
}

/** The middle of a bin, as a step. */
double stepOfBin (std::uint32_t bin)
{
    const auto bits = (bin << droppedMantissaBits) | (1u << (droppedMantissaBits - 1));
    float step;
    std::memcpy (&step, &bits, sizeof (step));
    return step;
}
}

SeamMeter::SeamMeter (int channels, int numFrames, std::vector<int> cycleStarts)
    : numChannels (channels)
    , loopLength (numFrames)
    , firstFrame ((size_t) channels)
    , lastFrame ((size_t) channels)
    , insideSteps (numStepBins)
{
    // A cycle starting at frame 0 is the loop's start, not a join.
    for (const auto start : cycleStarts)
        if (start > 0)
            joinFrames.push_back (start);

    joinSteps.assign (joinFrames.size(), 0.0);
}

void SeamMeter::add (const juce::AudioBuffer<float>& block, int numFrames)
{
    if (numFrames <= 0)
        return;

    addSquaredSteps (block, numFrames);
    countInsideSteps (block, numFrames);
    measureJoins (block, numFrames);

    for (int channel = 0; channel < numChannels; ++channel)
    {
        if (framesSeen == 0)
            firstFrame[(size_t) channel] = block.getSample (channel, 0);

        lastFrame[(size_t) channel] = block.getSample (channel, numFrames - 1);
    }

    framesSeen += numFrames;
}

void SeamMeter::addSquaredSteps (const juce::AudioBuffer<float>& block, int numFrames)
{
    for (int channel = 0; channel < numChannels; ++channel)
    {
        const auto* samples = block.getReadPointer (channel);
        const auto previous = framesSeen == 0 ? samples[0] : lastFrame[(size_t) channel];
        const auto first = (double) samples[0] - (double) previous;

        // Four running sums, so the squares of a long output are added four at
        // a time; only the order of the additions differs from one sum.
        double sums[4] = { first * first, 0.0, 0.0, 0.0 };
        int i = 1;

        for (; i + 3 < numFrames; i += 4)
            for (int lane = 0; lane < 4; ++lane)
            {
                const auto step = (double) samples[i + lane] - (double) samples[i + lane - 1];
                sums[lane] += step * step;
            }

        for (; i < numFrames; ++i)
        {
            const auto step = (double) samples[i] - (double) samples[i - 1];
            sums[0] += step * step;
        }

        sumOfSquaredSteps += (sums[0] + sums[1]) + (sums[2] + sums[3]);
    }
}

void SeamMeter::countInsideSteps (const juce::AudioBuffer<float>& block, int numFrames)
{
    // The largest step over the channels into each frame of the block; the
    // loop's first frame has none but the wrap.
    frameSteps.assign ((size_t) numFrames, 0.0f);
    auto* steps = frameSteps.data();

    for (int channel = 0; channel < numChannels; ++channel)
    {
        const auto* samples = block.getReadPointer (channel);
        steps[0] = std::max (steps[0], std::abs (samples[0] - lastFrame[(size_t) channel]));

        for (int i = 1; i < numFrames; ++i)
            steps[i] = std::max (steps[i], std::abs (samples[i] - samples[i - 1]));
    }

    // The frames between the seams' reaches, a run at a time.
    const auto end = std::min (framesSeen + numFrames, loopLength - seamReach);
    auto frame = std::max (framesSeen, (juce::int64) seamReach + 1);

    while (frame < end)
    {
        while (nextNearJoin < joinFrames.size() && joinFrames[nextNearJoin] + seamReach < frame)
            ++nextNearJoin;

        auto runEnd = end;

        if (nextNearJoin < joinFrames.size())
        {
            const auto reachStart = (juce::int64) joinFrames[nextNearJoin] - seamReach;

            if (reachStart <= frame)
            {
                frame = joinFrames[nextNearJoin] + seamReach + 1;
                continue;
            }

            runEnd = std::min (runEnd, reachStart);
        }

        for (auto i = frame - framesSeen; i < runEnd - framesSeen; ++i)
            ++insideSteps[binOf (steps[i])];

        frame = runEnd;
    }
}

void SeamMeter::measureJoins (const juce::AudioBuffer<float>& block, int numFrames)
{
    const auto blockEnd = framesSeen + numFrames;

    for (; nextJoin < joinFrames.size() && joinFrames[nextJoin] < blockEnd; ++nextJoin)
    {
        const auto frame = (int) (joinFrames[nextJoin] - framesSeen);

        for (int channel = 0; channel < numChannels; ++channel)
        {
            const auto before = frame > 0 ? block.getSample (channel, frame - 1) : lastFrame[(size_t) channel];
            const auto step = std::abs ((double) block.getSample (channel, frame) - (double) before);
            joinSteps[nextJoin] = std::max (joinSteps[nextJoin], step);
        }
    }
}

double SeamMeter::insidePercentile() const
{
    juce::int64 total = 0;

    for (const auto count : insideSteps)
        total += count;

    if (total == 0)
        return 0.0;

    // The smallest step that at least this share of the inside steps does
    // not exceed.
    const auto rank = (juce::int64) std::ceil (insideShare * (double) total);
    juce::int64 seen = 0;

    for (std::uint32_t bin = 0; bin < numStepBins; ++bin)
    {
        seen += insideSteps[bin];

        if (seen >= rank)
            return stepOfBin (bin);
    }

    return 0.0;
}

SeamScore SeamMeter::finish() const
{
    SeamScore score;
    const auto numSteps = (double) numChannels * (double) (framesSeen - 1);
    const auto rms = numSteps > 0.0 ? std::sqrt (sumOfSquaredSteps / numSteps) : 0.0;

    // A loop without any movement has no click either.
    const auto relative = [rms] (double step) { return rms > 0.0 ? step / rms : 0.0; };

    for (const auto step : joinSteps)
        score.joins.push_back (relative (step));

    if (! score.joins.empty())
        score.worstJoin = *std::max_element (score.joins.begin(), score.joins.end());

    auto wrapStep = 0.0;

    for (int channel = 0; channel < numChannels && framesSeen > 0; ++channel)
        wrapStep = std::max (wrapStep, std::abs ((double) firstFrame[(size_t) channel] - (double) lastFrame[(size_t) channel]));

    score.wrap = relative (wrapStep);
    score.inside = relative (insidePercentile());
    return score;
}

SeamScore measureSeams (const juce::AudioBuffer<float>& loop, std::vector<int> cycleStarts)
{
    SeamMeter meter (loop.getNumChannels(), loop.getNumSamples(), std::move (cycleStarts));
    meter.add (loop, loop.getNumSamples());
    return meter.finish();
}
