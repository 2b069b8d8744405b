#pragma once

#include "analysis/Region.h"
#include "dsp/Biquad.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

/** Where Detect looks for the cycles' boundaries. */
enum class DetectionMode
{
    zeroCrossings, // where the recording itself crosses zero ("Default")
    filtered // on a low-passed copy, then snapped to the recording ("Filter")
};

/** The settings and low-pass state of one boundary search, built afresh for
    every detection so the filter always starts from rest. */
struct RegionDetector
{
    dsp::Biquad<float> lowPass; // filter mode's, at the chosen cutoff
    float maxFrequency = 200.0f;
    float thresholdGain = 0.001f;
    int sampleRate = 48000;
    int refineWindow = 100;
    DetectionMode mode = DetectionMode::zeroCrossings;
};

/** Finds the region boundaries on channel 0 of the source: rising zero
    crossings at least a cycle of maxFrequency apart, with a swing past the
    threshold both ways in between. The first boundary is always 0; the list
    is strictly increasing and every boundary lies inside the signal. */
void findRegionBoundaries (RegionDetector& detector, const juce::AudioBuffer<float>& source, std::vector<int>& boundaries);

/** One region per boundary, the last one running to the end of the signal. */
RegionList makeRegions (const std::vector<int>& boundaries, int numSourceSamples);

/** The median of the region lengths (the lower middle one's mean with the
    upper, truncated, for an even count); 0 for no regions. */
int computeMedianLength (const RegionList& regions);

/** The largest distance of a region's length from the median. */
int computeMaxMedianDifference (const RegionList& regions, int medianLength);

/** The level in dB of the highest sample any region starts on (never below
    the -100 dB floor): how far from zero the cuts lie. */
float computeMaxZeroCrossingDecibels (const RegionList& regions, const juce::AudioBuffer<float>& source);
