#pragma once

#include "session/RampBank.h"

#include <juce_graphics/juce_graphics.h>

#include <vector>

/** One recording of a bank as the plot draws it. */
struct BankPlotRecording
{
    juce::String load; // "on", "off", or empty for the only one
    const PlannedBank* bank = nullptr;
    int sampleRate = 48000;
    juce::int64 numSamples = 0;
};

/** The RPM track over time: the tracked RPM as a line for each recording,
    each cycle's own RPM (from its length) as a faint dot, and for each loop
    a band of ±loopRpmTolerance around its RPM where it was cut, with its label. Whether
    the tracking and the cuts are right shows at a glance: the dots hug the
    line, and each band sits on the line where the line crosses it. The
    same drawing as Growlsmith Bank's track view (see paintTrack), whole. */
juce::Image drawBankPlot (const std::vector<BankPlotRecording>& recordings, int width, int height);

/** The size of the picture bank --plot writes. */
inline constexpr int bankPlotWidth = 1400;
inline constexpr int bankPlotHeight = 700;

/** The plot, bankPlotWidth by bankPlotHeight, written as a PNG. */
juce::Result writeBankPlot (const std::vector<BankPlotRecording>& recordings, const juce::File& file);
