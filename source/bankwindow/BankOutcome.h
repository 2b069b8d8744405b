#pragma once

#include "bankwindow/JobProgress.h"
#include "plot/WaveformSummary.h"
#include "session/BankDraft.h"
#include "session/BankPreviewing.h"

#include <memory>
#include <optional>
#include <vector>

/** One loop of the bank as the window lists it: one that was cut, or one
    that was asked for and refused, with the reason. */
struct LoopRow
{
    double rpm = 0.0;
    juce::String load; // "on", "off", or empty for a bank of one load
    size_t recording = 0; // which of the outcome's recordings
    std::optional<size_t> loop; // its index in that recording's planned loops; none when refused

    int cycles = 0;
    double sourceStart = 0.0, sourceEnd = 0.0; // seconds into the recording
    double pitchChangeCents = 0.0;
    double cycleSimilarity = 0.0;
    std::optional<double> wrapSeam, insideSeam; // once the loops were rendered

    bool placedByUser = false;
    juce::String refusal; // empty for a loop that is fine

    bool isRefused() const { return refusal.isNotEmpty(); }
};

/** Where the RPMs of a bank the window makes come from. */
enum class RpmsSource
{
    job, // the job's own: the user typed them
    coverage // proposed from what the tracked recordings cover (see proposeRpmsFor); the job's where nothing can be
};

/** What one run of the window's job made of the recordings at one set of
    settings and corrections: the draft (every recording's track and plan),
    the loops it lists, and the preview of the bank as it would be written.
    Built off the message thread, then only read, and shared by the views
    and any save. */
struct BankOutcome
{
    BankDraft draft;
    std::vector<LoopRow> rows; // by RPM, a pair's on-load loop first

    // One per recording, made once when it is opened and kept by every cut.
    std::vector<std::shared_ptr<const WaveformSummary>> waveforms;

    // The RPMs it was cut at, when they were proposed rather than typed.
    std::optional<RpmSteps> proposedRpms;

    std::unique_ptr<ScoredPreview> preview; // of the loads as a game plays them, along the bank's range up and down
    juce::String whyNoPreview;

    const BankJob& job() const { return draft.job; }
};

/** Makes the bank of the recordings at `job`'s settings and corrections as
    `bank` would, at the RPMs `rpms` says, lists the loops, renders them as
    they would be written and scores their preview. Of the corrections, the
    placements of RPMs not cut are left out. What `previous` already did for
    the same recordings is kept: they are not opened again, nor tracked again
    unless the engine, its range or an anchor changed. Returns nothing when
    `progress` is cancelled. */
std::shared_ptr<const BankOutcome> makeBankOutcome (const BankJob& job,
                                                    const juce::File& input,
                                                    const juce::File& offInput,
                                                    std::shared_ptr<const BankOutcome> previous,
                                                    RpmsSource rpms,
                                                    JobProgress& progress);

/** Why the bank cannot be saved as it stands, or empty when it can: a loop
    refused, or recordings that make no bank. */
juce::String whySaveIsRefused (const BankOutcome& outcome);

/** Every file `growlsmith-cli bank` writes for the same recordings and
    settings, written into `folder` under `stem` all or nothing: nothing is
    written when it fails or `progress` is cancelled before the files are
    put in place. */
juce::Result saveBankOutcome (const BankOutcome& outcome, const juce::File& folder, const juce::String& stem, JobProgress& progress);

/** The preview into `output` (its format from its extension, as `preview`
    takes it) and its picture into `plot`, both or neither. */
juce::Result exportBankPreview (const BankOutcome& outcome, const juce::File& output, const juce::File& plot);

/** The name the loops of a bank of `input` get unless told otherwise. */
juce::String defaultStemFor (const juce::File& input);
