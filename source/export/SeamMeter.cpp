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

SeamMeter::SeamMeter (int channels, int numFrames, std::vector<int> cycleStarts, int framesPerSumToUse)
    : numChannels (channels)
    , loopLength (numFrames)
    , framesPerSum (framesPerSumToUse > 0 ? framesPerSumToUse : std::max (numFrames, 1))
    , runSums ((size_t) channels)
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
    for (int offset = 0; offset < numFrames;)
    {
        const auto frame = framesSeen + offset;
        const auto runLength = std::max ((juce::int64) 1, std::min (framesPerSum, loopLength - runStart));
        const auto count = (int) std::min ((juce::int64) (numFrames - offset), runStart + runLength - frame);

        for (int channel = 0; channel < numChannels; ++channel)
            addRunSteps (channel, block.getReadPointer (channel), offset, count, (int) (frame - runStart), (int) runLength);

        offset += count;

        // Runs are added up channel by channel, as one block always was.
        if (frame + count == runStart + runLength)
        {
            sumOfSquaredSteps = withOpenRun (sumOfSquaredSteps);
            runStart += runLength;
        }
    }
}

void SeamMeter::addRunSteps (int channel, const float* samples, int offset, int count, int runFrame, int runLength)
{
    // A run's first step (from the frame before it) opens lane 0; then four
    // lanes take the steps in turn, and the steps left over after the last
    // whole four go to lane 0.
    const auto endOfLanes = 1 + 4 * ((runLength - 1) / 4);
    auto& sums = runSums[(size_t) channel];
    auto previous = offset > 0 ? (double) samples[offset - 1] : framesSeen == 0 ? (double) samples[0]
                                                                                : (double) lastFrame[(size_t) channel];

    for (int i = 0; i < count; ++i)
    {
        const auto sample = (double) samples[offset + i];
        const auto step = sample - previous;
        const auto local = runFrame + i;
        previous = sample;

        if (local == 0)
            sums = { step * step, 0.0, 0.0, 0.0 };
        else if (local < endOfLanes)
            sums[(size_t) ((local - 1) & 3)] += step * step;
        else
            sums[0] += step * step;
    }
}

double SeamMeter::withOpenRun (double sum) const
{
    for (const auto& sums : runSums)
        sum += (sums[0] + sums[1]) + (sums[2] + sums[3]);

    return sum;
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
    // A loop handed over only in part still counts the run it stopped in.
    const auto sumOfSquares = framesSeen > runStart ? withOpenRun (sumOfSquaredSteps) : sumOfSquaredSteps;
    const auto rms = numSteps > 0.0 ? std::sqrt (sumOfSquares / numSteps) : 0.0;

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
