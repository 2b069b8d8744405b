#include "cli/PreviewCommand.h"

#include "analysis/PreviewScore.h"
#include "cli/BankCommand.h"
#include "cli/LoopRendering.h"
#include "cli/OptionChecks.h"
#include "files/StagedFiles.h"
#include "plot/PreviewPlot.h"

namespace
{
const char* const description = "Plays a bank along an RPM path as a game engine does, writes it to OUTPUT and\n"
                                "scores what a player would hear: RPM tracking, loudness steps and dips in the\n"
                                "crossfades, each loop's level against its neighbours', and clicks, overall and\n"
                                "between each pair of neighbouring loops. Exits 0 when it wrote OUTPUT,\n"
                                "whatever the scores, unless --fail-on-issues.";

const Choices<Crossfade> crossfades { { "equal-power", Crossfade::equalPower }, { "linear", Crossfade::linear } };
const Choices<PreviewLoad> loads { { "on", PreviewLoad::on }, { "off", PreviewLoad::off }, { "path", PreviewLoad::path } };

// The tracker searches this far beyond the bank's range, so that a loop cut
// at the wrong RPM shows as an error rather than as no track.
constexpr double trackingReach = 1.5;

template <typename Value>
juce::String nameIn (const Choices<Value>& choices, Value value)
{
    for (const auto& [name, chosen] : choices)
        if (chosen == value)
            return name;

    return {};
}

juce::var zoneToJson (const PreviewZoneScore& zone)
{
    auto* object = new juce::DynamicObject();
    const juce::var root (object);
    object->setProperty ("lowerRpm", zone.lowerRpm);
    object->setProperty ("upperRpm", zone.upperRpm);
    object->setProperty ("lowerPitchCents", zone.lowerPitchCents);
    object->setProperty ("upperPitchCents", zone.upperPitchCents);
    object->setProperty ("medianTrackingPercent", zone.medianTrackingPercent);
    object->setProperty ("worstTrackingPercent", zone.worstTrackingPercent);
    object->setProperty ("largestStepDb", zone.largestStepDecibels);
    object->setProperty ("deepestDipDb", zone.deepestDipDecibels);
    object->setProperty ("clicks", zone.clicks);
    object->setProperty ("flagged", zone.flagged);
    return root;
}

juce::var goalsToJson (const PreviewGoals& goals)
{
    auto* object = new juce::DynamicObject();
    const juce::var root (object);
    object->setProperty ("trackingPercent", goals.trackingPercent);
    object->setProperty ("stepDb", goals.stepDecibels);
    object->setProperty ("dipDb", goals.dipDecibels);
    object->setProperty ("levelDb", goals.levelDecibels);
    object->setProperty ("timbreCents", goals.timbreCents);
    object->setProperty ("clicks", goals.clicks);
    return root;
}

juce::var trackingToJson (const PreviewScore& score)
{
    auto* tracking = new juce::DynamicObject();
    tracking->setProperty ("medianPercent", score.medianTrackingPercent);
    tracking->setProperty ("worst100msPercent", score.worstTrackingPercent);
    tracking->setProperty ("worst100msAt", score.worstTrackingSeconds);
    return tracking;
}

juce::var loudnessToJson (const PreviewScore& score)
{
    auto* loudness = new juce::DynamicObject();
    loudness->setProperty ("largestStepDb", score.largestStepDecibels);
    loudness->setProperty ("largestStepAt", score.largestStepSeconds);
    loudness->setProperty ("deepestDipDb", score.deepestDipDecibels);
    return loudness;
}

juce::var levelsToJson (const PreviewScore& score)
{
    juce::Array<juce::var> levels;

    for (const auto& level : score.levels)
    {
        auto* entry = new juce::DynamicObject();
        entry->setProperty ("rpm", level.rpm);
        entry->setProperty ("loudness", level.loudness);
        entry->setProperty ("offTheLineDb", level.offTheLine);
        levels.add (entry);
    }

    return levels;
}

juce::var timbresToJson (const PreviewScore& score)
{
    juce::Array<juce::var> timbres;

    for (const auto& timbre : score.timbres)
    {
        auto* entry = new juce::DynamicObject();
        entry->setProperty ("rpm", timbre.rpm);
        entry->setProperty ("centroidOverFiring", timbre.centroidOverFiring);
        entry->setProperty ("offTheLineCents", timbre.offTheLine);
        timbres.add (entry);
    }

    return timbres;
}

juce::var clicksToJson (const PreviewScore& score)
{
    auto* clicks = new juce::DynamicObject();
    clicks->setProperty ("count", score.clicks);
    juce::Array<juce::var> thresholds;

    for (const auto threshold : score.clickThresholds)
        thresholds.add (threshold);

    clicks->setProperty ("thresholds", thresholds);
    return clicks;
}

juce::var zonesToJson (const PreviewScore& score)
{
    juce::Array<juce::var> zones;

    for (const auto& zone : score.zones)
        zones.add (zoneToJson (zone));

    return zones;
}

juce::var overGoalsToJson (const PreviewScore& score, const PreviewGoals& goals)
{
    juce::Array<juce::var> over;

    for (const auto& name : score.scoresOverGoals (goals))
        over.add (name);

    return over;
}

juce::String describeFlaggedZones (const PreviewScore& score)
{
    juce::StringArray flagged;

    for (const auto& zone : score.zones)
        if (zone.flagged)
            flagged.add (juce::String (zone.lowerRpm) + "-" + juce::String (zone.upperRpm));

    return flagged.isEmpty() ? juce::String() : "; flagged zones (rpm): " + flagged.joinIntoString (", ");
}

juce::String summaryLine (const juce::File& output, const RpmPath& path, const PreviewScore& score, const PreviewGoals& goals)
{
    const auto over = score.scoresOverGoals (goals);
    return "Wrote " + juce::String (path.duration(), 2) + " s from " + juce::String (path.lowestRpm()) + " to " + juce::String (path.highestRpm()) + " rpm to "
           + output.getFullPathName() + "; tracking " + juce::String (score.medianTrackingPercent, 2) + " % (worst 100 ms "
           + juce::String (score.worstTrackingPercent, 2) + " % at " + juce::String (score.worstTrackingSeconds, 2) + " s), loudness step "
           + juce::String (score.largestStepDecibels, 2) + " dB, dip " + juce::String (score.deepestDipDecibels, 2) + " dB, level "
           + juce::String (score.worstLevelDecibels, 2) + " dB, timbre " + juce::String (score.worstTimbreCents, 1) + " cents, clicks " + juce::String (score.clicks)
           + ": " + (over.isEmpty() ? juce::String ("every score within its goal") : "over its goal: " + over.joinIntoString (", ")) + describeFlaggedZones (score);
}

/** A bank played along its path and scored, before anything is written. */
struct ScoredPreview
{
    Bank bank;
    RpmPath path;
    PreviewSettings settings;
    RenderedPreview rendered;
    PreviewScore score;
    PreviewGoals goals;
};

/** What the JSON names beside the scores. */
struct PreviewNames
{
    juce::File output;
    juce::String crossfade, load, plot;
};

juce::String scoreToJson (const ScoredPreview& preview, const PreviewNames& names)
{
    const auto& score = preview.score;
    auto* object = new juce::DynamicObject();
    const juce::var root (object);
    object->setProperty ("output", names.output.getFullPathName());
    object->setProperty ("seconds", preview.path.duration());
    object->setProperty ("sampleRate", preview.settings.sampleRate);
    object->setProperty ("crossfade", names.crossfade);
    object->setProperty ("load", names.load);
    object->setProperty ("lowestRpm", preview.path.lowestRpm());
    object->setProperty ("highestRpm", preview.path.highestRpm());
    object->setProperty ("tracking", trackingToJson (score));
    object->setProperty ("loudness", loudnessToJson (score));
    object->setProperty ("levels", levelsToJson (score));
    object->setProperty ("worstLevelDb", score.worstLevelDecibels);
    object->setProperty ("timbre", timbresToJson (score));
    object->setProperty ("worstTimbreCents", score.worstTimbreCents);
    object->setProperty ("clicks", clicksToJson (score));
    object->setProperty ("zones", zonesToJson (score));
    object->setProperty ("goals", goalsToJson (preview.goals));
    object->setProperty ("overGoals", overGoalsToJson (score, preview.goals));

    if (names.plot.isNotEmpty())
        object->setProperty ("plot", plotToJson (names.plot, previewPlotWidth, previewPlotHeight));

    return juce::JSON::toString (root, false);
}

/** Plays the layers along the path at the rate asked for, and scores it. */
void renderAndScore (const std::vector<PreviewLayer>& layers, ScoredPreview& preview)
{
    const auto& bank = preview.bank;
    preview.rendered = renderPreview (layers, preview.path, preview.settings);
    const EngineSpeedRange range { bank.cylinders(), bank.strokes(), bank.lowestRpm() / trackingReach, bank.highestRpm() * trackingReach };
    preview.score = scorePreview (preview.rendered, preview.path, layers.front(), preview.settings.sampleRate, range, preview.goals);
}

/** The preview into `output`, and its picture into `plot` when one is named,
    both or neither. */
juce::Result writePreview (const ScoredPreview& preview, ExportSettings settings, const juce::File& output, const juce::File& plot)
{
    // Rendered at the rate asked for already: written as it is.
    settings.sampleRate.reset();
    StagedFiles staged;
    ExportedLoop exported;
    const auto stagedOutput = staged.stage (output);

    if (const auto written = exportLoop (preview.rendered.signal, { 0 }, preview.settings.sampleRate, settings, stagedOutput, exported); written.failed())
        return juce::Result::fail (written.getErrorMessage().replace (stagedOutput.getFullPathName(), output.getFullPathName()));

    if (plot != juce::File())
    {
        const PreviewPlotContext context { &preview.path, &preview.score, preview.goals, preview.settings.sampleRate, preview.bank.cylinders(), preview.bank.strokes() };

        if (writePreviewPlot (preview.rendered, context, staged.stage (plot)).failed())
            return juce::Result::fail ("cannot write " + plot.getFullPathName());
    }

    return staged.commitAll() ? juce::Result::ok() : juce::Result::fail ("cannot write " + output.getFullPathName());
}
} // namespace

PreviewCommand::PreviewCommand (CLI::App& root)
    : Subcommand (root, "preview", description)
{
    const auto* const group = optionGroups::preview;
    app.add_option ("INPUT", input, "the bank: STEM.bank.json, with its loops beside it")->type_name ("");
    app.add_option ("OUTPUT", output, "the preview's file; .flac or .ogg choose that format")->type_name ("");
    addJson (json, "print the scores as JSON instead of the summary line");
    auto* sweepOption = app.add_option ("--sweep", sweep, "a straight sweep of the RPM (default: the bank's range, up and back down)")
                            ->type_name ("FROM:TO")
                            ->transform (optionChecks::rpmSweep())
                            ->group (group);
    auto* secondsOption = app.add_option ("--seconds", pathRequest.seconds, "the sweep's length (default 10)")->type_name ("S")->transform (optionChecks::numberAboveZero())->group (group);
    auto* pathOption = app.add_option ("--path", path, "the RPM over time instead: time,rpm[,load] lines")->type_name ("FILE.csv")->group (group);
    excludeEachOther (sweepOption, pathOption, "--sweep and --path both give the path; give one of them");
    excludeEachOther (secondsOption, pathOption, "--seconds is the sweep's length; a --path has its own times");
    takeChoice (app.add_option ("--crossfade", crossfade, "how two loops share the sound between their RPMs (default equal-power)"), crossfades)->group (group);
    takeChoice (app.add_option ("--load", load, "which loads of a matched bank play; path: the CSV's third column (default on)"), loads)->group (group);
    app.add_option ("--plot", plot, "draw a spectrogram with the path, the zones and any flagged one into a PNG")->type_name ("FILE.png")->group (group);
    app.add_flag ("--fail-on-issues", failOnIssues, "exit 3 when any score is over its goal (the file is still written)")->group (group);
    app.add_flag ("--clamp", pathRequest.clamp, "hold a path beyond the bank's range at its ends, instead of refusing it")->group (group);
    exportOptions.addTo (app);
    app.footer ("Exit codes: 0 the preview was written, whatever its scores; 3 with --fail-on-issues\n"
                "when a score is over its goal; 1 the bank, its loops or the path cannot be used,\n"
                "or the output not written (nothing is written); 2 a usage error. Errors are one\n"
                "line on stderr.");
}

juce::Result PreviewCommand::checkFileCount (size_t numFiles) const
{
    return numFiles == 2 ? juce::Result::ok() : juce::Result::fail ("preview needs an INPUT and an OUTPUT file, got " + juce::String ((int) numFiles));
}

juce::Result PreviewCommand::checkRelatedOptions()
{
    if (const auto count = checkFileCount (numFilesGiven()); count.failed())
        return count;

    if (! sweep.empty())
        pathRequest.sweep = sweepEnds (sweep);

    if (! path.empty())
        pathRequest.pathFile = fileFromArgument (path);

    if (const auto plotName = checkPlotName (plot); plotName.failed())
        return plotName;

    if (load == PreviewLoad::path && path.empty())
        return juce::Result::fail ("--load path takes the load from --path FILE.csv");

    if (exportOptions.loopPoints)
        return juce::Result::fail ("--loop-points does not apply to a preview: it is not a loop");

    return exportOptions.resolve (fromArgument (output), exportSettings);
}

ExitCode PreviewCommand::run (std::ostream& out, std::ostream& err, bool)
{
    ScoredPreview preview;
    std::vector<PreviewLayer> layers;
    auto done = readBank (fileFromArgument (input), preview.bank);

    if (done.wasOk())
        done = chooseLayers (preview.bank, load, layers);

    if (done.wasOk())
        done = choosePath (pathRequest, preview.bank, preview.path);

    if (done.wasOk())
    {
        preview.settings.sampleRate = exportSettings.sampleRate.value_or (layers.front().front().sampleRate);
        preview.settings.crossfade = crossfade;
        renderAndScore (layers, preview);
        done = writePreview (preview, exportSettings, fileFromArgument (output), plot.empty() ? juce::File() : fileFromArgument (plot));
    }

    if (done.failed())
    {
        err << "growlsmith-cli: preview: " << done.getErrorMessage() << "\n";
        return ExitCode::inputError;
    }

    const PreviewNames names { fileFromArgument (output), nameIn (crossfades, crossfade), nameIn (loads, load), fromArgument (plot) };
    out << (json ? scoreToJson (preview, names) : summaryLine (names.output, preview.path, preview.score, preview.goals)) << "\n";
    return failOnIssues && ! preview.score.withinGoals (preview.goals) ? ExitCode::scoresOverGoals : ExitCode::succeeded;
}
