#include "cli/CommandLineTool.h"

#include "cli/BatchRun.h"
#include "cli/CommandLineOptions.h"
#include "cli/LoopRendering.h"
#include "files/SourceFile.h"

#include <cmath>

namespace
{
constexpr int succeeded = 0;
constexpr int inputError = 1;
constexpr int usageError = 2;

const char* const usage =
    "Usage: growlsmith-cli detect INPUT [detect options] [--json]\n"
    "  or:  growlsmith-cli render INPUT OUTPUT [detect options] [render options] [--json]\n"
    "  or:  growlsmith-cli batch INPUT... --output-dir DIR [options] [--jobs N] [--json]\n"
    "  or:  growlsmith-cli --help | --version\n"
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
    "  --threshold DB               from -60 to 0, step 1 (default -60)\n"
    "  --max-freq HZ                2..200, step 0.1 (default 200)\n"
    "  --filter-freq HZ             2..200, step 0.1 (default 50)\n"
    "  --max-offset N               0..1000, step 1 (default 1000)\n"
    "  --spectrum PCT               0..100, step 1 (default 100)\n"
    "  --cylinders N                1..16: adds \"Estimated RPM\", taking one cycle\n"
    "                               to be one firing: RPM = 30 x strokes x\n"
    "                               (sample rate / median length) / cylinders\n"
    "  --strokes 4|2                four- or two-stroke (default 4)\n"
    "render options:\n"
    "  --mode flat|random           Flat or Random Regions (default: flat)\n"
    "  --reg-length N[,N...]        0..5000, step 1 (default: the median, at most 5000)\n"
    "  --rpm R[,R...]               one loop per RPM (needs --cylinders), of length\n"
    "                               round (30 x strokes x rate / (R x cylinders))\n"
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
    "  --normalize DBFS             from -60 to 0: scale the loop's peak to this level\n"
    "  --loop-points                mark the file as one endless forward loop\n"
    "  --json                       print one JSON object instead of text\n"
    "With several --rpm or --reg-length values, OUTPUT is a name stem:\n"
    "STEM_3000rpm.wav, STEM_L480.wav.\n"
    "batch options:\n"
    "  --output-dir DIR             where the loops go (created when missing)\n"
    "  --jobs N                     recordings at once (default: the number of cores)\n"
    "\n"
    "growlsmith-cli detect --help, render --help and batch --help describe each\n"
    "command.\n"
    "Exit codes: 0 done, 1 the input cannot be used or the output not written,\n"
    "2 a usage error.\n";

juce::var describeRegion (const Region& region)
{
    auto* object = new juce::DynamicObject();
    object->setProperty ("startSample", region.startSample);
    object->setProperty ("numSamples", region.numSamples);
    object->setProperty ("isValid", region.isValid);
    object->setProperty ("spectralDeviation", (double) region.spectralDeviation);
    return object;
}

juce::String toJson (const SourceFile& source, const DetectionResult& result, const std::optional<double>& estimatedRpm)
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
    SourceFile source;
    DetectionResult result;

    if (const auto loaded = loadAndDetect (command.settings, fileFromArgument (command.input), ChannelsToKeep::firstOnly, source, result); loaded.failed())
    {
        err << "growlsmith-cli: " << loaded.getErrorMessage() << "\n";
        return inputError;
    }

    const auto estimatedRpm = estimatedRpmFor (command, result, source.sampleRate);

    // Everything is formatted before anything is written, so a failure can
    // never leave half a report on stdout.
    auto text = command.json ? toJson (source, result, estimatedRpm) + "\n" : toLines (result);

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

    if (name != "detect" && name != "render" && name != "batch")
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

    if (name == "batch")
        return runBatch (command, out, err, errIsTerminal);

    return name == "render" ? runRender (command, out, err) : runDetect (command, out, err);
}

bool canRewriteLines (bool isATerminal, const char* term)
{
    return isATerminal && term != nullptr && *term != 0 && juce::String (term) != "dumb";
}
