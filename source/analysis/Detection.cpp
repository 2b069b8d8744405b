/*
 * Cuts a recording into regions, measures them and words the results for display. Settings become
 * a detector, whose boundaries become regions; the length and zero-crossing figures are taken from
 * those, and validation then runs on the same list. Every step hands its result on by value, so no
 * state is kept here between calls.
 */
#include "analysis/Detection.h"

#include "analysis/NumberText.h"
#include "analysis/RegionValidation.h"

RegionDetector makeRegionDetector (const DetectionSettings& settings, int sampleRate)
{
    RegionDetector detector;
    detector.sampleRate = sampleRate;
    detector.maxFrequency = (float) settings.maxFrequency;
    // The threshold arrives in decibels and is stored as a linear gain: -20 dB becomes 0.1, 0 dB
    // becomes 1.
    detector.thresholdGain = (float) juce::Decibels::decibelsToGain (settings.thresholdDecibels);
    detector.lowPass.setCoefficients (dsp::lowPass ((float) settings.filterFrequency, sampleRate));
    detector.refineWindow = 100;
    detector.mode = settings.mode;
    return detector;
}

DetectionResult cutIntoRegions (const juce::AudioBuffer<float>& source, int sampleRate, const DetectionSettings& settings)
{
    auto detector = makeRegionDetector (settings, sampleRate);
    std::vector<int> boundaries;
    findRegionBoundaries (detector, source, boundaries);

    DetectionResult result;
    result.regions = makeRegions (boundaries, source.getNumSamples());
    result.medianLength = computeMedianLength (result.regions);
    // Needs the median from the line above, so these two must stay in this order.
    result.maxMedianDiff = computeMaxMedianDifference (result.regions, result.medianLength);
    result.maxZeroCrossingDecibels = computeMaxZeroCrossingDecibels (result.regions, source);
    // Until validation runs, every region counts as valid.
    result.validCount = (int) result.regions.size();
    return result;
}

DetectionResult detectAndValidateRegions (const juce::AudioBuffer<float>& source, int sampleRate, const DetectionSettings& settings)
{
    auto result = cutIntoRegions (source, sampleRate, settings);
    // Replaces the provisional count. The median and the maxima are not recomputed, so they still
    // cover regions that fail validation.
    result.validCount = markValidRegions (result.regions,
                                          source,
                                          result.medianLength,
                                          (int) settings.maxOffset,
                                          settings.spectrumPercent);
    return result;
}

juce::String formatValidRegionsCount (int validCount)
{
    return "Valid regions count: " + formatWholeNumber ((double) validCount);
}

DetectionReport describeDetection (const DetectionResult& result)
{
    // The texts are matched to the report's fields by position, so their order matters.
    return { "Regions count: " + formatWholeNumber ((double) result.regions.size()),
             formatValidRegionsCount (result.validCount),
             "Lenght median: " + formatWholeNumber ((double) result.medianLength),
             "Max median diff: " + formatWholeNumber ((double) result.maxMedianDiff),
             "Max. zero crossing: " + formatDecibels ((double) result.maxZeroCrossingDecibels) };
}
