#include "cli/BankRun.h"

#include "cli/ExitCode.h"
#include "cli/LoopRendering.h"
#include "files/StagedFiles.h"
#include "session/RampBank.h"

#include <cmath>

namespace
{
constexpr auto succeeded = toInt (ExitCode::succeeded);
constexpr auto inputError = toInt (ExitCode::inputError);

struct WrittenBankLoop
{
    RampLoop loop;
    juce::File file;
    ExportedLoop exported;
};

juce::String rpmNames (const std::vector<double>& rpms)
{
    juce::StringArray names;

    for (const auto rpm : rpms)
        names.add (juce::String (rpm) + " rpm");

    return names.joinIntoString (", ");
}

double secondsAt (juce::int64 sample, int sampleRate)
{
    return (double) sample / sampleRate;
}

juce::var loopToJson (const WrittenBankLoop& written, const Session& session, const ExportSettings& settings)
{
    auto* object = new juce::DynamicObject();
    const juce::var root (object);
    object->setProperty ("rpm", written.loop.targetRpm);
    object->setProperty ("file", written.file.getFileName());
    object->setProperty ("format", nameOf (settings.file.format));
    object->setProperty ("cycles", written.loop.plan.numCycles());
    object->setProperty ("cycleLength", written.loop.plan.cycleLength);
    object->setProperty ("numSamples", written.exported.numFrames);
    object->setProperty ("sampleRate", written.exported.sampleRate);
    object->setProperty ("sourceStart", secondsAt (written.loop.sourceStart, session.sampleRate));
    object->setProperty ("sourceEnd", secondsAt (written.loop.sourceEnd, session.sampleRate));
    object->setProperty ("recordedRpm", written.loop.recordedRpm);
    object->setProperty ("pitchChangeCents", written.loop.medianPitchChangeCents);

    auto* seams = new juce::DynamicObject();
    seams->setProperty ("worstJoin", written.exported.seams.worstJoin);
    seams->setProperty ("wrap", written.exported.seams.wrap);
    seams->setProperty ("inside", written.exported.seams.inside);
    seams->setProperty ("repaired", written.exported.seams.repaired);
    object->setProperty ("seams", seams);
    return root;
}

/** The bank as STEM.bank.json holds it: the recording, the settings, the
    covered range and every loop. */
juce::String bankToJson (const Command& command, const Session& session, const PlannedBank& bank, const std::vector<WrittenBankLoop>& loops)
{
    auto* object = new juce::DynamicObject();
    const juce::var root (object);
    object->setProperty ("tool", "growlsmith-cli " GROWLSMITH_VERSION_STRING);
    object->setProperty ("input", fileFromArgument (command.input).getFullPathName());
    object->setProperty ("sampleRate", session.sampleRate);
    object->setProperty ("cylinders", *command.cylinders);
    object->setProperty ("strokes", command.strokes);
    object->setProperty ("seconds", command.bankSeconds);
    object->setProperty ("minRpm", command.minRpm);
    object->setProperty ("maxRpm", command.maxRpm);

    auto* covered = new juce::DynamicObject();
    covered->setProperty ("lowestRpm", bank.lowestRpm);
    covered->setProperty ("highestRpm", bank.highestRpm);
    object->setProperty ("covered", covered);

    juce::Array<juce::var> loopObjects;

    for (const auto& loop : loops)
        loopObjects.add (loopToJson (loop, session, command.exportSettings));

    object->setProperty ("loops", loopObjects);
    return juce::JSON::toString (root, false);
}

/** index,startSample,length,rpm,valid: every cycle cut along the track, with
    the RPM tracked there, as granular engines take their grains. */
juce::String cyclesToCsv (const PlannedBank& bank)
{
    juce::MemoryOutputStream csv;
    csv << "index,startSample,length,rpm,valid\n";

    for (size_t i = 0; i < bank.cycles.size(); ++i)
    {
        const auto& cycle = bank.cycles[i];
        csv << (int) i << "," << cycle.startSample << "," << cycle.numSamples << ","
            << juce::String (rpmOfCycle (cycle, bank.track), 1) << "," << (cycle.isValid ? 1 : 0) << "\n";
    }

    return csv.toString();
}

juce::String describe (const WrittenBankLoop& written, const Session& session)
{
    const auto& loop = written.loop;
    return juce::String (loop.targetRpm) + " rpm: " + juce::String (loop.plan.numCycles()) + " cycles of " + juce::String (loop.plan.cycleLength)
           + " samples from " + juce::String (secondsAt (loop.sourceStart, session.sampleRate), 2) + " s to "
           + juce::String (secondsAt (loop.sourceEnd, session.sampleRate), 2) + " s (recorded at " + juce::String (std::lround (loop.recordedRpm))
           + " rpm, median pitch change " + juce::String (loop.medianPitchChangeCents, 1) + " cents) to " + written.file.getFullPathName()
           + "; seams: wrap " + juce::String (written.exported.seams.wrap, 2) + ", inside " + juce::String (written.exported.seams.inside, 2);
}
}

int runBank (const Command& command, std::ostream& out, std::ostream& err)
{
    const auto input = fileFromArgument (command.input);
    Session session;
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    if (const auto opened = open (session, formats, input, ChannelsToKeep::all); opened.failed())
    {
        err << "growlsmith-cli: " << opened.getErrorMessage() << "\n";
        return inputError;
    }

    BankRequest request;
    request.range = { *command.cylinders, command.strokes, command.minRpm, command.maxRpm };
    request.targetRpms = command.rpms;
    request.seconds = command.bankSeconds;
    const auto bank = planBank (session, request);

    // A loop the recording does not hold is not invented, and a bank is
    // written whole or not at all.
    if (! bank.uncoveredRpms.empty())
    {
        err << "growlsmith-cli: bank: " << input.getFullPathName() << " never holds " << rpmNames (bank.uncoveredRpms)
            << " for a few cycles within 3 %; it covers " << std::lround (bank.lowestRpm) << " to " << std::lround (bank.highestRpm) << " rpm\n";
        return inputError;
    }

    const auto outputDir = fileFromArgument (command.outputDir);

    if (! outputDir.createDirectory())
    {
        err << "growlsmith-cli: cannot create " << outputDir.getFullPathName() << "\n";
        return inputError;
    }

    const auto stem = command.bankName.isNotEmpty() ? command.bankName : input.getFileNameWithoutExtension();
    const auto extension = extensionOf (command.exportSettings.file.format);
    StagedFiles staged;
    std::vector<WrittenBankLoop> written;

    for (const auto& loop : bank.loops)
    {
        WrittenBankLoop entry { loop, outputDir.getChildFile (stem + "_" + juce::String (loop.targetRpm) + "rpm" + extension), {} };
        const auto file = staged.stage (entry.file);

        if (const auto result = writeLoop (session, loop.plan, command.exportSettings, file, entry.exported); result.failed())
        {
            err << "growlsmith-cli: " << result.getErrorMessage().replace (file.getFullPathName(), entry.file.getFullPathName()) << "\n";
            return inputError;
        }

        written.push_back (std::move (entry));
    }

    const auto json = bankToJson (command, session, bank, written);
    const auto jsonFile = outputDir.getChildFile (stem + ".bank.json");
    const auto csvFile = outputDir.getChildFile (stem + ".cycles.csv");

    if (! staged.stage (jsonFile).replaceWithText (json + "\n") || ! staged.stage (csvFile).replaceWithText (cyclesToCsv (bank)) || ! staged.commitAll())
    {
        err << "growlsmith-cli: cannot write " << outputDir.getFullPathName() << "\n";
        return inputError;
    }

    if (command.json)
    {
        out << json << "\n";
        return succeeded;
    }

    for (const auto& entry : written)
        out << describe (entry, session) << "\n";

    return succeeded;
}
