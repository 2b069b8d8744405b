#pragma once

#include "analysis/Signal.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

/** The lowest and highest sample of a recording's first channel over any
    stretch, cheaply enough to draw ten minutes of it a pixel column at a
    time on every repaint: the extremes of every block of samples are found
    once, at several block lengths, each `blockGrowth` times the last, and a
    stretch is answered from the longest blocks that still fit it a few
    times. Made once per recording, away from painting: a ten-minute
    recording takes a pass over its samples. */
class WaveformSummary
{
public:
    explicit WaveformSummary (SharedSignal recording);

    /** The extremes over [start, end), or over the one sample at `start`
        when the stretch is shorter. Where blocks answer, they may reach up
        to one block beyond each end: less than a pixel column, as drawn. */
    juce::Range<float> extremesOver (juce::int64 start, juce::int64 end) const;

    /** The largest magnitude anywhere: what a drawing scales to. */
    float peak() const { return largest; }

    juce::int64 getNumSamples() const { return numSamples; }

    static constexpr int shortestBlock = 64;
    static constexpr int blockGrowth = 8;

private:
    SharedSignal signal;
    juce::int64 numSamples = 0;
    float largest = 0.0f;

    // levels[0] holds the extremes of each shortestBlock samples, each next
    // level those of blockGrowth blocks of the one before.
    std::vector<std::vector<juce::Range<float>>> levels;

    juce::Range<float> extremesOfSamples (juce::int64 start, juce::int64 end) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveformSummary)
};
