#pragma once

#include "bankwindow/BackgroundJobRunner.h"
#include "bankwindow/BankOutcome.h"
#include "bankwindow/BankSettingsComponent.h"
#include "bankwindow/LoopListComponent.h"
#include "bankwindow/PreviewScoresComponent.h"
#include "bankwindow/ThrottleComponent.h"
#include "bankwindow/TrackViewComponent.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/** Growlsmith Bank's window: the settings, the track of each recording with
    the loops cut along it, the loops, the preview's scores and the throttle.

    Opening recordings, changing a setting, saving and exporting run in the
    background (see BackgroundJobRunner) with a progress bar and Cancel;
    each result is shown once it arrives, and only the newest one. */
class BankMainComponent final : public juce::Component
    , public juce::FileDragAndDropTarget
    , private juce::ChangeListener
    , private juce::Timer
{
public:
    BankMainComponent();
    ~BankMainComponent() override;

    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;

    /** Ctrl+O opens, Ctrl+S saves, Ctrl+Z undoes, Ctrl+Shift+Z and Ctrl+Y
        redo, Escape cancels the job running; not while text is typed. */
    bool keyPressed (const juce::KeyPress& key) override;

    /** Up and Down, held, move the throttle (see ThrottleComponent). */
    bool keyStateChanged (bool isKeyDown) override;

    /** One recording dropped opens as Open does, two as an on-load and an
        off-load pair, in that order; folders are not taken. */
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    /** Makes a bank of `input` (with `offInput` as its off-load pair unless
        it is juce::File()) at the present settings, in the background. */
    void openRecordings (const juce::File& input, const juce::File& offInput);

    /** Writes the bank shown into `folder` under `stem`, as Save Bank does
        once they are chosen: refused, saying why, when a loop is refused,
        the bank is not made yet, or is being made. */
    void saveBank (const juce::File& folder, const juce::String& stem);

    /** Writes the preview shown into `output` and its picture beside it
        (the same name, .png), as Export Preview does once a file is chosen. */
    void exportPreview (const juce::File& output);

    /** The bank shown, or nullptr while there is none. */
    std::shared_ptr<const BankOutcome> getOutcome() const { return outcome; }

    /** The line under the toolbar: what the window is doing or last did. */
    juce::String getStatus() const { return statusLabel.getText(); }

    /** Whether a job is waiting, running or its result not yet shown. */
    bool isWorking() const noexcept { return jobs.isBusy(); }

    /** Every correction the model makes goes through this, so that Undo
        and Redo take it back and forth. */
    juce::UndoManager& getUndoManager() noexcept { return undoManager; }

    /** Called with the name of the recordings whenever a bank of them is
        shown, for the window's title. */
    std::function<void (const juce::String& documentName)> onDocumentShown;

    /** True from the moment a file dialog opens until its answer has been
        handled. */
    bool isFileDialogOpen() const noexcept { return fileDialogOpen; }

private:
    juce::UndoManager undoManager;

    juce::TextButton openButton { "Open..." };
    juce::TextButton openOffLoadButton { "Open Off-load..." };
    juce::TextButton undoButton { "Undo" };
    juce::TextButton redoButton { "Redo" };
    juce::TextButton saveButton { "Save Bank..." };
    juce::TextButton exportButton { "Export Preview..." };
    juce::Label recordingsLabel;

    double shownProgress = 0.0; // what the progress bar draws, updated by the timer
    juce::ProgressBar progressBar { shownProgress };
    juce::TextButton cancelButton { "Cancel" };
    juce::Label statusLabel;

    BankSettingsComponent settings;
    juce::Viewport settingsViewport;

    // The tracked RPM of each recording with the loops' bands above the
    // waveform, where the bank is corrected; and the RPM and load sliders
    // that play it.
    TrackViewComponent trackView;

    // The bank played through the audio device as the throttle drives it.
    juce::AudioDeviceManager deviceManager;
    BankPlayer player;
    juce::AudioSourcePlayer sourcePlayer;
    ThrottleComponent throttle { player };

    LoopListComponent loopList;
    PreviewScoresComponent scores;

    std::unique_ptr<juce::FileChooser> fileChooser;
    bool fileDialogOpen = false;
    bool dropHovering = false;

    juce::File input, offInput;
    std::shared_ptr<const BankOutcome> outcome;

    // What the user corrected of the tracker's and the planner's choices,
    // changed only through the undo manager (see correct).
    BankCorrections corrections;

    // Last, so that it goes first: its job finishes before anything it
    // delivers to is destroyed.
    BackgroundJobRunner jobs;

    void addToolbar();
    void addProgressRow();
    void addViews();

    void makeBank();
    void showOutcome (std::shared_ptr<const BankOutcome> made);
    void showTrack();
    void showThrottle();
    void runDeviceAtTheRateOf (int sampleRate);
    void startAudio();

    /** Makes `after` the corrections, as one step Undo takes back. */
    void correct (const BankCorrections& after, const juce::String& name);
    void applyCorrections (const BankCorrections& applied);
    void moveLoop (LoopRef loop, double startSeconds);
    void anchorTrack (int recording, const std::vector<TrackAnchor>& anchors);
    void selectLoop (LoopRef loop);
    void showStatus (const juce::String& text);
    void showJobState();
    void updateButtons();

    void chooseRecording (bool offLoad);
    void recordingChosen (const juce::FileChooser& chooser, bool offLoad);
    /** Says why the bank cannot be saved now, if it cannot. */
    bool refusedToSave();
    void chooseBankFile();
    void chooseFileToSave (const juce::String& title, const juce::String& suggestedName, const juce::String& patterns, std::function<void (const juce::FileChooser&)> chosen);
    void bankFileChosen (const juce::FileChooser& chooser);
    void choosePreviewFile();
    void previewFileChosen (const juce::FileChooser& chooser);
    juce::String whyNotNow() const;
    static void tellUser (const juce::String& title, const juce::String& message, bool succeeded);

    bool isTypingText() const;

    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void timerCallback() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BankMainComponent)
};
