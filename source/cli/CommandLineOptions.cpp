#include "cli/CommandLineOptions.h"

#include "analysis/EngineSpeed.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <vector>

namespace
{
constexpr int lowestRate = 8000;
constexpr int highestRate = 192000;
constexpr int highestOggQuality = 10;
constexpr int defaultOggQuality = 6;
constexpr int defaultFlacBits = 24;
constexpr double lowestNormalizeDecibels = -60.0;
constexpr int mostJobs = 256;

/** The options as typed, before any is checked: the checks below keep the
    tool's own messages and the sliders' snapping. */
struct TypedOptions
{
    std::string input, output;
    std::vector<std::string> files; // those given, in order, and any extra
    std::map<std::string, std::string> values;
    bool json = false;
    bool loopPoints = false;
    bool quiet = false;

    std::optional<juce::String> value (const std::string& option) const
    {
        const auto found = values.find (option);
        return found == values.end() ? std::nullopt : std::optional<juce::String> (juce::String::fromUTF8 (found->second.c_str()));
    }
};

struct OptionHelp
{
    const char* name;
    const char* typeName;
    const char* description;
};

const OptionHelp detectOptions[] = {
    { "--detection", "default|filter", "detection mode (default: default)" },
    { "--threshold", "DB", "-60..0, step 1 (default -60)" },
    { "--max-freq", "HZ", "2..200, step 0.1 (default 200)" },
    { "--filter-freq", "HZ", "2..200, step 0.1 (default 50)" },
    { "--max-offset", "N", "0..1000, step 1 (default 1000)" },
    { "--spectrum", "PCT", "0..100, step 1 (default 100)" },
    { "--cylinders", "N", "1..16: the engine's cylinders, for RPM" },
    { "--strokes", "4|2", "four- or two-stroke (default 4)" },
};

const OptionHelp batchOptions[] = {
    { "--output-dir", "DIR", "where the loops go (created when missing)" },
    { "--jobs", "N", "recordings at once (default: the number of cores)" },
};

const OptionHelp renderOptions[] = {
    { "--mode", "flat|random", "Flat or Random Regions (default: flat)" },
    { "--reg-length", "N[,N...]", "0..5000, step 1 (default: the median, at most 5000); a list makes one loop each" },
    { "--rpm", "R[,R...]", "one loop for each RPM (needs --cylinders)" },
    { "--reg-left", "N", "0..regions-1 (default 0)" },
    { "--reg-right", "N", "0..regions-1 (default: regions-1)" },
    { "--reg-count", "N", "0..200, step 1 (default 200)" },
    { "--seed", "N", "seed for Random Regions (default: the clock)" },
    { "--format", "wav|flac|ogg", "file format (default: from OUTPUT's extension, else wav)" },
    { "--bits", "16|24|32", "WAV 16, 24 or 32 (float, the default); FLAC 16 or 24 (default 24)" },
    { "--quality", "0..10", "Ogg Vorbis quality (default 6)" },
    { "--dither", "tpdf|none", "dither before rounding to 16 or 24 bits (default tpdf)" },
    { "--rate", "HZ", "8000..192000: resample the finished loop, as a loop" },
    { "--channels", "1|2", "mix down to mono, or mono to stereo" },
    { "--normalize", "DBFS", "-60..0: scale the loop's peak to this level" },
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

/** A whole number from `lowest` to `highest`, or nothing. */
std::optional<int> parseWholeNumber (const juce::String& text, double lowest, double highest)
{
    const auto number = parseNumber (text);

    if (! number.has_value() || *number != std::floor (*number) || *number < lowest || *number > highest)
        return std::nullopt;

    return (int) *number;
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
    const auto number = parseWholeNumber (text, 0.0, (double) std::numeric_limits<unsigned int>::max());

    if (! number.has_value())
        return juce::Result::fail ("--seed takes a whole number from 0 to " + juce::String (std::numeric_limits<unsigned int>::max()) + ", not " + text);

    seed = (unsigned int) *number;
    return juce::Result::ok();
}

/** The comma-separated items of a list option; none when it was not given. */
juce::StringArray listItems (const std::optional<juce::String>& text)
{
    if (! text.has_value())
        return {};

    // An empty value is one empty item, which its check then refuses.
    return text->isEmpty() ? juce::StringArray { "" } : juce::StringArray::fromTokens (*text, ",", "");
}

/** Runs the checks in order and stops at the first that fails. */
juce::Result firstFailure (std::initializer_list<std::function<juce::Result()>> checks)
{
    for (const auto& check : checks)
        if (const auto result = check(); result.failed())
            return result;

    return juce::Result::ok();
}

juce::Result readDetectOptions (const TypedOptions& typed, DetectionSettings& settings)
{
    const auto control = [&typed] (const char* option, const ControlRange& range, double& value) {
        return [&typed, option, &range, &value] {
            const auto text = typed.value (option);
            return text.has_value() ? readControlValue (option, *text, range, value) : juce::Result::ok();
        };
    };

    return firstFailure ({
        [&] {
        const auto text = typed.value ("--detection");
        return text.has_value() ? readDetectionMode (*text, settings.mode) : juce::Result::ok();
        },
        control ("--threshold", controls::threshold, settings.thresholdDecibels),
        control ("--max-freq", controls::maxFreq, settings.maxFrequency),
        control ("--filter-freq", controls::filterFreq, settings.filterFrequency),
        control ("--max-offset", controls::maxOffset, settings.maxOffset),
        control ("--spectrum", controls::spectrum, settings.spectrumPercent),
    });
}

juce::Result readEngineOptions (const TypedOptions& typed, Command& command)
{
    const auto cylinders = typed.value ("--cylinders");
    const auto strokes = typed.value ("--strokes");

    if (cylinders.has_value())
    {
        command.cylinders = parseWholeNumber (*cylinders, engineSpeed::fewestCylinders, engineSpeed::mostCylinders);

        if (! command.cylinders.has_value())
            return juce::Result::fail ("--cylinders takes a whole number from 1 to 16, not " + *cylinders);
    }

    if (! strokes.has_value())
        return juce::Result::ok();

    if (! cylinders.has_value())
        return juce::Result::fail ("--strokes needs --cylinders");

    if (*strokes != "4" && *strokes != "2")
        return juce::Result::fail ("--strokes is 4 or 2, not \"" + *strokes + "\"");

    command.strokes = strokes->getIntValue();
    return juce::Result::ok();
}

juce::Result readBatchOptions (const TypedOptions& typed, Command& command)
{
    const auto outputDir = typed.value ("--output-dir");
    const auto jobs = typed.value ("--jobs");

    if (! outputDir.has_value() || outputDir->isEmpty())
        return juce::Result::fail ("batch needs --output-dir DIR");

    command.outputDir = *outputDir;

    if (jobs.has_value())
    {
        const auto number = parseWholeNumber (*jobs, 1, mostJobs);

        if (! number.has_value())
            return juce::Result::fail ("--jobs takes a whole number from 1 to " + juce::String (mostJobs) + ", not " + *jobs);

        command.jobs = *number;
    }

    return juce::Result::ok();
}

juce::Result readMode (const TypedOptions& typed, Command& command)
{
    const auto text = typed.value ("--mode");

    if (text.has_value() && *text != "flat" && *text != "random")
        return juce::Result::fail ("--mode is flat or random, not \"" + *text + "\"");

    command.randomMode = text == juce::String ("random");
    return juce::Result::ok();
}

/** --reg-length, one length or a list of them. */
juce::Result readRegLengths (const TypedOptions& typed, Command& command)
{
    for (const auto& item : listItems (typed.value ("--reg-length")))
    {
        double length = 0.0;

        if (const auto read = readControlValue ("--reg-length", item, controls::regLength, length); read.failed())
            return read;

        command.regLengths.push_back (length);
    }

    return juce::Result::ok();
}

/** --rpm, one RPM or a list of them, for an engine of known cylinders. */
juce::Result readRpms (const TypedOptions& typed, Command& command)
{
    const auto text = typed.value ("--rpm");

    if (text.has_value() && ! command.regLengths.empty())
        return juce::Result::fail ("--rpm and --reg-length both set the cycle length; give one of them");

    if (text.has_value() && ! command.cylinders.has_value())
        return juce::Result::fail ("--rpm needs --cylinders");

    for (const auto& item : listItems (text))
    {
        const auto rpm = parseNumber (item);

        if (! rpm.has_value() || *rpm <= 0.0)
            return juce::Result::fail ("--rpm takes numbers above 0, not \"" + item + "\"");

        command.rpms.push_back (*rpm);
    }

    return juce::Result::ok();
}

/** A region index as typed: its range waits for the number of regions, but
    a value that is no index at all is refused before anything is decoded. */
juce::Result checkRegionIndex (const TypedOptions& typed, const char* option)
{
    const auto text = typed.value (option);

    if (! text.has_value())
        return juce::Result::ok();

    const auto number = parseNumber (*text);

    if (! number.has_value())
        return juce::Result::fail (juce::String (option) + " takes a number, not \"" + *text + "\"");

    if (*number < 0.0)
        return juce::Result::fail (juce::String (option) + " must be 0 or more, not " + *text);

    return juce::Result::ok();
}

/** The options only Random Regions reads would do nothing in Flat. */
juce::Result checkRandomOnlyOptions (const TypedOptions& typed, const Command& command)
{
    if (command.randomMode)
        return juce::Result::ok();

    for (const auto* option : { "--reg-left", "--reg-right", "--reg-count", "--seed" })
        if (typed.value (option).has_value())
            return juce::Result::fail (juce::String (option) + " applies to --mode random only: Flat uses every valid region, in order");

    return juce::Result::ok();
}

juce::Result readGenerationOptions (const TypedOptions& typed, Command& command)
{
    const auto regCount = typed.value ("--reg-count");
    const auto seed = typed.value ("--seed");

    return firstFailure ({
        [&] { return readMode (typed, command); },
        [&] { return readRegLengths (typed, command); },
        [&] { return readRpms (typed, command); },
        [&] { return regCount.has_value() ? readControlValue ("--reg-count", *regCount, controls::regCount, command.regCount) : juce::Result::ok(); },
        [&] { return seed.has_value() ? readSeed (*seed, command.seed) : juce::Result::ok(); },
        [&] { return checkRegionIndex (typed, "--reg-left"); },
        [&] { return checkRegionIndex (typed, "--reg-right"); },
        [&] { return checkRandomOnlyOptions (typed, command); },
    });
}

/** The format --format names, or else the one OUTPUT's extension names. */
juce::Result readFormat (const TypedOptions& typed, const juce::String& output, LoopFormat& format)
{
    const auto text = typed.value ("--format");

    if (! text.has_value())
    {
        const auto extension = juce::File::createFileWithoutCheckingPath (output).getFileExtension().toLowerCase();
        format = extension == ".flac" ? LoopFormat::flac : extension == ".ogg" ? LoopFormat::ogg
                                                                               : LoopFormat::wav;
        return juce::Result::ok();
    }

    if (*text == "wav")
        format = LoopFormat::wav;
    else if (*text == "flac")
        format = LoopFormat::flac;
    else if (*text == "ogg")
        format = LoopFormat::ogg;
    else
        return juce::Result::fail ("--format is wav, flac or ogg, not \"" + *text + "\"");

    return juce::Result::ok();
}

juce::Result readBitDepth (const TypedOptions& typed, LoopFileSettings& file)
{
    const auto text = typed.value ("--bits");
    file.bitsPerSample = file.format == LoopFormat::flac ? defaultFlacBits : 32;

    if (! text.has_value())
        return juce::Result::ok();

    if (file.format == LoopFormat::ogg)
        return juce::Result::fail ("--bits does not apply to Ogg Vorbis; set --quality instead");

    const auto bits = parseWholeNumber (*text, 16, 32);

    if (! bits.has_value() || (*bits != 16 && *bits != 24 && *bits != 32))
        return juce::Result::fail ("--bits is 16, 24 or 32, not \"" + *text + "\"");

    if (file.format == LoopFormat::flac && *bits == 32)
        return juce::Result::fail ("FLAC takes --bits 16 or 24, not 32");

    file.bitsPerSample = *bits;
    return juce::Result::ok();
}

juce::Result readOggQuality (const TypedOptions& typed, LoopFileSettings& file)
{
    const auto text = typed.value ("--quality");
    file.oggQuality = defaultOggQuality;

    if (! text.has_value())
        return juce::Result::ok();

    if (file.format != LoopFormat::ogg)
        return juce::Result::fail ("--quality applies to Ogg Vorbis only");

    const auto quality = parseWholeNumber (*text, 0, highestOggQuality);

    if (! quality.has_value())
        return juce::Result::fail ("--quality takes a whole number from 0 to 10, not " + *text);

    file.oggQuality = *quality;
    return juce::Result::ok();
}

juce::Result readDither (const TypedOptions& typed, ExportSettings& settings)
{
    const auto text = typed.value ("--dither");

    if (! text.has_value())
        return juce::Result::ok();

    if (settings.file.format == LoopFormat::ogg || settings.file.bitsPerSample == 32)
        return juce::Result::fail ("--dither applies to 16- and 24-bit samples only");

    if (*text != "tpdf" && *text != "none")
        return juce::Result::fail ("--dither is tpdf or none, not \"" + *text + "\"");

    settings.dither = *text == "none" ? Dither::none : Dither::tpdf;
    return juce::Result::ok();
}

juce::Result readLoopShape (const TypedOptions& typed, ExportSettings& settings)
{
    return firstFailure ({
        [&] {
        const auto text = typed.value ("--rate");

        if (! text.has_value())
            return juce::Result::ok();

        settings.sampleRate = parseWholeNumber (*text, lowestRate, highestRate);
        return settings.sampleRate.has_value() ? juce::Result::ok() : juce::Result::fail ("--rate takes a whole number of hertz from 8000 to 192000, not " + *text);
        },
        [&] {
        const auto text = typed.value ("--channels");

        if (! text.has_value())
            return juce::Result::ok();

        settings.numChannels = parseWholeNumber (*text, 1, 2);
        return settings.numChannels.has_value() ? juce::Result::ok() : juce::Result::fail ("--channels is 1 or 2, not \"" + *text + "\"");
    },
                         [&] {
        const auto text = typed.value ("--normalize");

        if (! text.has_value())
            return juce::Result::ok();

        const auto level = parseNumber (*text);

        if (! level.has_value())
            return juce::Result::fail ("--normalize takes a number, not \"" + *text + "\"");

        if (*level < lowestNormalizeDecibels || *level > 0.0)
            return juce::Result::fail ("--normalize must be between -60 and 0 dBFS, not " + *text);

        settings.normalizeDecibels = *level;
        return juce::Result::ok();
    },
        });
}

juce::Result readExportOptions (const TypedOptions& typed, Command& command)
{
    auto& settings = command.exportSettings;
    settings.file.loopPoints = typed.loopPoints;

    return firstFailure ({
        [&] { return readFormat (typed, command.output, settings.file.format); },
        [&] { return readBitDepth (typed, settings.file); },
        [&] { return readOggQuality (typed, settings.file); },
        [&] { return readDither (typed, settings); },
        [&] { return readLoopShape (typed, settings); },
    });
}

/** CLI11 reports a missing value as "--option: 1 required TEXT missing". */
juce::String describeParseError (const CLI::ParseError& error)
{
    const juce::String message (error.what());

    if (dynamic_cast<const CLI::ArgumentMismatch*> (&error) != nullptr && message.startsWith ("--") && message.containsChar (':'))
        return message.upToFirstOccurrenceOf (":", false, false) + " needs a value";

    return message;
}

void addOptions (CLI::App& app, const OptionHelp* begin, const OptionHelp* end, const char* group, TypedOptions& typed)
{
    for (const auto* option = begin; option != end; ++option)
        app.add_option (option->name, typed.values[option->name], option->description)->type_name (option->typeName)->group (group);
}

const char* describeCommand (const juce::String& name)
{
    if (name == "render")
        return "Detects as the app's Detect does, generates the output as its Generate does\n"
               "and writes it to OUTPUT as its Save does, or as the render options ask.\n"
               "With several --rpm or --reg-length values, OUTPUT is a name stem:\n"
               "STEM_3000rpm.wav, STEM_L480.wav.";

    if (name == "batch")
        return "Renders every INPUT into --output-dir as render does, several at once. A\n"
               "folder stands for the recordings under it, in any container that opens.\n"
               "One line on stderr per file.";

    return "Cuts INPUT into engine cycles and validates them as the app's Detect does,\n"
           "then prints the five result lines the app shows. With --cylinders it adds\n"
           "an RPM estimate, taking one cycle to be one firing:\n"
           "RPM = 30 x strokes x (sample rate / median length) / cylinders.";
}

std::unique_ptr<CLI::App> createApp (const juce::String& name, TypedOptions& typed)
{
    const auto render = name != "detect";
    const auto batch = name == "batch";
    auto app = std::make_unique<CLI::App> (describeCommand (name), ("growlsmith-cli " + name).toStdString());
    app->footer ("Exit codes: 0 done, 1 the input cannot be used or the output not written,\n"
                 "2 a usage error. Errors are one line on stderr.");

    // Files and unknown options are collected and checked here, so that every
    // message is the tool's own.
    app->allow_extras();
    app->positionals_at_end (false);
    app->option_defaults()->multi_option_policy (CLI::MultiOptionPolicy::TakeLast);
    if (batch)
    {
        app->add_option ("INPUT", typed.files, "recordings, and folders of recordings")->type_name ("");
        addOptions (*app, std::begin (batchOptions), std::end (batchOptions), "Batch options", typed);
        app->add_flag ("--quiet", typed.quiet, "on stderr only the inputs that failed: no progress, no summary")->group ("Batch options");
    }
    else
    {
        app->add_option ("INPUT", typed.input, "the recording: WAV, AIFF, FLAC, Ogg, MP3, CAF, W64...")->type_name ("");
    }

    if (render && ! batch)
        app->add_option ("OUTPUT", typed.output, "the loop's file; .flac or .ogg choose that format")->type_name ("");
    addOptions (*app, std::begin (detectOptions), std::end (detectOptions), "Detect options", typed);

    if (render)
    {
        addOptions (*app, std::begin (renderOptions), std::end (renderOptions), "Render options", typed);
        app->add_flag ("--loop-points", typed.loopPoints, "mark the file as one endless forward loop")->group ("Render options");
    }

    app->add_flag ("--json", typed.json, batch ? "print one JSON line per input instead of text" : "print JSON instead of text");
    return app;
}

/** The values CLI11 stored for options that were not given are empty
    strings: only those given count. */
void keepGivenOptions (const CLI::App& app, TypedOptions& typed)
{
    for (auto it = typed.values.begin(); it != typed.values.end();)
        it = app.count (it->first) > 0 ? std::next (it) : typed.values.erase (it);
}
}

ParseOutcome parseCommand (const juce::String& name, const juce::StringArray& arguments, Command& command, std::ostream& out, std::ostream& err)
{
    TypedOptions typed;
    const auto app = createApp (name, typed);

    // CLI11 takes the arguments last first.
    std::vector<std::string> reversed;

    for (int i = arguments.size(); --i >= 0;)
        reversed.push_back (arguments[i].toStdString());

    try
    {
        app->parse (reversed);
    }
    catch (const CLI::CallForHelp&)
    {
        out << app->help();
        return ParseOutcome::helped;
    }
    catch (const CLI::ParseError& error)
    {
        err << "growlsmith-cli: " << describeParseError (error) << "\n";
        return ParseOutcome::failed;
    }

    keepGivenOptions (*app, typed);

    // batch collects its INPUTs in files already.
    for (const auto& [file, value] : { std::pair { "INPUT", &typed.input }, std::pair { "OUTPUT", &typed.output } })
        if (name != "batch" && app->get_option_no_throw (file) != nullptr && app->count (file) > 0)
            typed.files.push_back (*value);

    for (const auto& extra : app->remaining())
    {
        if (juce::String (extra).startsWith ("-") && ! parseNumber (extra).has_value())
        {
            err << "growlsmith-cli: unknown option " << juce::String (extra).upToFirstOccurrenceOf ("=", false, false) << "\n";
            return ParseOutcome::failed;
        }

        typed.files.push_back (extra);
    }

    command.name = name;
    command.json = typed.json;
    command.quiet = typed.quiet;
    command.regCount = controls::regCount.initial;
    command.regLeft = typed.value ("--reg-left");
    command.regRight = typed.value ("--reg-right");

    const auto batch = name == "batch";
    const auto render = name == "render" || batch;

    if (batch)
    {
        if (typed.files.empty())
        {
            err << "growlsmith-cli: batch needs at least one INPUT\n";
            return ParseOutcome::failed;
        }

        for (const auto& file : typed.files)
            command.inputs.add (juce::String::fromUTF8 (file.c_str()));
    }
    else
    {
        const auto expectedFiles = render ? 2 : 1;

        if ((int) typed.files.size() != expectedFiles)
        {
            err << "growlsmith-cli: " << name << (render ? " needs an INPUT and an OUTPUT file" : " needs one INPUT file") << ", got " << typed.files.size() << "\n";
            return ParseOutcome::failed;
        }

        command.input = juce::String::fromUTF8 (typed.files[0].c_str());

        if (render)
            command.output = juce::String::fromUTF8 (typed.files[1].c_str());
    }

    const auto read = firstFailure ({
        [&] { return readDetectOptions (typed, command.settings); },
        [&] { return readEngineOptions (typed, command); },
        [&] { return render ? readGenerationOptions (typed, command) : juce::Result::ok(); },
        [&] { return render ? readExportOptions (typed, command) : juce::Result::ok(); },
        [&] { return batch ? readBatchOptions (typed, command) : juce::Result::ok(); },
    });

    if (read.failed())
    {
        err << "growlsmith-cli: " << read.getErrorMessage() << "\n";
        return ParseOutcome::failed;
    }

    return ParseOutcome::parsed;
}

juce::File fileFromArgument (const juce::String& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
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
