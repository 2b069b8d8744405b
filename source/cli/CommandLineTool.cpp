#include "cli/CommandLineTool.h"

#include "analysis/Detection.h"
#include "files/SourceFile.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <optional>

namespace
{
constexpr int succeeded = 0;
constexpr int inputError = 1;
constexpr int usageError = 2;

const char* const usage =
    "usage: growlsmith-cli detect INPUT [options] [--json]\n"
    "       growlsmith-cli --help | --version\n"
    "\n"
    "Cuts INPUT into engine cycles and validates them as the app's Detect does,\n"
    "then prints the five result lines the app shows (or JSON with --json).\n"
    "\n"
    "options:\n"
    "  --detection default|filter   detection mode (default: default)\n"
    "  --threshold DB               -60..0, step 1 (default -60)\n"
    "  --max-freq HZ                2..200, step 0.1 (default 200)\n"
    "  --filter-freq HZ             2..200, step 0.1 (default 50)\n"
    "  --max-offset N               0..1000, step 1 (default 1000)\n"
    "  --spectrum PCT               0..100, step 1 (default 100)\n"
    "  --json                       print one JSON object instead of the lines\n";

struct DetectCommand
{
    juce::File input;
    DetectionSettings settings;
    bool json = false;
};

std::optional<double> parseNumber (const juce::String& text)
{
    const auto utf8 = text.trim().toStdString();

    if (utf8.empty())
        return std::nullopt;

    char* end = nullptr;
    errno = 0;
    const auto value = std::strtod (utf8.c_str(), &end);

    if (errno != 0 || end != utf8.c_str() + utf8.size() || ! std::isfinite (value))
        return std::nullopt;

    return value;
}

/** A number option checked against its slider's range and snapped to the
    slider's step, as the slider would show it. */
juce::Result readControlValue (const juce::String& option, const juce::String& text, const ControlRange& range, double& value)
{
    const auto number = parseNumber (text);

    if (! number.has_value())
        return juce::Result::fail (option + " takes a number, not \"" + text + "\"");

    if (! range.contains (*number))
        return juce::Result::fail (option + " must be between " + juce::String (range.minimum) + " and "
                                   + juce::String (range.maximum) + ", not " + text);

    value = range.snap (*number);
    return juce::Result::ok();
}

juce::Result readDetectionMode (const juce::String& text, int& mode)
{
    if (text == "default")
        mode = RegionDetector::defaultMode;
    else if (text == "filter")
        mode = RegionDetector::filterMode;
    else
        return juce::Result::fail ("--detection is default or filter, not \"" + text + "\"");

    return juce::Result::ok();
}

juce::Result readOption (const juce::String& option, const juce::String& value, DetectionSettings& settings)
{
    if (option == "--detection")
        return readDetectionMode (value, settings.mode);

    if (option == "--threshold")
        return readControlValue (option, value, controls::threshold, settings.thresholdDecibels);

    if (option == "--max-freq")
        return readControlValue (option, value, controls::maxFreq, settings.maxFrequency);

    if (option == "--filter-freq")
        return readControlValue (option, value, controls::filterFreq, settings.filterFrequency);

    if (option == "--max-offset")
        return readControlValue (option, value, controls::maxOffset, settings.maxOffset);

    if (option == "--spectrum")
        return readControlValue (option, value, controls::spectrum, settings.spectrumPercent);

    return juce::Result::fail ("unknown option " + option);
}

juce::Result parseDetectCommand (const juce::StringArray& arguments, DetectCommand& command)
{
    std::optional<juce::String> input;

    for (int i = 1; i < arguments.size(); ++i)
    {
        auto argument = arguments[i];

        if (argument == "--json")
        {
            command.json = true;
            continue;
        }

        if (! argument.startsWith ("--"))
        {
            if (input.has_value())
                return juce::Result::fail ("one INPUT only, but got \"" + *input + "\" and \"" + argument + "\"");

            input = argument;
            continue;
        }

        // Options take their value as the next argument or after '='; a value
        // may start with '-', as thresholds do.
        juce::String value;

        if (argument.containsChar ('='))
        {
            value = argument.fromFirstOccurrenceOf ("=", false, false);
            argument = argument.upToFirstOccurrenceOf ("=", false, false);
        }
        else if (i + 1 < arguments.size())
        {
            value = arguments[++i];
        }
        else
        {
            return juce::Result::fail (argument + " needs a value");
        }

        if (const auto read = readOption (argument, value, command.settings); read.failed())
            return read;
    }

    if (! input.has_value())
        return juce::Result::fail ("detect needs an INPUT file");

    command.input = juce::File::getCurrentWorkingDirectory().getChildFile (*input);
    return juce::Result::ok();
}

juce::var describeRegion (const Region& region)
{
    auto* object = new juce::DynamicObject();
    object->setProperty ("startSample", region.startSample);
    object->setProperty ("numSamples", region.numSamples);
    object->setProperty ("isValid", region.isValid);
    object->setProperty ("spectralDeviation", (double) region.spectralDeviation);
    return object;
}

juce::String toJson (const SourceFile& source, const DetectionResult& result)
{
    juce::Array<juce::var> regions;
    regions.ensureStorageAllocated ((int) result.regions.size());

    for (const auto& region : result.regions)
        regions.add (describeRegion (region));

    auto* object = new juce::DynamicObject();
    const juce::var root (object);
    object->setProperty ("sampleRate", source.sampleRate);
    object->setProperty ("channels", source.signal.getNumChannels());
    object->setProperty ("numSamples", source.signal.getNumSamples());
    object->setProperty ("regionsCount", (int) result.regions.size());
    object->setProperty ("medianLength", result.medianLength);
    object->setProperty ("maxMedianDiff", result.maxMedianDiff);
    object->setProperty ("maxZeroCrossingDb", (double) result.maxZeroCrossingDecibels);
    object->setProperty ("validCount", result.validCount);
    object->setProperty ("regions", regions);
    return juce::JSON::toString (root, true);
}

juce::String toLines (const DetectionResult& result)
{
    // In the order the screen shows them, top to bottom.
    const auto report = describeDetection (result);
    return report.regionsCount + "\n" + report.validRegionsCount + "\n" + report.lengthMedian + "\n"
           + report.maxMedianDiff + "\n" + report.maxZeroCrossing + "\n";
}

int runDetect (const DetectCommand& command, std::ostream& out, std::ostream& err)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    SourceFile source;
    const auto loaded = readSourceFile (formats, command.input, source);

    if (loaded.failed())
    {
        err << "growlsmith-cli: " << loaded.getErrorMessage() << "\n";
        return inputError;
    }

    if (source.signal.getNumSamples() == 0)
    {
        err << "growlsmith-cli: no sample frames, nothing to detect: " << command.input.getFullPathName() << "\n";
        return inputError;
    }

    const auto result = detectAndValidateRegions (source.signal, source.sampleRate, command.settings);

    // Everything is formatted before anything is written, so a failure can
    // never leave half a report on stdout.
    const auto text = command.json ? toJson (source, result) + "\n" : toLines (result);
    out << text;
    return succeeded;
}
}

int runCommandLineTool (const juce::StringArray& arguments, std::ostream& out, std::ostream& err)
{
    if (arguments.isEmpty())
    {
        err << usage;
        return usageError;
    }

    const auto& command = arguments[0];

    if (command == "--help" || command == "-h")
    {
        out << usage;
        return succeeded;
    }

    if (command == "--version")
    {
        out << "growlsmith-cli " << GROWLSMITH_VERSION_STRING << "\n";
        return succeeded;
    }

    if (command != "detect")
    {
        err << "growlsmith-cli: unknown command \"" << command << "\"; try --help\n";
        return usageError;
    }

    DetectCommand detect;

    if (const auto parsed = parseDetectCommand (arguments, detect); parsed.failed())
    {
        err << "growlsmith-cli: " << parsed.getErrorMessage() << "\n";
        return usageError;
    }

    return runDetect (detect, out, err);
}
