/*
 * Makes a bank from one or two recordings, off the message thread, and saves or exports one
 * already made. makeBankOutcome opens and tracks the recordings, chooses the RPMs, cuts the loops,
 * lists them as rows and renders a scored preview, in that order, since each step reads what the
 * one before left in the outcome. A previous outcome of the same files is copied in first, so that
 * opening and tracking can be skipped. Null is returned only for a cancelled job; a bank that
 * failed comes back as an outcome that carries its problem, so that the window can show why.
 */
#include "bankwindow/BankOutcome.h"

#include "cli/SharedOptions.h"
#include "plot/PreviewFile.h"
#include "session/LoopNames.h"

#include <algorithm>

namespace
{
// Where the progress bar stands once each step is reached: opening and
// tracking move it up to trackingShare, and cutting, rendering and scoring
// the preview, which cannot tell how far they are, take the rest.
constexpr double trackingShare = 0.6;
constexpr double renderingProgress = 0.7;
constexpr double previewingProgress = 0.8;
constexpr double percent = 100.0;

double secondsAt (juce::int64 sample, int sampleRate)
{
    // Cast before dividing, to keep the fraction: sample 66150 at 44100 is 1.5 seconds, not 1.
    return (double) sample / sampleRate;
}

juce::String whyUncovered (const BankRequest& request)
{
    // The tolerance is a fraction, so one of 0.02 would be shown as 2 %.
    auto why = "never held within " + juce::String (loopRpmTolerance * percent) + " % for a few cycles";

    if (request.allowPitchCents > 0.0)
        why << ", nor within " << juce::String (request.allowPitchCents) << " cents of an RPM it held";

    return why;
}

juce::String whyDissimilar (const DissimilarLoop& loop, int sampleRate)
{
    return "its cycles are too unlike each other to be the engine's: similarity " + juce::String (loop.similarity, 2) + ", below "
           + juce::String (leastCycleSimilarity, 2) + ", in the most alike stretch that holds it (" + describeStretch (loop, sampleRate) + ")";
}

/** Why a loop placed by hand cannot be used where it is, or empty. */
juce::String whyMisplaced (const PlannedBank& planned, double rpm)
{
    // The first problem noted for the RPM is the one given. RPMs are compared exactly, as they are
    // in the window's track.
    for (const auto& misplaced : planned.misplaced)
        if (misplaced.rpm == rpm)
            return misplaced.problem;

    return {};
}

LoopRow rowOf (const BankRecording& recording, size_t recordingIndex, size_t loopIndex)
{
    const auto& loop = recording.planned.loops[loopIndex];
    const auto rate = recording.session.sampleRate;

    LoopRow row;
    row.rpm = loop.targetRpm;
    row.load = recording.load;
    row.recording = recordingIndex;
    row.loop = loopIndex;
    row.cycles = loop.plan.numCycles();
    row.sourceStart = secondsAt (loop.sourceStart, rate);
    row.sourceEnd = secondsAt (loop.sourceEnd, rate);
    row.pitchChangeCents = loop.medianPitchChangeCents;
    row.cycleSimilarity = loop.similarity;
    row.placedByUser = loop.placedByUser;
    // A loop placed by hand can be refused and still be there: its row has both a loop, so it can
    // be selected and moved, and a refusal.
    row.refusal = whyMisplaced (recording.planned, loop.targetRpm);
    return row;
}

LoopRow refusedRow (const BankRecording& recording, size_t recordingIndex, double rpm, const juce::String& why)
{
    // The loop is left unset, which is how a row says that nothing was cut at its RPM.
    LoopRow row;
    row.rpm = rpm;
    row.load = recording.load;
    row.recording = recordingIndex;
    row.refusal = why;
    return row;
}

std::vector<LoopRow> rowsOf (const BankDraft& draft)
{
    std::vector<LoopRow> rows;

    for (size_t i = 0; i < draft.recordings.size(); ++i)
    {
        const auto& recording = *draft.recordings[i];
        const auto& planned = recording.planned;

        for (size_t loop = 0; loop < planned.loops.size(); ++loop)
            rows.push_back (rowOf (recording, i, loop));

        for (const auto rpm : planned.uncoveredRpms)
            rows.push_back (refusedRow (recording, i, rpm, whyUncovered (draft.job.request)));

        for (const auto& dissimilar : planned.dissimilar)
        {
            rows.push_back (refusedRow (recording, i, dissimilar.rpm, whyDissimilar (dissimilar, recording.session.sampleRate)));
            // The row has no loop to take a similarity from, so the measured one is filled in to
            // be shown beside the refusal.
            rows.back().cycleSimilarity = dissimilar.similarity;
        }
    }

    // By RPM first, so the two recordings' loops at one RPM stand together: 1000 and 2000 from the
    // first and 1000 from the second become 1000, 1000, 2000, with the first recording's 1000
    // leading. Being stable, the sort keeps a recording's cut loops ahead of its refusals at an
    // equal RPM.
    std::stable_sort (rows.begin(), rows.end(), [] (const LoopRow& a, const LoopRow& b) {
        return a.rpm != b.rpm ? a.rpm < b.rpm : a.recording < b.recording;
    });

    return rows;
}

/** The seams of each loop as it was written. */
void showSeams (const Bank& written, std::vector<LoopRow>& rows)
{
    for (auto& row : rows)
    {
        // Seams exist only for loops that were written; the other rows keep theirs unset.
        if (! row.loop.has_value())
            continue;

        for (const auto& loop : written.loops)
        {
            // The written bank does not know the recordings' numbers, so a loop is found by its
            // RPM and load together; the RPM alone could match both halves of a pair.
            if (loop.rpm == row.rpm && loop.load == row.load)
            {
                row.wrapSeam = loop.seams.wrap;
                row.insideSeam = loop.seams.inside;
            }
        }
    }
}

/** The bank as its files would hold it: written aside, then read back as
    `preview` reads a bank; the rows get the seams of the loops written. */
juce::Result renderBank (BankOutcome& outcome, Bank& bank)
{
    // A name not yet taken, so the folder deleted below is one this call made.
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("growlsmith-bank-preview", {}, false);
    const auto stem = defaultStemFor (outcome.draft.input);
    MadeBank made;
    auto result = saveDraft (outcome.draft, folder, stem, made);

    if (result.wasOk())
    {
        showSeams (made.bank, outcome.rows);
        // Reads under the same folder and stem it was saved with, or it would not find the bank.
        result = readBank (loopNames::bankFile (folder, stem), bank);
    }

    // Reached on failure too, so a half-written bank does not stay behind.
    folder.deleteRecursively();
    return result;
}

/** Renders the loops, notes their seams and plays the on-load ones along
    the bank's range, as `preview` does by default. */
void previewBank (BankOutcome& outcome, JobProgress& progress)
{
    // Handed to the outcome only at the end, so the outcome has either a finished preview or the
    // reason there is none. A failure here does not stop the bank from being saved.
    auto preview = std::make_unique<ScoredPreview>();
    std::vector<PreviewLayer> layers;
    auto done = renderBank (outcome, preview->bank);

    // Each step runs only if the one before succeeded, so the message kept is that of the first
    // failure.
    if (done.wasOk())
        done = chooseLayers (preview->bank, PreviewLoad::on, layers);

    if (done.wasOk())
        done = choosePath ({}, preview->bank, preview->path);

    if (done.failed())
    {
        outcome.whyNoPreview = done.getErrorMessage();
        return;
    }

    progress.setProgress (previewingProgress, "Playing and scoring the preview");
    // Relies on chooseLayers having succeeded with at least one loop in its first layer; that
    // loop's rate becomes the rate of the whole preview.
    preview->settings.sampleRate = layers.front().front().sampleRate;
    preview->reference = referenceOf (*outcome.draft.recordings.front());
    renderAndScore (layers, *preview);
    outcome.preview = std::move (preview);
}

/** The draft's recordings as the job wants them: opened (or kept from the
    previous draft), and tracked unless nothing tracking depends on changed.
    False when it was cancelled. */
bool trackRecordings (BankOutcome& outcome, const BankOutcome* previous, JobProgress& progress)
{
    auto& draft = outcome.draft;
    // Maps a step's own 0 to 1 onto the bar's first part, so halfway stands at 0.3. The false it
    // returns on Cancel is what tells opening and tracking to stop.
    const auto reportTo = [&progress] (double fraction, const juce::String& doing) {
        progress.setProgress (fraction * trackingShare, doing);
        return ! progress.shouldCancel();
    };

    // The draft already holds the previous tracks, copied in by makeBankOutcome. The old request
    // is compared with the new one, so a change that only affects cutting goes straight on.
    if (previous != nullptr && previous->draft.isTracked() && ! needsTracking (previous->draft.job.request, draft.job.request))
        return true;

    if (previous == nullptr || ! previous->draft.isOpen())
    {
        // Opening fails both on Cancel and on a recording that cannot be used. Only the first
        // returns false; the second goes on, so that the problem reaches the window.
        if (openDraft (draft, reportTo).failed())
            return ! progress.shouldCancel();

        // One for each recording, in the same order, as the window pairs them by index. Later
        // outcomes of these files share them.
        for (const auto& recording : draft.recordings)
            outcome.waveforms.push_back (std::make_shared<const WaveformSummary> (recording->session.source));
    }

    return trackDraft (draft, reportTo);
}

/** The RPMs the bank is cut at, and the placements of those alone: once the
    recordings are tracked, since a proposal comes from what they cover. */
void chooseRpms (BankOutcome& outcome, RpmsSource rpms)
{
    auto& request = outcome.draft.job.request;

    if (rpms == RpmsSource::coverage)
        outcome.proposedRpms = proposeRpmsFor (outcome.draft);

    // Without a proposal, whether none was asked for or none could be made, the RPMs of the job
    // stand.
    if (outcome.proposedRpms.has_value())
        request.targetRpms = outcome.proposedRpms->rpms();

    // Comes after the RPMs are settled, as it picks by them. Only the job's copy is narrowed: the
    // window keeps all its corrections, so a placement counts again once its RPM is back.
    request.corrections = correctionsFor (request.corrections, request.targetRpms);
}
} // namespace

std::shared_ptr<const BankOutcome> makeBankOutcome (const BankJob& job,
                                                    const juce::File& input,
                                                    const juce::File& offInput,
                                                    std::shared_ptr<const BankOutcome> previous,
                                                    RpmsSource rpms,
                                                    JobProgress& progress)
{
    auto outcome = std::make_shared<BankOutcome>();

    // The same recordings keep their samples, waveforms and tracks.
    if (previous != nullptr && (previous->draft.input != input || previous->draft.offInput != offInput))
        previous = nullptr;

    if (previous != nullptr)
    {
        // Copied, not changed in place: the window may be showing the previous outcome while this
        // runs.
        outcome->draft = previous->draft;
        outcome->waveforms = previous->waveforms;
    }

    outcome->draft.input = input;
    outcome->draft.offInput = offInput;
    // Set after the copy, which brought the former job with it.
    outcome->draft.job = job;

    // Cancel is asked about again because the path that reuses the tracks never reports, and so
    // never notices it.
    if (! trackRecordings (*outcome, previous.get(), progress) || progress.shouldCancel())
        return {};

    chooseRpms (*outcome, rpms);

    // Recordings that could not be opened or tracked have nothing to cut.
    if (outcome->draft.isTracked())
    {
        progress.setProgress (trackingShare, "Cutting the loops");
        cutDraft (outcome->draft);
    }

    outcome->rows = rowsOf (outcome->draft);

    // Still returned, so that the rows can show which RPMs were refused.
    if (outcome->draft.problem.failed())
    {
        outcome->whyNoPreview = "no bank to preview";
        return outcome;
    }

    progress.setProgress (renderingProgress, "Rendering the loops");
    previewBank (*outcome, progress);

    // Rendering and scoring are not interrupted, so a Cancel during them takes effect here and the
    // result is dropped.
    if (progress.shouldCancel())
        return {};

    return outcome;
}

juce::String whySaveIsRefused (const BankOutcome& outcome)
{
    // The rows come before the draft's own problem because they name the loop at fault; with
    // several refused, the lowest RPM is named. An empty answer means the bank can be saved.
    for (const auto& row : outcome.rows)
        if (row.isRefused())
            return "the loop at " + juce::String (row.rpm) + " rpm" + (row.load.isNotEmpty() ? " " + row.load + "-load" : juce::String()) + " is refused: " + row.refusal;

    return outcome.draft.problem.failed() ? outcome.draft.problem.getErrorMessage() : juce::String();
}

juce::Result saveBankOutcome (const BankOutcome& outcome, const juce::File& folder, const juce::String& stem, JobProgress& progress)
{
    // The same test the window's status line uses, so both give the same reason.
    if (const auto why = whySaveIsRefused (outcome); why.isNotEmpty())
        return juce::Result::fail (why);

    // A negative fraction makes the progress bar show activity without a length, as writing does
    // not report how far it is.
    progress.setProgress (-1.0, "Writing the bank");
    MadeBank made;
    return saveDraft (outcome.draft, folder, stem, made);
}

juce::Result exportBankPreview (const BankOutcome& outcome, const juce::File& output, const juce::File& plot)
{
    if (outcome.preview == nullptr)
        return juce::Result::fail (outcome.whyNoPreview);

    ExportSettings settings;

    // Resolved before rendering starts, so an output that the default options cannot serve is
    // refused with nothing written.
    if (const auto resolved = ExportOptions().resolve (output.getFullPathName(), settings); resolved.failed())
        return resolved;

    return writePreview (*outcome.preview, settings, output, plot);
}

juce::String defaultStemFor (const juce::File& input)
{
    // Only the last extension goes: "v8.pull.wav" gives "v8.pull".
    return input.getFileNameWithoutExtension();
}
