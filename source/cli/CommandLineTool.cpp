#include "cli/CommandLineTool.h"

#include "analysis/ParallelSlices.h"
#include "cli/CommandLineOptions.h"
#include "files/OutputFile.h"
#include "files/SourceFile.h"
#include "generation/OutputGeneration.h"

#include <ctime>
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
    "  --format wav|flac|ogg        file format (default: from OUTPUT's extension, else wav)\n"
    "  --bits 16|24|32              WAV 16, 24 or 32 (float, the default); FLAC 16 or 24 (default 24)\n"
    "  --quality 0..10              Ogg Vorbis quality (default 6)\n"
    "  --dither tpdf|none           dither before rounding to 16 or 24 bits (default tpdf)\n"
    "  --rate HZ                    8000..192000: resample the finished loop, as a loop\n"
    "  --channels 1|2               mix down to mono, or mono to stereo\n"
    "  --normalize DBFS             -60..0: scale the loop's peak to this level\n"
    "  --loop-points                mark the file as one endless forward loop\n"
    "  --json                       print one JSON object instead of text\n"
    "\n"
    "growlsmith-cli detect --help and render --help describe each command.\n"
    "Exit codes: 0 done, 1 the input cannot be used or the output not written,\n"
    "2 a usage error.\n";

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

    const auto input = fileFromArgument (command.input);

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
    int cycleLength = 0; // at the source's rate
    int sampleRate = 0;
    std::optional<double> pitchChangeCents; // when the loop was resampled
    SeamScore seams;
};

/** A score as the summary line gives it. */
juce::String scoreText (double score)
{
    return juce::String (score, 2);
}

juce::var seamsToJson (const SeamScore& seams)
{
    juce::Array<juce::var> joins;
    joins.ensureStorageAllocated ((int) seams.joins.size());

    for (const auto score : seams.joins)
        joins.add (score);

    auto* object = new juce::DynamicObject();
    object->setProperty ("worstJoin", seams.worstJoin);
    object->setProperty ("wrap", seams.wrap);
    object->setProperty ("joins", joins);
    return object;
}

juce::String formatName (LoopFormat format)
{
    return format == LoopFormat::flac ? "flac" : format == LoopFormat::ogg ? "ogg"
                                                                           : "wav";
}

juce::String describeOutput (const WrittenOutput& output, const ExportSettings& settings, const juce::File& file, bool json)
{
    if (json)
    {
        auto* object = new juce::DynamicObject();
        const juce::var root (object);
        object->setProperty ("channels", output.numChannels);
        object->setProperty ("numSamples", output.numSamples);
        object->setProperty ("cycles", output.numCycles);
        object->setProperty ("cycleLength", output.cycleLength);
        object->setProperty ("sampleRate", output.sampleRate);
        object->setProperty ("output", file.getFullPathName());
        object->setProperty ("format", formatName (settings.file.format));

        if (settings.file.format != LoopFormat::ogg)
            object->setProperty ("bitsPerSample", settings.file.bitsPerSample);

        if (output.pitchChangeCents.has_value())
            object->setProperty ("pitchChangeCents", *output.pitchChangeCents);

        object->setProperty ("seams", seamsToJson (output.seams));
        return juce::JSON::toString (root, true) + "\n";
    }

    auto text = "Wrote " + juce::String (output.numChannels) + " channels, " + juce::String (output.numSamples)
                + " samples, " + juce::String (output.numCycles) + " cycles of " + juce::String (output.cycleLength) + " samples";

    if (output.pitchChangeCents.has_value())
        text << " resampled to " << output.sampleRate << " Hz (pitch " << (*output.pitchChangeCents >= 0.0 ? "+" : "")
             << juce::String (*output.pitchChangeCents, 3) << " cents)";

    return text + " to " + file.getFullPathName() + "; seams: worst join " + scoreText (output.seams.worstJoin)
           + ", wrap " + scoreText (output.seams.wrap) + "\n";
}

/** Every cycle of a Flat output starts a whole cycle length after the last. */
std::vector<int> evenCycleStarts (int numCycles, int cycleLength)
{
    std::vector<int> starts;

    for (int cycle = 0; cycle < numCycles; ++cycle)
        starts.push_back (cycle * cycleLength);

    return starts;
}

std::vector<int> cycleStartsOf (const GeneratedOutput& output)
{
    std::vector<int> starts;

    for (const auto& cycle : output.cycles)
        starts.push_back (cycle.startSample);

    return starts;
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
    SeamMeter seams (plan->numChannels, evenCycleStarts (plan->numCycles(), plan->cycleLength));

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

        seams.add (block, numCycles * plan->cycleLength);
        return numCycles * plan->cycleLength;
    };

    if (! writeWavFile (file, plan->numChannels, plan->numFrames(), source.sampleRate, fillBlock))
    {
        err << "growlsmith-cli: cannot write " << file.getFullPathName() << "\n";
        return std::nullopt;
    }

    return WrittenOutput { plan->numChannels, plan->numFrames(), plan->numCycles(), plan->cycleLength, source.sampleRate, std::nullopt, seams.finish() };
}

/** The loop whole in memory, as the app's Generate makes it. */
std::optional<GeneratedOutput> generate (const Command& command, const SourceFile& source, const DetectionResult& result, std::ostream& err)
{
    if (command.randomMode)
        return generateRandomRegions (command, source, result, err);

    auto output = generateFlatOutput (source.signal, result.regions, cycleLengthFor (command, result));

    if (! output.has_value())
        err << "growlsmith-cli: nothing to generate: " << (result.validCount == 0 ? "no valid region" : "a cycle length of 0") << "\n";

    return output;
}

/** Any output whole in memory: Random Regions, or a loop on its way to
    another format, rate, channel count or level than the app's Save. */
std::optional<WrittenOutput> writeGenerated (const Command& command, const SourceFile& source, const DetectionResult& result, const juce::File& file, std::ostream& err)
{
    auto output = generate (command, source, result, err);

    if (! output.has_value())
        return std::nullopt;

    const auto numCycles = (int) output->cycles.size();
    const auto cycleLength = output->cycles.empty() ? 0 : output->cycles.front().numSamples;
    const auto starts = cycleStartsOf (*output);
    const auto& settings = command.exportSettings;

    if (! settings.changesTheFile())
    {
        if (! writeWavFile (file, output->signal, source.sampleRate))
        {
            err << "growlsmith-cli: cannot write " << file.getFullPathName() << "\n";
            return std::nullopt;
        }

        return WrittenOutput { output->signal.getNumChannels(), output->signal.getNumSamples(), numCycles, cycleLength, source.sampleRate, std::nullopt, measureSeams (output->signal, starts) };
    }

    ExportedLoop exported;

    if (const auto written = exportLoop (std::move (output->signal), starts, source.sampleRate, settings, file, exported); written.failed())
    {
        err << "growlsmith-cli: " << written.getErrorMessage() << "\n";
        return std::nullopt;
    }

    const auto resampled = settings.sampleRate.has_value() && *settings.sampleRate != source.sampleRate;
    return WrittenOutput { exported.numChannels, exported.numFrames, numCycles, cycleLength, exported.sampleRate, resampled ? std::optional<double> (exported.pitchChangeCents) : std::nullopt, exported.seams };
}

/** OUTPUT as typed, with the format's extension added when it has none. */
juce::File outputFileFor (const Command& command)
{
    const auto file = fileFromArgument (command.output);

    if (file.getFileExtension().isNotEmpty())
        return file;

    const auto format = command.exportSettings.file.format;
    return file.withFileExtension (format == LoopFormat::flac ? ".flac" : format == LoopFormat::ogg ? ".ogg"
                                                                                                    : ".wav");
}

int runRender (const Command& command, std::ostream& out, std::ostream& err)
{
    SourceFile source;
    DetectionResult result;

    if (! loadAndDetect (command, source, result, err))
        return inputError;

    const auto file = outputFileFor (command);
    const auto streamed = ! command.randomMode && ! command.exportSettings.changesTheFile();
    const auto written = streamed ? writeFlat (command, source, result, file, err) : writeGenerated (command, source, result, file, err);

    if (! written.has_value())
        return inputError;

    out << describeOutput (*written, command.exportSettings, file, command.json);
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
    const auto parsed = parseCommand (name, juce::StringArray (arguments.begin() + 1, arguments.size() - 1), command, out, err);

    if (parsed == ParseOutcome::helped)
        return succeeded;

    if (parsed == ParseOutcome::failed)
        return usageError;

    return name == "render" ? runRender (command, out, err) : runDetect (command, out, err);
}
