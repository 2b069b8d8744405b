/*
 * Renders the loops asked for from one recording and describes them as text or JSON. The requests
 * come first, one per RPM or length, and the target files are derived from them in the same order.
 * Rendering loads and detects once into a session, turns each request into a cycle length, then
 * plans and writes each loop to a staged file. Requests, targets and lengths are matched by index,
 * so their order and size must agree. The staged files are committed together after the last loop
 * is written.
 */
#include "cli/LoopRendering.h"

#include "cli/ExitCode.h"

#include "analysis/EngineSpeed.h"
#include "files/OutputFile.h"
#include "files/StagedFiles.h"

#include <cmath>
#include <ctime>

namespace
{
constexpr auto inputError = toInt (ExitCode::inputError);
constexpr auto usageError = toInt (ExitCode::usageError);

// Starts from a fresh result, so loops already written before the failure are not reported.
RenderedInput failure (int exitCode, const juce::String& message)
{
    RenderedInput failed;
    failed.exitCode = exitCode;
    failed.error = message;
    return failed;
}

// The region count is tested first, so a cycle length of 0 is blamed only when there are valid
// regions.
juce::String nothingToGenerate (const DetectionResult& result)
{
    return juce::String ("nothing to generate: ") + (result.validCount == 0 ? "no valid region" : "a cycle length of 0");
}

std::optional<CyclePlan> planRandomRegionsLoop (const Command& command, const Session& session, int cycleLength, juce::String& error)
{
    const auto numRegions = (int) session.detection.regions.size();
    RandomRegionsSettings settings;
    settings.count = (int) command.regCount;
    settings.cycleLength = cycleLength;

    // Both reads run while the list is built and fill the settings as they go. The loop then looks
    // at the outcomes, so when both indices are wrong the left one is reported.
    for (const auto& read : { readRegionIndex ("--reg-left", command.regLeft, regionIndexRange (numRegions, false), settings.firstRegion),
                              readRegionIndex ("--reg-right", command.regRight, regionIndexRange (numRegions, true), settings.endRegion) })
    {
        if (read.failed())
        {
            error = read.getErrorMessage() + " (" + juce::String (numRegions) + " regions)";
            return std::nullopt;
        }
    }

    // Without a given seed the clock is read for each loop, in whole seconds: loops planned within
    // the same second share a seed, later ones differ. A given seed is the same for every loop of
    // the run.
    const auto seed = command.seed.value_or ((unsigned int) std::time (nullptr));
    auto plan = planRandomRegions (session, settings, seed);

    if (! plan.has_value())
        error = "nothing to generate: the range " + juce::String (settings.firstRegion) + " to " + juce::String (settings.endRegion)
                + " (the end excluded) of " + juce::String (numRegions) + " regions, " + juce::String (settings.count)
                + " cycles, holds no valid region or no cycle";

    return plan;
}

/** What the loop strings together, as the app's Generate plans it. */
std::optional<CyclePlan> planLoop (const Command& command, const Session& session, int cycleLength, juce::String& error)
{
    if (command.randomMode)
        return planRandomRegionsLoop (command, session, cycleLength, error);

    auto plan = planFlat (session, cycleLength);

    if (! plan.has_value())
        error = nothingToGenerate (session.detection);

    return plan;
}

/** One loop into its file, rendered as it is written: exactly what the
    app saves, unless the export settings ask for more. */
std::optional<WrittenOutput> writeLoopFile (const Command& command, const Session& session, int cycleLength, const juce::File& file, juce::String& error)
{
    // The plan only lists what to play; the audio is rendered by the write below, so an empty plan
    // returns before the file is written.
    const auto plan = planLoop (command, session, cycleLength, error);

    if (! plan.has_value())
        return std::nullopt;

    const auto& settings = command.exportSettings;
    ExportedLoop exported;

    if (const auto written = writeLoop (session, *plan, settings, file, exported); written.failed())
    {
        error = written.getErrorMessage();
        return std::nullopt;
    }

    // Asking for the rate the recording already has is not resampling: 48000 for a 48000 Hz input
    // leaves the pitch change empty, and the reports leave it out.
    const auto resampled = settings.sampleRate.has_value() && *settings.sampleRate != session.sampleRate;
    return WrittenOutput { exported.numChannels, exported.numFrames, plan->numCycles(), plan->cycleLength, exported.sampleRate, resampled ? std::optional<double> (exported.pitchChangeCents) : std::nullopt, exported.seams };
}

/** The cycle length of each loop asked for; an RPM outside what the
    "Reg Lenght" slider allows names itself. */
juce::Result cycleLengthsFor (const Command& command, const std::vector<LoopRequest>& requests, const Session& session, std::vector<int>& lengths)
{
    // One length is appended per request, in order, because the caller pairs them by index. The
    // first RPM out of range ends the loop and leaves the list incomplete.
    for (const auto& request : requests)
    {
        if (request.rpm.has_value())
        {
            // The cylinders are dereferenced unchecked, so a request with an RPM requires them to
            // be set.
            const auto length = engineSpeed::cycleLengthForRpm (*request.rpm, session.sampleRate, *command.cylinders, command.strokes);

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

}

juce::Result loadAndDetect (const DetectionSettings& settings, const juce::File& input, ChannelsToKeep keep, Session& session)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    // Opening fills the session's source and sample rate, which the steps after it read; its own
    // message is passed on unchanged.
    if (const auto opened = open (session, formats, input, keep); opened.failed())
        return opened;

    // A file can open properly and still hold no audio, so this is tested apart, before detection
    // gets an empty source.
    if (session.source->getNumSamples() == 0)
        return juce::Result::fail ("no sample frames, nothing to detect: " + input.getFullPathName());

    detect (session, settings);
    return juce::Result::ok();
}

std::optional<double> estimatedRpmFor (const Command& command, const DetectionResult& result, int sampleRate)
{
    // A median of 0 has no firing rate, and the formula would divide by it. With a median of 480
    // samples at 48000 Hz, 4 strokes and 4 cylinders, the estimate is 30 x 4 x 100 / 4 = 3000 RPM.
    if (! command.cylinders.has_value() || result.medianLength <= 0)
        return std::nullopt;

    return engineSpeed::rpmForCycleLength (result.medianLength, sampleRate, *command.cylinders, command.strokes);
}

std::vector<LoopRequest> loopRequestsFor (const Command& command)
{
    std::vector<LoopRequest> requests;

    // RPMs come before lengths whatever their order on the command line, and this order carries
    // through to the targets and the reports.
    for (const auto rpm : command.rpms)
        requests.push_back ({ rpm, std::nullopt, juce::String (rpm) + "rpm" });

    for (const auto length : command.regLengths)
        requests.push_back ({ std::nullopt, length, "L" + juce::String ((int) length) });

    // With neither given, one empty request stands for the median length. Its missing suffix does
    // no harm, as a single loop's file name takes none.
    if (requests.empty())
        requests.push_back ({});

    return requests;
}

juce::String extensionOf (LoopFormat format)
{
    return "." + nameOf (format);
}

std::vector<juce::File> loopTargets (const juce::File& stem, const juce::String& extension, const std::vector<LoopRequest>& requests)
{
    // The extension is appended rather than replaced, so a stem with a dot keeps it: "idle.v2"
    // becomes "idle.v2.wav". Among several requests, a length of 480 would give
    // "idle.v2_L480.wav".
    if (requests.size() == 1)
        return { stem.getSiblingFile (stem.getFileName() + extension) };

    std::vector<juce::File> targets;

    for (const auto& request : requests)
        targets.push_back (stem.getSiblingFile (stem.getFileName() + "_" + request.nameSuffix + extension));

    return targets;
}

// Expects one target per request, in the same order, and at least one of each. Failures come back
// as an exit code and a message in the result; nothing is printed here.
RenderedInput renderInput (const Command& command, const juce::File& input, const std::vector<LoopRequest>& requests, const std::vector<juce::File>& targets)
{
    Session session;

    if (const auto loaded = loadAndDetect (command.settings, input, ChannelsToKeep::all, session); loaded.failed())
        return failure (inputError, loaded.getErrorMessage());

    RenderedInput rendered;
    rendered.estimatedRpm = estimatedRpmFor (command, session.detection, session.sampleRate);

    std::vector<int> lengths;

    // A length out of range counts as a usage error although the file is already decoded: the
    // fault is in the option, but it shows only once the sample rate is known. All lengths are
    // checked before the first loop is written.
    if (const auto checked = cycleLengthsFor (command, requests, session, lengths); checked.failed())
        return failure (usageError, checked.getErrorMessage());

    // Lives outside the loop so that one commit covers all the files; a loop that fails returns
    // before that commit.
    StagedFiles staged;

    for (size_t i = 0; i < requests.size(); ++i)
    {
        const auto file = staged.stage (targets[i]);
        juce::String error;
        const auto written = writeLoopFile (command, session, lengths[i], file, error);

        // The temporary file is ours; the user knows the target.
        if (! written.has_value())
            return failure (inputError, error.isNotEmpty() ? error.replace (file.getFullPathName(), targets[i].getFullPathName()) : "cannot write " + targets[i].getFullPathName());

        // The loop is recorded under its target, not the staged file it was written to.
        rendered.loops.push_back ({ targets[i], *written, requests[i].rpm });
    }

    // The commit covers every file at once, so the message names the folder, which targets made
    // from one stem share.
    if (! staged.commitAll())
        return failure (inputError, "cannot write " + targets.front().getParentDirectory().getFullPathName());

    return rendered;
}

juce::String describeLoop (const RenderedLoop& loop)
{
    const auto& output = loop.written;
    auto text = "Wrote " + juce::String (output.numChannels) + " channels, " + juce::String (output.numSamples) + " samples, "
                + juce::String (output.numCycles) + " cycles of " + juce::String (output.cycleLength) + " samples";

    if (output.pitchChangeCents.has_value())
    {
        // Shown to a thousandth of a cent, and never as "-0.000".
        const auto cents = std::round (*output.pitchChangeCents * 1000.0) / 1000.0 + 0.0;
        // The plus is added by hand because the number's text carries only a minus. A change of
        // -0.0004 cents rounds to -0.0, adding 0.0 makes it 0.0, and it prints as "+0.000".
        text << " resampled to " << output.sampleRate << " Hz (pitch " << (cents >= 0.0 ? "+" : "") << juce::String (cents, 3) << " cents)";
    }

    return text + " to " + loop.file.getFullPathName() + "; seams: worst join " + juce::String (output.seams.worstJoin, 2) + ", wrap "
           + juce::String (output.seams.wrap, 2) + ", inside " + juce::String (output.seams.inside, 2);
}

juce::var loopToJson (const RenderedLoop& loop, const ExportSettings& settings)
{
    const auto& output = loop.written;
    auto* object = new juce::DynamicObject();
    // The var takes shared ownership of the object at once, so it is freed however the function
    // ends; the raw pointer stays valid as long as the var lives.
    const juce::var root (object);
    object->setProperty ("channels", output.numChannels);
    object->setProperty ("numSamples", output.numSamples);
    object->setProperty ("cycles", output.numCycles);
    object->setProperty ("cycleLength", output.cycleLength);
    object->setProperty ("sampleRate", output.sampleRate);
    object->setProperty ("output", loop.file.getFullPathName());
    object->setProperty ("format", nameOf (settings.file.format));

    // Ogg Vorbis is a lossy format without a fixed sample width, so the property is left out
    // rather than given a meaningless number.
    if (settings.file.format != LoopFormat::ogg)
        object->setProperty ("bitsPerSample", settings.file.bitsPerSample);

    // Optional values are omitted when absent, not written as null, so a reader must test for the
    // key.
    if (loop.rpm.has_value())
        object->setProperty ("rpm", *loop.rpm);

    if (output.pitchChangeCents.has_value())
        object->setProperty ("pitchChangeCents", *output.pitchChangeCents);

    object->setProperty ("seams", seamsToJson (output.seams));
    return root;
}

// Keeps the scores at full precision, where the text line rounds them to two decimals, and lists
// every join in order instead of just the worst.
juce::var seamsToJson (const SeamScore& seams)
{
    juce::Array<juce::var> joins;
    joins.ensureStorageAllocated ((int) seams.joins.size());

    for (const auto score : seams.joins)
        joins.add (score);

    auto* object = new juce::DynamicObject();
    object->setProperty ("worstJoin", seams.worstJoin);
    object->setProperty ("wrap", seams.wrap);
    object->setProperty ("inside", seams.inside);
    object->setProperty ("repaired", seams.repaired);
    object->setProperty ("joins", joins);

    // The click scores sit in an object of their own because they reuse the names worstJoin and
    // wrap.
    auto* click = new juce::DynamicObject();
    click->setProperty ("worstJoin", seams.click.worstJoin);
    click->setProperty ("wrap", seams.click.wrap);
    object->setProperty ("click", click);
    return object;
}

juce::var plotToJson (const juce::String& plotFile, int width, int height)
{
    auto* plot = new juce::DynamicObject();
    const juce::var root (plot);
    // The typed path may be relative, so it is resolved against the current folder and reported in
    // full.
    plot->setProperty ("file", fileFromArgument (plotFile).getFullPathName());
    plot->setProperty ("width", width);
    plot->setProperty ("height", height);
    return root;
}
