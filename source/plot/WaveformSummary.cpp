/*
 * Builds a pyramid of minimum and maximum values over a recording's first channel, then answers
 * range queries from it. The constructor scans the samples once and merges each level into the
 * next; later queries only read the levels, or the samples themselves for short stretches.
 */
#include "plot/WaveformSummary.h"

#include <algorithm>

namespace
{
juce::Range<float> unionOf (const std::vector<juce::Range<float>>& blocks, size_t first, size_t end)
{
    // Starts from a real block, since a default range would pull zero into the result; the caller
    // must ensure first is a valid index.
    auto extremes = blocks[first];

    for (auto i = first + 1; i < end; ++i)
        extremes = extremes.getUnionWith (blocks[i]);

    return extremes;
}

std::vector<juce::Range<float>> coarserLevel (const std::vector<juce::Range<float>>& finer)
{
    std::vector<juce::Range<float>> coarser;
    coarser.reserve (finer.size() / WaveformSummary::blockGrowth + 1);

    for (size_t first = 0; first < finer.size(); first += WaveformSummary::blockGrowth)
        coarser.push_back (unionOf (finer, first, std::min (finer.size(), first + WaveformSummary::blockGrowth)));

    return coarser;
}
} // namespace

WaveformSummary::WaveformSummary (SharedSignal recording)
    : signal (std::move (recording))
{
    // Returning here leaves numSamples at zero, which stops extremesOver before it touches the
    // signal or the empty levels.
    if (signal == nullptr || signal->getNumChannels() == 0 || signal->getNumSamples() == 0)
        return;

    numSamples = signal->getNumSamples();
    const auto* samples = signal->getReadPointer (0);
    std::vector<juce::Range<float>> finest;
    finest.reserve ((size_t) (numSamples / shortestBlock + 1));

    for (juce::int64 start = 0; start < numSamples; start += shortestBlock)
        finest.push_back (juce::FloatVectorOperations::findMinAndMax (samples + start, (int) std::min<juce::int64> (shortestBlock, numSamples - start)));

    levels.push_back (std::move (finest));

    // Up to the level of a single block: it answers the whole recording.
    while (levels.back().size() > 1)
        levels.push_back (coarserLevel (levels.back()));

    const auto whole = levels.back().front();
    largest = std::max (std::abs (whole.getStart()), std::abs (whole.getEnd()));
}

juce::Range<float> WaveformSummary::extremesOfSamples (juce::int64 start, juce::int64 end) const
{
    return juce::FloatVectorOperations::findMinAndMax (signal->getReadPointer (0) + start, (int) (end - start));
}

juce::Range<float> WaveformSummary::extremesOver (juce::int64 start, juce::int64 end) const
{
    if (numSamples == 0)
        return {};

    start = juce::jlimit<juce::int64> (0, numSamples - 1, start);
    // Needs the clamped start: that keeps the lower limit within numSamples and the stretch at
    // least one sample long.
    end = juce::jlimit<juce::int64> (start + 1, numSamples, end);

    // The longest blocks of which the stretch holds at least one: at most
    // about 2 * blockGrowth of them answer it.
    juce::int64 blockLength = shortestBlock;
    size_t level = 0;

    if (end - start < 2 * shortestBlock)
        return extremesOfSamples (start, end);

    while (level + 1 < levels.size() && blockLength * blockGrowth <= end - start)
    {
        blockLength *= blockGrowth;
        ++level;
    }

    const auto& blocks = levels[level];
    // Rounds outwards to whole blocks: [300, 1300) uses 512-sample blocks 0 to 2, so covers [0,
    // 1536).
    const auto first = (size_t) (start / blockLength);
    const auto last = std::min (blocks.size(), (size_t) ((end + blockLength - 1) / blockLength));
    return unionOf (blocks, first, last);
}
