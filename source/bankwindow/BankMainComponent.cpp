/*
 * Shows the bank of one or two recordings and lets the user correct it. Opening recordings,
 * changing a setting and correcting a loop or track all end in makeBank, which hands copies of the
 * settings and corrections to a background job. Its result comes back on the message thread to
 * showOutcome, which replaces the shared outcome and refills the track, loop list, scores and
 * throttle from it. Edits in the track go back through the undo manager to applyCorrections, and
 * so to makeBank again. The outcome shown stays in place while the next is made, since the next
 * job reuses what has not changed.
 */
#include "bankwindow/BankMainComponent.h"

#include "bankwindow/CorrectionAction.h"

namespace
{
constexpr int initialWidth = 1280;
constexpr int initialHeight = 800;

constexpr int margin = 6;
constexpr int toolbarHeight = 30;
constexpr int progressRowHeight = 24;
constexpr int settingsWidth = 262;
constexpr int scoresWidth = 400;
constexpr int bottomRowHeight = 220;
constexpr int throttleHeight = 64;
constexpr int progressBarWidth = 320;
constexpr int cancelWidth = 90;
constexpr float dropOutlineThickness = 2.0f;
// The job's progress is polled at this rate instead of pushed, so nothing on the job's thread has
// to call the window.
constexpr int progressRefreshHz = 15;
constexpr int numOutputChannels = 2;

// Points at a member instead of holding a button, so that resized can lay the toolbar out from
// plain tables.
struct ToolbarButtonWidth
{
    juce::TextButton BankMainComponent::*button;
    int width;
};

/** Adds a child and names it after its member, so tests can find it. */
void addWithId (juce::Component& parent, juce::Component& child, const juce::String& id)
{
    child.setComponentID (id);
    parent.addAndMakeVisible (child);
}

juce::String namesOf (const juce::File& input, const juce::File& offInput)
{
    if (offInput == juce::File())
        return input.getFileName();

    return input.getFileName() + " + " + offInput.getFileName();
}

juce::String describe (const BankOutcome& made)
{
    // A refusal comes first: the count below is given only for a bank that can be saved.
    if (const auto why = whySaveIsRefused (made); why.isNotEmpty())
        return "No bank to save: " + why;

    // Said, since the RPMs field changed without being touched.
    const auto proposed = ! made.proposedRpms.has_value() ? "" : (made.draft.hasOffLoad() ? " at RPMs proposed for what both recordings cover" : " at RPMs proposed for what the recording covers");
    // No row is refused by now, so the rows are exactly the loops. Twelve rows cut from one
    // recording at proposed RPMs read "12 loops at RPMs proposed for what the recording covers,
    // ready to save".
    return juce::String ((int) made.rows.size()) + " loops" + proposed + ", ready to save";
}
} // namespace

BankMainComponent::BankMainComponent()
{
    addToolbar();
    addProgressRow();
    addViews();

    undoManager.addChangeListener (this);
    // Set before a job can start, since this is what hides the progress bar again after a result
    // or a cancel.
    jobs.onIdle = [this] { showJobState(); };
    startAudio();

    // Setting the size runs resized at once, so the children are added by now.
    setSize (initialWidth, initialHeight);
    setWantsKeyboardFocus (true);
    updateButtons();
}

BankMainComponent::~BankMainComponent()
{
    // The device lets go of the source player first, so the audio thread is out of it before its
    // source is taken away and the members are destroyed.
    deviceManager.removeAudioCallback (&sourcePlayer);
    sourcePlayer.setSource (nullptr);
    undoManager.removeChangeListener (this);
}

void BankMainComponent::startAudio()
{
    // Without a device the throttle plays nothing, and says nothing of it:
    // the bank is made and saved all the same.
    deviceManager.initialiseWithDefaultDevices (0, numOutputChannels);
    // With the source in place first, adding the callback prepares the player for a device that is
    // already open before it is asked for audio.
    sourcePlayer.setSource (&player);
    deviceManager.addAudioCallback (&sourcePlayer);
}

void BankMainComponent::addToolbar()
{
    addWithId (*this, openButton, "openButton");
    // The flag picks the half of the pair: false for the main recording, true for its off-load
    // one.
    openButton.onClick = [this] { chooseRecording (false); };

    addWithId (*this, openOffLoadButton, "openOffLoadButton");
    openOffLoadButton.onClick = [this] { chooseRecording (true); };

    addWithId (*this, recordingsLabel, "recordingsLabel");
    recordingsLabel.setText ("Open an engine ramp, or drop one here", juce::dontSendNotification);

    addWithId (*this, undoButton, "undoButton");
    undoButton.onClick = [this] { undoManager.undo(); };

    addWithId (*this, redoButton, "redoButton");
    redoButton.onClick = [this] { undoManager.redo(); };

    addWithId (*this, saveButton, "saveButton");
    saveButton.onClick = [this] { chooseBankFile(); };

    addWithId (*this, exportButton, "exportButton");
    exportButton.onClick = [this] { choosePreviewFile(); };
}

void BankMainComponent::addProgressRow()
{
    addWithId (*this, progressBar, "progressBar");
    addWithId (*this, cancelButton, "cancelButton");
    progressBar.setVisible (false);
    cancelButton.setVisible (false);
    // Escape calls this handler too. The status is written here because a cancelled job delivers
    // nothing that could write it.
    cancelButton.onClick = [this] {
        jobs.cancel();
        showStatus ("Cancelled");
    };

    addWithId (*this, statusLabel, "statusLabel");
}

void BankMainComponent::addViews()
{
    // The viewport must not delete the settings: they are a member of this window, hence the
    // false.
    settingsViewport.setViewedComponent (&settings, false);
    settingsViewport.setScrollBarsShown (true, false);
    addWithId (*this, settingsViewport, "settingsViewport");
    settings.setComponentID ("settings");
    // Whether the change needs the recordings tracked again is the draft's
    // to tell, from the settings before and after.
    settings.onChange = [this] (SettingsChange) { makeBank(); };

    addWithId (*this, trackView, "trackView");
    addWithId (*this, throttle, "throttle");
    throttle.onSweep = [this] { showStatus ("Sweeping the preview's path: its scores are beside the track"); };
    addWithId (*this, loopList, "loopList");
    addWithId (*this, scores, "scores");

    // A row for an RPM that got no loop has nothing to point at in the track, so selecting it
    // leaves the track's selection alone.
    loopList.onLoopSelected = [this] (const LoopRow& row) {
        if (row.loop.has_value())
            trackView.setSelectedLoop (LoopRef { (int) row.recording, (int) *row.loop });
    };
    trackView.onLoopSelected = [this] (LoopRef loop) { selectLoop (loop); };
    trackView.onLoopMoved = [this] (LoopRef loop, double startSeconds) { moveLoop (loop, startSeconds); };
    trackView.onAnchors = [this] (int recording, std::vector<TrackAnchor> anchors) { anchorTrack (recording, anchors); };
}

//==============================================================================
void BankMainComponent::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
}

// Drawn after the children, which would otherwise cover the outline along with the rest of the
// window.
void BankMainComponent::paintOverChildren (juce::Graphics& g)
{
    if (! dropHovering)
        return;

    g.setColour (findColour (juce::TextButton::textColourOffId));
    g.drawRect (getLocalBounds().toFloat(), dropOutlineThickness);
}

// Each strip is cut off what the ones before it left, so the order of the calls is the layout. At
// 1280 by 800 the margins leave 1268 by 788; the toolbar and progress row with their gaps take 66
// of the height, the settings and their gap 268 of the width, and the bottom row and throttle with
// their gaps 296 more of the height, which leaves the track 1000 by 426.
void BankMainComponent::resized()
{
    auto area = getLocalBounds().reduced (margin);

    auto toolbar = area.removeFromTop (toolbarHeight);
    const ToolbarButtonWidth left[] = { { &BankMainComponent::openButton, 90 }, { &BankMainComponent::openOffLoadButton, 130 } };
    // Listed from the right edge inwards, so on screen they read Undo, Redo, Save, Export.
    const ToolbarButtonWidth right[] = { { &BankMainComponent::exportButton, 130 }, { &BankMainComponent::saveButton, 110 }, { &BankMainComponent::redoButton, 60 }, { &BankMainComponent::undoButton, 60 } };

    for (const auto& [button, width] : left)
        (this->*button).setBounds (toolbar.removeFromLeft (width).reduced (2, 0));

    for (const auto& [button, width] : right)
        (this->*button).setBounds (toolbar.removeFromRight (width).reduced (2, 0));

    recordingsLabel.setBounds (toolbar.reduced (margin, 0));

    area.removeFromTop (margin);
    auto progressRow = area.removeFromTop (progressRowHeight);
    cancelButton.setBounds (progressRow.removeFromRight (cancelWidth).reduced (2, 0));
    progressBar.setBounds (progressRow.removeFromRight (progressBarWidth));
    statusLabel.setBounds (progressRow);

    area.removeFromTop (margin);
    settingsViewport.setBounds (area.removeFromLeft (settingsWidth));
    // Needs the viewport's new bounds, set just above: the settings take its visible width, so
    // only their height ever has to scroll.
    settings.setSize (settingsViewport.getMaximumVisibleWidth(), settings.getIdealHeight());

    // The track gets all the room the rest leaves: it is where the bank is
    // judged and corrected.
    area.removeFromLeft (margin);
    auto bottomRow = area.removeFromBottom (bottomRowHeight);
    scores.setBounds (bottomRow.removeFromRight (scoresWidth));
    bottomRow.removeFromRight (margin);
    loopList.setBounds (bottomRow);
    area.removeFromBottom (margin);
    throttle.setBounds (area.removeFromBottom (throttleHeight));
    area.removeFromBottom (margin);
    trackView.setBounds (area);
}

//==============================================================================
void BankMainComponent::openRecordings (const juce::File& newInput, const juce::File& newOffInput)
{
    input = newInput;
    offInput = newOffInput;
    // Without an outcome to reuse, the job reads the files afresh, even when the same ones are
    // opened again after being changed on disk.
    outcome = nullptr;

    // Corrections belong to the recordings they were made on.
    corrections = {};
    // An older step would bring back corrections made on the former recordings.
    undoManager.clearUndoHistory();
    trackView.setRecordings ({});
    throttle.clearBank();
    loopList.setRows ({});
    scores.setPreview (nullptr, "the bank is being made");
    recordingsLabel.setText (offInput == juce::File() ? input.getFullPathName() : input.getFullPathName() + "  +  off-load " + offInput.getFullPathName(), juce::dontSendNotification);
    makeBank();
}

void BankMainComponent::makeBank()
{
    // Settings can be changed before a recording is open; there is nothing to cut then.
    if (input == juce::File())
        return;

    // Checked before a job is asked for, so a wrong setting does not clear the bank shown.
    if (! settings.isValid())
    {
        showStatus ("A setting is wrong: its message is beside it");
        return;
    }

    auto job = settings.getJob();
    job.request.corrections = corrections;
    // Until the user types RPMs, they are proposed from what the tracks
    // cover, so a ramp that never reaches the field's RPMs still makes a bank.
    const auto rpms = settings.areRpmsTyped() ? RpmsSource::job : RpmsSource::coverage;

    // What the job reads is captured by value, since the members may change on the message thread
    // while it runs. The previous outcome is held by the shared pointer, so it outlives its
    // replacement in the window. The job itself leaves the window alone; only the delivery uses
    // it, on the message thread.
    jobs.start ("Opening " + input.getFileName(), [this, job, on = input, off = offInput, previous = outcome, rpms] (JobProgress& progress) -> BackgroundJobRunner::Delivery {
        auto made = makeBankOutcome (job, on, off, previous, rpms, progress);

        // Null means cancelled: an empty delivery keeps the bank that is shown.
        if (made == nullptr)
            return {};

        return [this, made] { showOutcome (made); };
    });

    // Follows the start, so that the runner is already busy when the progress row is brought up to
    // date.
    showStatus ({});
    showJobState();
}

void BankMainComponent::showOutcome (std::shared_ptr<const BankOutcome> made)
{
    // Read before showTrack replaces the recordings it refers to. It is put back below by its
    // recording and loop numbers, not by its RPM.
    const auto selected = trackView.getSelectedLoop();
    // Must come before the calls below, which read the new bank from this member.
    outcome = std::move (made);

    if (outcome->proposedRpms.has_value())
        settings.showProposedRpms (outcome->proposedRpms->text());

    loopList.setRows (outcome->rows);
    // The preview belongs to the outcome, which keeps it alive while this bank is shown. Where
    // there is none, the pointer is null and the text says why.
    scores.setPreview (outcome->preview.get(), outcome->whyNoPreview);
    showTrack();
    showThrottle();
    showStatus (describe (*outcome));

    if (selected.has_value())
        selectLoop (*selected);

    if (onDocumentShown != nullptr)
        onDocumentShown (namesOf (outcome->draft.input, outcome->draft.offInput));

    updateButtons();
}

void BankMainComponent::showTrack()
{
    std::vector<TrackViewRecording> shown;
    std::vector<RefusedPlacement> refused;
    const auto& recordings = outcome->draft.recordings;

    for (size_t i = 0; i < recordings.size(); ++i)
    {
        const auto& recording = *recordings[i];
        const auto& planned = recording.planned;
        // Waveforms pair with recordings by index. They are made only once opening has succeeded,
        // so there may be fewer of them, and a recording without one is passed null. The plan is
        // copied, so the view's does not hang on the outcome.
        shown.push_back ({ recording.load, std::make_shared<const PlannedBank> (planned), recording.session.sampleRate, recording.session.source->getNumSamples(), i < outcome->waveforms.size() ? outcome->waveforms[i] : nullptr });

        // A misplaced entry names its loop by RPM alone, so it is looked up among this recording's
        // loops to get the index and the stretch the track marks. The match is exact: both must
        // carry the very same RPM value.
        for (size_t l = 0; l < planned.loops.size(); ++l)
            for (const auto& misplaced : planned.misplaced)
                if (misplaced.rpm == planned.loops[l].targetRpm)
                    refused.push_back ({ { (int) i, (int) l }, planned.loops[l].sourceStart, planned.loops[l].sourceEnd, misplaced.problem });
    }

    // The recordings go in first, as the placements refer to them by index.
    trackView.setRecordings (std::move (shown));
    trackView.setRefusedPlacements (std::move (refused));
}

void BankMainComponent::showThrottle()
{
    // The bank can be there without a preview, for instance when rendering failed; the former bank
    // must not stay playable then.
    if (outcome->preview == nullptr)
    {
        throttle.clearBank();
        return;
    }

    // The player keeps a bank of its own: the outcome's may go with the
    // next cut while the device still plays it.
    const auto& preview = *outcome->preview;
    runDeviceAtTheRateOf (preview.settings.sampleRate);

    // A bank the throttle turns down clears it, so the sliders do not go on playing the one
    // before.
    if (throttle.setBank (std::make_unique<Bank> (preview.bank), preview.path, preview.settings.crossfade).failed())
        throttle.clearBank();
}

void BankMainComponent::runDeviceAtTheRateOf (int sampleRate)
{
    // A device that can run at the loops' rate is asked to, as the main
    // app's is, so the samples reach it as they are; any other gets them
    // resampled by the player.
    auto* device = deviceManager.getCurrentAudioDevice();

    // The device is reconfigured only when that changes something it supports. One running at
    // 44100 that also offers 48000 is switched for loops at 48000; for loops at a rate it does not
    // list, it is left as it is.
    if (device == nullptr || device->getCurrentSampleRate() == sampleRate || ! device->getAvailableSampleRates().contains ((double) sampleRate))
        return;

    auto setup = deviceManager.getAudioDeviceSetup();
    setup.sampleRate = sampleRate;
    deviceManager.setAudioDeviceSetup (setup, true);
}

// The rows are sorted by RPM across the recordings, so a loop's number is not its row and has to
// be searched for. Rows without a loop are passed over, and when none matches the selection stays.
void BankMainComponent::selectLoop (LoopRef loop)
{
    const auto& rows = loopList.getRows();

    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].loop.has_value() && (int) rows[i].recording == loop.recording && (int) *rows[i].loop == loop.loop)
            loopList.selectRow ((int) i);
}

//==============================================================================
void BankMainComponent::correct (const BankCorrections& after, const juce::String& name)
{
    // Without a new transaction the undo manager would add this to the step before, and one Undo
    // would take back both.
    undoManager.beginNewTransaction (name);
    // The undo manager owns the action and performs it at once, so corrections are not assigned
    // here. The action gets the full sets before and after.
    undoManager.perform (new CorrectionAction (corrections, after, [this] (const BankCorrections& applied) { applyCorrections (applied); }));
}

void BankMainComponent::applyCorrections (const BankCorrections& applied)
{
    // The whole set is replaced, not merged, so taking a step back needs no more than the set
    // before it.
    corrections = applied;
    makeBank();
}

void BankMainComponent::moveLoop (LoopRef loop, double startSeconds)
{
    // The numbers come from the view and are checked against the outcome held now, before they are
    // used as indices.
    if (outcome == nullptr || loop.recording < 0 || loop.recording >= (int) outcome->draft.recordings.size())
        return;

    const auto& recording = *outcome->draft.recordings[(size_t) loop.recording];

    if (loop.loop < 0 || loop.loop >= (int) recording.planned.loops.size())
        return;

    const auto& moved = recording.planned.loops[(size_t) loop.loop];
    // The placement is kept by RPM and load, not by loop number, which may differ after the next
    // cut; the number of cycles stays as planned. It is added to the window's own corrections,
    // which already hold a change whose bank is still being made.
    correct (withLoopPlaced (corrections, { moved.targetRpm, recording.load, startSeconds, moved.plan.numCycles() }),
             "Move the loop at " + juce::String (moved.targetRpm) + " rpm");
}

void BankMainComponent::anchorTrack (int recording, const std::vector<TrackAnchor>& anchors)
{
    // An empty list of anchors is ignored here, so it adds no step to the undo history.
    if (outcome == nullptr || recording < 0 || recording >= (int) outcome->draft.recordings.size() || anchors.empty())
        return;

    std::vector<SpeedAnchor> held;

    for (const auto& anchor : anchors)
        held.push_back ({ anchor.seconds, anchor.rpm });

    // Anchors are kept by the recording's load, the same key the loops' placements use beside
    // their RPM.
    correct (withAnchors (corrections, outcome->draft.recordings[(size_t) recording]->load, held), "Anchor the track");
}

void BankMainComponent::showStatus (const juce::String& text)
{
    statusLabel.setText (text, juce::dontSendNotification);
    // The label may be too narrow for a long refusal; the tooltip holds it in full.
    statusLabel.setTooltip (text);
}

// Called both when a job starts and when the runner falls idle, so it sets each part either way.
void BankMainComponent::showJobState()
{
    const auto working = jobs.isBusy();
    progressBar.setVisible (working);
    cancelButton.setVisible (working);

    if (working)
        startTimerHz (progressRefreshHz);
    else
        stopTimer();

    // Called directly so that the first step shows at once, not a fifteenth of a second later.
    timerCallback();
    updateButtons();
}

void BankMainComponent::timerCallback()
{
    // The progress bar holds a reference to this member, so writing it is enough to move the bar.
    shownProgress = jobs.getFraction();
    progressBar.setTextToDisplay (jobs.getStep());
}

void BankMainComponent::updateButtons()
{
    // While a job runs the outcome is still the former bank, which may not match the settings any
    // more, so saving and exporting wait. Save does not depend on refused loops; Export also needs
    // a preview.
    const auto idle = ! jobs.isBusy();
    openOffLoadButton.setEnabled (input != juce::File());
    saveButton.setEnabled (idle && outcome != nullptr);
    exportButton.setEnabled (idle && outcome != nullptr && outcome->preview != nullptr);
    undoButton.setEnabled (undoManager.canUndo());
    redoButton.setEnabled (undoManager.canRedo());
}

void BankMainComponent::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // Undo and Redo depend on the history, which changes without any job starting or ending.
    updateButtons();
}

//==============================================================================
bool BankMainComponent::isTypingText() const
{
    return dynamic_cast<juce::TextEditor*> (getCurrentlyFocusedComponent()) != nullptr;
}

bool BankMainComponent::keyPressed (const juce::KeyPress& key)
{
    // Ctrl+Z, the arrows and Escape belong to the text field while one has the focus.
    if (isTypingText())
        return false;

    const auto command = juce::ModifierKeys::commandModifier;
    const auto shift = juce::ModifierKeys::shiftModifier;
    const std::pair<juce::KeyPress, std::function<void()>> shortcuts[] = {
        { juce::KeyPress ('o', command, 0), [this] { chooseRecording (false); } },
        { juce::KeyPress ('s', command, 0), [this] { chooseBankFile(); } },
        { juce::KeyPress ('z', command, 0), [this] { undoManager.undo(); } },
        { juce::KeyPress ('z', command | shift, 0), [this] { undoManager.redo(); } },
        { juce::KeyPress ('y', command, 0), [this] { undoManager.redo(); } },
        { juce::KeyPress (juce::KeyPress::escapeKey), [this] {
             // Goes through the button's handler so the status says so too. Escape counts as
             // handled even with no job running.
             if (jobs.isBusy())
                 cancelButton.onClick();
         } },
    };

    for (const auto& [shortcut, action] : shortcuts)
    {
        if (key == shortcut)
        {
            action();
            return true;
        }
    }

    // Up and Down rev the engine wherever the keyboard is, but in a field.
    return throttle.keyPressed (key);
}

bool BankMainComponent::keyStateChanged (bool isKeyDown)
{
    // The throttle moves on held keys, which in a field would be moving the caret.
    return ! isTypingText() && throttle.keyStateChanged (isKeyDown);
}

bool BankMainComponent::isInterestedInFileDrag (const juce::StringArray& files)
{
    if (files.size() < 1 || files.size() > 2)
        return false;

    for (const auto& file : files)
        if (juce::File (file).isDirectory())
            return false;

    return true;
}

void BankMainComponent::fileDragEnter (const juce::StringArray&, int, int)
{
    dropHovering = true;
    repaint();
}

void BankMainComponent::fileDragExit (const juce::StringArray&)
{
    dropHovering = false;
    repaint();
}

void BankMainComponent::filesDropped (const juce::StringArray& files, int, int)
{
    // A drop need not be followed by fileDragExit, so the outline is taken away here as well.
    dropHovering = false;
    repaint();

    if (isInterestedInFileDrag (files))
        openRecordings (juce::File (files[0]), files.size() > 1 ? juce::File (files[1]) : juce::File());
}
