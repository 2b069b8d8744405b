#pragma once

#include "analysis/Detection.h"
#include "export/LoopExport.h"

#include <optional>
#include <ostream>

/** Everything one run of growlsmith-cli detect or render was asked to do,
    checked and snapped to the sliders' steps. */
struct Command
{
    juce::String name; // "detect" or "render"
    juce::String input, output;
    DetectionSettings settings;
    bool json = false;

    bool randomMode = false;
    std::optional<double> regLength;
    std::optional<juce::String> regLeft; // checked once the number of regions is known
    std::optional<juce::String> regRight;
    double regCount = 0.0;
    std::optional<unsigned int> seed;

    ExportSettings exportSettings;
};

enum class ParseOutcome
{
    parsed, // run the command
    helped, // --help was printed; nothing else to do
    failed // the message went to err
};

/** Reads the arguments that follow the subcommand's name, with CLI11. */
ParseOutcome parseCommand (const juce::String& name, const juce::StringArray& arguments, Command& command, std::ostream& out, std::ostream& err);

/** The region index typed for --reg-left or --reg-right, checked against the
    range the regions allow; the range's initial value when none was typed. */
juce::Result readRegionIndex (const juce::String& option, const std::optional<juce::String>& typed, const ControlRange& range, int& index);
