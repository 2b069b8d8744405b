#pragma once

#include "analysis/ControlRange.h"
#include "analysis/Detection.h"
#include "analysis/Region.h"
#include "analysis/Signal.h"
#include "display/GroupLabelComponent.h"
#include "display/Palette.h"
#include "display/WaveformDisplayComponent.h"
#include "dsp/LoopVoice.h"
#include "generation/OutputGeneration.h"
#include "screen/PluginNameComponent.h"
#include "session/Session.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <atomic>
#include <memory>

/** The program's single screen and the owner of all its working data: the
    source signal, its regions, the generated output and the playback state.

    Every operation runs on the message thread from a button; sliders and combo
    boxes are read when an operation runs. The audio device pulls blocks from
    this component on its own thread.
*/
class MainComponent final : public juce::AudioAppComponent
    , public juce::FileDragAndDropTarget
{
public:
    MainComponent();
    ~MainComponent() override;

    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;

    /** Space plays or stops, Ctrl+O opens, Ctrl+S saves, Ctrl+D detects and
        Ctrl+G generates, each as its button does; not while a text box or an
        index field is being typed into. */
    bool keyPressed (const juce::KeyPress& key) override;

    /** One file dropped on the window loads as Open does; several files or a
        folder are not taken. */
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    void prepareToPlay (int samplesPerBlockExpected, double deviceSampleRate) override;
    void releaseResources() override;
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& bufferToFill) override;

    /** Decodes the file and makes it the source, as the Open dialog does when
        a file is chosen. Returns false, changing nothing, when the file cannot
        be used. */
    bool loadSourceFile (const juce::File& file);

    /** Writes the current output to the file on a worker thread and reports
        the outcome in a message box, as Save does once a name is chosen. */
    void saveOutput (const juce::File& file);

    /** True from the moment Open or Save shows its dialog until the answer,
        whatever it is, has been handled. */
    bool isFileDialogOpen() const noexcept { return fileDialogOpen; }

    /** The layout grid: the width is split into this many units, and the
        height is always one unit more. */
    static constexpr int gridColumns = 33;
    static constexpr int gridRows = 34;

private:
    // The declaration order matters: members are built in this order and torn
    // down in reverse, after the audio has been shut down.
    juce::TextButton openButton;
    juce::TextButton detectButton;
    juce::TextButton generateButton;
    juce::TextButton saveButton;
    juce::TextButton playButton;
    juce::TextButton playbackSourceButton;

    juce::Slider filterFreqSlider;
    juce::Slider thresholdSlider;
    juce::Slider maxFreqSlider;
    juce::Slider spectrumSlider;
    juce::Slider regLengthSlider;
    juce::Slider regLeftSlider;
    juce::Slider regRightSlider;
    juce::Slider maxOffsetSlider;
    juce::Slider regCountSlider;

    juce::Label fileNameLabel;
    juce::Label filterFreqLabel;
    juce::Label thresholdLabel;
    juce::Label maxFreqLabel;
    juce::Label spectrumLabel;
    juce::Label lengthMedianLabel;
    juce::Label maxMedianDiffLabel;
    juce::Label regLengthLabel;
    juce::Label regionsCountLabel;
    juce::Label validRegionsCountLabel;
    juce::Label maxZeroCrossingLabel;
    juce::Label regLeftLabel;
    juce::Label regRightLabel;
    juce::Label maxOffsetLabel;
    juce::Label regCountLabel;

    PluginNameComponent pluginNameComponent { "Kestrow::Growlsmith" };
    GroupLabelComponent sourceGroupLabel { "Source" };
    GroupLabelComponent detectionGroupLabel { "Regions Detection" };
    GroupLabelComponent outputGroupLabel { "Output" };
    GroupLabelComponent playbackGroupLabel { "Playback" };

    // The combo boxes' item ids: JUCE reserves 0 for "nothing selected".
    enum ItemId
    {
        defaultDetectionId = 1,
        filterDetectionId = 2,
        flatGenerationId = 1,
        randomRegionsGenerationId = 2
    };

    juce::ComboBox detectionModeBox;
    juce::ComboBox generationModeBox;

    std::unique_ptr<juce::FileChooser> fileChooser;
    bool fileDialogOpen = false;
    juce::AudioFormatManager formatManager;
    // The recording, its regions and the output. Its signals are built aside
    // and swapped in whole under the audio callback lock; every reader shares
    // the one copy.
    Session session;

    WaveformDisplayComponent sourceDisplay { "Source" };
    WaveformDisplayComponent outputDisplay { "Output" };

    enum class PlayState
    {
        stopped,
        playing
    };

    enum class PlaybackSource
    {
        source,
        output
    };

    // Shared with the audio thread, each a single value one side writes and
    // the other reads.
    std::atomic<PlayState> playState { PlayState::stopped };
    std::atomic<PlaybackSource> playbackSource { PlaybackSource::source };
    std::atomic<int> playPosition { 0 }; // written by the audio thread only
    std::atomic<bool> rewindRequested { false }; // Stop asks, the audio thread rewinds
    bool dropHovering = false;

    // The signal's rate and the device's, for playing at the recording's
    // pitch on a device that runs at another rate.
    std::atomic<int> playbackSignalRate { 48000 };
    std::atomic<double> deviceRate { 0.0 };
    static constexpr int numOutputChannels = 2; // asked of the device, each with its own interpolator
    dsp::LoopVoice resampler; // the audio thread's own, between blocks
    juce::Colour backgroundColour { palette::background };

    void copyLooping (const juce::AudioBuffer<float>& signal, const juce::AudioSourceChannelInfo& bufferToFill, int& position);
    void resampleLooping (const juce::AudioBuffer<float>& signal, const juce::AudioSourceChannelInfo& bufferToFill, double ratio, int& position);
    void runDeviceAtTheSignalsRate();

    bool isTypingText() const;
    void showDropHighlight (bool shown);

    void openSourceFile();
    void sourceFileChosen (const juce::FileChooser& chooser);
    void replaceSignal (SharedSignal& signal, SharedSignal newSignal);
    session::SignalSwap swapUnderAudioLock();

    void showingWaitCursor (std::function<void()> operation);

    void detectRegions();
    void showDetection (const DetectionResult& result);
    DetectionSettings readDetectionSettings() const;
    void rangeRegionSliders (int numRegions);

    void generateFlat();
    void generateRandomRegions();
    void showOutput (const CyclePlan& plan);

    void togglePlayback();
    void togglePlaybackSource();

    void saveOutputFile();
    void outputFileChosen (const juce::FileChooser& chooser);
    static void writeOutputFile (juce::File file, const juce::AudioBuffer<float>& signal, int rate);
    static void showSaveResult (juce::File file, bool succeeded);

    void addLabelsAndSliders();
    void addButtons();
    void addComboBoxes();
    void addSlider (juce::Slider& slider,
                    const juce::String& sliderId,
                    juce::Label& label,
                    const juce::String& labelText,
                    const ControlRange& range);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};
