#pragma once

#include "analysis/Detection.h"
#include "analysis/Signal.h"
#include "export/LoopExport.h"
#include "files/SourceFile.h"
#include "generation/OutputGeneration.h"

#include <functional>
#include <optional>

/** One recording as the app and the command-line tool work on it: the
    source, what Detect found in it, and the output Generate made from it.
    Both go through the same steps (open, detect, plan, then render the plan
    whole or write it), so they give the same loops. */
struct Session
{
    // Built once and then only read; the app swaps a new one in whole.
    SharedSignal source = emptySignal();
    int sampleRate = 48000;
    juce::String fileName;
    int numFileChannels = 0;

    DetectionResult detection;

    SharedSignal output = emptySignal();
    RegionList outputCycles;
};

namespace session
{
/** How a new signal takes the place of the current one. The app swaps it
    in under its audio callback lock and lets the old one go outside it. */
using SignalSwap = std::function<void (SharedSignal& current, SharedSignal replacement)>;

void replacePlainly (SharedSignal& current, SharedSignal replacement);

/** Open: decodes the recording aside, so a file that fails half-way leaves
    the session as it was, then makes it the source. What Detect and
    Generate made of the last source stays until they run again. */
juce::Result open (Session& session, juce::AudioFormatManager& formats, const juce::File& file, ChannelsToKeep keep, const SignalSwap& swap = replacePlainly);

/** Cuts the session's source into regions and validates them, as Detect. */
void detect (Session& session, const DetectionSettings& settings);

/** The loop "Flat" makes of the session's regions at a cycle length. */
std::optional<CyclePlan> planFlat (const Session& session, int cycleLength);

/** The loop "Random Regions" makes, drawn from the seed. */
std::optional<CyclePlan> planRandomRegions (const Session& session, const RandomRegionsSettings& settings, unsigned int seed);

/** Generate: the planned loop, whole in memory, becomes the output the app
    shows, plays and saves. */
void generate (Session& session, const CyclePlan& plan, const SignalSwap& swap = replacePlainly);

/** The loop planned from `cycles` of `source`, rendered as it is written
    into `file` (a temporary file the caller moves into place) as the
    settings ask; never whole in memory. The seams it repaired are counted in. */
juce::Result writeLoop (const juce::AudioBuffer<float>& source,
                        const RegionList& cycles,
                        const CyclePlan& plan,
                        int sampleRate,
                        const ExportSettings& settings,
                        const juce::File& file,
                        ExportedLoop& exported);
} // namespace session
