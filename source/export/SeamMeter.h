#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>
#include <vector>

/** How smoothly a loop joins its cycles and wraps around. Each score is a
    step between two neighbouring frames, the largest over the channels,
    divided by the RMS of all the loop's first differences. A clean seam
    scores about what the inside of the loop does, and a click scores far
    above it. */
struct SeamScore
{
    double worstJoin = 0.0; // the highest of `joins`, 0 for a single cycle
    double wrap = 0.0; // from the last sample back to the first
    double inside = 0.0; // the loop's own 99.9th percentile, away from every seam
    int repaired = 0; // seams the generator made continuous (filled in by the caller)
    std::vector<double> joins; // one per cycle after the first, in order
};

/** Measures the seams of a loop handed over a block at a time, in order, so
    that an output that is never whole in memory can be measured as it is
    written. */
class SeamMeter
{
public:
    /** `cycleStarts` holds the first frame of every cycle, ascending; the
        first cycle's start is not a join. The loop is `numFrames` long.
        Squared steps are summed in runs of `framesPerSum` frames (0: the
        whole loop), so that the scores, to their last digit, never depend
        on how the loop is handed over. */
    SeamMeter (int numChannels, int numFrames, std::vector<int> cycleStarts, int framesPerSum = 0);

    /** The next `numFrames` frames of the loop, from the block's frame 0. */
    void add (const juce::AudioBuffer<float>& block, int numFrames);

    /** The scores of everything added. */
    SeamScore finish() const;

private:
    void addSquaredSteps (const juce::AudioBuffer<float>& block, int numFrames);
    void addRunSteps (int channel, const float* samples, int offset, int count, int runFrame, int runLength);
    double withOpenRun (double sum) const;
    void countInsideSteps (const juce::AudioBuffer<float>& block, int numFrames);
    void measureJoins (const juce::AudioBuffer<float>& block, int numFrames);
    double insidePercentile() const;

    int numChannels;
    juce::int64 loopLength;
    std::vector<int> joinFrames;
    size_t nextJoin = 0;
    size_t nextNearJoin = 0;
    std::vector<double> joinSteps;
    juce::int64 framesSeen = 0;
    double sumOfSquaredSteps = 0.0;
    juce::int64 framesPerSum;
    juce::int64 runStart = 0;
    std::vector<std::array<double, 4>> runSums; // the open run's four lanes, per channel
    std::vector<float> firstFrame, lastFrame;

    // How many steps away from the seams fall in each bin: the step as a
    // float, its sign dropped and its mantissa cut to ten bits, so a bin
    // spans a tenth of a per cent of its value. A percentile of a loop that
    // never is whole in memory costs a megabyte, whatever its length.
    std::vector<std::uint32_t> insideSteps;
    std::vector<float> frameSteps;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SeamMeter)
};

/** The seams of a loop that is whole in memory. */
SeamScore measureSeams (const juce::AudioBuffer<float>& loop, std::vector<int> cycleStarts);
