#include "session/BankMaking.h"

#include "files/OutputFile.h"
#include "session/LoopNames.h"

#include <cmath>
#include <cstdio>

namespace
{
const char* const onLoad = "on";
const char* const offLoad = "off";

/** The shortest recording a bank is cut from, in seconds. */
constexpr double shortestRecordingSeconds = 1.0;

juce::StringArray loadsOf (bool hasOffLoad)
{
    return hasOffLoad ? juce::StringArray { onLoad, offLoad } : juce::StringArray { juce::String() };
}

juce::String rpmText (double rpm)
{
    return juce::String (rpm);
}

juce::String rpmNames (const std::vector<double>& rpms)
{
    juce::StringArray names;

    for (const auto rpm : rpms)
        names.add (rpmText (rpm) + " rpm");

    return names.joinIntoString (", ");
}

double secondsAt (juce::int64 sample, int sampleRate)
{
    return (double) sample / sampleRate;
}

double lengthInSeconds (const BankRecording& recording)
{
    return secondsAt (recording.session.source->getNumSamples(), recording.session.sampleRate);
}

juce::String describeRecording (const BankRecording& recording)
{
    return (recording.load.isNotEmpty() ? "the " + recording.load + "-load recording " : juce::String()) + recording.input.getFullPathName();
}

juce::String similarityNames (const std::vector<DissimilarLoop>& loops)
{
    juce::StringArray names;

    for (const auto& loop : loops)
        names.add (rpmText (loop.rpm) + " rpm (" + juce::String (loop.similarity, 2) + ")");

    return names.joinIntoString (", ");
}

/** Where the most alike stretch of each RPM refused for its cycles lies,
    and how alike its cycles are. */
juce::String mostAlikeStretches (const std::vector<DissimilarLoop>& loops, int sampleRate)
{
    juce::StringArray stretches;

    for (const auto& loop : loops)
        stretches.add ("the most alike stretch that holds " + rpmText (loop.rpm) + " rpm, " + describeStretch (loop, sampleRate) + ", measures "
                       + juce::String (loop.similarity, 2));

    return stretches.joinIntoString ("; ");
}

/** Why the loops placed by hand cannot be used where they were put, or
    nothing. */
juce::String describeMisplaced (const BankRecording& recording)
{
    juce::StringArray causes;

    for (const auto& loop : recording.planned.misplaced)
        causes.add ("the loop placed at " + rpmText (loop.rpm) + " rpm cannot be cut there: " + loop.problem);

    return causes.isEmpty() ? juce::String() : describeRecording (recording) + ": " + causes.joinIntoString ("; ");
}

/** Whether a recording can make the bank asked for, and why not. */
juce::Result checkCoverage (const BankRecording& recording, const BankRequest& request)
{
    const auto& bank = recording.planned;

    if (! bank.heardEngine)
        return juce::Result::fail (describeRecording (recording) + " holds no engine: nothing in it repeats like one between " + rpmText (request.range.minRpm) + " and "
                                   + rpmText (request.range.maxRpm) + " rpm for " + juce::String (shortestEngineSeconds) + " s");

    if (const auto misplaced = describeMisplaced (recording); misplaced.isNotEmpty())
        return juce::Result::fail (misplaced);

    if (bank.uncoveredRpms.empty() && bank.dissimilar.empty())
        return juce::Result::ok();

    const auto pitch = request.allowPitchCents > 0.0 ? ", nor within " + juce::String (request.allowPitchCents) + " cents of one it does" : juce::String();
    const auto covers = "it covers " + juce::String (std::lround (bank.lowestRpm)) + " to " + juce::String (std::lround (bank.highestRpm)) + " rpm";
    juce::StringArray causes;

    if (! bank.uncoveredRpms.empty())
        causes.add (describeRecording (recording) + " never holds " + rpmNames (bank.uncoveredRpms) + " for a few cycles within " + juce::String (loopRpmTolerance * 100.0) + " %" + pitch + "; " + covers);

    if (! bank.dissimilar.empty())
        causes.add ((causes.isEmpty() ? describeRecording (recording) + ": " : juce::String()) + "the cycles cut at " + similarityNames (bank.dissimilar)
                    + " are too unlike each other to be the engine's (cycle similarity below " + juce::String (leastCycleSimilarity, 2) + ")" + pitch
                    + (causes.isEmpty() ? "; " + covers : juce::String()) + "; " + mostAlikeStretches (bank.dissimilar, recording.session.sampleRate));

    return juce::Result::fail (causes.joinIntoString ("; "));
}

juce::Result checkLength (const BankRecording& recording)
{
    const auto seconds = lengthInSeconds (recording);

    if (seconds >= shortestRecordingSeconds)
        return juce::Result::ok();

    return juce::Result::fail (describeRecording (recording) + " is " + juce::String (seconds, 2) + " s long; a bank is cut from at least "
                               + juce::String (shortestRecordingSeconds) + " s of an engine");
}

/** Gives the loads of each RPM one number of cycles, in step. */
juce::Result matchPair (const BankRequest& request, BankRecording& on, BankRecording& off)
{
    // One cycle length for both loads of an RPM needs one sample rate.
    if (on.session.sampleRate != off.session.sampleRate)
        return juce::Result::fail ("the on-load recording is at " + juce::String (on.session.sampleRate) + " Hz and the off-load one at "
                                   + juce::String (off.session.sampleRate) + " Hz; a matched pair needs one rate");

    matchLoads (on.planned, *on.session.source, off.planned, *off.session.source, on.session.sampleRate, request.range);
    return juce::Result::ok();
}

/** An anchor beyond the recording's end holds nothing: it was meant for
    another recording. */
juce::Result checkAnchors (const BankRequest& request, const BankRecording& recording)
{
    const auto seconds = lengthInSeconds (recording);

    for (const auto& anchor : request.corrections.anchorsOf (recording.load))
        if (anchor.seconds > seconds)
            return juce::Result::fail ("the anchor at " + juce::String (anchor.seconds) + " s lies beyond the end of " + describeRecording (recording) + " ("
                                       + juce::String (seconds, 2) + " s)");

    return juce::Result::ok();
}

/** index,startSample,length,rpm,valid: every cycle cut along the track, with
    the RPM tracked there, as granular engines take their grains. */
std::string cyclesToCsv (const PlannedBank& bank)
{
    std::string csv = "index,startSample,length,rpm,valid\n";
    char line[96];

    for (size_t i = 0; i < bank.cycles.size(); ++i)
    {
        const auto& cycle = bank.cycles[i];
        const auto length = std::snprintf (line, sizeof (line), "%d,%d,%d,%.1f,%d\n", (int) i, cycle.startSample, cycle.numSamples, rpmOfCycle (cycle, bank.track), cycle.isValid ? 1 : 0);
        csv.append (line, (size_t) length);
    }

    return csv;
}

juce::Result writeLoops (const BankJob& job, BankRecordings& recordings, const juce::File& folder, const juce::String& stem, StagedFiles& staged)
{
    const auto extension = loopNames::extensionOf (job.exportSettings.file.format);
    auto settings = job.exportSettings;
    settings.seamMeasures = SeamMeasures::stepsAndClicks; // STEM.bank.json gives every loop's clicks

    for (auto& recording : recordings)
    {
        const auto& session = recording->session;

        for (const auto& loop : recording->planned.loops)
        {
            const auto target = loopNames::bankLoop (folder, stem, loop.targetRpm, recording->load, extension);
            const auto file = staged.stage (target);
            ExportedLoop exported;

            if (const auto result = session::writeLoop (*session.source, recording->planned.cycles, loop.plan, session.sampleRate, settings, file, exported); result.failed())
                return juce::Result::fail (result.getErrorMessage().replace (file.getFullPathName(), target.getFullPathName()));

            recording->files.push_back (target);
            recording->exported.push_back (exported);
        }
    }

    return juce::Result::ok();
}

BankLoop bankLoopOf (const BankRecording& recording, size_t index, const ExportSettings& settings)
{
    const auto& loop = recording.planned.loops[index];
    const auto& exported = recording.exported[index];
    const auto rate = recording.session.sampleRate;

    BankLoop entry;
    entry.rpm = loop.targetRpm;
    entry.load = recording.load;
    entry.fileName = recording.files[index].getFileName();
    entry.format = settings.file.format;
    entry.cycles = loop.plan.numCycles();
    entry.cycleLength = (double) exported.numFrames / loop.plan.numCycles();
    entry.numSamples = exported.numFrames;
    entry.guardFrames = exported.guardFrames;
    entry.sampleRate = exported.sampleRate;
    entry.sourceStart = secondsAt (loop.sourceStart, rate);
    entry.sourceEnd = secondsAt (loop.sourceEnd, rate);
    entry.recordedRpm = loop.recordedRpm;
    entry.pitchChangeCents = loop.medianPitchChangeCents;
    entry.cycleSimilarity = loop.similarity;
    entry.filledFrom = loop.filledFromRpm;
    entry.seams = exported.seams;
    return entry;
}

/** The bank as STEM.bank.json describes it. */
Bank bankOf (const BankJob& job, const BankRecordings& recordings, const juce::File& folder, const juce::String& stem, const std::optional<BankPlotEntry>& plot)
{
    Bank bank;
    bank.request = job.request;
    bank.exportSettings = job.exportSettings;
    bank.plot = plot;

    for (const auto& recording : recordings)
    {
        const auto& planned = recording->planned;
        bank.recordings.push_back ({ recording->load, recording->input.getFullPathName(), recording->session.sampleRate, lengthInSeconds (*recording), planned.lowestRpm, planned.highestRpm, loopNames::cycleTable (folder, stem, recording->load).getFileName() });
    }

    // Loop by loop in the order of the RPMs, a pair's on-load loop first.
    for (size_t i = 0; i < recordings.front()->planned.loops.size(); ++i)
        for (const auto& recording : recordings)
            bank.loops.push_back (bankLoopOf (*recording, i, job.exportSettings));

    return bank;
}
} // namespace

BankRecordings bankRecordingsOf (const juce::File& input, const juce::File& offInput)
{
    BankRecordings recordings;

    for (const auto& load : loadsOf (offInput != juce::File()))
    {
        recordings.push_back (std::make_unique<BankRecording>());
        recordings.back()->load = load;
        recordings.back()->input = load == offLoad ? offInput : input;
    }

    return recordings;
}

juce::Result openBankRecording (const BankRequest& request, juce::AudioFormatManager& formats, BankRecording& recording)
{
    if (const auto opened = session::open (recording.session, formats, recording.input, ChannelsToKeep::all); opened.failed())
        return opened;

    if (const auto length = checkLength (recording); length.failed())
        return length;

    return checkAnchors (request, recording);
}

bool trackBankRecording (const BankRequest& request, BankRecording& recording, const TrackingProgress& progress)
{
    auto stopped = false;
    const auto tracking = [&] (double fraction) { return ! (stopped = progress != nullptr && ! progress (fraction)); };
    const auto& session = recording.session;
    recording.planned = {};
    recording.planned.track = trackEngineSpeed (*session.source, session.sampleRate, request.range, request.corrections.anchorsOf (recording.load), tracking);
    return ! stopped;
}

juce::Result cutBankRecording (const BankRequest& request, BankRecording& recording)
{
    const auto& session = recording.session;
    // The track stays for the next cut, which may follow without tracking.
    auto track = recording.planned.track;
    recording.planned = planBankAlong (*session.source, session.sampleRate, request, std::move (track), recording.load);
    return checkCoverage (recording, request);
}

juce::Result planBankRecordings (const BankRequest& request, BankRecordings& recordings)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    // One recording after the other, so that the first one's fault is the
    // one reported, however the other would have fared.
    for (auto& recording : recordings)
    {
        if (const auto opened = openBankRecording (request, formats, *recording); opened.failed())
            return opened;

        trackBankRecording (request, *recording, nullptr);

        if (const auto cut = cutBankRecording (request, *recording); cut.failed())
            return cut;
    }

    return finishBankRecordings (request, recordings);
}

juce::Result finishBankRecordings (const BankRequest& request, BankRecordings& recordings)
{
    if (recordings.size() == 2)
        if (const auto matched = matchPair (request, *recordings[0], *recordings[1]); matched.failed())
            return matched;

    auto& first = *recordings.front();
    alignNeighbours (first.planned, *first.session.source, request.range.cylinders);

    if (recordings.size() == 2)
        alignLoads (recordings[1]->planned, *recordings[1]->session.source, first.planned, *first.session.source, request.range.cylinders);

    // Each loop as it will be written, filled or matched, must still show
    // it was cut at the engine's period.
    for (auto& recording : recordings)
    {
        refuseDissimilarLoops (recording->planned);

        if (const auto coverage = checkCoverage (*recording, request); coverage.failed())
            return coverage;
    }

    return juce::Result::ok();
}

std::vector<juce::File> bankTargets (const BankJob& job, bool hasOffLoad, const juce::File& folder, const juce::String& stem)
{
    const auto extension = loopNames::extensionOf (job.exportSettings.file.format);
    std::vector<juce::File> targets { loopNames::bankFile (folder, stem) };

    for (const auto& load : loadsOf (hasOffLoad))
    {
        targets.push_back (loopNames::cycleTable (folder, stem, load));

        for (const auto rpm : job.request.targetRpms)
            targets.push_back (loopNames::bankLoop (folder, stem, rpm, load, extension));
    }

    return targets;
}

juce::Result stageBank (const BankJob& job,
                        BankRecordings& recordings,
                        const juce::File& folder,
                        const juce::String& stem,
                        const std::optional<BankPlotEntry>& plot,
                        StagedFiles& staged,
                        Bank& bank)
{
    if (const auto written = writeLoops (job, recordings, folder, stem, staged); written.failed())
        return written;

    bank = bankOf (job, recordings, folder, stem, plot);
    auto written = staged.stage (loopNames::bankFile (folder, stem)).replaceWithText (bankToJson (bank) + "\n", false, false, "\n");

    for (const auto& recording : recordings)
    {
        const auto csv = cyclesToCsv (recording->planned);
        written = written && staged.stage (loopNames::cycleTable (folder, stem, recording->load)).replaceWithData (csv.data(), csv.size());
    }

    return written ? juce::Result::ok() : juce::Result::fail ("cannot write " + folder.getFullPathName());
}

juce::StringArray describeWrittenLoops (const BankRecordings& recordings)
{
    juce::StringArray lines;

    for (size_t i = 0; i < recordings.front()->planned.loops.size(); ++i)
    {
        for (const auto& recording : recordings)
        {
            const auto& loop = recording->planned.loops[i];
            const auto& seams = recording->exported[i].seams;
            const auto rate = recording->session.sampleRate;
            const auto filled = loop.filledFromRpm.has_value() ? ", filled from " + rpmText (*loop.filledFromRpm) + " rpm" : juce::String();
            const auto load = recording->load.isNotEmpty() ? " " + recording->load + "-load" : juce::String();
            lines.add (rpmText (loop.targetRpm) + " rpm" + load + ": " + juce::String (loop.plan.numCycles()) + " cycles of " + juce::String (loop.plan.cycleLength)
                       + " samples from " + juce::String (secondsAt (loop.sourceStart, rate), 2) + " s to " + juce::String (secondsAt (loop.sourceEnd, rate), 2)
                       + " s (recorded at " + juce::String (std::lround (loop.recordedRpm)) + " rpm, median pitch change "
                       + juce::String (loop.medianPitchChangeCents, 1) + " cents, cycle similarity " + juce::String (loop.similarity, 2) + filled + ") to "
                       + recording->files[i].getFullPathName() + "; seams: wrap " + juce::String (seams.wrap, 2) + ", inside " + juce::String (seams.inside, 2));
        }
    }

    return lines;
}

juce::Result makeBank (const BankJob& job,
                       const juce::File& input,
                       const juce::File& offInput,
                       const juce::File& folder,
                       const juce::String& stem,
                       const std::optional<BankPlotEntry>& plot,
                       const BankPlotStage& stagePlot,
                       MadeBank& made)
{
    auto recordings = bankRecordingsOf (input, offInput);

    if (const auto planned = planBankRecordings (job.request, recordings); planned.failed())
        return planned;

    return writePlannedBank (job, recordings, folder, stem, plot, stagePlot, made);
}

juce::Result writePlannedBank (const BankJob& job,
                               BankRecordings& recordings,
                               const juce::File& folder,
                               const juce::String& stem,
                               const std::optional<BankPlotEntry>& plot,
                               const BankPlotStage& stagePlot,
                               MadeBank& made)
{
    if (! createOutputFolder (folder))
        return juce::Result::fail ("cannot create " + folder.getFullPathName());

    StagedFiles staged;

    if (const auto written = stageBank (job, recordings, folder, stem, plot, staged, made.bank); written.failed())
        return written;

    if (stagePlot != nullptr)
        if (const auto drawn = stagePlot (recordings, staged); drawn.failed())
            return drawn;

    if (! staged.commitAll())
        return juce::Result::fail ("cannot write " + folder.getFullPathName());

    made.lines = describeWrittenLoops (recordings);

    for (const auto& loop : made.bank.loops)
        made.fileNames.add (loop.fileName);

    return juce::Result::ok();
}
