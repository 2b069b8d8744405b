// The Open operation of the main screen: choose a recording and make it the
// source signal.

#include "screen/MainComponent.h"
#include "session/Session.h"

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

    showingWaitCursor ([this, file] { loadSourceFile (file); });
}

bool MainComponent::loadSourceFile (const juce::File& file)
{
    // Decoding happens aside, so a file that fails half-way, or the audio
    // thread, never sees a half-replaced source. The old regions and output
    // stay until the next Detect and Generate.
    if (session::open (session, formatManager, file, ChannelsToKeep::all, swapUnderAudioLock()).failed())
        return false;

    runDeviceAtTheSignalsRate();

    if (session.source->getNumSamples() != 0)
        sourceDisplay.setSignal (session.source);

    fileNameLabel.setText (session.fileName, juce::dontSendNotification);
    return true;
}

void MainComponent::replaceSignal (SharedSignal& signal, SharedSignal newSignal)
{
    {
        // The audio callback runs under this lock and reads through the
        // pointer without owning it, so it sees either the old signal or the
        // new one and never frees either. The swap only exchanges pointers.
        const juce::ScopedLock audioLock (deviceManager.getAudioCallbackLock());
        std::swap (signal, newSignal);
    }

    // newSignal now holds the old signal: it is released here, on the message
    // thread and outside the lock, unless a display or a save still shares it.
}

session::SignalSwap MainComponent::swapUnderAudioLock()
{
    return [this] (SharedSignal& signal, SharedSignal newSignal) { replaceSignal (signal, std::move (newSignal)); };
}
