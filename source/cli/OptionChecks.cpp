/*
 * Checks the text typed for an option and turns accepted text into numbers. The validators answer
 * with an empty string to accept or with the end of an error sentence to refuse, and several
 * rewrite the text to the number they read. The converters at the end, rpmsInRange, anchorAt and
 * sweepEnds, split the same colon-separated text again but report no errors, so the matching
 * validator has to have passed first. readRegionIndex does both halves itself, because its range
 * is known later than the typed text.
 */
#include "cli/OptionChecks.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace
{
// The message in levelInDecibels spells this bound out as -60, so the two have to change together.
constexpr double lowestNormalizeDecibels = -60.0;

// The whole text has to be one finite number: spaces around it are dropped, but "12x", "inf",
// "nan" and an empty text give nothing.
std::optional<double> parseNumber (const std::string& text)
{
    const auto trimmed = juce::String::fromUTF8 (text.c_str()).trim().toStdString();

    if (trimmed.empty())
        return std::nullopt;

    char* end = nullptr;
    errno = 0;
    const auto value = std::strtod (trimmed.c_str(), &end);

    // strtod reports overflow through errno, which is why it is cleared first, and stops at the
    // first character it cannot use, so an end before the text's end means trailing characters.
    if (errno != 0 || end != trimmed.c_str() + trimmed.size() || ! std::isfinite (value))
        return std::nullopt;

    return value;
}

/** A whole number from `lowest` to `highest`, or nothing. */
std::optional<double> parseWholeNumber (const std::string& text, double lowest, double highest)
{
    const auto number = parseNumber (text);

    if (! number.has_value() || *number != std::floor (*number) || *number < lowest || *number > highest)
        return std::nullopt;

    return number;
}

/** Text that CLI11 reads back as exactly this number. */
std::string exactText (double value)
{
    // 17 significant digits bring any double back unchanged, and the longest such text, with sign,
    // point and exponent, is 24 characters.
    char text[32];
    std::snprintf (text, sizeof (text), "%.17g", value);
    return text;
}

std::string inQuotes (const std::string& value)
{
    return "\"" + value + "\"";
}

/** A bound as messages and --help give it: whole numbers without a point. */
std::string numberText (double value)
{
    // The limit keeps the cast within long long: 5000.0 becomes "5000", while 0.5 or 1e16 goes
    // through juce::String.
    if (value == std::floor (value) && std::abs (value) < 1e15)
        return std::to_string ((long long) value);

    return juce::String (value).toStdString();
}

/** A check that may rewrite the value, as CLI11 runs it. */
CLI::Validator check (std::function<std::string (std::string&)> function)
{
    return CLI::Validator (std::move (function), "");
}

// Empty parts are kept, so "1000:" gives two parts and "1::2" three; callers compare the number of
// parts to refuse such text.
std::vector<std::string> splitAtColons (const std::string& value)
{
    const auto parts = juce::StringArray::fromTokens (juce::String::fromUTF8 (value.c_str()), ":", "");
    std::vector<std::string> split;

    for (const auto& part : parts)
        split.push_back (part.toStdString());

    return split;
}

/** The parts of a colon-separated value that are numbers above 0. */
std::vector<double> positiveNumbersIn (const std::vector<std::string>& parts)
{
    // Parts that do not qualify are dropped, so a number's position matches its part only when
    // both counts are equal. Callers check the two counts before they use a position.
    std::vector<double> numbers;

    for (const auto& part : parts)
        if (const auto number = parseNumber (part); number.has_value() && *number > 0.0)
            numbers.push_back (*number);

    return numbers;
}
} // namespace

namespace optionChecks
{
CLI::Validator sliderValue (const ControlRange& range)
{
    return check ([range] (std::string& value) -> std::string {
        const auto number = parseNumber (value);

        if (! number.has_value())
            return "takes a number, not " + inQuotes (value);

        // The range is tested before snapping, so a value outside it is refused rather than moved
        // to the nearest end.
        if (! range.contains (*number))
            return "must be between " + numberText (range.minimum) + " and " + numberText (range.maximum) + ", not " + value;

        value = exactText (range.snap (*number));
        return {};
    });
}

CLI::Validator wholeNumber (double lowest, double highest, const std::string& unit)
{
    // Built once here and captured by copy, because the validator runs long after this call has
    // returned.
    const auto what = "takes a whole number " + (unit.empty() ? std::string() : unit + " ") + "from " + numberText (lowest) + " to " + numberText (highest);

    return check ([what, lowest, highest] (std::string& value) -> std::string {
        const auto number = parseWholeNumber (value, lowest, highest);

        if (! number.has_value())
            return what + ", not " + value;

        value = exactText (*number);
        return {};
    });
}

// The list must not be empty and must ascend: its first and last entries serve as the range. For
// 16, 24 and 32, a 20 passes that range but fails the search, and "24.0" is rewritten to "24".
CLI::Validator oneOfNumbers (const std::vector<int>& allowed)
{
    std::vector<std::string> names;

    for (const auto number : allowed)
        names.push_back (std::to_string (number));

    const auto listed = joinedNames (names, ", ", " or ");

    return check ([allowed, listed] (std::string& value) -> std::string {
        const auto number = parseWholeNumber (value, allowed.front(), allowed.back());

        if (! number.has_value() || std::find (allowed.begin(), allowed.end(), (int) *number) == allowed.end())
            return "is " + listed + ", not " + inQuotes (value);

        value = std::to_string ((int) *number);
        return {};
    });
}

// Zero itself is refused, unlike in numberFromTo, whose bounds are both allowed.
CLI::Validator numberAboveZero (bool plural)
{
    const std::string what = plural ? "takes numbers above 0" : "takes a number above 0";

    return check ([what] (std::string& value) -> std::string {
        const auto number = parseNumber (value);

        if (! number.has_value() || *number <= 0.0)
            return what + ", not " + inQuotes (value);

        value = exactText (*number);
        return {};
    });
}

CLI::Validator numberFromTo (double lowest, double highest, const std::string& unit)
{
    const auto what = "takes a number " + unit + " from " + numberText (lowest) + " to " + numberText (highest);

    return check ([what, lowest, highest] (std::string& value) -> std::string {
        const auto number = parseNumber (value);

        if (! number.has_value() || *number < lowest || *number > highest)
            return what + ", not " + inQuotes (value);

        value = exactText (*number);
        return {};
    });
}

CLI::Validator levelInDecibels()
{
    return check ([] (std::string& value) -> std::string {
        const auto level = parseNumber (value);

        if (! level.has_value())
            return "takes a number, not " + inQuotes (value);

        if (*level < lowestNormalizeDecibels || *level > 0.0)
            return "must be between -60 and 0 dBFS, not " + value;

        value = exactText (*level);
        return {};
    });
}

// Leaves the text as typed: snapping and the upper bound wait for readRegionIndex, which knows the
// range.
CLI::Validator regionIndex()
{
    return check ([] (std::string& value) -> std::string {
        const auto number = parseNumber (value);

        if (! number.has_value())
            return "takes a number, not " + inQuotes (value);

        if (*number < 0.0)
            return "must be 0 or more, not " + value;

        return {};
    });
}

CLI::Validator rpmRange()
{
    return check ([] (std::string& value) -> std::string {
        const auto parts = splitAtColons (value);
        const auto numbers = positiveNumbersIn (parts);

        // Both counts are needed: "1000:x:3000:500" holds three usable numbers but four parts. The
        // order test comes last, since it reads positions that exist only when the counts are
        // right.
        if (parts.size() != 3 || numbers.size() != 3 || numbers[0] > numbers[1])
            return "is MIN:MAX:STEP, three numbers above 0 with MIN at most MAX, not " + inQuotes (value);

        return {};
    });
}

CLI::Validator timeAndRpm()
{
    return check ([] (std::string& value) -> std::string {
        const auto parts = splitAtColons (value);
        // With any other number of parts the time stays empty, which ends the condition below
        // before it reaches parts[1].
        const auto time = parts.size() == 2 ? parseNumber (parts[0]) : std::nullopt;

        if (! time.has_value() || *time < 0.0 || positiveNumbersIn ({ parts[1] }).size() != 1)
            return "is TIME:RPM, seconds from 0 and an RPM above 0, not " + inQuotes (value);

        return {};
    });
}

CLI::Validator rpmSweep()
{
    return check ([] (std::string& value) -> std::string {
        const auto parts = splitAtColons (value);

        // MIN:MAX:STEP has an order to keep, but a sweep may run downwards, so FROM may be above
        // TO.
        if (parts.size() != 2 || positiveNumbersIn (parts).size() != 2)
            return "is FROM:TO, two RPMs above 0, not " + inQuotes (value);

        return {};
    });
}

std::string describeSteps (const ControlRange& range)
{
    return numberText (range.minimum) + ".." + numberText (range.maximum) + ", step " + numberText (range.interval);
}

std::string describeRange (const ControlRange& range)
{
    return describeSteps (range) + " (default " + numberText (range.initial) + ")";
}

// The last separator goes before the final name only: "16", "24", "32" with ", " and " or " give
// "16, 24 or 32". A single name stands alone, and an empty list gives an empty text.
std::string joinedNames (const std::vector<std::string>& names, const std::string& separator, const std::string& last)
{
    std::string joined;

    for (size_t i = 0; i < names.size(); ++i)
        joined += (i == 0 ? "" : (i + 1 == names.size() ? last : separator)) + names[i];

    return joined;
}

CLI::Validator oneOfNames (const std::vector<std::string>& names)
{
    const auto listed = joinedNames (names, ", ", " or ");

    return check ([names, listed] (std::string& value) -> std::string {
        // The match is exact, including case, and the name is left unchanged for the conversion
        // that follows in takeChoice.
        if (std::find (names.begin(), names.end(), value) == names.end())
            return "is " + listed + ", not " + inQuotes (value);

        return {};
    });
}
} // namespace optionChecks

// On failure `index` keeps its old value and the message starts with the option's name, as the
// validator's text is only the rest of the sentence.
juce::Result readRegionIndex (const std::string& option, const std::string& typed, const ControlRange& range, int& index)
{
    auto value = range.initial;

    if (! typed.empty())
    {
        // The validator snaps its argument in place, so it works on a copy and the number is then
        // read from the snapped text.
        auto text = typed;

        if (const auto error = optionChecks::sliderValue (range) (text); ! error.empty())
            return juce::Result::fail (option + " " + error);

        value = parseNumber (text).value_or (range.initial);
    }

    index = (int) value;
    return juce::Result::ok();
}

// Needs text that passed rpmRange, as three parts are indexed unchecked and a step of 0 would
// never end the loop. "1000:3000:500" gives 1000, 1500, 2000, 2500 and 3000. The small tolerance
// on the upper end matters for fractions: in "0.1:0.3:0.1" the third value comes out just above
// 0.3 and is still kept.
std::vector<double> rpmsInRange (const std::string& range)
{
    const auto parts = splitAtColons (range);
    const auto low = parseNumber (parts[0]).value_or (0.0), high = parseNumber (parts[1]).value_or (0.0), step = parseNumber (parts[2]).value_or (1.0);
    std::vector<double> rpms;

    // Counted, not summed, so that no step's rounding loses the last RPM.
    for (int i = 0; low + i * step <= high * (1.0 + 1e-12); ++i)
        rpms.push_back (low + i * step);

    return rpms;
}

// TIME:RPM has the same shape as FROM:TO, so the sweep's reader serves here too: "2.5:3000" gives
// 2.5 seconds and 3000 rpm.
SpeedAnchor anchorAt (const std::string& timeAndRpm)
{
    const auto [seconds, rpm] = sweepEnds (timeAndRpm);
    return { seconds, rpm };
}

// Text without a number reads as 0 here instead of failing, so the checks in rpmSweep or
// timeAndRpm must come first.
std::pair<double, double> sweepEnds (const std::string& sweep)
{
    const auto ends = juce::StringArray::fromTokens (juce::String::fromUTF8 (sweep.c_str()), ":", "");
    return { ends[0].getDoubleValue(), ends[1].getDoubleValue() };
}
