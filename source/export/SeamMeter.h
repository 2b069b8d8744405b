#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

/** How smoothly a loop joins its cycles and wraps around. Each score is the
    largest step across a seam (over the channels) divided by the RMS of all
    the loop's first differences, so a clean seam scores about what the
    inside of a cycle does, and a click scores far above it. */
struct SeamScore
{
    double worstJoin = 0.0; // the highest of `joins`, 0 for a single cycle
    double wrap = 0.0; // from the last sample back to the first
    std::vector<double> joins; // one per cycle after the first, in order
};

/** Measures the seams of a loop handed over a block at a time, in order, so
    that an output that is never whole in memory can be measured as it is
    written. */
class SeamMeter
{
public:
    /** `cycleStarts` holds the first frame of every cycle, ascending; the
        first cycle's start is not a join. */
    SeamMeter (int numChannels, std::vector<int> cycleStarts);

    /** The next `numFrames` frames of the loop, from the block's frame 0. */
    void add (const juce::AudioBuffer<float>& block, int numFrames);

    /** The scores of everything added. */
    SeamScore finish() const;

private:
    int numChannels;
    std::vector<int> joinFrames;
    size_t nextJoin = 0;
    std::vector<double> joinSteps;
    juce::int64 framesSeen = 0;
    double sumOfSquaredSteps = 0.0;
    std::vector<float> firstFrame, lastFrame;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SeamMeter)
};

/** The seams of a loop that is whole in memory. */
SeamScore measureSeams (const juce::AudioBuffer<float>& loop, std::vector<int> cycleStarts);
