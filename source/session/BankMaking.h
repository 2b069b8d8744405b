#pragma once

#include "files/StagedFiles.h"
#include "session/Bank.h"
#include "session/Session.h"

#include <functional>
#include <memory>
#include <vector>

/** One recording of a bank being made: the only one, or the on-load or
    off-load one of a matched pair. */
struct BankRecording
{
    juce::String load; // empty for a bank of one load
    juce::File input;
    Session session;
    PlannedBank planned;

    // Once written: each planned loop's file and what went into it.
    std::vector<juce::File> files;
    std::vector<ExportedLoop> exported;
};

using BankRecordings = std::vector<std::unique_ptr<BankRecording>>;

/** What a bank is made with: the cut, and what its files are. */
struct BankJob
{
    BankRequest request;
    ExportSettings exportSettings;
};

/** The recordings of a bank of `input`, with `offInput` as the off-load one
    when it is not juce::File(). */
BankRecordings bankRecordingsOf (const juce::File& input, const juce::File& offInput);

/** Opens each recording, tracks it, cuts it and plans a loop at every RPM,
    matches the loads and aligns the loops, all or nothing: a loop the
    recordings do not hold is not invented. Fails with one line saying why. */
juce::Result planBankRecordings (const BankRequest& request, BankRecordings& recordings);

/** The same in its steps, for a window that tracks again only when the
    engine or its anchors change, and cuts again when anything else does.
    First: opens one recording and checks that a bank can be cut from it,
    and that its anchors lie within it. */
juce::Result openBankRecording (const BankRequest& request, juce::AudioFormatManager& formats, BankRecording& recording);

/** Tracks an open recording, held to its anchors, into `planned.track`
    (the rest of the plan is cleared). False when `progress` stopped it. */
bool trackBankRecording (const BankRequest& request, BankRecording& recording, const TrackingProgress& progress);

/** Cuts a tracked recording and plans its loops along the track, and says
    what of the request it cannot make. */
juce::Result cutBankRecording (const BankRequest& request, BankRecording& recording);

/** Once every recording is cut: matches the loads, aligns the loops and
    refuses what is not the engine's, all or nothing. */
juce::Result finishBankRecordings (const BankRequest& request, BankRecordings& recordings);

/** Every file a bank of `stem` writes into `folder`: the bank's JSON, its
    crossfade sheet, and for each load its cycle table and a loop for each
    RPM. */
std::vector<juce::File> bankTargets (const BankJob& job, bool hasOffLoad, const juce::File& folder, const juce::String& stem);

/** Writes the planned loops, STEM.bank.json, the cycle tables and the
    crossfade sheet into `staged` (the caller may stage more, then commits
    them all) and fills `bank` with what STEM.bank.json says; `plot`, when
    given, is listed in it. */
juce::Result stageBank (const BankJob& job,
                        BankRecordings& recordings,
                        const juce::File& folder,
                        const juce::String& stem,
                        const std::optional<BankPlotEntry>& plot,
                        StagedFiles& staged,
                        Bank& bank);

/** One line per loop written, as `bank` prints them, a pair's on-load loop
    first. */
juce::StringArray describeWrittenLoops (const BankRecordings& recordings);

/** A bank as it was written. */
struct MadeBank
{
    Bank bank;
    juce::StringArray lines; // one per loop, as `bank` prints them
    juce::StringArray fileNames; // the loops written
};

/** Stages a picture of the planned recordings beside the bank. */
using BankPlotStage = std::function<juce::Result (const BankRecordings& recordings, StagedFiles& staged)>;

/** Plans the bank of `input` (and `offInput`, the off-load recording, when
    it is not juce::File()) and writes it into `folder` under `stem`, all or
    nothing; `stagePlot`, when given, adds the picture `plot` names. */
juce::Result makeBank (const BankJob& job,
                       const juce::File& input,
                       const juce::File& offInput,
                       const juce::File& folder,
                       const juce::String& stem,
                       const std::optional<BankPlotEntry>& plot,
                       const BankPlotStage& stagePlot,
                       MadeBank& made);

/** Writes planned recordings as makeBank does, from its second step on. */
juce::Result writePlannedBank (const BankJob& job,
                               BankRecordings& recordings,
                               const juce::File& folder,
                               const juce::String& stem,
                               const std::optional<BankPlotEntry>& plot,
                               const BankPlotStage& stagePlot,
                               MadeBank& made);
