#pragma once

#include "analysis/ControlRange.h"
#include "analysis/Region.h"
#include "analysis/RegionDetector.h"

#include <juce_audio_basics/juce_audio_basics.h>

/** What the detection controls are set to. */
struct DetectionSettings
{
    DetectionMode mode = DetectionMode::zeroCrossings;
    double thresholdDecibels = controls::threshold.initial;
    double maxFrequency = controls::maxFreq.initial;
    double filterFrequency = controls::filterFreq.initial;
    double maxOffset = controls::maxOffset.initial;
    double spectrumPercent = controls::spectrum.initial;
};

/** Everything one Detect produces. */
struct DetectionResult
{
    RegionList regions;
    int medianLength = 0;
    int maxMedianDiff = 0;
    float maxZeroCrossingDecibels = -100.0f;
    int validCount = 0;
};

/** The five lines Detect shows, exactly as the screen shows them. */
struct DetectionReport
{
    juce::String regionsCount;
    juce::String validRegionsCount;
    juce::String lengthMedian;
    juce::String maxMedianDiff;
    juce::String maxZeroCrossing;
};

RegionDetector makeRegionDetector (const DetectionSettings& settings, int sampleRate);

/** Cuts the source into regions: boundaries on channel 0, then one region
    per boundary with the length statistics. Does not validate. */
DetectionResult cutIntoRegions (const juce::AudioBuffer<float>& source, int sampleRate, const DetectionSettings& settings);

/** The whole Detect: cut, measure, and validate by length and spectrum. The
    source must hold at least one sample. */
DetectionResult detectAndValidateRegions (const juce::AudioBuffer<float>& source, int sampleRate, const DetectionSettings& settings);

juce::String formatValidRegionsCount (int validCount);
DetectionReport describeDetection (const DetectionResult& result);
