#pragma once

#include "session/BankMaking.h"
#include "session/ProposedRpms.h"

#include <functional>

/** Told how far a step of a draft has got (0 to 1) and what it is doing;
    answers false to stop it. */
using DraftProgress = std::function<bool (double fraction, const juce::String& doing)>;

/** A bank being made in a window: the recordings, each tracked once and cut
    again whenever the settings or the corrections change, until it is
    saved. It is a plain value, copied in whole, so that a background job can
    make the next draft from a copy while the window shows the last one (the
    copies share each recording's samples, which never change once open).

    Saving a draft writes what `growlsmith-cli bank` writes for the same
    recordings, settings and corrections: every step is the one the command
    takes. */
struct BankDraft
{
    BankDraft() = default;
    BankDraft (const BankDraft& other);
    BankDraft& operator= (const BankDraft& other);
    BankDraft (BankDraft&&) = default;
    BankDraft& operator= (BankDraft&&) = default;

    BankJob job;
    juce::File input, offInput; // offInput is juce::File() for a bank of one load
    BankRecordings recordings; // on-load first

    // Why the bank cannot be made as it stands (a recording that will not
    // open, an RPM it never held, a loop placed where it cannot be cut), or
    // ok. The loops that could be cut are there to be seen all the same.
    juce::Result problem = juce::Result::ok();

    bool isOpen() const { return ! recordings.empty(); }
    bool isTracked() const;
    bool hasOffLoad() const { return recordings.size() == 2; }

    /** The recording of one load ("on", "off", or empty for a bank of one). */
    const BankRecording* recordingOf (const juce::String& load) const;
};

/** Opens the recordings of `draft.input` and `draft.offInput`, saying
    which it is opening before it starts on each. */
juce::Result openDraft (BankDraft& draft, const DraftProgress& progress = nullptr);

/** Tracks every recording, held to its anchors. False when stopped. */
bool trackDraft (BankDraft& draft, const DraftProgress& progress);

/** Cuts every tracked recording and plans its loops, then matches, aligns
    and checks them as `bank` does; `draft.problem` says what stands in the
    way of saving. */
void cutDraft (BankDraft& draft);

/** The RPMs proposed (see proposeRpms) for what every tracked recording of
    the draft covers; none before they are tracked, or when one of them never
    heard the engine or the loads share no speed. */
std::optional<RpmSteps> proposeRpmsFor (const BankDraft& draft);

/** Whether a change from `before` to `after` needs the recordings tracked
    again (the engine, its range or an anchor changed) or only cut again. */
bool needsTracking (const BankRequest& before, const BankRequest& after);

/** Writes the draft's bank into `folder` under `stem`, all or nothing, as
    `bank` would, and fills `made`. Refused while the draft has a problem. */
juce::Result saveDraft (const BankDraft& draft, const juce::File& folder, const juce::String& stem, MadeBank& made);
