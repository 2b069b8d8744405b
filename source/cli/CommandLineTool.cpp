#include "cli/CommandLineTool.h"

#include "analysis/Detection.h"
#include "analysis/ParallelSlices.h"
#include "files/OutputFile.h"
#include "files/SourceFile.h"
#include "generation/OutputGeneration.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <optional>

namespace
{
constexpr int succeeded = 0;
constexpr int inputError = 1;
constexpr int usageError = 2;

const char* const usage =
    "usage: growlsmith-cli detect INPUT [detect options] [--json]\n"
    "       growlsmith-cli render INPUT OUTPUT [detect options] [render options] [--json]\n"
    "       growlsmith-cli --help | --version\n"
    "\n"
    "detect cuts INPUT into engine cycles and validates them as the app's Detect\n"
    "does, then prints the five result lines the app shows.\n"
    "render then generates the output as the app's Generate does and writes it to\n"
    "OUTPUT as the app's Save does (\".wav\" added to a name without extension).\n"
    "INPUT is any recording the app opens: WAV (PCM, float, mu-law, A-law, ADPCM,\n"
    "GSM), AIFF, FLAC, Ogg Vorbis, MP3, CAF, W64 and the other containers\n"
    "libsndfile reads.\n"
    "\n"
    "detect options:\n"
    "  --detection default|filter   detection mode (default: default)\n"
    "  --threshold DB               -60..0, step 1 (default -60)\n"
    "  --max-freq HZ                2..200, step 0.1 (default 200)\n"
    "  --filter-freq HZ             2..200, step 0.1 (default 50)\n"
    "  --max-offset N               0..1000, step 1 (default 1000)\n"
    "  --spectrum PCT               0..100, step 1 (default 100)\n"
    "render options:\n"
    "  --mode flat|random           Flat or Random Regions (default: flat)\n"
    "  --reg-length N               0..5000, step 1 (default: the median, at most 5000)\n"
    "  --reg-left N                 0..regions-1 (default 0)\n"
    "  --reg-right N                0..regions-1 (default: regions-1)\n"
    "  --reg-count N                0..200, step 1 (default 200)\n"
    "  --seed N                     seed for Random Regions (default: the clock)\n"
    "  --json                       print one JSON object instead of text\n";

struct Command
{
    juce::String name;
    juce::StringArray files;
    DetectionSettings settings;
    bool json = false;

    bool randomMode = false;
    std::optional<double> regLength;
    std::optional<juce::String> regLeft; // checked once the number of regions is known
    std::optional<juce::String> regRight;
    double regCount = controls::regCount.initial;
    std::optional<unsigned int> seed;

    int expectedFiles() const { return name == "render" ? 2 : 1; }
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

juce::Result readSeed (const juce::String& text, std::optional<unsigned int>& seed)
{
    const auto number = parseNumber (text);

    if (! number.has_value() || *number < 0.0 || *number > (double) std::numeric_limits<unsigned int>::max() || *number != std::floor (*number))
        return juce::Result::fail ("--seed takes a whole number from 0 to " + juce::String (std::numeric_limits<unsigned int>::max()) + ", not " + text);

    seed = (unsigned int) *number;
    return juce::Result::ok();
}

juce::Result readDetectOption (const juce::String& option, const juce::String& value, DetectionSettings& settings)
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

juce::Result readOption (const juce::String& option, const juce::String& value, Command& command)
{
    if (command.name != "render")
        return readDetectOption (option, value, command.settings);

    if (option == "--mode")
    {
        if (value != "flat" && value != "random")
            return juce::Result::fail ("--mode is flat or random, not \"" + value + "\"");

        command.randomMode = value == "random";
        return juce::Result::ok();
    }

    if (option == "--reg-length")
    {
        double length = 0.0;
        const auto read = readControlValue (option, value, controls::regLength, length);
        command.regLength = length;
        return read;
    }

    if (option == "--reg-count")
        return readControlValue (option, value, controls::regCount, command.regCount);

    if (option == "--reg-left" || option == "--reg-right")
    {
        (option == "--reg-left" ? command.regLeft : command.regRight) = value;
        return juce::Result::ok();
    }

    if (option == "--seed")
        return readSeed (value, command.seed);

    return readDetectOption (option, value, command.settings);
}

juce::Result parseCommand (const juce::StringArray& arguments, Command& command)
{
    command.name = arguments[0];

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
            command.files.add (argument);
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

        if (const auto read = readOption (argument, value, command); read.failed())
            return read;
    }

    if (command.files.size() != command.expectedFiles())
        return juce::Result::fail (command.name + (command.expectedFiles() == 1 ? " needs one INPUT file" : " needs an INPUT and an OUTPUT file")
                                   + ", got " + juce::String (command.files.size()));

    return juce::Result::ok();
}

juce::File fileFromArgument (const juce::String& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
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
    object->setProperty ("channels", source.numFileChannels);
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

/** Loads and detects as the app's Open and Detect do; false, with the
    reason on err, when the input cannot be used. */
bool loadAndDetect (const Command& command, SourceFile& source, DetectionResult& result, std::ostream& err)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    const auto input = fileFromArgument (command.files[0]);

    // Detection reads the first channel only; render needs every one.
    const auto keep = command.name == "render" ? ChannelsToKeep::all : ChannelsToKeep::firstOnly;

    if (const auto loaded = readSourceFile (formats, input, source, keep); loaded.failed())
    {
        err << "growlsmith-cli: " << loaded.getErrorMessage() << "\n";
        return false;
    }

    if (source.signal.getNumSamples() == 0)
    {
        err << "growlsmith-cli: no sample frames, nothing to detect: " << input.getFullPathName() << "\n";
        return false;
    }

    result = detectAndValidateRegions (source.signal, source.sampleRate, command.settings);
    return true;
}

int runDetect (const Command& command, std::ostream& out, std::ostream& err)
{
    SourceFile source;
    DetectionResult result;

    if (! loadAndDetect (command, source, result, err))
        return inputError;

    // Everything is formatted before anything is written, so a failure can
    // never leave half a report on stdout.
    const auto text = command.json ? toJson (source, result) + "\n" : toLines (result);
    out << text;
    return succeeded;
}

juce::Result readRegionIndex (const juce::String& option, const std::optional<juce::String>& typed, const ControlRange& range, int& index)
{
    auto value = range.initial;

    if (typed.has_value())
    {
        if (const auto read = readControlValue (option, *typed, range, value); read.failed())
            return read;
    }

    index = (int) value;
    return juce::Result::ok();
}

/** The cycle length Detect leaves in "Reg Lenght": the median, which the
    slider stops at 5000. */
int cycleLengthFor (const Command& command, const DetectionResult& result)
{
    return (int) command.regLength.value_or (controls::regLength.snap (result.medianLength));
}

std::optional<GeneratedOutput> generateRandomRegions (const Command& command, const SourceFile& source, const DetectionResult& result, std::ostream& err)
{
    const auto numRegions = (int) result.regions.size();
    RandomRegionsSettings settings;
    settings.count = (int) command.regCount;
    settings.cycleLength = cycleLengthFor (command, result);

    for (const auto& read : { readRegionIndex ("--reg-left", command.regLeft, regionIndexRange (numRegions, false), settings.firstRegion),
                              readRegionIndex ("--reg-right", command.regRight, regionIndexRange (numRegions, true), settings.endRegion) })
    {
        if (read.failed())
        {
            err << "growlsmith-cli: " << read.getErrorMessage() << " (" << numRegions << " regions)\n";
            return std::nullopt;
        }
    }

    const auto seed = command.seed.value_or ((unsigned int) std::time (nullptr));
    auto output = generateRandomRegionsOutput (source.signal, result.regions, settings, seed);

    if (! output.has_value())
        err << "growlsmith-cli: nothing to generate: the range " << settings.firstRegion << " to " << settings.endRegion
            << " (the end excluded) of " << numRegions << " regions, " << settings.count
            << " cycles, holds no valid region or no cycle\n";

    return output;
}

/** What was written: the same for an output generated whole or a piece at a
    time. */
struct WrittenOutput
{
    int numChannels = 0;
    int numSamples = 0;
    int numCycles = 0;
    int cycleLength = 0;
};

juce::String describeOutput (const WrittenOutput& output, int sampleRate, const juce::File& file, bool json)
{
    if (json)
    {
        auto* object = new juce::DynamicObject();
        const juce::var root (object);
        object->setProperty ("channels", output.numChannels);
        object->setProperty ("numSamples", output.numSamples);
        object->setProperty ("cycles", output.numCycles);
        object->setProperty ("cycleLength", output.cycleLength);
        object->setProperty ("sampleRate", sampleRate);
        object->setProperty ("output", file.getFullPathName());
        return juce::JSON::toString (root, true) + "\n";
    }

    return "Wrote " + juce::String (output.numChannels) + " channels, " + juce::String (output.numSamples)
           + " samples, " + juce::String (output.numCycles) + " cycles of " + juce::String (output.cycleLength)
           + " samples to " + file.getFullPathName() + "\n";
}

/** Flat, written a block of whole cycles at a time: the output is never
    whole in memory, and the file is the one the app saves. */
std::optional<WrittenOutput> writeFlat (const Command& command, const SourceFile& source, const DetectionResult& result, const juce::File& file, std::ostream& err)
{
    const auto plan = planFlatOutput (source.signal, result.regions, cycleLengthFor (command, result));

    if (! plan.has_value())
    {
        err << "growlsmith-cli: nothing to generate: " << (result.validCount == 0 ? "no valid region" : "a cycle length of 0") << "\n";
        return std::nullopt;
    }

    // Each core resamples a run of the block's cycles, with a resampler of
    // its own that keeps its read offsets from block to block.
    std::vector<RegionResampler> resamplers ((size_t) numberOfCores(), RegionResampler (plan->cycleLength));

    const auto fillBlock = [&] (int startFrame, juce::AudioBuffer<float>& block) {
        const auto cyclesPerBlock = std::max (1, block.getNumSamples() / plan->cycleLength);
        const auto firstCycle = startFrame / plan->cycleLength;
        const auto numCycles = std::min (cyclesPerBlock, plan->numCycles() - firstCycle);

        if (block.getNumSamples() < numCycles * plan->cycleLength)
            block.setSize (plan->numChannels, numCycles * plan->cycleLength);

        const auto* channels = block.getArrayOfWritePointers();

        runInNumberedSlices (numCycles, (int) resamplers.size(), [&] (int slice, int first, int end) {
            renderFlatCycles (source.signal, result.regions, *plan, firstCycle + first, end - first, resamplers[(size_t) slice], channels, first * plan->cycleLength);
        });

        return numCycles * plan->cycleLength;
    };

    if (! writeWavFile (file, plan->numChannels, plan->numFrames(), source.sampleRate, fillBlock))
    {
        err << "growlsmith-cli: cannot write " << file.getFullPathName() << "\n";
        return std::nullopt;
    }

    return WrittenOutput { plan->numChannels, plan->numFrames(), plan->numCycles(), plan->cycleLength };
}

std::optional<WrittenOutput> writeRandomRegions (const Command& command, const SourceFile& source, const DetectionResult& result, const juce::File& file, std::ostream& err)
{
    const auto output = generateRandomRegions (command, source, result, err);

    if (! output.has_value())
        return std::nullopt;

    if (! writeWavFile (file, output->signal, source.sampleRate))
    {
        err << "growlsmith-cli: cannot write " << file.getFullPathName() << "\n";
        return std::nullopt;
    }

    const auto cycleLength = output->cycles.empty() ? 0 : output->cycles.front().numSamples;
    return WrittenOutput { output->signal.getNumChannels(), output->signal.getNumSamples(), (int) output->cycles.size(), cycleLength };
}

int runRender (const Command& command, std::ostream& out, std::ostream& err)
{
    SourceFile source;
    DetectionResult result;

    if (! loadAndDetect (command, source, result, err))
        return inputError;

    const auto file = withDefaultWavExtension (fileFromArgument (command.files[1]));
    const auto written = command.randomMode ? writeRandomRegions (command, source, result, file, err)
                                            : writeFlat (command, source, result, file, err);

    if (! written.has_value())
        return inputError;

    out << describeOutput (*written, source.sampleRate, file, command.json);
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

    const auto& name = arguments[0];

    if (name == "--help" || name == "-h")
    {
        out << usage;
        return succeeded;
    }

    if (name == "--version")
    {
        out << "growlsmith-cli " << GROWLSMITH_VERSION_STRING << "\n";
        return succeeded;
    }

    if (name != "detect" && name != "render")
    {
        err << "growlsmith-cli: unknown command \"" << name << "\"; try --help\n";
        return usageError;
    }

    Command command;

    if (const auto parsed = parseCommand (arguments, command); parsed.failed())
    {
        err << "growlsmith-cli: " << parsed.getErrorMessage() << "\n";
        return usageError;
    }

    return name == "render" ? runRender (command, out, err) : runDetect (command, out, err);
}
