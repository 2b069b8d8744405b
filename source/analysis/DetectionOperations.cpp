// The Detect operation of the main screen: read the detection controls, cut
// the source into regions, validate them, and show the results.

#include "screen/MainComponent.h"

void MainComponent::detectRegions()
{
    if (session.source->getNumChannels() == 0 || session.source->getNumSamples() == 0)
        return;

    // The controls are read once; the command-line tool runs the same step.
    session::detect (session, readDetectionSettings());
    showDetection (session.detection);
    sourceDisplay.setRegions (session.detection.regions);
    rangeRegionSliders ((int) session.detection.regions.size());
    repaint();
}

void MainComponent::showDetection (const DetectionResult& result)
{
    const auto report = describeDetection (result);
    regionsCountLabel.setText (report.regionsCount, juce::dontSendNotification);
    lengthMedianLabel.setText (report.lengthMedian, juce::dontSendNotification);
    // The slider stops at 5000; the median line keeps the true value.
    regLengthSlider.setValue (result.medianLength, juce::sendNotificationAsync);
    maxMedianDiffLabel.setText (report.maxMedianDiff, juce::dontSendNotification);
    maxZeroCrossingLabel.setText (report.maxZeroCrossing, juce::dontSendNotification);
    validRegionsCountLabel.setText (report.validRegionsCount, juce::dontSendNotification);
}

DetectionSettings MainComponent::readDetectionSettings() const
{
    DetectionSettings settings;
    settings.mode = detectionModeBox.getSelectedId() == filterDetectionId ? DetectionMode::filtered : DetectionMode::zeroCrossings;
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
