// The Save operation of the main screen: choose a file, write the output on a
// worker thread, report the outcome in a message box.

#include "files/OutputFile.h"
#include "screen/MainComponent.h"

void MainComponent::saveOutputFile()
{
    fileChooser = std::make_unique<juce::FileChooser> ("Save processed file as...",
                                                       juce::File::getSpecialLocation (juce::File::userDocumentsDirectory),
                                                       "*.wav");
    fileDialogOpen = true; // before the launch, which may answer at once
    fileChooser->launchAsync (juce::FileBrowserComponent::saveMode,
                              [this] (const juce::FileChooser& chooser) { outputFileChosen (chooser); });
}

void MainComponent::outputFileChosen (const juce::FileChooser& chooser)
{
    fileDialogOpen = false;
    const auto file = chooser.getResult();

    if (file == juce::File {})
        return;

    saveOutput (withDefaultWavExtension (file));
}

void MainComponent::saveOutput (const juce::File& file)
{
    // The worker shares the output, which nobody changes: a Generate, a new
    // load or closing the window while it runs only replaces the screen's
    // pointer, never what the worker writes.
    launchSave ([file, signal = session.output, rate = session.sampleRate] {
        writeOutputFile (file, *signal, rate);
    });
}

void MainComponent::writeOutputFile (juce::File file, const juce::AudioBuffer<float>& signal, int rate)
{
    const auto succeeded = writeWavFile (file, signal, rate);

    // The report refers to nothing but the file and the outcome, so it runs
    // safely even when the screen is gone.
    juce::MessageManager::callAsync ([file, succeeded] { showSaveResult (file, succeeded); });
}

void MainComponent::showSaveResult (juce::File file, bool succeeded)
{
    // A message box needs a screen to open on; without one (a headless run)
    // there is nobody to tell.
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        return;

    if (succeeded)
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::InfoIcon,
                                                "Saved",
                                                "Processed file saved to:\n" + file.getFullPathName());
    else
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Error", "Failed to save file!");
}
