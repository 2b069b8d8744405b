#pragma once

#include "session/Session.h"

#include <functional>
#include <optional>
#include <vector>

/** One loop asked for: at an RPM, at a cycle length, or (neither) at the
    median length Detect finds. */
struct LoopRequest
{
    std::optional<double> rpm;
    std::optional<double> regLength;
    juce::String nameSuffix; // "3000rpm" or "L480", for a set of loops
};

/** The engine a cycle length is an RPM of. */
struct EngineKind
{
    int cylinders = 4;
    int strokes = 4;
};

/** Chooses the range and count of Random Regions once the number of
    regions is known; fails, saying why, when the choice does not fit. */
using RandomRegionsChoice = std::function<juce::Result (int numRegions, RandomRegionsSettings& settings)>;

/** Everything that turns one recording into its loops. */
struct LoopRenderJob
{
    DetectionSettings detection;
    std::optional<EngineKind> engine; // for loops at RPMs, and the RPM estimate
    std::vector<LoopRequest> loops; // one at least
    RandomRegionsChoice randomRegions; // empty for Flat
    unsigned int seed = 0; // of Random Regions
    ExportSettings exportSettings;
};

/** A loop as it was written. */
struct RenderedLoop
{
    juce::File file;
    ExportedLoop exported;
    int numCycles = 0;
    int cycleLength = 0; // at the source's rate
    std::optional<double> rpm;
};

/** How rendering one input went: every loop written, or none of them. */
struct RenderedInput
{
    juce::Result result = juce::Result::ok();
    bool badRequest = false; // failed on what was asked for (an RPM out of range), not on the input
    std::vector<RenderedLoop> loops;
    std::optional<double> estimatedRpm; // with an engine
};

/** Loads the recording and detects, as the app's Open and Detect do;
    detection alone needs only the first channel. */
juce::Result loadAndDetect (const DetectionSettings& settings, const juce::File& input, ChannelsToKeep keep, Session& session);

/** The RPM the median cycle stands for; nothing without an engine or a median. */
std::optional<double> estimatedRpmFor (const std::optional<EngineKind>& engine, const DetectionResult& result, int sampleRate);

/** The file each loop goes to: STEM.EXT for a single loop, STEM_<suffix>.EXT
    for each of a set. */
std::vector<juce::File> loopTargets (const juce::File& stem, const juce::String& extension, const std::vector<LoopRequest>& requests);

/** Loads `input`, detects once, and writes each loop of the job to its
    target, all or nothing: the targets are replaced only once every loop
    was written. */
RenderedInput renderInput (const LoopRenderJob& job, const juce::File& input, const std::vector<juce::File>& targets);
