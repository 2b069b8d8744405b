/*
 * Turns the command line into a filled Command with the help of CLI11, in two passes. First CLI11
 * takes each value by itself, through ValueChecks wrapped as validators, and stores it in Command
 * or in the temporary Parsed. Then readRelatedSettings looks at the line as a whole, at which
 * options were given and whether they fit the subcommand and each other, and moves what it needs
 * from Parsed to Command. Errors from the checks are printed as written, CLI11's own pass through
 * describeParseError first. parseCommandLine drives both passes and owns everything but the
 * Command.
 */
#include "cli/CommandLineOptions.h"

#include "analysis/EngineSpeed.h"
#include "analysis/RegionDetector.h"
#include "session/RampBank.h"

#include <CLI/CLI.hpp>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <map>
#include <stdexcept>

namespace
{
// The help and error texts of --rate spell these limits out, so the numbers and the texts have to
// change together.
constexpr int lowestRate = 8000;
constexpr int highestRate = 192000;
constexpr int highestOggQuality = 10;
constexpr int defaultOggQuality = 6;
constexpr int defaultFlacBits = 24;
// The message in levelInDecibels and the help of --normalize name this limit in words as well.
constexpr double lowestNormalizeDecibels = -60.0;
constexpr int mostJobs = 256;
// A double holds this value exactly, so comparing a typed seed with it as a double loses nothing.
constexpr auto largestSeed = std::numeric_limits<unsigned int>::max();

// Headings in --help: options given the same heading are listed together under it.
const char* const detectGroup = "Detect options";
const char* const renderGroup = "Render options";
const char* const batchGroup = "Batch options";
const char* const bankGroup = "Bank options";
const char* const previewGroup = "Preview options";

/** A usage error in the tool's own words. Thrown from a check, it passes
    through CLI11 untouched, where CLI11's own errors would be reworded. */
struct UsageError : std::runtime_error
{
    explicit UsageError (const juce::String& message)
        : std::runtime_error (message.toStdString())
    {
    }
};

// Accepts only text that is a number from end to end: "1e3" gives 1000, while "12abc" and blank
// text give nothing.
std::optional<double> parseNumber (const juce::String& text)
{
    const auto utf8 = text.trim().toStdString();

    if (utf8.empty())
        return std::nullopt;

    // strtod reports a value out of range through errno and does not clear it on success, so it is
    // set to 0 first. That way 1e999 is refused.
    char* end = nullptr;
    errno = 0;
    const auto value = std::strtod (utf8.c_str(), &end);

    // `end` has to reach the end of the text, or something follows the number. "inf" and "nan"
    // parse completely, so they are caught by isfinite.
    if (errno != 0 || end != utf8.c_str() + utf8.size() || ! std::isfinite (value))
        return std::nullopt;

    return value;
}

/** A whole number from `lowest` to `highest`, or nothing. */
std::optional<double> parseWholeNumber (const juce::String& text, double lowest, double highest)
{
    const auto number = parseNumber (text);

    // Goes by the value and not the spelling: "5.0" and "5e0" count as 5, while 5.5 differs from
    // its floor and is refused. Both limits are allowed.
    if (! number.has_value() || *number != std::floor (*number) || *number < lowest || *number > highest)
        return std::nullopt;

    return number;
}

/** Text that CLI11 reads back as exactly this number. */
juce::String exactText (double value)
{
    // 17 significant digits bring any double back unchanged: 0.1 becomes 0.10000000000000001. The
    // longest such text has 24 characters, so 32 leaves room for the closing zero.
    char text[32];
    std::snprintf (text, sizeof (text), "%.17g", value);
    return text;
}

/** Checks one value as typed. A good value may be rewritten (to the text of
    what the typed field receives); a bad one fails with the whole message. */
using ValueCheck = std::function<juce::Result (juce::String& value)>;

/** A CLI11 check in the tool's own words. */
CLI::Validator inOwnWords (ValueCheck check)
{
    // To CLI11 an empty string means the value passed. A failure is thrown instead of returned,
    // since a returned message would be wrapped in CLI11's own wording. The check is copied into
    // the lambda because the validator lives on after this call.
    return CLI::Validator (
        [check] (std::string& value) {
        auto text = juce::String::fromUTF8 (value.c_str());

        if (const auto result = check (text); result.failed())
            throw UsageError (result.getErrorMessage());

        // Writes the checked text back, and added with transform() this is the text CLI11 converts
        // into the bound field.
        value = text.toStdString();
        return std::string();
        },
        "");
}

/** A slider's value: a number in its range, snapped to its step as the
    slider would show it. */
ValueCheck sliderValue (const char* option, const ControlRange& range)
{
    // `range` is copied, but `option` is kept as a pointer, so its text must last as long as the
    // check is used.
    return [option, range] (juce::String& value) {
        const auto number = parseNumber (value);

        if (! number.has_value())
            return juce::Result::fail (juce::String (option) + " takes a number, not \"" + value + "\"");

        // Tested before snapping, so a value outside the range is refused and not pulled to the
        // nearest end.
        if (! range.contains (*number))
            return juce::Result::fail (juce::String (option) + " must be between " + juce::String (range.minimum) + " and "
                                       + juce::String (range.maximum) + ", not " + value);

        value = exactText (range.snap (*number));
        return juce::Result::ok();
    };
}

/** A whole number from `lowest` to `highest`; `what` says so, as in
    "--jobs takes a whole number from 1 to 256". */
ValueCheck wholeNumber (const juce::String& what, double lowest, double highest)
{
    // Text that is no number and a number out of range get the same message, such as "--jobs takes
    // a whole number from 1 to 256, not 300".
    return [what, lowest, highest] (juce::String& value) {
        const auto number = parseWholeNumber (value, lowest, highest);

        if (! number.has_value())
            return juce::Result::fail (what + ", not " + value);

        // Rewritten as plain digits, so that "4.0" or "1e2" reaches an integer field as 4 or 100.
        value = exactText (*number);
        return juce::Result::ok();
    };
}

/** One of a few whole numbers, as in "--bits is 16, 24 or 32". */
ValueCheck oneOfNumbers (const char* option, std::vector<int> allowed, const char* listed)
{
    return [option, allowed, listed] (juce::String& value) {
        // The first and last entries serve as the limits, so `allowed` must be sorted and not
        // empty. For --bits, 20 lies within 16 to 32 and is then refused because it is not in the
        // list.
        const auto number = parseWholeNumber (value, allowed.front(), allowed.back());

        if (! number.has_value() || std::find (allowed.begin(), allowed.end(), (int) *number) == allowed.end())
            return juce::Result::fail (juce::String (option) + " is " + listed + ", not \"" + value + "\"");

        value = juce::String ((int) *number);
        return juce::Result::ok();
    };
}

/** One of the names a CheckedTransformer then turns into its value. */
ValueCheck oneOfNames (const char* option, std::vector<std::string> names, const char* listed)
{
    return [option, names, listed] (juce::String& value) {
        // Compares exactly, upper and lower case included, and leaves the text alone, since a
        // later transformer looks up the same name.
        if (std::find (names.begin(), names.end(), value.toStdString()) == names.end())
            return juce::Result::fail (juce::String (option) + " is " + listed + ", not \"" + value + "\"");

        return juce::Result::ok();
    };
}

// `what` is the start of the message: 0 for --min-rpm gives "--min-rpm takes a number above 0, not
// "0"". Fractions are allowed.
ValueCheck numberAboveZero (const char* what)
{
    return [what] (juce::String& value) {
        const auto number = parseNumber (value);

        if (! number.has_value() || *number <= 0.0)
            return juce::Result::fail (juce::String (what) + ", not \"" + value + "\"");

        value = exactText (*number);
        return juce::Result::ok();
    };
}

/** A number from `lowest` to `highest`, fractions allowed. */
ValueCheck numberFromTo (const juce::String& what, double lowest, double highest)
{
    return [what, lowest, highest] (juce::String& value) {
        const auto number = parseNumber (value);

        // Both ends are allowed, and text that is no number gets the same message as a number out
        // of range.
        if (! number.has_value() || *number < lowest || *number > highest)
            return juce::Result::fail (what + ", not \"" + value + "\"");

        value = exactText (*number);
        return juce::Result::ok();
    };
}

/** MIN:MAX:STEP, three numbers above 0 with MIN at most MAX. */
ValueCheck rpmRange()
{
    return [] (juce::String& value) {
        const auto parts = juce::StringArray::fromTokens (value, ":", "");
        std::vector<double> numbers;

        // Parts that are not numbers above 0 are skipped here, and the count below notices them.
        for (const auto& part : parts)
            if (const auto number = parseNumber (part); number.has_value() && *number > 0.0)
                numbers.push_back (*number);

        // Both counts are needed: 1000:x:500 has three parts but two numbers, 1:2:3:x three
        // numbers but four parts. They are also tested before numbers[0] and numbers[1] are read.
        // The text stays as typed, because rpmsInRange splits it again later.
        if (parts.size() != 3 || numbers.size() != 3 || numbers[0] > numbers[1])
            return juce::Result::fail ("--rpm-range is MIN:MAX:STEP, three numbers above 0 with MIN at most MAX, not \"" + value + "\"");

        return juce::Result::ok();
    };
}

/** FROM:TO, two numbers above 0. */
ValueCheck rpmSweep()
{
    return [] (juce::String& value) {
        const auto parts = juce::StringArray::fromTokens (value, ":", "");
        auto numbers = 0;

        for (const auto& part : parts)
            if (const auto number = parseNumber (part); number.has_value() && *number > 0.0)
                ++numbers;

        // FROM and TO are not compared, so a falling sweep such as 6000:1000 passes.
        if (parts.size() != 2 || numbers != 2)
            return juce::Result::fail ("--sweep is FROM:TO, two RPMs above 0, not \"" + value + "\"");

        return juce::Result::ok();
    };
}

/** The RPMs MIN:MAX:STEP stands for: MIN, MIN + STEP, ... up to MAX. */
std::vector<double> rpmsInRange (const std::string& range)
{
    const auto parts = juce::StringArray::fromTokens (juce::String (range), ":", "");
    // rpmRange has already passed this text, so the fallbacks are not expected to be used. The one
    // for the step is 1 because a step of 0 would keep the loop below from ending.
    const auto low = parseNumber (parts[0]).value_or (0.0), high = parseNumber (parts[1]).value_or (0.0), step = parseNumber (parts[2]).value_or (1.0);
    std::vector<double> rpms;

    // Counted, not summed, so that no step's rounding loses the last RPM.
    for (int i = 0; low + i * step <= high * (1.0 + 1e-12); ++i)
        rpms.push_back (low + i * step);

    return rpms;
}

/** A region index as typed: its range waits for the number of regions, but
    a value that is no index at all is refused before anything is decoded. */
ValueCheck regionIndex (const char* option)
{
    return [option] (juce::String& value) {
        const auto number = parseNumber (value);

        if (! number.has_value())
            return juce::Result::fail (juce::String (option) + " takes a number, not \"" + value + "\"");

        // Only the lower limit can be tested now. The text is left as typed, and readRegionIndex
        // reads it again against the real range.
        if (*number < 0.0)
            return juce::Result::fail (juce::String (option) + " must be 0 or more, not " + value);

        return juce::Result::ok();
    };
}

ValueCheck levelInDecibels (const char* option)
{
    return [option] (juce::String& value) {
        const auto level = parseNumber (value);

        if (! level.has_value())
            return juce::Result::fail (juce::String (option) + " takes a number, not \"" + value + "\"");

        // Both ends pass: 0 dBFS keeps the peak at full scale, and a positive level is refused.
        if (*level < lowestNormalizeDecibels || *level > 0.0)
            return juce::Result::fail (juce::String (option) + " must be between -60 and 0 dBFS, not " + value);

        value = exactText (*level);
        return juce::Result::ok();
    };
}

/** "-60..0, step 1": a slider's range, as --help gives it. */
juce::String describeSteps (const ControlRange& range)
{
    return juce::String (range.minimum) + ".." + juce::String (range.maximum) + ", step " + juce::String (range.interval);
}

/** "-60..0, step 1 (default -60)". */
std::string describeRange (const ControlRange& range)
{
    return (describeSteps (range) + " (default " + juce::String (range.initial) + ")").toStdString();
}

/** A name-to-value table for CLI11, which --help need not spell out: the
    option's type name lists the names already. */
template <typename Value>
CLI::Validator namesToValues (const std::map<std::string, Value>& names)
{
    // The empty description keeps CLI11 from printing the whole table in --help.
    return CLI::CheckedTransformer (names).description ("");
}

/** An option one of the relations below ties to another. */
struct Relation
{
    // The name as it is looked up in each subcommand, so it has to match the spelling given to
    // add_option.
    const char* option;
    const char* other;
    bool excludes; // else: needs
    // Returned by brokenRelation in place of CLI11's text.
    const char* message;
};

// In the order they are reported.
const Relation relations[] = {
    { "--strokes", "--cylinders", false, "--strokes needs --cylinders" },
    { "--rpm", "--reg-length", true, "--rpm and --reg-length both set the cycle length; give one of them" },
    { "--rpm", "--cylinders", false, "--rpm needs --cylinders" },
    { "--rpm", "--rpm-range", true, "--rpm and --rpm-range both give the RPMs; give one of them" },
    { "--rpm-range", "--cylinders", false, "--rpm-range needs --cylinders" },
    { "--sweep", "--path", true, "--sweep and --path both give the path; give one of them" },
    { "--seconds", "--path", true, "--seconds is the sweep's length; a --path has its own times" },
};

/** The options only Random Regions reads. */
const char* const randomOnlyOptions[] = { "--reg-left", "--reg-right", "--reg-count", "--seed" };

/** What CLI11 fills in from the command line, before the checks that relate
    options to one another and to the files. */
struct Parsed
{
    // Kept as raw bytes; they are read as UTF-8 when they are copied into the Command.
    std::string input, output; // detect and render
    std::vector<std::string> inputs; // batch
    int cylinders = 0;
    std::string mode = "flat";
    // A double, as the other sliders are, because addSlider binds doubles.
    double regCount = controls::regCount.initial;
    unsigned int seed = 0;
    // Kept as text because the upper limit depends on how many regions the recording turns out to
    // have.
    std::string regLeft, regRight;
    // The zeros mean nothing by themselves: these fields are read only after given() has shown
    // that the option was typed.
    int bits = 0, quality = defaultOggQuality, rate = 0, channels = 0;
    double normalize = 0.0;
    LoopFormat format = LoopFormat::wav;
    std::string outputDir;
    std::string rpmRange, name, off, plot; // bank
    std::string sweep, path; // preview
};

/** One subcommand's options, bound to the command and to what is parsed. */
class Subcommand
{
public:
    // `app` belongs to root, so a Subcommand must not outlive it. The defaults set here apply only
    // to options added afterwards, which is why they are set before any add method runs. With
    // TakeLast, --jobs 2 --jobs 4 means 4; options that take a list override it with TakeAll.
    Subcommand (CLI::App& root, const char* name, const char* description, Command& commandToFill, Parsed& parsedToFill)
        : app (*root.add_subcommand (name, description))
        , command (commandToFill)
        , parsed (parsedToFill)
    {
        // Every value is the last one given, as a slider would end up.
        app.option_defaults()->multi_option_policy (CLI::MultiOptionPolicy::TakeLast);
        app.footer ("Exit codes: 0 done, 1 the input cannot be used or the output not written,\n"
                    "2 a usage error. Errors are one line on stderr.");
    }

    void addDetectOptions()
    {
        // The name check is added after the table but runs before it, because CLI11 puts each new
        // transform in front of the earlier ones. The check therefore sees the typed name and the
        // table turns it into a number. In the other order it would be comparing numbers with
        // names.
        const std::map<std::string, int> modes { { "default", RegionDetector::defaultMode }, { "filter", RegionDetector::filterMode } };
        app.add_option ("--detection", command.settings.mode, "detection mode (default: default)")
            ->type_name ("default|filter")
            ->transform (namesToValues (modes))
            ->transform (inOwnWords (oneOfNames ("--detection", { "default", "filter" }, "default or filter")))
            ->group (detectGroup);
        // The sliders write straight into command.settings, which holds the slider's value even
        // when the option was not typed.
        addSlider ("--threshold", "DB", command.settings.thresholdDecibels, controls::threshold, detectGroup);
        addSlider ("--max-freq", "HZ", command.settings.maxFrequency, controls::maxFreq, detectGroup);
        addSlider ("--filter-freq", "HZ", command.settings.filterFrequency, controls::filterFreq, detectGroup);
        addSlider ("--max-offset", "N", command.settings.maxOffset, controls::maxOffset, detectGroup);
        addSlider ("--spectrum", "PCT", command.settings.spectrumPercent, controls::spectrum, detectGroup);
        addEngineOptions();
    }

    // Separate from the Detect sliders because bank needs the engine but not the threshold or the
    // highest frequency.
    void addEngineOptions()
    {
        // Goes to Parsed first, so that Command can tell an engine that was not given from one
        // with a number of cylinders.
        app.add_option ("--cylinders", parsed.cylinders, "1..16: the engine's cylinders, for RPM")
            ->type_name ("N")
            ->transform (inOwnWords (wholeNumber ("--cylinders takes a whole number from 1 to 16", engineSpeed::fewestCylinders, engineSpeed::mostCylinders)))
            ->group (detectGroup);
        // Checked as a name and not as a number, so only the exact texts 4 and 2 pass; "4.0" is
        // refused.
        app.add_option ("--strokes", command.strokes, "four- or two-stroke (default 4)")
            ->type_name ("4|2")
            ->transform (inOwnWords (oneOfNames ("--strokes", { "4", "2" }, "4 or 2")))
            ->group (detectGroup);
    }

    void addRenderOptions()
    {
        app.add_option ("--mode", parsed.mode, "Flat or Random Regions (default: flat)")
            ->type_name ("flat|random")
            ->check (CLI::IsMember ({ "flat", "random" }).description (""))
            ->transform (inOwnWords (oneOfNames ("--mode", { "flat", "random" }, "flat or random")))
            ->group (renderGroup);
        // CLI11 splits the value at commas before checking, so each entry is tested and snapped by
        // itself. TakeAll also joins repeats: --reg-length 480 --reg-length 960 means the same as
        // 480,960.
        app.add_option ("--reg-length", command.regLengths, (describeSteps (controls::regLength) + " (default: the median, at most 5000); a list makes one loop each").toStdString())
            ->type_name ("N[,N...]")
            ->delimiter (',')
            ->multi_option_policy (CLI::MultiOptionPolicy::TakeAll)
            ->transform (inOwnWords (sliderValue ("--reg-length", controls::regLength)))
            ->group (renderGroup);
        app.add_option ("--rpm", command.rpms, "one loop for each RPM (needs --cylinders)")
            ->type_name ("R[,R...]")
            ->delimiter (',')
            ->multi_option_policy (CLI::MultiOptionPolicy::TakeAll)
            ->transform (inOwnWords (numberAboveZero ("--rpm takes numbers above 0")))
            ->group (renderGroup);
        // Bound to text, with the check refusing only what can be no index at all; the range is
        // tested in readRegionIndex.
        app.add_option ("--reg-left", parsed.regLeft, "0..regions-1 (default 0)")->type_name ("N")->transform (inOwnWords (regionIndex ("--reg-left")))->group (renderGroup);
        app.add_option ("--reg-right", parsed.regRight, "0..regions-1 (default: regions-1)")->type_name ("N")->transform (inOwnWords (regionIndex ("--reg-right")))->group (renderGroup);
        addSlider ("--reg-count", "N", parsed.regCount, controls::regCount, renderGroup);
        // The message is built from largestSeed, so the limit and its wording stay together.
        app.add_option ("--seed", parsed.seed, "seed for Random Regions (default: the clock)")
            ->type_name ("N")
            ->transform (inOwnWords (wholeNumber ("--seed takes a whole number from 0 to " + juce::String (largestSeed), 0.0, (double) largestSeed)))
            ->group (renderGroup);
        addExportOptions();
    }

    void addBatchOptions()
    {
        // Not marked as required for CLI11: readRelatedSettings and readRampRequest report a
        // missing folder in the tool's own words.
        app.add_option ("--output-dir", parsed.outputDir, "where the loops go (created when missing)")->type_name ("DIR")->group (batchGroup);
        app.add_option ("--jobs", command.jobs, "recordings at once (default: the number of cores)")
            ->type_name ("N")
            ->transform (inOwnWords (wholeNumber ("--jobs takes a whole number from 1 to " + juce::String (mostJobs), 1, mostJobs)))
            ->group (batchGroup);
        app.add_flag ("--quiet", command.quiet, "on stderr only the inputs that failed: no progress, no summary")->group (batchGroup);
    }

    // Adds --rpm itself because bank does not take the render options, where the other --rpm is.
    // CLI11 refuses a second option of the same name, so no subcommand may get both.
    void addBankOptions()
    {
        app.add_option ("--rpm", command.rpms, "a loop at each RPM")
            ->type_name ("R[,R...]")
            ->delimiter (',')
            ->multi_option_policy (CLI::MultiOptionPolicy::TakeAll)
            ->transform (inOwnWords (numberAboveZero ("--rpm takes numbers above 0")))
            ->group (bankGroup);
        addRampOptions();
        app.add_option ("--off", parsed.off, "the matching off-load recording: INPUT is then the on-load one")->type_name ("OFF_INPUT")->group (bankGroup);
        app.add_option ("--output-dir", parsed.outputDir, "where the loops go (created when missing)")->type_name ("DIR")->group (bankGroup);
        app.add_option ("--name", parsed.name, "the loops' name stem (default: INPUT's name)")->type_name ("STEM")->group (bankGroup);
        app.add_option ("--plot", parsed.plot, "draw the RPM track, the cycles and the cuts into a PNG")->type_name ("FILE.png")->group (bankGroup);
    }

    /** batch --bank: a bank of each input, at the RPMs --rpm or --rpm-range give. */
    void addBatchBankOptions()
    {
        // No --rpm here: batch already has it from addRenderOptions, bound to the same
        // command.rpms.
        app.add_flag ("--bank", command.bank, "cut a bank of loops from each input, as bank does, named after it")->group (bankGroup);
        addRampOptions();
    }

    /** What a bank is cut with, whichever command cuts it. */
    void addRampOptions()
    {
        // Kept as text after the check; readRampRequest expands it into command.rpms once the
        // options are known to fit together.
        app.add_option ("--rpm-range", parsed.rpmRange, "a loop every STEP rpm from MIN to MAX")
            ->type_name ("MIN:MAX:STEP")
            ->transform (inOwnWords (rpmRange()))
            ->group (bankGroup);
        // Only tested for being above 0 here. Whether it lies below --max-rpm is for
        // readRampRequest, since either of the two may come first on the line.
        app.add_option ("--min-rpm", command.minRpm, "the slowest the engine may be tracked at (default 500)")
            ->type_name ("R")
            ->transform (inOwnWords (numberAboveZero ("--min-rpm takes a number above 0")))
            ->group (bankGroup);
        app.add_option ("--max-rpm", command.maxRpm, "the fastest (default 9000)")
            ->type_name ("R")
            ->transform (inOwnWords (numberAboveZero ("--max-rpm takes a number above 0")))
            ->group (bankGroup);
        app.add_option ("--seconds", command.bankSeconds, "at least this much of each loop, where the ramp holds its RPM (default 1)")
            ->type_name ("S")
            ->transform (inOwnWords (numberAboveZero ("--seconds takes a number above 0")))
            ->group (bankGroup);
        // mostPitchCents sets both the limit and the number in the message. 0 is allowed and is
        // also the default.
        app.add_option ("--allow-pitch", command.allowPitchCents, "fill an RPM the ramp never held from the nearest one it did, this far (default 0)")
            ->type_name ("CENTS")
            ->transform (inOwnWords (numberFromTo ("--allow-pitch takes a number of cents from 0 to " + juce::String ((int) mostPitchCents), 0.0, mostPitchCents)))
            ->group (bankGroup);
    }

    void addPreviewOptions()
    {
        app.add_option ("--sweep", parsed.sweep, "a straight sweep of the RPM (default: the bank's range, up and back down)")
            ->type_name ("FROM:TO")
            ->transform (inOwnWords (rpmSweep()))
            ->group (previewGroup);
        // The same name as the --seconds of a bank but another field. The two are not added to the
        // same subcommand, so the names do not clash.
        app.add_option ("--seconds", command.previewSeconds, "the sweep's length (default 10)")
            ->type_name ("S")
            ->transform (inOwnWords (numberAboveZero ("--seconds takes a number above 0")))
            ->group (previewGroup);
        app.add_option ("--path", parsed.path, "the RPM over time instead: time,rpm[,load] lines")->type_name ("FILE.csv")->group (previewGroup);
        const std::map<std::string, Crossfade> laws { { "equal-power", Crossfade::equalPower }, { "linear", Crossfade::linear } };
        app.add_option ("--crossfade", command.crossfade, "how two loops share the sound between their RPMs (default equal-power)")
            ->type_name ("equal-power|linear")
            ->transform (namesToValues (laws))
            ->transform (inOwnWords (oneOfNames ("--crossfade", { "equal-power", "linear" }, "equal-power or linear")))
            ->group (previewGroup);
        const std::map<std::string, PreviewLoad> loads { { "on", PreviewLoad::on }, { "off", PreviewLoad::off }, { "path", PreviewLoad::path } };
        // `path` takes the load from a file, so it only works together with --path;
        // readPreviewSettings checks that.
        app.add_option ("--load", command.loadLayers, "which loads of a matched bank play; path: the CSV's third column (default on)")
            ->type_name ("on|off|path")
            ->transform (namesToValues (loads))
            ->transform (inOwnWords (oneOfNames ("--load", { "on", "off", "path" }, "on, off or path")))
            ->group (previewGroup);
        app.add_option ("--plot", parsed.plot, "draw a spectrogram with the path, the zones and any flagged one into a PNG")->type_name ("FILE.png")->group (previewGroup);
        // Only sets a field here: which exit code the run ends with is decided after parsing.
        app.add_flag ("--fail-on-issues", command.failOnIssues, "exit 3 when any score is over its goal (the file is still written)")->group (previewGroup);
        app.add_flag ("--clamp", command.clamp, "hold a path beyond the bank's range at its ends, instead of refusing it")->group (previewGroup);
    }

    /** The Detect options that apply along a ramp: where the crossings are
        found and which cycles are fit for a loop. */
    void addRampCutOptions()
    {
        const std::map<std::string, int> modes { { "default", RegionDetector::defaultMode }, { "filter", RegionDetector::filterMode } };
        app.add_option ("--detection", command.settings.mode, "find the crossings on the recording, or on a low-passed copy (default: default)")
            ->type_name ("default|filter")
            ->transform (namesToValues (modes))
            ->transform (inOwnWords (oneOfNames ("--detection", { "default", "filter" }, "default or filter")))
            ->group (detectGroup);
        // Written out instead of using addSlider, whose help would show the slider's default.
        // Along a ramp the defaults differ, and readRampCutSettings passes a value on only when it
        // was typed.
        app.add_option ("--filter-freq", command.settings.filterFrequency, "2..200: the low-pass's cutoff (default: 1.5 x the tracked firing rate)")
            ->type_name ("HZ")
            ->transform (inOwnWords (sliderValue ("--filter-freq", controls::filterFreq)))
            ->group (detectGroup);
        app.add_option ("--max-offset", command.settings.maxOffset, "0..1000: samples a cycle may differ from the tracked period (default: 5 % of it)")
            ->type_name ("N")
            ->transform (inOwnWords (sliderValue ("--max-offset", controls::maxOffset)))
            ->group (detectGroup);
        app.add_option ("--spectrum", command.settings.spectrumPercent, "0..100: how far, in % of its level, a cycle's spectrum may be from its neighbours' (default 100)")
            ->type_name ("PCT")
            ->transform (inOwnWords (sliderValue ("--spectrum", controls::spectrum)))
            ->group (detectGroup);
    }

    void addFile (const char* name, std::string& file, const char* description)
    {
        app.add_option (name, file, description)->type_name ("");
    }

    void addFiles (const char* name, std::vector<std::string>& files, const char* description)
    {
        app.add_option (name, files, description)->type_name ("");
    }

    /** The files named, those CLI11 left over included. */
    std::vector<std::string> files (const std::vector<std::string>& leftOver = {}) const
    {
        std::vector<std::string> named;

        // A subcommand without an OUTPUT, or one that was not typed, contributes nothing, so the
        // size of the result is the number of files on the line.
        for (const auto* file : { "INPUT", "OUTPUT" })
            if (given (file))
                named.push_back (app.get_option (file)->as<std::string>());

        // Counting the leftovers makes the message right: render with a.wav b.wav c.wav reports 3
        // files, though CLI11 placed only two.
        named.insert (named.end(), leftOver.begin(), leftOver.end());
        return named;
    }

    void addJson (const char* description)
    {
        app.add_flag ("--json", command.json, description);
    }

    /** Ties the options together as the relations table says. */
    void relateOptions()
    {
        for (const auto& relation : relations)
        {
            // Most subcommands have only some of these options, and a pair with one side absent is
            // skipped. For bank, --seconds is free of the --path rule because bank has no --path.
            auto* option = app.get_option_no_throw (relation.option);
            auto* other = app.get_option_no_throw (relation.other);

            if (option != nullptr && other != nullptr)
                relation.excludes ? option->excludes (other) : option->needs (other);
        }
    }

    /** The first relation the command line breaks, in the tool's words. */
    juce::String brokenRelation() const
    {
        // Walks the table from the top, so a line that breaks several rules gets the message of
        // the earliest one.
        for (const auto& relation : relations)
        {
            const auto given = [this] (const char* name) {
                const auto* option = app.get_option_no_throw (name);
                return option != nullptr && option->count() > 0;
            };

            // One comparison serves both kinds. When `excludes` is true the rule is broken if both
            // are given; when it is false, if the first is given without the second. --rpm 3000
            // alone gives true and false == false, so "--rpm needs --cylinders" is returned.
            if (given (relation.option) && given (relation.other) == relation.excludes)
                return relation.message;
        }

        return {};
    }

    bool given (const char* option) const
    {
        const auto* found = app.get_option_no_throw (option);
        // count() is how often the option was typed, so a field that merely holds its default does
        // not count as given. An option this subcommand lacks is simply not given.
        return found != nullptr && found->count() > 0;
    }

    /** The value option a value is missing from: one given last, or right
        before another option. */
    juce::String optionMissingItsValue (const std::vector<std::string>& arguments) const
    {
        for (size_t i = 0; i < arguments.size(); ++i)
        {
            const auto* option = app.get_option_no_throw (arguments[i]);
            // Two dashes are required, so a negative value such as -20 after --threshold is taken
            // as a value and not as the next option.
            const auto nextIsOption = i + 1 < arguments.size() && juce::String (arguments[i + 1]).startsWith ("--");

            // Flags expect no value and are passed over. In "--jobs --quiet" the first option
            // expects one and is followed by another option, so --jobs is returned. A form such as
            // --jobs=4 is not found by that name and is skipped as well.
            if (option != nullptr && option->get_expected_min() > 0 && (i + 1 == arguments.size() || nextIsOption))
                return arguments[i];
        }

        return {};
    }

    CLI::App& app;

private:
    // Ties one slider to its field: the same range gives the help text, the limits and the step,
    // so they cannot drift apart.
    void addSlider (const char* name, const char* typeName, double& value, const ControlRange& range, const char* group)
    {
        app.add_option (name, value, describeRange (range))->type_name (typeName)->transform (inOwnWords (sliderValue (name, range)))->group (group);
    }

public:
    void addExportOptions()
    {
        // The shared table runs from format to name, while CLI11 needs the name as the key, so it
        // is turned round here.
        std::map<std::string, LoopFormat> formats;
        for (const auto& [format, name] : loopFormatNames)
            formats[name] = format;

        app.add_option ("--format", parsed.format, "file format (default: from OUTPUT's extension, else wav)")
            ->type_name ("wav|flac|ogg")
            ->transform (namesToValues (formats))
            ->transform (inOwnWords (oneOfNames ("--format", { "wav", "flac", "ogg" }, "wav, flac or ogg")))
            ->group (renderGroup);
        // All three depths are let through, whatever the format. The format may be typed later or
        // come from OUTPUT's extension, so readFileSettings decides whether they go together.
        app.add_option ("--bits", parsed.bits, "WAV 16, 24 or 32 (float, the default); FLAC 16 or 24 (default 24)")
            ->type_name ("16|24|32")
            ->transform (inOwnWords (oneOfNumbers ("--bits", { 16, 24, 32 }, "16, 24 or 32")))
            ->group (renderGroup);
        app.add_option ("--quality", parsed.quality, "Ogg Vorbis quality (default 6)")
            ->type_name ("0..10")
            ->transform (inOwnWords (wholeNumber ("--quality takes a whole number from 0 to 10", 0, highestOggQuality)))
            ->group (renderGroup);
        // Written straight into exportSettings; whether dither applies is settled in
        // readFileSettings, once the bit depth is known.
        const std::map<std::string, Dither> dithers { { "tpdf", Dither::tpdf }, { "none", Dither::none } };
        app.add_option ("--dither", command.exportSettings.dither, "dither before rounding to 16 or 24 bits (default tpdf)")
            ->type_name ("tpdf|none")
            ->transform (namesToValues (dithers))
            ->transform (inOwnWords (oneOfNames ("--dither", { "tpdf", "none" }, "tpdf or none")))
            ->group (renderGroup);
        // Stored in Parsed and copied only when given, so that the 0 it starts with is not taken
        // for a sample rate.
        app.add_option ("--rate", parsed.rate, "8000..192000: resample the finished loop, as a loop")
            ->type_name ("HZ")
            ->transform (inOwnWords (wholeNumber ("--rate takes a whole number of hertz from 8000 to 192000", lowestRate, highestRate)))
            ->group (renderGroup);
        app.add_option ("--channels", parsed.channels, "mix down to mono, or mono to stereo")
            ->type_name ("1|2")
            ->transform (inOwnWords (oneOfNumbers ("--channels", { 1, 2 }, "1 or 2")))
            ->group (renderGroup);
        app.add_option ("--normalize", parsed.normalize, "-60..0: scale the loop's peak to this level")
            ->type_name ("DBFS")
            ->transform (inOwnWords (levelInDecibels ("--normalize")))
            ->group (renderGroup);
        // Also reaches preview through this method, where readPreviewSettings refuses it.
        app.add_flag ("--loop-points", command.exportSettings.file.loopPoints, "mark the file as one endless forward loop")->group (renderGroup);
    }

    Command& command;
    Parsed& parsed;
};

// With four strokes, 48000 Hz, a median of 480 samples and 4 cylinders the formula gives 30 x 4 x
// 100 / 4 = 3000 RPM.
const char* const detectDescription = "Cuts INPUT into engine cycles and validates them as the app's Detect does,\n"
                                      "then prints the five result lines the app shows. With --cylinders it adds\n"
                                      "an RPM estimate, taking one cycle to be one firing:\n"
                                      "RPM = 30 x strokes x (sample rate / median length) / cylinders.";

const char* const renderDescription = "Detects as the app's Detect does, generates the output as its Generate does\n"
                                      "and writes it to OUTPUT as its Save does, or as the render options ask.\n"
                                      "With several --rpm or --reg-length values, OUTPUT is a name stem:\n"
                                      "STEM_3000rpm.wav, STEM_L480.wav.";

const char* const batchDescription = "Renders every INPUT into --output-dir as render does, several at once. A\n"
                                     "folder stands for the recordings under it, in any container that opens.\n"
                                     "One line on stderr per file. With --bank, cuts a bank of each instead, as\n"
                                     "bank does, named after it.";

const char* const bankDescription = "Cuts a bank of loops, one for each RPM asked for, from a recording of an engine\n"
                                    "sweeping through its range: each loop from the consecutive cycles where the\n"
                                    "engine really ran at that RPM, one tracked firing period apart. Writes\n"
                                    "STEM_<R>rpm files (STEM_<R>rpm_on and _off with --off), STEM.bank.json and\n"
                                    "STEM.cycles.csv into --output-dir, all or nothing; an RPM the recording never\n"
                                    "held is not invented.";

const char* const previewDescription = "Plays a bank along an RPM path as a game engine does, writes it to OUTPUT and\n"
                                       "scores what a player would hear: RPM tracking, loudness steps and dips in the\n"
                                       "crossfades, each loop's level against its neighbours', and clicks, overall and\n"
                                       "between each pair of neighbouring loops. Exits 0 when it wrote OUTPUT,\n"
                                       "whatever the scores, unless --fail-on-issues.";

const char* const inputDescription = "the recording: WAV, AIFF, FLAC, Ogg, MP3, CAF, W64...";

/** The root and its three commands, each with the options it reads. */
struct CommandLine
{
    CommandLine (Command& command, Parsed& parsed)
        : root ("Turns engine recordings into seamless loops, as the Growlsmith app does,\n"
                "without a window. INPUT is any recording the app opens.",
                "growlsmith-cli")
        , detect (root, "detect", detectDescription, command, parsed)
        , render (root, "render", renderDescription, command, parsed)
        , batch (root, "batch", batchDescription, command, parsed)
        , bank (root, "bank", bankDescription, command, parsed)
        , preview (root, "preview", previewDescription, command, parsed)
    {
        root.set_version_flag ("--version", "growlsmith-cli " GROWLSMITH_VERSION_STRING);
        // Exactly one command per line; CLI11 reports an error for none or for two.
        root.require_subcommand (1);
        root.footer ("growlsmith-cli COMMAND --help describes each command.\n"
                     "Exit codes: 0 done, 1 the input cannot be used or the output not written,\n"
                     "2 a usage error, 3 (preview --fail-on-issues) a score over its goal.\n"
                     "Errors are one line on stderr.");

        detect.addFile ("INPUT", parsed.input, inputDescription);
        detect.addJson ("print JSON instead of text");
        detect.addDetectOptions();

        render.addFile ("INPUT", parsed.input, inputDescription);
        render.addFile ("OUTPUT", parsed.output, "the loop's file; .flac or .ogg choose that format");
        render.addJson ("print JSON instead of text");
        render.addDetectOptions();
        render.addRenderOptions();

        batch.addFiles ("INPUT", parsed.inputs, "recordings, and folders of recordings");
        batch.addJson ("print one JSON line per input instead of text");
        batch.addBatchOptions();
        // With these, the render options and the bank options, batch accepts what either of its
        // two ways of working reads. Which of them apply is decided by --bank, after parsing.
        batch.addDetectOptions();
        batch.addRenderOptions();
        batch.addBatchBankOptions();

        bank.addFile ("INPUT", parsed.input, "the recording of the engine sweeping through its range");
        bank.addJson ("print the bank's JSON instead of text");
        // Only the engine options: the full Detect set would bring in sliders a ramp does not use
        // and add --detection twice, since addRampCutOptions has its own.
        bank.addEngineOptions();
        bank.addRampCutOptions();
        bank.addBankOptions();
        bank.addExportOptions();

        preview.addFile ("INPUT", parsed.input, "the bank: STEM.bank.json, with its loops beside it");
        preview.addFile ("OUTPUT", parsed.output, "the preview's file; .flac or .ogg choose that format");
        preview.addJson ("print the scores as JSON instead of the summary line");
        preview.addPreviewOptions();
        preview.addExportOptions();
        // Replaces the footer set by the constructor, because preview has an exit code of its own.
        preview.app.footer ("Exit codes: 0 the preview was written, whatever its scores; 3 with --fail-on-issues\n"
                            "when a score is over its goal; 1 the bank, its loops or the path cannot be used,\n"
                            "or the output not written (nothing is written); 2 a usage error. Errors are one\n"
                            "line on stderr.");

        // Has to come after the add calls, since options are looked up by name and one not yet
        // added would be skipped silently.
        for (auto* subcommand : { &detect, &render, &batch, &bank, &preview })
            subcommand->relateOptions();
    }

    // Needs the exact name and returns null for anything else, which the caller must test.
    Subcommand* find (const juce::String& name)
    {
        for (auto* subcommand : { &detect, &render, &batch, &bank, &preview })
            if (subcommand->app.get_name() == name.toStdString())
                return subcommand;

        return nullptr;
    }

    // Declared before the subcommands because members are built in this order, and each Subcommand
    // registers itself with root while it is being built.
    CLI::App root;
    Subcommand detect, render, batch, bank, preview;
};

/** The format --format names, or else the one OUTPUT's extension names. */
LoopFormat formatFor (const Subcommand& subcommand, const Parsed& parsed, const juce::String& output)
{
    // A format that was typed wins over the extension: OUTPUT loop.flac with --format ogg is
    // written as Ogg.
    if (subcommand.given ("--format"))
        return parsed.format;

    // The path may be relative, which the ordinary File constructor does not accept, and only its
    // extension is of interest. Lower case makes LOOP.FLAC choose FLAC.
    const auto extension = juce::File::createFileWithoutCheckingPath (output).getFileExtension().trimCharactersAtStart (".").toLowerCase();
    // loopFormatNamed is called only for these two names, so there is a value to take. Any other
    // extension, or none, means WAV.
    return extension == "flac" || extension == "ogg" ? *loopFormatNamed (extension) : LoopFormat::wav;
}

/** The settings a file format leaves to each other: bit depth, quality,
    dither. */
juce::Result readFileSettings (const Subcommand& subcommand, const Parsed& parsed, ExportSettings& settings)
{
    // Needs file.format to be settled already, because each rule below depends on it.
    auto& file = settings.file;
    // The depth used when --bits is not given: 24 for FLAC and 32 otherwise, which the dither test
    // below relies on.
    file.bitsPerSample = file.format == LoopFormat::flac ? defaultFlacBits : 32;
    file.oggQuality = defaultOggQuality;

    if (subcommand.given ("--bits"))
    {
        if (file.format == LoopFormat::ogg)
            return juce::Result::fail ("--bits does not apply to Ogg Vorbis; set --quality instead");

        // The check on --bits lets 32 through because WAV takes it, so FLAC has to refuse it here.
        if (file.format == LoopFormat::flac && parsed.bits == 32)
            return juce::Result::fail ("FLAC takes --bits 16 or 24, not 32");

        file.bitsPerSample = parsed.bits;
    }

    if (subcommand.given ("--quality"))
    {
        if (file.format != LoopFormat::ogg)
            return juce::Result::fail ("--quality applies to Ogg Vorbis only");

        file.oggQuality = parsed.quality;
    }

    // Comes after --bits has been applied, since it goes by the final depth: --dither tpdf for a
    // WAV is refused at the default 32 bits and accepted with --bits 16.
    if (subcommand.given ("--dither") && (file.format == LoopFormat::ogg || file.bitsPerSample == 32))
        return juce::Result::fail ("--dither applies to 16- and 24-bit samples only");

    return juce::Result::ok();
}

/** Everything the export options set, the format from --format or else
    from OUTPUT's extension. */
juce::Result readExportSettings (const Subcommand& subcommand, const Parsed& parsed, const juce::String& output, ExportSettings& settings)
{
    // The format comes first because readFileSettings chooses its defaults and rules by it.
    settings.file.format = formatFor (subcommand, parsed, output);

    if (const auto file = readFileSettings (subcommand, parsed, settings); file.failed())
        return file;

    // Copied only when typed, here and in the two options below; otherwise the setting keeps what
    // ExportSettings starts with.
    if (subcommand.given ("--rate"))
        settings.sampleRate = parsed.rate;

    if (subcommand.given ("--channels"))
        settings.numChannels = parsed.channels;

    if (subcommand.given ("--normalize"))
        settings.normalizeDecibels = parsed.normalize;

    return juce::Result::ok();
}

/** Where the crossings along a ramp are found and which cycles are fit, from
    the Detect options given: the ramp's own defaults for those not given. */
void readRampCutSettings (const Subcommand& subcommand, Command& command)
{
    auto& cutting = command.rampCutting;
    cutting.filtered = command.settings.mode == RegionDetector::filterMode;

    // command.settings holds a value even when nothing was typed, and that is the slider's
    // default, not the ramp's. Copying it regardless would replace the ramp's own choice.
    if (subcommand.given ("--filter-freq"))
        cutting.filterFrequency = command.settings.filterFrequency;

    if (subcommand.given ("--max-offset"))
        cutting.maxOffset = (int) command.settings.maxOffset;

    if (subcommand.given ("--spectrum"))
        cutting.spectrumPercent = command.settings.spectrumPercent;
}

/** The RPMs, the engine and the cutting a bank is made with, for `who`
    ("bank" or "batch --bank"). */
juce::Result readRampRequest (const Subcommand& subcommand, const Parsed& parsed, Command& command, const juce::String& who)
{
    // cylinders is set by readRelatedSettings before this runs; nothing else on the line can stand
    // in for it.
    if (! command.cylinders.has_value())
        return juce::Result::fail (who + " needs --cylinders");

    // Replaces the list outright. No typed RPM is lost, because the relations table forbids --rpm
    // together with --rpm-range.
    if (subcommand.given ("--rpm-range"))
        command.rpms = rpmsInRange (parsed.rpmRange);

    // Empty only when neither option was given, as a range that passed its check holds at least
    // MIN.
    if (command.rpms.empty())
        return juce::Result::fail (who + " needs --rpm or --rpm-range");

    // Equal values are refused too. Either side may be a default, so a --min-rpm above the default
    // maximum fails even without --max-rpm.
    if (command.minRpm >= command.maxRpm)
        return juce::Result::fail ("--min-rpm must be below --max-rpm");

    if (parsed.outputDir.empty())
        return juce::Result::fail (who + " needs --output-dir DIR");

    command.outputDir = juce::String::fromUTF8 (parsed.outputDir.c_str());
    readRampCutSettings (subcommand, command);
    // There is no OUTPUT name to take a format from, so it comes from --format or is WAV.
    return readExportSettings (subcommand, parsed, {}, command.exportSettings);
}

juce::Result readBankSettings (const Subcommand& subcommand, const Parsed& parsed, Command& command)
{
    // Options that were not typed leave these three empty, which is how "not given" is told apart
    // later.
    command.bankName = juce::String::fromUTF8 (parsed.name.c_str());
    command.offInput = juce::String::fromUTF8 (parsed.off.c_str());
    command.plotFile = juce::String::fromUTF8 (parsed.plot.c_str());

    // The ending is compared without regard to case, so FILE.PNG is accepted.
    if (command.plotFile.isNotEmpty() && ! command.plotFile.endsWithIgnoreCase (".png"))
        return juce::Result::fail ("--plot writes a PNG: name it FILE.png");

    return readRampRequest (subcommand, parsed, command, "bank");
}

/** batch --bank cuts banks, where batch alone renders loops: each refuses
    the options only the other reads. */
juce::Result readBatchBankSettings (const Subcommand& subcommand, const Parsed& parsed, Command& command)
{
    // --rpm is missing from this list because a bank reads it too, and so are --detection,
    // --filter-freq, --max-offset and --spectrum, which readRampCutSettings passes on.
    for (const auto* option : { "--mode", "--reg-length", "--reg-left", "--reg-right", "--reg-count", "--seed", "--threshold", "--max-freq" })
        if (subcommand.given (option))
            return juce::Result::fail (juce::String (option) + " does not apply to --bank");

    return readRampRequest (subcommand, parsed, command, "batch --bank");
}

juce::Result readPreviewSettings (const Subcommand& subcommand, const Parsed& parsed, Command& command)
{
    if (subcommand.given ("--sweep"))
    {
        // rpmSweep has already made sure of two numbers separated by a colon, so both ends exist.
        const auto ends = juce::StringArray::fromTokens (juce::String (parsed.sweep), ":", "");
        command.sweep = std::make_pair (ends[0].getDoubleValue(), ends[1].getDoubleValue());
    }

    command.pathFile = juce::String::fromUTF8 (parsed.path.c_str());
    command.plotFile = juce::String::fromUTF8 (parsed.plot.c_str());

    if (command.plotFile.isNotEmpty() && ! command.plotFile.endsWithIgnoreCase (".png"))
        return juce::Result::fail ("--plot writes a PNG: name it FILE.png");

    // The load would come from the third column of the path file, so without a file there is
    // nothing to read it from.
    if (command.loadLayers == PreviewLoad::path && command.pathFile.isEmpty())
        return juce::Result::fail ("--load path takes the load from --path FILE.csv");

    // The option comes along with the shared export options, so it has to be turned down here.
    if (subcommand.given ("--loop-points"))
        return juce::Result::fail ("--loop-points does not apply to a preview: it is not a loop");

    return readExportSettings (subcommand, parsed, command.output, command.exportSettings);
}

/** detect and bank take one file, render and preview two. */
juce::Result checkFileCount (const Subcommand& subcommand, size_t numFiles)
{
    // Goes by the subcommand's name, so a new command that takes two files has to be added here.
    const auto name = juce::String (subcommand.app.get_name());
    const auto twoFiles = name == "render" || name == "preview";
    const auto expected = twoFiles ? 2u : 1u;

    if (numFiles != expected)
        return juce::Result::fail (name + (twoFiles ? " needs an INPUT and an OUTPUT file" : " needs one INPUT file") + ", got " + juce::String ((int) numFiles));

    return juce::Result::ok();
}

/** What the checks on single values cannot see: the files, the mode and the
    format, each against the options given. */
juce::Result readRelatedSettings (const Subcommand& subcommand, const Parsed& parsed, Command& command)
{
    // `render` is true for batch as well, because without --bank the two share the rules from the
    // mode down to the export settings.
    const auto name = juce::String (subcommand.app.get_name());
    const auto batch = name == "batch";
    const auto render = name == "render" || batch;

    if (batch)
    {
        if (parsed.inputs.empty())
            return juce::Result::fail ("batch needs at least one INPUT");

        for (const auto& file : parsed.inputs)
            command.inputs.add (juce::String::fromUTF8 (file.c_str()));
    }
    else
    {
        const auto files = subcommand.files();

        // Has to pass before files[0] is read; a count of two is what lets the second become the
        // output.
        if (const auto count = checkFileCount (subcommand, files.size()); count.failed())
            return count;

        command.input = juce::String::fromUTF8 (files[0].c_str());

        if (files.size() > 1)
            command.output = juce::String::fromUTF8 (files[1].c_str());
    }

    // Done before the branches below, since readRampRequest tests command.cylinders.
    if (subcommand.given ("--cylinders"))
        command.cylinders = parsed.cylinders;

    if (name == "bank")
        return readBankSettings (subcommand, parsed, command);

    if (name == "preview")
        return readPreviewSettings (subcommand, parsed, command);

    // Returns before the loop rules, as a bank has its own and reads the export settings itself.
    if (batch && command.bank)
        return readBatchBankSettings (subcommand, parsed, command);

    // batch always has these options because of --bank; reaching this point means --bank was not
    // given, so they would have no effect.
    for (const auto* option : { "--rpm-range", "--min-rpm", "--max-rpm", "--seconds", "--allow-pitch" })
        if (batch && subcommand.given (option))
            return juce::Result::fail (juce::String (option) + " applies to --bank only");

    // detect ends here: its input is set and CLI11 has already written its settings into the
    // Command.
    if (! render)
        return juce::Result::ok();

    command.randomMode = parsed.mode == "random";

    // Refused instead of ignored, so that someone who sets a seed learns that Flat does not use
    // one.
    for (const auto* option : randomOnlyOptions)
        if (! command.randomMode && subcommand.given (option))
            return juce::Result::fail (juce::String (option) + " applies to --mode random only: Flat uses every valid region, in order");

    command.regCount = parsed.regCount;

    // Left unset when not typed, so that a typed 0 is still a real seed.
    if (subcommand.given ("--seed"))
        command.seed = parsed.seed;

    if (subcommand.given ("--reg-left"))
        command.regLeft = juce::String::fromUTF8 (parsed.regLeft.c_str());

    if (subcommand.given ("--reg-right"))
        command.regRight = juce::String::fromUTF8 (parsed.regRight.c_str());

    // For batch command.output is empty, so the format depends on --format alone.
    if (const auto exported = readExportSettings (subcommand, parsed, command.output, command.exportSettings); exported.failed())
        return exported;

    if (batch)
    {
        if (parsed.outputDir.empty())
            return juce::Result::fail ("batch needs --output-dir DIR");

        command.outputDir = juce::String::fromUTF8 (parsed.outputDir.c_str());
    }

    return juce::Result::ok();
}

bool asksForHelp (const std::vector<std::string>& arguments)
{
    // Looks at every argument, so help is found even after an option or value that would not
    // parse.
    return std::find_if (arguments.begin(), arguments.end(), [] (const std::string& argument) { return argument == "--help" || argument == "-h"; }) != arguments.end();
}

/** The tool's words for an error CLI11 found in the arguments of `subcommand`. */
juce::String describeParseError (const CLI::ParseError& error, const Subcommand& subcommand, const std::vector<std::string>& arguments)
{
    // What CLI11 left over is an option no command here has, or one file
    // too many (a negative number is a file too).
    if (const auto leftOver = subcommand.app.remaining(); dynamic_cast<const CLI::ExtrasError*> (&error) != nullptr && ! leftOver.empty())
    {
        for (const auto& extra : leftOver)
            if (juce::String (extra).startsWith ("-") && ! parseNumber (extra).has_value())
                return "unknown option " + juce::String (extra).upToFirstOccurrenceOf ("=", false, false);

        // Once no unknown option is left over, the trouble is the number of files, so the count
        // includes the leftovers.
        return checkFileCount (subcommand, subcommand.files (leftOver).size()).getErrorMessage();
    }

    // CLI11 says that a relation was broken; the table is asked again to find which, and its
    // message is used. If it finds none, the steps below go on.
    if (dynamic_cast<const CLI::RequiresError*> (&error) != nullptr || dynamic_cast<const CLI::ExcludesError*> (&error) != nullptr)
        if (const auto broken = subcommand.brokenRelation(); broken.isNotEmpty())
            return broken;

    if (dynamic_cast<const CLI::ArgumentMismatch*> (&error) != nullptr)
        if (const auto option = subcommand.optionMissingItsValue (arguments); option.isNotEmpty())
            return option + " needs a value";

    // Errors not covered above keep CLI11's own text.
    return error.what();
}
}

ParseOutcome parseCommandLine (const juce::StringArray& arguments, Command& command, std::ostream& out, std::ostream& err)
{
    // CLI11's options hold references into both Parsed and `command`, so Parsed is declared before
    // the CommandLine that is bound to it.
    Parsed parsed;
    CommandLine commandLine (command, parsed);

    // An empty line is a failure, so the help goes to the error stream, unlike help that was asked
    // for.
    if (arguments.isEmpty())
    {
        err << commandLine.root.help();
        return ParseOutcome::failed;
    }

    // The command has to be the first argument; options placed before it are not searched past.
    const auto& name = arguments[0];
    auto* subcommand = commandLine.find (name);
    std::vector<std::string> subcommandArguments;

    for (int i = 1; i < arguments.size(); ++i)
        subcommandArguments.push_back (arguments[i].toStdString());

    // A first argument that starts with a dash is let through, so that CLI11 can answer --help and
    // --version.
    if (subcommand == nullptr && ! name.startsWith ("-"))
    {
        err << "growlsmith-cli: unknown command \"" << name << "\"; try --help\n";
        return ParseOutcome::failed;
    }

    // Help comes first, whatever else the line holds.
    if (subcommand != nullptr && asksForHelp (subcommandArguments))
    {
        out << subcommand->app.help ("growlsmith-cli");
        return ParseOutcome::answered;
    }

    try
    {
        std::vector<std::string> reversed; // CLI11 takes the arguments last first
        // For "render a.wav b.wav" this builds b.wav, a.wav, render.
        for (int i = arguments.size(); --i >= 0;)
            reversed.push_back (arguments[i].toStdString());

        commandLine.root.parse (reversed);
    }
    catch (const CLI::CallForHelp&)
    {
        out << commandLine.root.help();
        return ParseOutcome::answered;
    }
    catch (const CLI::CallForVersion& version)
    {
        out << version.what() << "\n";
        return ParseOutcome::answered;
    }
    catch (const UsageError& error)
    {
        err << "growlsmith-cli: " << error.what() << "\n";
        return ParseOutcome::failed;
    }
    catch (const CLI::ParseError& error)
    {
        // No command was found, so the line began with a dash and something CLI11 could not place.
        // There is no subcommand whose options could explain it.
        if (subcommand == nullptr)
            err << "growlsmith-cli: unknown command \"" << name << "\"; try --help\n";
        else
            err << "growlsmith-cli: " << describeParseError (error, *subcommand, subcommandArguments) << "\n";

        return ParseOutcome::failed;
    }

    command.name = name;

    // Values have passed one by one; this is where they are judged together. On failure `command`
    // may be partly filled, so it is only to be used when the outcome is `parsed`.
    if (const auto read = readRelatedSettings (*subcommand, parsed, command); read.failed())
    {
        err << "growlsmith-cli: " << read.getErrorMessage() << "\n";
        return ParseOutcome::failed;
    }

    return ParseOutcome::parsed;
}

juce::File fileFromArgument (const juce::String& path)
{
    // A relative path is taken from the current folder, and an absolute one comes back as it is.
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

juce::Result readRegionIndex (const juce::String& option, const std::optional<juce::String>& typed, const ControlRange& range, int& index)
{
    // The index used when the option was not typed; it skips the check below.
    auto value = range.initial;

    if (typed.has_value())
    {
        auto text = *typed;

        // The check is made and called within this statement, so the pointer to the option's text
        // stays good. It also snaps `text`, which is why the number is read from it only
        // afterwards. With a range of 0 to 11, 12 is refused here.
        if (const auto read = sliderValue (option.toRawUTF8(), range) (text); read.failed())
            return read;

        value = parseNumber (text).value_or (range.initial);
    }

    index = (int) value;
    return juce::Result::ok();
}
