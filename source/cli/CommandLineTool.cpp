#include "cli/CommandLineTool.h"

#include "cli/BankRun.h"
#include "cli/BatchRun.h"
#include "cli/CommandLineOptions.h"
#include "cli/ExitCode.h"
#include "cli/LoopRendering.h"
#include "cli/PreviewRun.h"

#include <cmath>

namespace
{
constexpr auto succeeded = toInt (ExitCode::succeeded);
constexpr auto inputError = toInt (ExitCode::inputError);
constexpr auto usageError = toInt (ExitCode::usageError);

juce::var describeRegion (const Region& region)
{
    auto* object = new juce::DynamicObject();
    object->setProperty ("startSample", region.startSample);
    object->setProperty ("numSamples", region.numSamples);
    object->setProperty ("isValid", region.isValid);
    object->setProperty ("spectralDeviation", (double) region.spectralDeviation);
    return object;
}

juce::String toJson (const Session& session, const std::optional<double>& estimatedRpm)
{
    const auto& result = session.detection;
    juce::Array<juce::var> regions;
    regions.ensureStorageAllocated ((int) result.regions.size());

    for (const auto& region : result.regions)
        regions.add (describeRegion (region));

    auto* object = new juce::DynamicObject();
    const juce::var root (object);
    object->setProperty ("sampleRate", session.sampleRate);
    object->setProperty ("channels", session.numFileChannels);
    object->setProperty ("numSamples", session.source->getNumSamples());
    object->setProperty ("regionsCount", (int) result.regions.size());
    object->setProperty ("medianLength", result.medianLength);
    object->setProperty ("maxMedianDiff", result.maxMedianDiff);
    object->setProperty ("maxZeroCrossingDb", (double) result.maxZeroCrossingDecibels);
    object->setProperty ("validCount", result.validCount);

    if (estimatedRpm.has_value())
        object->setProperty ("estimatedRpm", *estimatedRpm);

    object->setProperty ("regions", regions);
    return juce::JSON::toString (root, true);
}

/** The RPM line, with no decimals; "unknown" without a median to go by. */
juce::String rpmLine (const std::optional<double>& estimatedRpm)
{
    return "Estimated RPM: " + (estimatedRpm.has_value() ? juce::String (std::llround (*estimatedRpm)) : juce::String ("unknown")) + "\n";
}

juce::String toLines (const DetectionResult& result)
{
    // In the order the screen shows them, top to bottom.
    const auto report = describeDetection (result);
    return report.regionsCount + "\n" + report.validRegionsCount + "\n" + report.lengthMedian + "\n"
           + report.maxMedianDiff + "\n" + report.maxZeroCrossing + "\n";
}

int runDetect (const Command& command, std::ostream& out, std::ostream& err)
{
    Session session;

    if (const auto loaded = loadAndDetect (command.settings, fileFromArgument (command.input), ChannelsToKeep::firstOnly, session); loaded.failed())
    {
        err << "growlsmith-cli: " << loaded.getErrorMessage() << "\n";
        return inputError;
    }

    const auto estimatedRpm = estimatedRpmFor (command, session.detection, session.sampleRate);

    // Everything is formatted before anything is written, so a failure can
    // never leave half a report on stdout.
    auto text = command.json ? toJson (session, estimatedRpm) + "\n" : toLines (session.detection);

    if (! command.json && command.cylinders.has_value())
        text << rpmLine (estimatedRpm);

    out << text;
    return succeeded;
}

int runRender (const Command& command, std::ostream& out, std::ostream& err)
{
    // OUTPUT names the file, or the stem of a set; its extension, or else the
    // format's, ends every name.
    const auto output = fileFromArgument (command.output);
    const auto hasExtension = output.getFileExtension().isNotEmpty();
    const auto stem = hasExtension ? output.getSiblingFile (output.getFileNameWithoutExtension()) : output;
    const auto extension = hasExtension ? output.getFileExtension() : extensionOf (command.exportSettings.file.format);
    const auto requests = loopRequestsFor (command);
    const auto targets = loopTargets (stem, extension, requests);
    const auto rendered = renderInput (command, fileFromArgument (command.input), requests, targets);

    if (rendered.exitCode != succeeded)
    {
        err << "growlsmith-cli: " << rendered.error << "\n";
        return rendered.exitCode;
    }

    // One loop: one line or one object, as always. A set: a line or an
    // array element each.
    if (command.json)
    {
        juce::Array<juce::var> loops;

        for (const auto& loop : rendered.loops)
            loops.add (loopToJson (loop, command.exportSettings));

        out << juce::JSON::toString (loops.size() == 1 ? loops.getReference (0) : juce::var (loops), true) << "\n";
        return succeeded;
    }

    for (const auto& loop : rendered.loops)
        out << describeLoop (loop) << "\n";

    return succeeded;
}
}

int runCommandLineTool (const juce::StringArray& arguments, std::ostream& out, std::ostream& err, bool errIsTerminal)
{
    Command command;
    const auto parsed = parseCommandLine (arguments, command, out, err);

    if (parsed == ParseOutcome::answered)
        return succeeded;

    if (parsed == ParseOutcome::failed)
        return usageError;

    if (command.name == "batch")
        return runBatch (command, out, err, errIsTerminal);

    if (command.name == "bank")
        return runBank (command, out, err);

    if (command.name == "preview")
        return runPreview (command, out, err);

    return command.name == "render" ? runRender (command, out, err) : runDetect (command, out, err);
}

bool canRewriteLines (bool isATerminal, const char* term)
{
    return isATerminal && term != nullptr && *term != 0 && juce::String (term) != "dumb";
}
