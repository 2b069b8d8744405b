#include "export/SeamMeter.h"

#include <algorithm>
#include <cmath>

SeamMeter::SeamMeter (int channels, std::vector<int> cycleStarts)
    : numChannels (channels)
    , firstFrame ((size_t) channels)
    , lastFrame ((size_t) channels)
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

        if (framesSeen == 0)
            firstFrame[(size_t) channel] = samples[0];
    }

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

    for (int channel = 0; channel < numChannels; ++channel)
        lastFrame[(size_t) channel] = block.getSample (channel, numFrames - 1);

    framesSeen = blockEnd;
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
    return score;
}

SeamScore measureSeams (const juce::AudioBuffer<float>& loop, std::vector<int> cycleStarts)
{
    SeamMeter meter (loop.getNumChannels(), std::move (cycleStarts));
    meter.add (loop, loop.getNumSamples());
    return meter.finish();
}
