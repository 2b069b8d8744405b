/*
 * Turns one recording into its loop files. renderInput loads and detects once into a Session,
 * settles a cycle length for every request, then plans and writes each loop into a staged file,
 * and commits the files together after the last one. The job's loops, the lengths and the targets
 * are matched by index, so there must be a target for each request in the same order, as
 * loopTargets makes them. Errors travel up as juce::Result and become a RenderedInput only in
 * renderInput.
 */
#include "session/LoopRendering.h"

#include "analysis/EngineSpeed.h"
#include "files/StagedFiles.h"

namespace
{
RenderedInput failure (const juce::String& message, bool badRequest = false)
{
    RenderedInput failed;
    failed.result = juce::Result::fail (message);
    failed.badRequest = badRequest;
    return failed;
}

juce::String nothingToGenerate (const DetectionResult& result)
{
    return juce::String ("nothing to generate: ") + (result.validCount == 0 ? "no valid region" : "a cycle length of 0");
}

// The region count is known only after detection, so the job's callback picks the range and count
// here. Its own failure is passed on unchanged; an empty plan gets a message that spells out the
// choice made.
juce::Result planRandomRegionsLoop (const LoopRenderJob& job, const Session& session, int cycleLength, std::optional<CyclePlan>& plan)
{
    const auto numRegions = (int) session.detection.regions.size();
    RandomRegionsSettings settings;
    // Set before the callback runs, so the choice can take the cycle length into account.
    settings.cycleLength = cycleLength;

    if (const auto chosen = job.randomRegions (numRegions, settings); chosen.failed())
        return chosen;

    plan = session::planRandomRegions (session, settings, job.seed);

    // The end is excluded: a first region of 2 and an end of 5 mean regions 2, 3 and 4.
    if (! plan.has_value())
        return juce::Result::fail ("nothing to generate: the range " + juce::String (settings.firstRegion) + " to " + juce::String (settings.endRegion)
                                   + " (the end excluded) of " + juce::String (numRegions) + " regions, " + juce::String (settings.count)
                                   + " cycles, holds no valid region or no cycle");

    return juce::Result::ok();
}

/** What the loop strings together, as the app's Generate plans it. */
juce::Result planLoop (const LoopRenderJob& job, const Session& session, int cycleLength, std::optional<CyclePlan>& plan)
{
    // An empty std::function compares equal to nullptr, which is how a job asks for Flat.
    if (job.randomRegions != nullptr)
        return planRandomRegionsLoop (job, session, cycleLength, plan);

    plan = session::planFlat (session, cycleLength);
    return plan.has_value() ? juce::Result::ok() : juce::Result::fail (nothingToGenerate (session.detection));
}

/** One loop into its file, rendered as it is written: exactly what the
    app saves, unless the export settings ask for more. */
juce::Result writeLoopFile (const LoopRenderJob& job, const Session& session, int cycleLength, const juce::File& file, RenderedLoop& loop)
{
    std::optional<CyclePlan> plan;

    if (const auto planned = planLoop (job, session, cycleLength, plan); planned.failed())
        return planned;

    const auto& settings = job.exportSettings;

    // The plan can be dereferenced because planLoop succeeds only when it has filled it.
    if (const auto written = session::writeLoop (*session.source, session.detection.regions, *plan, session.sampleRate, settings, file, loop.exported); written.failed())
        return written;

    // Taken from the plan, so the length stays in samples at the source's rate even when the
    // export resamples.
    loop.numCycles = plan->numCycles();
    loop.cycleLength = plan->cycleLength;
    return juce::Result::ok();
}

/** The cycle length of each loop asked for; an RPM outside what the
    "Reg Lenght" slider allows names itself. */
juce::Result cycleLengthsFor (const LoopRenderJob& job, const Session& session, std::vector<int>& lengths)
{
    // Adds one length per request in request order, which renderInput relies on when it indexes
    // them, and stops at the first RPM that does not fit.
    for (const auto& request : job.loops)
    {
        // An RPM wins over a cycle length when a request holds both, and it needs job.engine to be
        // set, since the engine is dereferenced without a test. In the other branch the cast drops
        // any fraction, so 480.7 becomes 480.
        if (request.rpm.has_value())
        {
            const auto length = engineSpeed::cycleLengthForRpm (*request.rpm, session.sampleRate, job.engine->cylinders, job.engine->strokes);

            if (length < 1 || length > (int) controls::regLength.maximum)
                return juce::Result::fail ("--rpm " + juce::String (*request.rpm) + " makes cycles of " + juce::String (length) + " samples at "
                                           + juce::String (session.sampleRate) + " Hz, outside 1..5000");

            lengths.push_back (length);
        }
        else
        {
            // The length Detect leaves in "Reg Lenght": the median, which the
            // slider stops at 5000.
            lengths.push_back ((int) request.regLength.value_or (controls::regLength.snap (session.detection.medianLength)));
        }
    }

    return juce::Result::ok();
}
} // namespace

juce::Result loadAndDetect (const DetectionSettings& settings, const juce::File& input, ChannelsToKeep keep, Session& session)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    if (const auto opened = session::open (session, formats, input, keep); opened.failed())
        return opened;

    // A file can open and still hold no frames; it is refused by name here, before detection runs
    // on it.
    if (session.source->getNumSamples() == 0)
        return juce::Result::fail ("no sample frames, nothing to detect: " + input.getFullPathName());

    session::detect (session, settings);
    return juce::Result::ok();
}

std::optional<double> estimatedRpmFor (const std::optional<EngineKind>& engine, const DetectionResult& result, int sampleRate)
{
    // A median of 0 is no cycle at all, so there is no speed to derive from it.
    if (! engine.has_value() || result.medianLength <= 0)
        return std::nullopt;

    return engineSpeed::rpmForCycleLength (result.medianLength, sampleRate, engine->cylinders, engine->strokes);
}

std::vector<juce::File> loopTargets (const juce::File& stem, const juce::String& extension, const std::vector<LoopRequest>& requests)
{
    // A single loop ignores its nameSuffix. The extension is appended rather than replaced, so a
    // stem such as take.1 becomes take.1.wav and keeps its dot.
    if (requests.size() == 1)
        return { stem.getSiblingFile (stem.getFileName() + extension) };

    std::vector<juce::File> targets;

    for (const auto& request : requests)
        targets.push_back (stem.getSiblingFile (stem.getFileName() + "_" + request.nameSuffix + extension));

    return targets;
}

RenderedInput renderInput (const LoopRenderJob& job, const juce::File& input, const std::vector<juce::File>& targets)
{
    Session session;

    if (const auto loaded = loadAndDetect (job.detection, input, ChannelsToKeep::all, session); loaded.failed())
        return failure (loaded.getErrorMessage());

    RenderedInput rendered;
    rendered.estimatedRpm = estimatedRpmFor (job.engine, session.detection, session.sampleRate);
    std::vector<int> lengths;

    // Checked for all requests before the first loop is written, so a bad RPM at the end of the
    // list costs no rendering. This is the one failure marked as a bad request.
    if (const auto checked = cycleLengthsFor (job, session, lengths); checked.failed())
        return failure (checked.getErrorMessage(), true);

    // Every return before commitAll leaves the targets as they were.
    StagedFiles staged;

    for (size_t i = 0; i < job.loops.size(); ++i)
    {
        const auto file = staged.stage (targets[i]);
        RenderedLoop loop;
        loop.file = targets[i];
        loop.rpm = job.loops[i].rpm;

        // The temporary file is ours; the user knows the target.
        if (const auto written = writeLoopFile (job, session, lengths[i], file, loop); written.failed())
            return failure (written.getErrorMessage().replace (file.getFullPathName(), targets[i].getFullPathName()));

        rendered.loops.push_back (std::move (loop));
    }

    // The message names the folder of the first target, so the job must hold at least one loop.
    if (! staged.commitAll())
        return failure ("cannot write " + targets.front().getParentDirectory().getFullPathName());

    return rendered;
}
