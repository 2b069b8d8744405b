#pragma once

#include "analysis/Detection.h"
#include "export/LoopExport.h"
#include "generation/BankPreview.h"
#include "generation/RampCutting.h"

#include <optional>
#include <ostream>
#include <vector>

/** Which loads of a bank a preview plays. */
enum class PreviewLoad
{
    on,
    off,
    path // both, crossfaded by the path's load column
};

/** Everything one run of growlsmith-cli was asked to do, checked and snapped
    to the sliders' steps. */
struct Command
{
    juce::String name; // "detect", "render", "batch", "bank" or "preview"
    juce::String input, output;
    DetectionSettings settings;
    bool json = false;

    // The engine, for an RPM estimate or loops at given RPMs.
    std::optional<int> cylinders;
    int strokes = 4;

    bool randomMode = false;
    std::vector<double> regLengths; // none: the median
    std::vector<double> rpms;
    std::optional<juce::String> regLeft; // an index, checked once the number of regions is known
    std::optional<juce::String> regRight;
    double regCount = 0.0;
    std::optional<unsigned int> seed;

    ExportSettings exportSettings;

    // bank: loops at these RPMs (`rpms`), cut from a ramp
    double minRpm = 500.0, maxRpm = 9000.0;
    double bankSeconds = 1.0;
    juce::String bankName; // the files' stem; the input's name without extension when empty
    juce::String offInput; // the off-load recording; INPUT is then the on-load one
    double allowPitchCents = 0.0;
    juce::String plotFile;
    RampCutSettings rampCutting;

    // preview: a bank (`input`) played along a path into `output`
    std::optional<std::pair<double, double>> sweep;
    double previewSeconds = 10.0;
    juce::String pathFile;
    Crossfade crossfade = Crossfade::equalPower;
    PreviewLoad loadLayers = PreviewLoad::on;
    bool failOnIssues = false;
    bool clamp = false;

    // batch
    bool bank = false; // --bank: a bank of each input instead of loops
    juce::StringArray inputs;
    juce::String outputDir;
    int jobs = 0; // every core
    bool quiet = false; // only failures on stderr
};

enum class ParseOutcome
{
    parsed, // run the command
    answered, // --help or --version was printed; nothing else to do
    failed // the message went to err
};

/** Reads the whole command line (the subcommand's name first) with CLI11:
    every value is checked here, before anything is decoded, and every
    message is the tool's own. */
ParseOutcome parseCommandLine (const juce::StringArray& arguments, Command& command, std::ostream& out, std::ostream& err);

/** A file named on the command line, relative to the current folder. */
juce::File fileFromArgument (const juce::String& path);

/** The region index typed for --reg-left or --reg-right, checked against the
    range the regions allow; the range's initial value when none was typed. */
juce::Result readRegionIndex (const juce::String& option, const std::optional<juce::String>& typed, const ControlRange& range, int& index);
