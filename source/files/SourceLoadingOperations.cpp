// The Open operation of the main screen: choose a recording and make it the
// source signal.

#include "files/SourceFile.h"
#include "screen/MainComponent.h"

void MainComponent::openSourceFile()
{
    fileChooser = std::make_unique<juce::FileChooser> ("Select a Wave file to play...", juce::File {}, "*.wav");
    fileDialogOpen = true; // before the launch, which may answer at once
    fileChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                              [this] (const juce::FileChooser& chooser) { sourceFileChosen (chooser); });
}

void MainComponent::sourceFileChosen (const juce::FileChooser& chooser)
{
    fileDialogOpen = false;
    const auto file = chooser.getResult();

    if (file == juce::File {})
        return;

    loadSourceFile (file);
}

bool MainComponent::loadSourceFile (const juce::File& file)
{
    // Decoding happens aside, so a file that fails half-way, or the audio
    // thread, never sees a half-replaced source. The old regions and output
    // stay until the next Detect and Generate.
    SourceFile loaded;

    if (readSourceFile (formatManager, file, loaded).failed())
        return false;

    replaceSignal (sourceBuffer, loaded.signal);
    sampleRate = loaded.sampleRate;

    if (sourceBuffer.getNumSamples() != 0)
        sourceDisplay.setSignal (sourceBuffer);

    fileNameLabel.setText (loaded.fileName, juce::dontSendNotification);
    return true;
}

void MainComponent::replaceSignal (juce::AudioBuffer<float>& signal, juce::AudioBuffer<float>& newSignal)
{
    {
        // The audio callback runs under this lock, so it sees either the old
        // buffer or the new one. The swap only exchanges pointers.
        const juce::ScopedLock audioLock (deviceManager.getAudioCallbackLock());
        std::swap (signal, newSignal);
    }

    // newSignal now holds the old signal; the caller frees it, on the message
    // thread and outside the lock.
}
