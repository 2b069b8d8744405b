#pragma once

#include "cli/SharedOptions.h"
#include "cli/Subcommand.h"
#include "session/Session.h"

#include <optional>
#include <vector>

/** How the loop strings the cycles together, as the app's Generate. */
enum class LoopMode
{
    flat, // every valid region, in order
    randomRegions
};

/** What `render`, and `batch` without --bank, make of each input. */
struct RenderOptions
{
    DetectOptions detect;
    LoopMode mode = LoopMode::flat;
    std::vector<double> regLengths; // none: the median
    std::vector<double> rpms;
    std::string regLeft, regRight; // indices, checked once the number of regions is known
    double regCount = controls::regCount.initial;
    std::optional<unsigned int> seed;
    ExportOptions exportOptions;

    ExportSettings exportSettings; // resolved once every option is read
    CLI::Option* rpmOption = nullptr;

    /** Adds the Detect, render and export options, with their relations. */
    void addTo (Subcommand& command);

    /** The options only Random Regions reads: fails when one is given to Flat. */
    juce::Result checkMode (const Subcommand& command) const;
};

/** Loads the recording and detects, as the app's Open and Detect do;
    detection alone needs only the first channel. */
juce::Result loadAndDetect (const DetectionSettings& settings, const juce::File& input, ChannelsToKeep keep, Session& session);

/** The RPM the median cycle stands for, with --cylinders; nothing without
    them or without a median. */
std::optional<double> estimatedRpmFor (const EngineOptions& engine, const DetectionResult& result, int sampleRate);

/** One loop `render` is asked for: at an RPM, at a cycle length, or at the
    median length Detect finds. */
struct LoopRequest
{
    std::optional<double> rpm;
    std::optional<double> regLength;
    juce::String nameSuffix; // "3000rpm" or "L480", for a set of loops
};

/** The loops the options ask for, one at least. */
std::vector<LoopRequest> loopRequestsFor (const RenderOptions& options);

/** The file each loop goes to: STEM.EXT for a single loop, STEM_<suffix>.EXT
    for each of a set. */
std::vector<juce::File> loopTargets (const juce::File& stem, const juce::String& extension, const std::vector<LoopRequest>& requests);

struct RenderedLoop
{
    juce::File file;
    ExportedLoop exported;
    int numCycles = 0;
    int cycleLength = 0; // at the source's rate
    bool resampled = false;
    std::optional<double> rpm;
};

/** How rendering one input went: every loop written, or none of them. */
struct RenderedInput
{
    ExitCode exitCode = ExitCode::succeeded; // inputError when the input or an output failed, usageError for an RPM out of range
    juce::String error;
    std::vector<RenderedLoop> loops;
    std::optional<double> estimatedRpm; // with --cylinders
};

/** Loads `input`, detects once, and writes each requested loop to its target,
    all or nothing: the targets are replaced only once every loop was written. */
RenderedInput renderInput (const RenderOptions& options, const juce::File& input, const std::vector<LoopRequest>& requests, const std::vector<juce::File>& targets);

/** The summary line of one loop, as render prints it. */
juce::String describeLoop (const RenderedLoop& loop);

/** The JSON object of one loop. */
juce::var loopToJson (const RenderedLoop& loop, const ExportSettings& settings);

/** The picture a command drew, as its JSON names it: file and size. */
juce::var plotToJson (const juce::String& plotFile, int width, int height);
