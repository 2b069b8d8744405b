#pragma once

#include "cli/CommandLineOptions.h"
#include "session/Session.h"

#include <optional>
#include <vector>

/** Loads the recording and detects, as the app's Open and Detect do;
    detection alone needs only the first channel. */
juce::Result loadAndDetect (const DetectionSettings& settings, const juce::File& input, ChannelsToKeep keep, Session& session);

/** The RPM the median cycle stands for, with --cylinders; nothing without
    them or without a median. */
std::optional<double> estimatedRpmFor (const Command& command, const DetectionResult& result, int sampleRate);

/** One loop `render` is asked for: at an RPM, at a cycle length, or at the
    median length Detect finds. */
struct LoopRequest
{
    std::optional<double> rpm;
    std::optional<double> regLength;
    juce::String nameSuffix; // "3000rpm" or "L480", for a set of loops
};

/** The loops the command asks for, one at least. */
std::vector<LoopRequest> loopRequestsFor (const Command& command);

/** The file each loop goes to: STEM.EXT for a single loop, STEM_<suffix>.EXT
    for each of a set. */
std::vector<juce::File> loopTargets (const juce::File& stem, const juce::String& extension, const std::vector<LoopRequest>& requests);

/** The extension a loop of this format gets when its name has none. */
juce::String extensionOf (LoopFormat format);

/** A loop as it was written. */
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

struct RenderedLoop
{
    juce::File file;
    WrittenOutput written;
    std::optional<double> rpm;
};

/** How rendering one input went: every loop written, or none of them. */
struct RenderedInput
{
    int exitCode = 0; // 0, 1 when the input or an output failed, 2 for an RPM out of range
    juce::String error;
    std::vector<RenderedLoop> loops;
    std::optional<double> estimatedRpm; // with --cylinders
};

/** Loads `input`, detects once, and writes each requested loop to its target,
    all or nothing: the targets are replaced only once every loop was written. */
RenderedInput renderInput (const Command& command, const juce::File& input, const std::vector<LoopRequest>& requests, const std::vector<juce::File>& targets);

/** The summary line of one loop, as render prints it. */
juce::String describeLoop (const RenderedLoop& loop);

/** The JSON object of one loop. */
juce::var loopToJson (const RenderedLoop& loop, const ExportSettings& settings);

/** A loop's seam scores as every command's JSON gives them: the worst join,
    the wrap, the inside, how many were repaired, every join's score and the
    clicks of the worst join and the wrap. */
juce::var seamsToJson (const SeamScore& seams);

/** The picture a command drew, as its JSON names it: file and size. */
juce::var plotToJson (const juce::String& plotFile, int width, int height);
