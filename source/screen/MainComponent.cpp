#include "screen/MainComponent.h"

namespace
{
constexpr int initialWidth = 990;
constexpr int initialHeight = 1020;

constexpr int sliderTextBoxWidth = 80;
constexpr int sliderTextBoxHeight = 20;

// Long enough for the message loop to hand the wait cursor to the display.
constexpr int waitCursorDelayMs = 20;

/** Adds a child and names it after its member, so tests and debugging tools
    can find it by the name the code uses. */
void addWithId (juce::Component& parent, juce::Component& child, const juce::String& id)
{
    child.setComponentID (id);
    parent.addAndMakeVisible (child);
}

void addResultLabel (juce::Component& parent, juce::Label& label, const juce::String& id)
{
    addWithId (parent, label, id);
    label.setText ({}, juce::dontSendNotification);
    label.setJustificationType (juce::Justification::centred);
}
}

MainComponent::MainComponent()
{
    addWithId (*this, sourceDisplay, "sourceDisplay");
    addWithId (*this, outputDisplay, "outputDisplay");
    addWithId (*this, pluginNameComponent, "pluginNameComponent");
    addWithId (*this, sourceGroupLabel, "sourceGroupLabel");
    addWithId (*this, detectionGroupLabel, "detectionGroupLabel");
    addWithId (*this, outputGroupLabel, "outputGroupLabel");
    addWithId (*this, playbackGroupLabel, "playbackGroupLabel");

    addLabelsAndSliders();
    addButtons();
    addComboBoxes();

    setSize (initialWidth, initialHeight);

    // The shortcuts reach the screen when no control takes the keys itself.
    setWantsKeyboardFocus (true);

    formatManager.registerBasicFormats();

    // Without a usable device this fails quietly and the program runs silent.
    setAudioChannels (0, numOutputChannels);
}

MainComponent::~MainComponent()
{
    // The audio thread reads the buffers and the play state until it is
    // detached, so that has to happen before any member is destroyed.
    shutdownAudio();
}

void MainComponent::addLabelsAndSliders()
{
    addResultLabel (*this, fileNameLabel, "fileNameLabel");
    addResultLabel (*this, lengthMedianLabel, "lengthMedianLabel");
    addResultLabel (*this, maxMedianDiffLabel, "maxMedianDiffLabel");
    addResultLabel (*this, validRegionsCountLabel, "validRegionsCountLabel");

    addSlider (filterFreqSlider, "filterFreqSlider", filterFreqLabel, "Filter Freq", controls::filterFreq);
    addSlider (thresholdSlider, "thresholdSlider", thresholdLabel, "Threshold", controls::threshold);
    addSlider (spectrumSlider, "spectrumSlider", spectrumLabel, "Spectrum", controls::spectrum);
    addSlider (maxFreqSlider, "maxFreqSlider", maxFreqLabel, "Max Freq", controls::maxFreq);
    addSlider (regLengthSlider, "regLengthSlider", regLengthLabel, "Reg Lenght", controls::regLength);

    addResultLabel (*this, regionsCountLabel, "regionsCountLabel");
    addResultLabel (*this, maxZeroCrossingLabel, "maxZeroCrossingLabel");

    addSlider (regLeftSlider, "regLeftSlider", regLeftLabel, "Reg Left", controls::regLeft);
    addSlider (regRightSlider, "regRightSlider", regRightLabel, "Reg Right", controls::regRight);
    addSlider (maxOffsetSlider, "maxOffsetSlider", maxOffsetLabel, "Max Offset", controls::maxOffset);
    addSlider (regCountSlider, "regCountSlider", regCountLabel, "Reg Count", controls::regCount);
}

void MainComponent::addSlider (juce::Slider& slider,
                               const juce::String& sliderId,
                               juce::Label& label,
                               const juce::String& labelText,
                               const ControlRange& range)
{
    addWithId (*this, slider, sliderId);
    slider.setSliderStyle (juce::Slider::LinearHorizontal);
    slider.setTextBoxStyle (juce::Slider::TextBoxRight, false, sliderTextBoxWidth, sliderTextBoxHeight);
    slider.setRange (range.minimum, range.maximum, range.interval);
    slider.setValue (range.initial, juce::sendNotificationAsync);

    addWithId (*this, label, sliderId.replace ("Slider", "Label"));
    label.setText (labelText, juce::dontSendNotification);
    label.attachToComponent (&slider, true);
}

void MainComponent::addButtons()
{
    addWithId (*this, openButton, "openButton");
    openButton.setButtonText ("Open");
    openButton.onClick = [this] { openSourceFile(); };

    addWithId (*this, detectButton, "detectButton");
    detectButton.setButtonText ("Detect");
    detectButton.onClick = [this] { showingWaitCursor ([this] { detectRegions(); }); };

    addWithId (*this, generateButton, "generateButton");
    generateButton.setButtonText ("Generate");
    generateButton.onClick = [this] {
        showingWaitCursor ([this] {
            if (generationModeBox.getSelectedId() == randomRegionsGenerationId)
                generateRandomRegions();
            else
                generateFlat();
        });
    };

    addWithId (*this, saveButton, "saveButton");
    saveButton.setButtonText ("Save");
    saveButton.onClick = [this] { saveOutputFile(); };

    addWithId (*this, playButton, "playButton");
    playButton.setButtonText ("Play");
    playButton.onClick = [this] { togglePlayback(); };

    addWithId (*this, playbackSourceButton, "playbackSourceButton");
    playbackSourceButton.setButtonText ("Source");
    playbackSourceButton.onClick = [this] { togglePlaybackSource(); };
}

void MainComponent::addComboBoxes()
{
    detectionModeBox.addItem ("Default", defaultDetectionId);
    detectionModeBox.addItem ("Filter", filterDetectionId);
    detectionModeBox.setSelectedId (defaultDetectionId, juce::sendNotificationAsync);
    addWithId (*this, detectionModeBox, "detectionModeBox");

    generationModeBox.addItem ("Flat", flatGenerationId);
    generationModeBox.addItem ("Random Regions", randomRegionsGenerationId);
    generationModeBox.setSelectedId (flatGenerationId, juce::sendNotificationAsync);
    addWithId (*this, generationModeBox, "generationModeBox");
}

//==============================================================================
void MainComponent::paint (juce::Graphics& g)
{
    g.fillAll (backgroundColour);
}

void MainComponent::resized()
{
    // The height always follows the width, so the grid keeps its proportions;
    // the window follows the content's size.
    const auto u = getWidth() / gridColumns;
    setSize (getWidth(), gridRows * u);

    auto cell = [u] (int x, int y, int width, int height) {
        return juce::Rectangle<int> (x * u, y * u, width * u, height * u);
    };

    pluginNameComponent.setBounds (0, 0, getWidth(), 2 * u);

    sourceGroupLabel.setBounds (cell (1, 2, 15, 1));
    openButton.setBounds (cell (1, 3, 3, 1));
    fileNameLabel.setBounds (cell (4, 3, 12, 1));

    outputGroupLabel.setBounds (cell (1, 4, 15, 1));
    generateButton.setBounds (cell (1, 5, 3, 1));
    generationModeBox.setBounds (cell (4, 5, 9, 1));
    saveButton.setBounds (cell (13, 5, 3, 1));
    regLengthSlider.setBounds (cell (4, 6, 12, 1));
    regLeftSlider.setBounds (cell (4, 7, 12, 1));
    regRightSlider.setBounds (cell (4, 8, 12, 1));
    regCountSlider.setBounds (cell (4, 9, 12, 1));

    detectionGroupLabel.setBounds (cell (17, 2, 15, 1));
    detectButton.setBounds (cell (17, 3, 3, 1));
    detectionModeBox.setBounds (cell (20, 3, 3, 1));
    thresholdSlider.setBounds (cell (26, 3, 6, 1));
    maxFreqSlider.setBounds (cell (26, 4, 6, 1));
    filterFreqSlider.setBounds (cell (26, 5, 6, 1));
    maxOffsetSlider.setBounds (cell (26, 6, 6, 1));
    spectrumSlider.setBounds (cell (26, 7, 6, 1));
    regionsCountLabel.setBounds (cell (17, 4, 6, 1));
    validRegionsCountLabel.setBounds (cell (17, 5, 6, 1));
    lengthMedianLabel.setBounds (cell (17, 6, 6, 1));
    maxMedianDiffLabel.setBounds (cell (17, 7, 6, 1));
    maxZeroCrossingLabel.setBounds (cell (17, 8, 6, 1));

    playbackGroupLabel.setBounds (cell (17, 9, 15, 1));
    playbackSourceButton.setBounds (cell (20, 10, 3, 1));
    playButton.setBounds (cell (26, 10, 3, 1));

    sourceDisplay.setBounds (cell (1, 12, 31, 11));
    outputDisplay.setBounds (cell (1, 23, 31, 11));
}

//==============================================================================
void MainComponent::prepareToPlay (int, double deviceSampleRate)
{
    // Before the rate, which is what sends the callback to the resampler.
    resampler.prepare (numOutputChannels);
    deviceRate = deviceSampleRate;
}

void MainComponent::releaseResources() {}

void MainComponent::showingWaitCursor (std::function<void()> operation)
{
    // Off screen there is nobody to show a cursor to: the work runs at once.
    if (getPeer() == nullptr)
    {
        operation();
        return;
    }

    // A long load, Detect or Generate holds the message thread, and the
    // cursor only reaches the screen when the message loop runs: the work
    // waits for the loop's next turn.
    juce::MouseCursor::showWaitCursor();
    juce::Timer::callAfterDelay (waitCursorDelayMs, [screen = juce::Component::SafePointer<MainComponent> (this), operation = std::move (operation)] {
        if (screen != nullptr)
            operation();

        juce::MouseCursor::hideWaitCursor();
    });
}
