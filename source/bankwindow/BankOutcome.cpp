#include "bankwindow/BankOutcome.h"

#include "cli/PreviewCommand.h"
#include "cli/SharedOptions.h"
#include "session/LoopNames.h"

#include <algorithm>

namespace
{
// Where the progress bar stands once each step is reached: tracking and
// cutting take most of the time and cannot tell how far they are.
constexpr double renderingProgress = 0.6;
constexpr double previewingProgress = 0.8;
constexpr double percent = 100.0;

double secondsAt (juce::int64 sample, int sampleRate)
{
    return (double) sample / sampleRate;
}

juce::String whyUncovered (const BankRequest& request)
{
    auto why = "never held within " + juce::String (loopRpmTolerance * percent) + " % for a few cycles";

    if (request.allowPitchCents > 0.0)
        why << ", nor within " << juce::String (request.allowPitchCents) << " cents of an RPM it held";

    return why;
}

juce::String whyDissimilar (const DissimilarLoop& loop)
{
    return "its cycles are too unlike each other to be the engine's: similarity " + juce::String (loop.similarity, 2) + ", below "
           + juce::String (leastCycleSimilarity, 2);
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
    return row;
}

LoopRow refusedRow (const BankRecording& recording, size_t recordingIndex, double rpm, const juce::String& why)
{
    LoopRow row;
    row.rpm = rpm;
    row.load = recording.load;
    row.recording = recordingIndex;
    row.refusal = why;
    return row;
}

std::vector<LoopRow> rowsOf (const BankOutcome& outcome)
{
    std::vector<LoopRow> rows;

    for (size_t i = 0; i < outcome.recordings.size(); ++i)
    {
        const auto& recording = *outcome.recordings[i];
        const auto& planned = recording.planned;

        for (size_t loop = 0; loop < planned.loops.size(); ++loop)
            rows.push_back (rowOf (recording, i, loop));

        for (const auto rpm : planned.uncoveredRpms)
            rows.push_back (refusedRow (recording, i, rpm, whyUncovered (outcome.job.request)));

        for (const auto& dissimilar : planned.dissimilar)
        {
            rows.push_back (refusedRow (recording, i, dissimilar.rpm, whyDissimilar (dissimilar)));
            rows.back().cycleSimilarity = dissimilar.similarity;
        }
    }

    std::stable_sort (rows.begin(), rows.end(), [] (const LoopRow& a, const LoopRow& b) {
        return a.rpm != b.rpm ? a.rpm < b.rpm : a.recording < b.recording;
    });

    return rows;
}

/** The recordings to write: what a run wrote into them is for that run. */
BankRecordings copyOf (const BankRecordings& recordings)
{
    BankRecordings copies;

    for (const auto& recording : recordings)
    {
        copies.push_back (std::make_unique<BankRecording> (*recording));
        copies.back()->files.clear();
        copies.back()->exported.clear();
    }

    return copies;
}

/** What makeBank does once the recordings are planned, and fails the same
    way; nothing is put in place when `progress` is cancelled first. */
juce::Result writeBank (const BankJob& job, BankRecordings& recordings, const juce::File& folder, const juce::String& stem, const JobProgress& progress)
{
    if (! folder.createDirectory())
        return juce::Result::fail ("cannot create " + folder.getFullPathName());

    StagedFiles staged;
    Bank bank;

    if (const auto written = stageBank (job, recordings, folder, stem, std::nullopt, staged, bank); written.failed())
        return written;

    if (progress.shouldCancel())
        return juce::Result::fail ("cancelled");

    return staged.commitAll() ? juce::Result::ok() : juce::Result::fail ("cannot write " + folder.getFullPathName());
}

/** The seams of each loop as it was written. */
void showSeams (const BankRecordings& written, std::vector<LoopRow>& rows)
{
    for (auto& row : rows)
    {
        if (! row.loop.has_value())
            continue;

        const auto& exported = written[row.recording]->exported;

        if (*row.loop < exported.size())
        {
            row.wrapSeam = exported[*row.loop].seams.wrap;
            row.insideSeam = exported[*row.loop].seams.inside;
        }
    }
}

/** The bank as its files would hold it: written aside, then read back as
    `preview` reads a bank; the rows get the seams of the loops written. */
juce::Result renderBank (BankOutcome& outcome, const JobProgress& progress, Bank& bank)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("growlsmith-bank-preview", {}, false);
    const auto stem = defaultStemFor (outcome.input);
    auto recordings = copyOf (outcome.recordings);
    auto result = writeBank (outcome.job, recordings, folder, stem, progress);

    if (result.wasOk())
    {
        showSeams (recordings, outcome.rows);
        result = readBank (loopNames::bankFile (folder, stem), bank);
    }

    folder.deleteRecursively();
    return result;
}

/** Renders the loops, notes their seams and plays the on-load ones along
    the bank's range, as `preview` does by default. */
void previewBank (BankOutcome& outcome, JobProgress& progress)
{
    auto preview = std::make_unique<ScoredPreview>();
    std::vector<PreviewLayer> layers;
    auto done = renderBank (outcome, progress, preview->bank);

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
    preview->settings.sampleRate = layers.front().front().sampleRate;
    renderAndScore (layers, *preview);
    outcome.preview = std::move (preview);
}
} // namespace

std::shared_ptr<const BankOutcome> makeBankOutcome (const BankJob& job, const juce::File& input, const juce::File& offInput, JobProgress& progress)
{
    auto outcome = std::make_shared<BankOutcome>();
    outcome->job = job;
    outcome->input = input;
    outcome->offInput = offInput;
    outcome->recordings = bankRecordingsOf (input, offInput);

    progress.setProgress (-1.0, offInput == juce::File() ? "Tracking and cutting the recording" : "Tracking and cutting the recordings");
    outcome->planned = planBankRecordings (job.request, outcome->recordings);
    outcome->rows = rowsOf (*outcome);

    if (progress.shouldCancel())
        return {};

    if (outcome->planned.failed())
    {
        outcome->whyNoPreview = "no bank to preview";
        return outcome;
    }

    progress.setProgress (renderingProgress, "Rendering the loops");
    previewBank (*outcome, progress);

    if (progress.shouldCancel())
        return {};

    return outcome;
}

juce::String whySaveIsRefused (const BankOutcome& outcome)
{
    for (const auto& row : outcome.rows)
        if (row.isRefused())
            return "the loop at " + juce::String (row.rpm) + " rpm" + (row.load.isNotEmpty() ? " " + row.load + "-load" : juce::String()) + " is refused: " + row.refusal;

    return outcome.planned.failed() ? outcome.planned.getErrorMessage() : juce::String();
}

juce::Result saveBankOutcome (const BankOutcome& outcome, const juce::File& folder, const juce::String& stem, JobProgress& progress)
{
    if (const auto why = whySaveIsRefused (outcome); why.isNotEmpty())
        return juce::Result::fail (why);

    progress.setProgress (-1.0, "Writing the bank");
    auto recordings = copyOf (outcome.recordings);
    return writeBank (outcome.job, recordings, folder, stem, progress);
}

juce::Result exportBankPreview (const BankOutcome& outcome, const juce::File& output, const juce::File& plot)
{
    if (outcome.preview == nullptr)
        return juce::Result::fail (outcome.whyNoPreview);

    ExportSettings settings;

    if (const auto resolved = ExportOptions().resolve (output.getFullPathName(), settings); resolved.failed())
        return resolved;

    return writePreview (*outcome.preview, settings, output, plot);
}

juce::String defaultStemFor (const juce::File& input)
{
    return input.getFileNameWithoutExtension();
}
