// Growlsmith Bank's Open, Open Off-load, Save Bank and Export Preview: the
// dialogs, and the writing that follows them in the background.

#include "bankwindow/BankMainComponent.h"
#include "files/SourceFile.h"
#include "session/LoopNames.h"

namespace
{
const char* const previewSuffix = "_preview";

// Builds the dialog's filter: extensions wav and flac, for example, would give "*.wav;*.flac".
juce::String recordingPatterns()
{
    return "*." + recordingFileExtensions().joinIntoString (";*.");
}

} // namespace

void BankMainComponent::chooseRecording (bool offLoad)
{
    // An off-load recording is opened as the partner of an on-load one, so without an input there
    // is nothing to pair it with.
    if (offLoad && input == juce::File())
        return;

    // Held in a member because launchAsync returns at once and the chooser has to outlive the
    // dialog.
    fileChooser = std::make_unique<juce::FileChooser> (offLoad ? "Select the matching off-load recording..." : "Select a recording of an engine ramp...",
                                                       input.getParentDirectory(),
                                                       recordingPatterns());
    fileDialogOpen = true; // before the launch, which may answer at once
    fileChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                              [this, offLoad] (const juce::FileChooser& chooser) { recordingChosen (chooser, offLoad); });
}

// Runs when the dialog closes. A dismissed dialog gives an empty file and leaves the current
// recordings as they are.
void BankMainComponent::recordingChosen (const juce::FileChooser& chooser, bool offLoad)
{
    fileDialogOpen = false;
    const auto file = chooser.getResult();

    if (file == juce::File())
        return;

    // An off-load choice keeps the present input; a new on-load recording is opened without a
    // partner, so the earlier pair is not carried over.
    if (offLoad)
        openRecordings (input, file);
    else
        openRecordings (file, {});
}

// An empty result means that no job is busy, the settings are valid and `outcome` is not null.
// Callers rely on the last of these when they dereference `outcome` after an empty answer.
juce::String BankMainComponent::whyNotNow() const
{
    if (jobs.isBusy())
        return "the bank is still being made; wait for it, or cancel it";

    if (! settings.isValid())
        return "a setting is wrong: its message is beside it";

    if (outcome == nullptr)
        return "there is no bank yet: open a recording of an engine ramp";

    return {};
}

// Returns true once it has told the user why, so callers just return. whySaveIsRefused is asked
// only after whyNotNow has found nothing, because it needs an outcome to look at.
bool BankMainComponent::refusedToSave()
{
    auto why = whyNotNow();

    if (why.isEmpty())
        why = whySaveIsRefused (*outcome);

    if (why.isEmpty())
        return false;

    showStatus ("Not saved: " + why);
    tellUser ("Not saved", why, false);
    return true;
}

void BankMainComponent::chooseBankFile()
{
    // Asked before the dialog, to spare the user choosing a name in vain, and again in saveBank,
    // because the state can change while the dialog is open.
    if (refusedToSave())
        return;

    chooseFileToSave ("Save the bank as...", defaultStemFor (input) + loopNames::bankFileSuffix, juce::String ("*") + loopNames::bankFileSuffix, [this] (const juce::FileChooser& chooser) {
        bankFileChosen (chooser);
    });
}

// Shared by the bank and preview dialogs. It sets fileDialogOpen but cannot clear it: each
// `chosen` callback has to end in a handler that does, whether or not a file was picked.
void BankMainComponent::chooseFileToSave (const juce::String& title, const juce::String& suggestedName, const juce::String& patterns, std::function<void (const juce::FileChooser&)> chosen)
{
    fileChooser = std::make_unique<juce::FileChooser> (title, input.getParentDirectory().getChildFile (suggestedName), patterns);
    fileDialogOpen = true; // before the launch, which may answer at once
    fileChooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::warnAboutOverwriting, std::move (chosen));
}

void BankMainComponent::bankFileChosen (const juce::FileChooser& chooser)
{
    fileDialogOpen = false;
    const auto file = chooser.getResult();

    // The file is split into folder and stem because saveBank puts the bank suffix back on itself.
    if (file != juce::File())
        saveBank (file.getParentDirectory(), loopNames::stemOfBankFile (file));
}

void BankMainComponent::saveBank (const juce::File& folder, const juce::String& stem)
{
    if (refusedToSave())
        return;

    // The job holds its own copy of the `outcome` pointer, so it goes on with the bank it was
    // started for if the member changes meanwhile. `this` is captured only to be handed on to the
    // delivery; the job itself must not use it off the message thread.
    jobs.start ("Writing the bank", [this, made = outcome, folder, stem] (JobProgress& progress) -> BackgroundJobRunner::Delivery {
        const auto saved = saveBankOutcome (*made, folder, stem, progress);

        // This part runs on the message thread, where the status line and message box may be used.
        // The runner discards it if the job was cancelled, and then neither message appears.
        return [this, saved, bankFile = folder.getChildFile (stem + loopNames::bankFileSuffix)] {
            const auto message = saved.wasOk() ? "Saved the bank as " + bankFile.getFullPathName() : "Not saved: " + saved.getErrorMessage();
            showStatus (message);
            tellUser (saved.wasOk() ? "Saved" : "Not saved", message, saved.wasOk());
        };
    });

    // Comes after start, when jobs.isBusy() is already true.
    showJobState();
}

void BankMainComponent::choosePreviewFile()
{
    // The order of the two tests matters: `outcome` is dereferenced only when `why` is empty,
    // which rules out a null one. The message below picks its reason the same way.
    if (const auto why = whyNotNow(); why.isNotEmpty() || outcome->preview == nullptr)
    {
        showStatus ("No preview to export: " + (why.isNotEmpty() ? why : outcome->whyNoPreview));
        return;
    }

    chooseFileToSave ("Export the preview as...", defaultStemFor (input) + previewSuffix + ".wav", "*.wav;*.flac;*.ogg", [this] (const juce::FileChooser& chooser) {
        previewFileChosen (chooser);
    });
}

void BankMainComponent::previewFileChosen (const juce::FileChooser& chooser)
{
    fileDialogOpen = false;
    const auto file = chooser.getResult();

    // A name typed without an extension becomes a WAV file: "ramp" turns into "ramp.wav", while
    // "ramp.flac" stays as it is.
    if (file != juce::File())
        exportPreview (file.getFileExtension().isEmpty() ? file.withFileExtension ("wav") : file);
}

void BankMainComponent::exportPreview (const juce::File& output)
{
    // Asked again because the dialog may have been open for a while, and a job started since then
    // would be cancelled by the start below.
    if (const auto why = whyNotNow(); why.isNotEmpty())
    {
        showStatus ("No preview to export: " + why);
        return;
    }

    jobs.start ("Writing the preview", [this, made = outcome, output] (JobProgress&) -> BackgroundJobRunner::Delivery {
        // The picture goes beside the sound under the same name: "ramp.wav" is joined by
        // "ramp.png".
        const auto plot = output.withFileExtension ("png");
        const auto written = exportBankPreview (*made, output, plot);

        return [this, written, output, plot] {
            const auto message = written.wasOk() ? "Exported the preview as " + output.getFullPathName() + " and its picture as " + plot.getFileName()
                                                 : "Not exported: " + written.getErrorMessage();
            showStatus (message);
            tellUser (written.wasOk() ? "Exported" : "Not exported", message, written.wasOk());
        };
    });

    showJobState();
}

void BankMainComponent::tellUser (const juce::String& title, const juce::String& message, bool succeeded)
{
    // A message box needs a screen to open on; without one (a headless run)
    // the status line says it all.
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        return;

    // Returns without waiting for the user, so a delivery that calls this is not held up by an
    // open box.
    juce::AlertWindow::showMessageBoxAsync (succeeded ? juce::MessageBoxIconType::InfoIcon : juce::MessageBoxIconType::WarningIcon, title, message);
}
