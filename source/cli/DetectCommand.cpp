#include "cli/DetectCommand.h"

#include "cli/LoopRendering.h"

#include <cmath>

namespace
{
const char* const description = "Cuts INPUT into engine cycles and validates them as the app's Detect does,\n"
                                "then prints the five result lines the app shows. With --cylinders it adds\n"
                                "an RPM estimate, taking one cycle to be one firing:\n"
                                "RPM = 30 x strokes x (sample rate / median length) / cylinders.";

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
    return report.regionsCount + "\n" + report.validRegionsCount + "\n" + report.lengthMedian + "\n" + report.maxMedianDiff + "\n" + report.maxZeroCrossing + "\n";
}
} // namespace

DetectCommand::DetectCommand (CLI::App& root)
    : Subcommand (root, "detect", description)
{
    app.add_option ("INPUT", input, inputFileDescription)->type_name ("");
    addJson (json, "print JSON instead of text");
    detect.addTo (app);
}

juce::Result DetectCommand::checkRelatedOptions()
{
    return checkFileCount (numFilesGiven());
}

juce::Result DetectCommand::checkFileCount (size_t numFiles) const
{
    return numFiles == 1 ? juce::Result::ok() : juce::Result::fail ("detect needs one INPUT file, got " + juce::String ((int) numFiles));
}

ExitCode DetectCommand::run (std::ostream& out, std::ostream& err, bool)
{
    Session session;

    if (const auto loaded = loadAndDetect (detect.settings(), fileFromArgument (input), ChannelsToKeep::firstOnly, session); loaded.failed())
    {
        err << "growlsmith-cli: " << loaded.getErrorMessage() << "\n";
        return ExitCode::inputError;
    }

    const auto estimatedRpm = estimatedRpmFor (detect.engine.kind(), session.detection, session.sampleRate);

    // Everything is formatted before anything is written, so a failure can
    // never leave half a report on stdout.
    auto text = json ? toJson (session, estimatedRpm) + "\n" : toLines (session.detection);

    if (! json && detect.engine.cylinders.has_value())
        text << rpmLine (estimatedRpm);

    out << text;
    return ExitCode::succeeded;
}
