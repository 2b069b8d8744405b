/*
 * Carries one recording through its steps: open fills the source, detect cuts it into regions, a
 * planner turns those regions into a CyclePlan, and generate or writeLoop renders that plan. Each
 * step reads what the earlier ones left in the Session, so a plan must be used with the source and
 * regions it was made from. Finished signals enter the Session through the caller's SignalSwap.
 */
#include "session/Session.h"

#include "generation/PlannedLoopSamples.h"

namespace session
{
void replacePlainly (SharedSignal& current, SharedSignal replacement)
{
    current = std::move (replacement);
}

juce::Result open (Session& session, juce::AudioFormatManager& formats, const juce::File& file, ChannelsToKeep keep, const SignalSwap& swap)
{
    SourceFile loaded;

    if (const auto read = readSourceFile (formats, file, loaded, keep); read.failed())
        return read;

    // The early return above leaves every field untouched. From here nothing can fail, so the
    // signal and its rate, name and channel count change together.
    swap (session.source, shareSignal (std::move (loaded.signal)));
    session.sampleRate = loaded.sampleRate;
    session.fileName = loaded.fileName;
    session.numFileChannels = loaded.numFileChannels;
    return juce::Result::ok();
}

void detect (Session& session, const DetectionSettings& settings)
{
    session.detection = detectAndValidateRegions (*session.source, session.sampleRate, settings);
}

std::optional<CyclePlan> planFlat (const Session& session, int cycleLength)
{
    return planFlatOutput (*session.source, session.detection.regions, cycleLength);
}

std::optional<CyclePlan> planRandomRegions (const Session& session, const RandomRegionsSettings& settings, unsigned int seed)
{
    return planRandomRegionsOutput (*session.source, session.detection.regions, settings, seed);
}

void generate (Session& session, const CyclePlan& plan, const SignalSwap& swap)
{
    auto output = renderOutput (*session.source, session.detection.regions, plan);
    swap (session.output, shareSignal (std::move (output.signal)));
    // The cycles belong to the output just swapped in and replace the previous output's.
    session.outputCycles = std::move (output.cycles);
}

juce::Result writeLoop (const juce::AudioBuffer<float>& source,
                        const RegionList& cycles,
                        const CyclePlan& plan,
                        int sampleRate,
                        const ExportSettings& settings,
                        const juce::File& file,
                        ExportedLoop& exported)
{
    PlannedLoopSamples loop (source, cycles, plan);

    if (const auto written = exportLoop (loop, seamsOf (cycles, plan), sampleRate, settings, file, exported); written.failed())
        return written;

    // Counted only after a successful export; a failed one returns before this field is set here.
    exported.seams.repaired = countRepairedSeams (source, cycles, plan);
    return juce::Result::ok();
}
} // namespace session
