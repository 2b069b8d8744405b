// The Detect operation of the main screen: read the detection controls, cut
// the source into regions, validate them, and show the results.

#include "analysis/RegionValidation.h"
#include "screen/MainComponent.h"

void MainComponent::detectRegions()
{
    if (sourceBuffer.getNumChannels() == 0 || sourceBuffer.getNumSamples() == 0)
        return;

    auto result = cutIntoRegions (sourceBuffer, sampleRate, readDetectionSettings());
    const auto report = describeDetection (result);
    regions = std::move (result.regions);
    medianRegionLength = result.medianLength;

    regionsCountLabel.setText (report.regionsCount, juce::dontSendNotification);
    lengthMedianLabel.setText (report.lengthMedian, juce::dontSendNotification);
    // The slider stops at 5000; the median line keeps the true value.
    regLengthSlider.setValue (medianRegionLength, juce::sendNotificationAsync);
    maxMedianDiffLabel.setText (report.maxMedianDiff, juce::dontSendNotification);
    maxZeroCrossingLabel.setText (report.maxZeroCrossing, juce::dontSendNotification);

    validateRegions();
    sourceDisplay.setRegions (regions);
    rangeRegionSliders ((int) regions.size());
    repaint();
}

void MainComponent::validateRegions()
{
    if (regions.empty())
        return;

    const auto validCount = markValidRegions (regions,
                                              sourceBuffer,
                                              medianRegionLength,
                                              (int) maxOffsetSlider.getValue(),
                                              spectrumSlider.getValue());
    validRegionsCountLabel.setText (formatValidRegionsCount (validCount), juce::dontSendNotification);
}

DetectionSettings MainComponent::readDetectionSettings() const
{
    DetectionSettings settings;
    settings.mode = detectionModeBox.getSelectedId() - 1;
    settings.thresholdDecibels = thresholdSlider.getValue();
    settings.maxFrequency = maxFreqSlider.getValue();
    settings.filterFrequency = filterFreqSlider.getValue();
    settings.maxOffset = maxOffsetSlider.getValue();
    settings.spectrumPercent = spectrumSlider.getValue();
    return settings;
}

void MainComponent::rangeRegionSliders (int numRegions)
{
    for (auto [slider, right] : { std::pair { &regLeftSlider, false }, std::pair { &regRightSlider, true } })
    {
        const auto range = regionIndexRange (numRegions, right);
        slider->setRange (range.minimum, range.maximum, range.interval);
        slider->setValue (range.initial, juce::sendNotificationAsync);
    }
}
