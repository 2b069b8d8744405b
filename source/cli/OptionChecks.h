#pragma once

#include "analysis/ControlRange.h"
#include "analysis/EngineSpeedTracker.h"

#include <CLI/CLI.hpp>

#include <string>
#include <utility>
#include <vector>

/** The checks CLI11 runs on each value as it is typed, before anything is
    decoded. Each fails with the rest of a sentence that starts with the
    option's name ("takes a number, not \"x\""): the usage-error formatter
    puts the two together. A check that passes may rewrite the value to the
    text of what the typed field receives (a slider's snapped value). */
namespace optionChecks
{
/** A slider's value: a number in its range, snapped to its step as the
    slider would show it. */
CLI::Validator sliderValue (const ControlRange& range);

/** A whole number from `lowest` to `highest`; `unit` names what it counts
    when that helps ("of hertz"). */
CLI::Validator wholeNumber (double lowest, double highest, const std::string& unit = {});

/** One of a few whole numbers, as in "is 16, 24 or 32". */
CLI::Validator oneOfNumbers (const std::vector<int>& allowed);

/** A number above 0; `plural` for a list ("takes numbers above 0"). */
CLI::Validator numberAboveZero (bool plural = false);

/** A number from `lowest` to `highest`, fractions allowed, in `unit`. */
CLI::Validator numberFromTo (double lowest, double highest, const std::string& unit);

/** A level in dBFS, from -60 to 0. */
CLI::Validator levelInDecibels();

/** A region index: its range waits for the number of regions, but a value
    that is no index at all is refused before anything is decoded. */
CLI::Validator regionIndex();

/** MIN:MAX:STEP, three numbers above 0 with MIN at most MAX. */
CLI::Validator rpmRange();

/** FROM:TO, two numbers above 0. */
CLI::Validator rpmSweep();

/** TIME:RPM, seconds from 0 and a number above 0. */
CLI::Validator timeAndRpm();

/** "-60..0, step 1 (default -60)": a slider's range, as --help gives it. */
std::string describeRange (const ControlRange& range);

/** "0..5000, step 1". */
std::string describeSteps (const ControlRange& range);
} // namespace optionChecks

/** One option's choices: each name with the value it stands for. The one
    table gives the type name --help shows, the message for a name not in it
    and the conversion to the value. */
template <typename Value>
using Choices = std::vector<std::pair<std::string, Value>>;

namespace optionChecks
{
/** "a|b|c", as --help shows the choices. */
std::string joinedNames (const std::vector<std::string>& names, const std::string& separator, const std::string& last);

/** Refuses a name that is not one of `names`: "is a, b or c, not \"x\"". */
CLI::Validator oneOfNames (const std::vector<std::string>& names);

template <typename Value>
std::vector<std::string> namesOf (const Choices<Value>& choices)
{
    std::vector<std::string> names;

    for (const auto& choice : choices)
        names.push_back (choice.first);

    return names;
}
} // namespace optionChecks

/** Makes `option` take one of the choices, converted to its value. */
template <typename Value>
CLI::Option* takeChoice (CLI::Option* option, const Choices<Value>& choices)
{
    const auto names = optionChecks::namesOf (choices);

    // Transforms run last added first: the name is checked, then converted.
    return option->type_name (optionChecks::joinedNames (names, "|", "|"))
        ->transform (CLI::CheckedTransformer (choices).description (""))
        ->transform (optionChecks::oneOfNames (names));
}

/** A region index typed for --reg-left or --reg-right, checked against the
    range the regions allow; the range's initial value when none was typed. */
juce::Result readRegionIndex (const std::string& option, const std::string& typed, const ControlRange& range, int& index);

/** The RPMs MIN:MAX:STEP stands for: MIN, MIN + STEP, ... up to MAX. */
std::vector<double> rpmsInRange (const std::string& range);

/** The anchor TIME:RPM stands for. */
SpeedAnchor anchorAt (const std::string& timeAndRpm);

/** The two RPMs FROM:TO stands for. */
std::pair<double, double> sweepEnds (const std::string& sweep);
