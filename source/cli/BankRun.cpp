#include "cli/BankRun.h"

#include "cli/ExitCode.h"
#include "cli/LoopRendering.h"
#include "files/StagedFiles.h"
#include "plot/BankPlot.h"
#include "session/RampBank.h"

#include <cmath>
#include <cstdio>
#include <memory>

namespace
{
constexpr auto succeeded = toInt (ExitCode::succeeded);
constexpr auto inputError = toInt (ExitCode::inputError);

const char* const onLoad = "on";
const char* const offLoad = "off";

struct WrittenBankLoop
{
    RampLoop loop;
    juce::File file;
    ExportedLoop exported;
};

/** One recording of the bank: the only one, or the on-load or off-load one
    of a matched pair. */
struct BankRecording
{
    juce::String load; // empty without --off
    juce::File input;
    Session session;
    PlannedBank bank;
    std::vector<WrittenBankLoop> written;
};

using BankRecordings = std::vector<std::unique_ptr<BankRecording>>;

juce::String loadSuffix (const juce::String& load)
{
    return load.isEmpty() ? juce::String() : "_" + load;
}

juce::String rpmText (double rpm)
{
    return juce::String (rpm);
}

juce::File loopFile (const juce::File& outputDir, const juce::String& stem, double rpm, const juce::String& load, const juce::String& extension)
{
    return outputDir.getChildFile (stem + "_" + rpmText (rpm) + "rpm" + loadSuffix (load) + extension);
}

juce::File cycleTableFile (const juce::File& outputDir, const juce::String& stem, const juce::String& load)
{
    return outputDir.getChildFile (stem + loadSuffix (load) + ".cycles.csv");
}

juce::File bankFile (const juce::File& outputDir, const juce::String& stem)
{
    return outputDir.getChildFile (stem + ".bank.json");
}

juce::StringArray loadsOf (bool hasOffInput)
{
    return hasOffInput ? juce::StringArray { onLoad, offLoad } : juce::StringArray { juce::String() };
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

juce::var loopToJson (const WrittenBankLoop& written, const BankRecording& recording, const ExportSettings& settings)
{
    const auto& loop = written.loop;
    const auto rate = recording.session.sampleRate;
    auto* object = new juce::DynamicObject();
    const juce::var root (object);
    object->setProperty ("rpm", loop.targetRpm);

    if (recording.load.isNotEmpty())
        object->setProperty ("load", recording.load);

    object->setProperty ("file", written.file.getFileName());
    object->setProperty ("format", nameOf (settings.file.format));
    object->setProperty ("cycles", loop.plan.numCycles());
    // In the file's own samples, which --rate may have changed.
    object->setProperty ("cycleLength", (double) written.exported.numFrames / loop.plan.numCycles());
    object->setProperty ("numSamples", written.exported.numFrames);
    object->setProperty ("sampleRate", written.exported.sampleRate);
    object->setProperty ("sourceStart", secondsAt (loop.sourceStart, rate));
    object->setProperty ("sourceEnd", secondsAt (loop.sourceEnd, rate));
    object->setProperty ("recordedRpm", loop.recordedRpm);
    object->setProperty ("pitchChangeCents", loop.medianPitchChangeCents);
    object->setProperty ("cycleSimilarity", loop.similarity);

    if (loop.filledFromRpm.has_value())
        object->setProperty ("filledFrom", *loop.filledFromRpm);

    object->setProperty ("seams", seamsToJson (written.exported.seams));
    return root;
}

juce::var recordingToJson (const BankRecording& recording, const juce::File& cycleTable)
{
    auto* object = new juce::DynamicObject();
    const juce::var root (object);

    if (recording.load.isNotEmpty())
        object->setProperty ("load", recording.load);

    object->setProperty ("input", recording.input.getFullPathName());
    object->setProperty ("sampleRate", recording.session.sampleRate);
    object->setProperty ("seconds", secondsAt (recording.session.source->getNumSamples(), recording.session.sampleRate));

    auto* covered = new juce::DynamicObject();
    covered->setProperty ("lowestRpm", recording.bank.lowestRpm);
    covered->setProperty ("highestRpm", recording.bank.highestRpm);
    object->setProperty ("covered", covered);
    object->setProperty ("cycleTable", cycleTable.getFileName());
    return root;
}

juce::var settingsToJson (const Command& command)
{
    const auto& cutting = command.rampCutting;
    auto* object = new juce::DynamicObject();
    const juce::var root (object);
    object->setProperty ("cylinders", *command.cylinders);
    object->setProperty ("strokes", command.strokes);
    object->setProperty ("minRpm", command.minRpm);
    object->setProperty ("maxRpm", command.maxRpm);
    object->setProperty ("seconds", command.bankSeconds);
    object->setProperty ("allowPitchCents", command.allowPitchCents);
    object->setProperty ("detection", cutting.filtered ? "filter" : "default");

    if (cutting.filtered && cutting.filterFrequency.has_value())
        object->setProperty ("filterFreq", *cutting.filterFrequency);

    if (cutting.maxOffset.has_value())
        object->setProperty ("maxOffset", *cutting.maxOffset);
    else
        object->setProperty ("maxOffsetPercent", cutting.lengthTolerance * 100.0);

    object->setProperty ("spectrum", cutting.spectrumPercent);
    return root;
}

/** The bank as STEM.bank.json holds it: the tool, the settings, each
    recording with the range it covers, and every loop. */
juce::String bankToJson (const Command& command, const BankRecordings& recordings, const juce::File& outputDir, const juce::String& stem)
{
    auto* object = new juce::DynamicObject();
    const juce::var root (object);
    object->setProperty ("tool", "growlsmith-cli " GROWLSMITH_VERSION_STRING);
    object->setProperty ("bankFormat", 1);
    object->setProperty ("settings", settingsToJson (command));

    juce::Array<juce::var> recordingObjects, loopObjects;

    for (const auto& recording : recordings)
        recordingObjects.add (recordingToJson (*recording, cycleTableFile (outputDir, stem, recording->load)));

    // Loop by loop in the order of the RPMs, a pair's on-load loop first.
    for (size_t i = 0; i < recordings.front()->written.size(); ++i)
        for (const auto& recording : recordings)
            loopObjects.add (loopToJson (recording->written[i], *recording, command.exportSettings));

    object->setProperty ("recordings", recordingObjects);
    object->setProperty ("loops", loopObjects);

    if (command.plotFile.isNotEmpty())
        object->setProperty ("plot", plotToJson (command.plotFile, bankPlotWidth, bankPlotHeight));

    return juce::JSON::toString (root, false);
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

juce::String describe (const WrittenBankLoop& written, const BankRecording& recording)
{
    const auto& loop = written.loop;
    const auto rate = recording.session.sampleRate;
    const auto filled = loop.filledFromRpm.has_value() ? ", filled from " + rpmText (*loop.filledFromRpm) + " rpm" : juce::String();
    const auto load = recording.load.isNotEmpty() ? " " + recording.load + "-load" : juce::String();
    return rpmText (loop.targetRpm) + " rpm" + load + ": " + juce::String (loop.plan.numCycles()) + " cycles of " + juce::String (loop.plan.cycleLength)
           + " samples from " + juce::String (secondsAt (loop.sourceStart, rate), 2) + " s to " + juce::String (secondsAt (loop.sourceEnd, rate), 2)
           + " s (recorded at " + juce::String (std::lround (loop.recordedRpm)) + " rpm, median pitch change "
           + juce::String (loop.medianPitchChangeCents, 1) + " cents, cycle similarity " + juce::String (loop.similarity, 2) + filled + ") to " + written.file.getFullPathName() + "; seams: wrap "
           + juce::String (written.exported.seams.wrap, 2) + ", inside " + juce::String (written.exported.seams.inside, 2);
}

BankRequest requestFor (const Command& command)
{
    BankRequest request;
    request.range = { *command.cylinders, command.strokes, command.minRpm, command.maxRpm };
    request.cutting = command.rampCutting;
    request.targetRpms = command.rpms;
    request.seconds = command.bankSeconds;
    request.allowPitchCents = command.allowPitchCents;
    return request;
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

/** Why a recording cannot make the bank asked for; empty when it can. */
juce::String coverageError (const BankRecording& recording, const Command& command)
{
    const auto& bank = recording.bank;

    if (! bank.heardEngine)
        return describeRecording (recording) + " holds no engine: nothing in it repeats like one between " + rpmText (command.minRpm) + " and "
               + rpmText (command.maxRpm) + " rpm for " + juce::String (shortestEngineSeconds) + " s";

    if (bank.uncoveredRpms.empty() && bank.dissimilar.empty())
        return {};

    const auto pitch = command.allowPitchCents > 0.0 ? ", nor within " + juce::String (command.allowPitchCents) + " cents of one it does" : juce::String();
    const auto covers = "it covers " + juce::String (std::lround (bank.lowestRpm)) + " to " + juce::String (std::lround (bank.highestRpm)) + " rpm";
    juce::StringArray causes;

    if (! bank.uncoveredRpms.empty())
        causes.add (describeRecording (recording) + " never holds " + rpmNames (bank.uncoveredRpms) + " for a few cycles within " + juce::String (loopRpmTolerance * 100.0) + " %" + pitch + "; " + covers);

    if (! bank.dissimilar.empty())
        causes.add ((causes.isEmpty() ? describeRecording (recording) + ": " : juce::String()) + "the cycles cut at " + similarityNames (bank.dissimilar)
                    + " are too unlike each other to be the engine's (cycle similarity below " + juce::String (leastCycleSimilarity, 2) + ")" + pitch
                    + (causes.isEmpty() ? "; " + covers : juce::String()));

    return causes.joinIntoString ("; ");
}

/** The shortest recording a bank is cut from, in seconds. */
constexpr double shortestRecordingSeconds = 1.0;

juce::String lengthError (const BankRecording& recording)
{
    const auto seconds = secondsAt (recording.session.source->getNumSamples(), recording.session.sampleRate);

    if (seconds >= shortestRecordingSeconds)
        return {};

    return describeRecording (recording) + " is " + juce::String (seconds, 2) + " s long; a bank is cut from at least " + juce::String (shortestRecordingSeconds)
           + " s of an engine";
}

BankOutcome failure (const juce::String& error)
{
    BankOutcome outcome;
    outcome.exitCode = inputError;
    outcome.error = error;
    return outcome;
}

/** Opens and plans each recording; the first error, or empty. */
juce::String planRecordings (const Command& command, BankRecordings& recordings)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const auto request = requestFor (command);

    for (auto& recording : recordings)
    {
        if (const auto opened = open (recording->session, formats, recording->input, ChannelsToKeep::all); opened.failed())
            return opened.getErrorMessage();

        if (const auto error = lengthError (*recording); error.isNotEmpty())
            return error;

        recording->bank = planBank (recording->session, request);

        if (const auto error = coverageError (*recording, command); error.isNotEmpty())
            return error;
    }

    if (recordings.size() == 2)
    {
        auto& on = *recordings[0];
        auto& off = *recordings[1];

        // One cycle length for both loads of an RPM needs one sample rate.
        if (on.session.sampleRate != off.session.sampleRate)
            return "the on-load recording is at " + juce::String (on.session.sampleRate) + " Hz and the off-load one at " + juce::String (off.session.sampleRate)
                   + " Hz; a matched pair needs one rate";

        matchLoads (on.bank, *on.session.source, off.bank, *off.session.source, on.session.sampleRate, request.range);
    }

    auto& first = *recordings.front();
    alignNeighbours (first.bank, *first.session.source, request.range.cylinders);

    if (recordings.size() == 2)
        alignLoads (recordings[1]->bank, *recordings[1]->session.source, first.bank, *first.session.source, request.range.cylinders);

    // Each loop as it will be written, filled or matched, must still show
    // it was cut at the engine's period.
    for (auto& recording : recordings)
    {
        refuseDissimilarLoops (recording->bank);

        if (const auto error = coverageError (*recording, command); error.isNotEmpty())
            return error;
    }

    return {};
}

juce::String writeLoops (const Command& command, BankRecordings& recordings, const juce::File& outputDir, const juce::String& stem, StagedFiles& staged)
{
    const auto extension = extensionOf (command.exportSettings.file.format);

    for (auto& recording : recordings)
    {
        for (const auto& loop : recording->bank.loops)
        {
            WrittenBankLoop entry { loop, loopFile (outputDir, stem, loop.targetRpm, recording->load, extension), {} };
            const auto file = staged.stage (entry.file);

            if (const auto result = writeLoop (recording->session, loop.plan, command.exportSettings, file, entry.exported); result.failed())
                return result.getErrorMessage().replace (file.getFullPathName(), entry.file.getFullPathName());

            recording->written.push_back (std::move (entry));
        }
    }

    return {};
}

juce::String writePlot (const BankRecordings& recordings, const juce::File& target, StagedFiles& staged)
{
    std::vector<BankPlotRecording> plotted;

    for (const auto& recording : recordings)
        plotted.push_back ({ recording->load, &recording->bank, recording->session.sampleRate, recording->session.source->getNumSamples() });

    if (const auto written = writeBankPlot (plotted, staged.stage (target)); written.failed())
        return "cannot write " + target.getFullPathName();

    return {};
}
}

std::vector<juce::File> bankTargets (const Command& command, const juce::File& outputDir, const juce::String& stem)
{
    const auto extension = extensionOf (command.exportSettings.file.format);
    std::vector<juce::File> targets { bankFile (outputDir, stem) };

    for (const auto& load : loadsOf (command.offInput.isNotEmpty()))
    {
        targets.push_back (cycleTableFile (outputDir, stem, load));

        for (const auto rpm : command.rpms)
            targets.push_back (loopFile (outputDir, stem, rpm, load, extension));
    }

    return targets;
}

BankOutcome makeBank (const Command& command, const juce::File& input, const juce::File& offInput, const juce::File& outputDir, const juce::String& stem)
{
    BankRecordings recordings;

    for (const auto& load : loadsOf (offInput != juce::File()))
    {
        recordings.push_back (std::make_unique<BankRecording>());
        recordings.back()->load = load;
        recordings.back()->input = load == offLoad ? offInput : input;
    }

    // A loop the recordings do not hold is not invented, and a bank is
    // written whole or not at all.
    if (const auto error = planRecordings (command, recordings); error.isNotEmpty())
        return failure (error);

    if (! outputDir.createDirectory())
        return failure ("cannot create " + outputDir.getFullPathName());

    StagedFiles staged;

    if (const auto error = writeLoops (command, recordings, outputDir, stem, staged); error.isNotEmpty())
        return failure (error);

    BankOutcome outcome;
    outcome.json = bankToJson (command, recordings, outputDir, stem);
    auto written = staged.stage (bankFile (outputDir, stem)).replaceWithText (outcome.json + "\n", false, false, "\n");

    for (const auto& recording : recordings)
    {
        const auto csv = cyclesToCsv (recording->bank);
        written = written && staged.stage (cycleTableFile (outputDir, stem, recording->load)).replaceWithData (csv.data(), csv.size());
    }

    if (! written)
        return failure ("cannot write " + outputDir.getFullPathName());

    if (command.plotFile.isNotEmpty())
        if (const auto error = writePlot (recordings, fileFromArgument (command.plotFile), staged); error.isNotEmpty())
            return failure (error);

    if (! staged.commitAll())
        return failure ("cannot write " + outputDir.getFullPathName());

    for (size_t i = 0; i < recordings.front()->written.size(); ++i)
    {
        for (const auto& recording : recordings)
        {
            outcome.lines.add (describe (recording->written[i], *recording));
            outcome.fileNames.add (recording->written[i].file.getFileName());
        }
    }

    return outcome;
}

int runBank (const Command& command, std::ostream& out, std::ostream& err)
{
    const auto input = fileFromArgument (command.input);
    const auto offInput = command.offInput.isNotEmpty() ? fileFromArgument (command.offInput) : juce::File();
    const auto stem = command.bankName.isNotEmpty() ? command.bankName : input.getFileNameWithoutExtension();
    const auto outcome = makeBank (command, input, offInput, fileFromArgument (command.outputDir), stem);

    if (outcome.exitCode != succeeded)
    {
        err << "growlsmith-cli: bank: " << outcome.error << "\n";
        return outcome.exitCode;
    }

    if (command.json)
        out << outcome.json << "\n";
    else
        for (const auto& line : outcome.lines)
            out << line << "\n";

    return succeeded;
}
