#include "cli/LoopRendering.h"

#include "cli/OptionChecks.h"

#include "analysis/EngineSpeed.h"
#include "files/OutputFile.h"
#include "files/StagedFiles.h"
#include "session/Bank.h"
#include "session/LoopNames.h"

#include <cmath>
#include <ctime>
#include <limits>

namespace
{
const Choices<LoopMode> loopModes { { "flat", LoopMode::flat }, { "random", LoopMode::randomRegions } };

RenderedInput failure (ExitCode exitCode, const juce::String& message)
{
    RenderedInput failed;
    failed.exitCode = exitCode;
    failed.error = message;
    return failed;
}

juce::String nothingToGenerate (const DetectionResult& result)
{
    return juce::String ("nothing to generate: ") + (result.validCount == 0 ? "no valid region" : "a cycle length of 0");
}

juce::Result planRandomRegionsLoop (const RenderOptions& options, const Session& session, int cycleLength, std::optional<CyclePlan>& plan)
{
    const auto numRegions = (int) session.detection.regions.size();
    RandomRegionsSettings settings;
    settings.count = (int) options.regCount;
    settings.cycleLength = cycleLength;

    for (const auto& read : { readRegionIndex ("--reg-left", options.regLeft, regionIndexRange (numRegions, false), settings.firstRegion),
                              readRegionIndex ("--reg-right", options.regRight, regionIndexRange (numRegions, true), settings.endRegion) })
        if (read.failed())
            return juce::Result::fail (read.getErrorMessage() + " (" + juce::String (numRegions) + " regions)");

    const auto seed = options.seed.value_or ((unsigned int) std::time (nullptr));
    plan = session::planRandomRegions (session, settings, seed);

    if (! plan.has_value())
        return juce::Result::fail ("nothing to generate: the range " + juce::String (settings.firstRegion) + " to " + juce::String (settings.endRegion)
                                   + " (the end excluded) of " + juce::String (numRegions) + " regions, " + juce::String (settings.count)
                                   + " cycles, holds no valid region or no cycle");

    return juce::Result::ok();
}

/** What the loop strings together, as the app's Generate plans it. */
juce::Result planLoop (const RenderOptions& options, const Session& session, int cycleLength, std::optional<CyclePlan>& plan)
{
    if (options.mode == LoopMode::randomRegions)
        return planRandomRegionsLoop (options, session, cycleLength, plan);

    plan = session::planFlat (session, cycleLength);
    return plan.has_value() ? juce::Result::ok() : juce::Result::fail (nothingToGenerate (session.detection));
}

/** One loop into its file, rendered as it is written: exactly what the
    app saves, unless the export settings ask for more. */
juce::Result writeLoopFile (const RenderOptions& options, const Session& session, int cycleLength, const juce::File& file, RenderedLoop& loop)
{
    std::optional<CyclePlan> plan;

    if (const auto planned = planLoop (options, session, cycleLength, plan); planned.failed())
        return planned;

    const auto& settings = options.exportSettings;

    if (const auto written = session::writeLoop (*session.source, session.detection.regions, *plan, session.sampleRate, settings, file, loop.exported); written.failed())
        return written;

    loop.numCycles = plan->numCycles();
    loop.cycleLength = plan->cycleLength;
    loop.resampled = settings.sampleRate.has_value() && *settings.sampleRate != session.sampleRate;
    return juce::Result::ok();
}

/** The cycle length of each loop asked for; an RPM outside what the
    "Reg Lenght" slider allows names itself. */
juce::Result cycleLengthsFor (const RenderOptions& options, const std::vector<LoopRequest>& requests, const Session& session, std::vector<int>& lengths)
{
    const auto& engine = options.detect.engine;

    for (const auto& request : requests)
    {
        if (request.rpm.has_value())
        {
            const auto length = engineSpeed::cycleLengthForRpm (*request.rpm, session.sampleRate, *engine.cylinders, engine.strokes);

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

void RenderOptions::addTo (Subcommand& command)
{
    auto& app = command.app;
    const auto* const group = optionGroups::render;
    detect.addTo (app);
    takeChoice (app.add_option ("--mode", mode, "Flat or Random Regions (default: flat)"), loopModes)->group (group);
    auto* regLength = app.add_option ("--reg-length", regLengths, optionChecks::describeSteps (controls::regLength) + " (default: the median, at most 5000); a list makes one loop each")
                          ->type_name ("N[,N...]")
                          ->delimiter (',')
                          ->multi_option_policy (CLI::MultiOptionPolicy::TakeAll)
                          ->transform (optionChecks::sliderValue (controls::regLength))
                          ->group (group);
    rpmOption = app.add_option ("--rpm", rpms, "one loop for each RPM (needs --cylinders)")
                    ->type_name ("R[,R...]")
                    ->delimiter (',')
                    ->multi_option_policy (CLI::MultiOptionPolicy::TakeAll)
                    ->transform (optionChecks::numberAboveZero (true))
                    ->group (group);
    command.excludeEachOther (rpmOption, regLength, "--rpm and --reg-length both set the cycle length; give one of them");
    rpmOption->needs (detect.engine.cylindersOption);
    app.add_option ("--reg-left", regLeft, "0..regions-1 (default 0)")->type_name ("N")->transform (optionChecks::regionIndex())->group (group);
    app.add_option ("--reg-right", regRight, "0..regions-1 (default: regions-1)")->type_name ("N")->transform (optionChecks::regionIndex())->group (group);
    app.add_option ("--reg-count", regCount, optionChecks::describeRange (controls::regCount))
        ->type_name ("N")
        ->transform (optionChecks::sliderValue (controls::regCount))
        ->group (group);
    addOptional (app, "--seed", seed, "seed for Random Regions (default: the clock)")
        ->type_name ("N")
        ->transform (optionChecks::wholeNumber (0, std::numeric_limits<unsigned int>::max()))
        ->group (group);
    exportOptions.addTo (app);
}

juce::Result RenderOptions::checkMode (const Subcommand& command) const
{
    if (mode == LoopMode::flat)
        if (const auto option = command.firstGiven ({ "--reg-left", "--reg-right", "--reg-count", "--seed" }); ! option.empty())
            return juce::Result::fail (option + " applies to --mode random only: Flat uses every valid region, in order");

    return juce::Result::ok();
}

juce::Result loadAndDetect (const DetectionSettings& settings, const juce::File& input, ChannelsToKeep keep, Session& session)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    if (const auto opened = session::open (session, formats, input, keep); opened.failed())
        return opened;

    if (session.source->getNumSamples() == 0)
        return juce::Result::fail ("no sample frames, nothing to detect: " + input.getFullPathName());

    session::detect (session, settings);
    return juce::Result::ok();
}

std::optional<double> estimatedRpmFor (const EngineOptions& engine, const DetectionResult& result, int sampleRate)
{
    if (! engine.cylinders.has_value() || result.medianLength <= 0)
        return std::nullopt;

    return engineSpeed::rpmForCycleLength (result.medianLength, sampleRate, *engine.cylinders, engine.strokes);
}

std::vector<LoopRequest> loopRequestsFor (const RenderOptions& options)
{
    std::vector<LoopRequest> requests;

    for (const auto rpm : options.rpms)
        requests.push_back ({ rpm, std::nullopt, loopNames::rpmSuffix (rpm) });

    for (const auto length : options.regLengths)
        requests.push_back ({ std::nullopt, length, loopNames::lengthSuffix ((int) length) });

    if (requests.empty())
        requests.push_back ({});

    return requests;
}

std::vector<juce::File> loopTargets (const juce::File& stem, const juce::String& extension, const std::vector<LoopRequest>& requests)
{
    if (requests.size() == 1)
        return { stem.getSiblingFile (stem.getFileName() + extension) };

    std::vector<juce::File> targets;

    for (const auto& request : requests)
        targets.push_back (stem.getSiblingFile (stem.getFileName() + "_" + request.nameSuffix + extension));

    return targets;
}

RenderedInput renderInput (const RenderOptions& options, const juce::File& input, const std::vector<LoopRequest>& requests, const std::vector<juce::File>& targets)
{
    Session session;

    if (const auto loaded = loadAndDetect (options.detect.settings(), input, ChannelsToKeep::all, session); loaded.failed())
        return failure (ExitCode::inputError, loaded.getErrorMessage());

    RenderedInput rendered;
    rendered.estimatedRpm = estimatedRpmFor (options.detect.engine, session.detection, session.sampleRate);
    std::vector<int> lengths;

    if (const auto checked = cycleLengthsFor (options, requests, session, lengths); checked.failed())
        return failure (ExitCode::usageError, checked.getErrorMessage());

    StagedFiles staged;

    for (size_t i = 0; i < requests.size(); ++i)
    {
        const auto file = staged.stage (targets[i]);
        RenderedLoop loop;
        loop.file = targets[i];
        loop.rpm = requests[i].rpm;

        // The temporary file is ours; the user knows the target.
        if (const auto written = writeLoopFile (options, session, lengths[i], file, loop); written.failed())
            return failure (ExitCode::inputError, written.getErrorMessage().isNotEmpty() ? written.getErrorMessage().replace (file.getFullPathName(), targets[i].getFullPathName()) : "cannot write " + targets[i].getFullPathName());

        rendered.loops.push_back (std::move (loop));
    }

    if (! staged.commitAll())
        return failure (ExitCode::inputError, "cannot write " + targets.front().getParentDirectory().getFullPathName());

    return rendered;
}

juce::String describeLoop (const RenderedLoop& loop)
{
    const auto& exported = loop.exported;
    auto text = "Wrote " + juce::String (exported.numChannels) + " channels, " + juce::String (exported.numFrames) + " samples, " + juce::String (loop.numCycles)
                + " cycles of " + juce::String (loop.cycleLength) + " samples";

    if (loop.resampled)
    {
        // Shown to a thousandth of a cent, and never as "-0.000".
        const auto cents = std::round (exported.pitchChangeCents * 1000.0) / 1000.0 + 0.0;
        text << " resampled to " << exported.sampleRate << " Hz (pitch " << (cents >= 0.0 ? "+" : "") << juce::String (cents, 3) << " cents)";
    }

    return text + " to " + loop.file.getFullPathName() + "; seams: worst join " + juce::String (exported.seams.worstJoin, 2) + ", wrap "
           + juce::String (exported.seams.wrap, 2) + ", inside " + juce::String (exported.seams.inside, 2);
}

juce::var loopToJson (const RenderedLoop& loop, const ExportSettings& settings)
{
    const auto& exported = loop.exported;
    auto* object = new juce::DynamicObject();
    const juce::var root (object);
    object->setProperty ("channels", exported.numChannels);
    object->setProperty ("numSamples", exported.numFrames);
    object->setProperty ("cycles", loop.numCycles);
    object->setProperty ("cycleLength", loop.cycleLength);
    object->setProperty ("sampleRate", exported.sampleRate);
    object->setProperty ("output", loop.file.getFullPathName());
    object->setProperty ("format", nameOf (settings.file.format));

    if (settings.file.format != LoopFormat::ogg)
        object->setProperty ("bitsPerSample", settings.file.bitsPerSample);

    if (loop.rpm.has_value())
        object->setProperty ("rpm", *loop.rpm);

    if (loop.resampled)
        object->setProperty ("pitchChangeCents", exported.pitchChangeCents);

    object->setProperty ("seams", seamsToVar (exported.seams));
    return root;
}

juce::var plotToJson (const juce::String& plotFile, int width, int height)
{
    auto* plot = new juce::DynamicObject();
    const juce::var root (plot);
    plot->setProperty ("file", fileFromArgument (plotFile).getFullPathName());
    plot->setProperty ("width", width);
    plot->setProperty ("height", height);
    return root;
}
