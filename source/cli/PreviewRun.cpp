/*
 * Runs a whole preview from a parsed Command: reads the bank, picks its layers and path, renders,
 * scores, writes and reports. runPreview drives the steps in that order, and each helper returns a
 * juce::Result whose message becomes one line on the error stream. The layers point into the
 * bank's samples, so the bank has to live until rendering and scoring are done. Sound and picture
 * are staged and committed together before anything goes to the output stream. The remaining
 * helpers shape the scores into JSON or a summary line.
 */
#include "cli/PreviewRun.h"

#include "analysis/EngineSpeed.h"
#include "cli/ExitCode.h"
#include "cli/LoopRendering.h"
#include "files/StagedFiles.h"
#include "generation/PreviewScore.h"
#include "plot/PreviewPlot.h"
#include "session/BankFile.h"

#include <cmath>

namespace
{
// runPreview returns a plain int, so the exit codes are converted once here.
constexpr auto succeeded = toInt (ExitCode::succeeded);
constexpr auto inputError = toInt (ExitCode::inputError);
constexpr auto scoresOverGoals = toInt (ExitCode::scoresOverGoals);

// The tracker searches this far beyond the bank's range, so that a loop cut
// at the wrong RPM shows as an error rather than as no track.
constexpr double trackingReach = 1.5;

const char* nameOf (Crossfade law)
{
    return law == Crossfade::linear ? "linear" : "equal-power";
}

// Anything other than off or path reads as "on". The names match what --load accepts, as an error
// message in chooseLayers quotes them after that option.
const char* nameOf (PreviewLoad load)
{
    return load == PreviewLoad::off ? "off" : (load == PreviewLoad::path ? "path" : "on");
}

/** The RPM a loop's cycles stand for exactly, when it differs from the
    bank's RPM only by rounding the cycle to whole samples (at most half a
    sample in 100 at the fastest engines); 0 otherwise, when the loop is
    played at the bank's RPM and any larger mismatch is heard, and scored. */
double cycleRpmOf (const BankFileLoop& loop, const BankFile& bank)
{
    // A relative limit of 1 %: for a bank RPM of 3000, a cycle RPM of 2985 is off by 0.005 and is
    // returned, while 2940 is off by 0.02 and gives 0.
    constexpr double roundingReach = 0.01;

    // Guards the division below against a loop without cycles.
    if (loop.cycles <= 0)
        return 0.0;

    // The cast keeps the fraction of a sample: 1000 samples over 3 cycles are 333.33 each, where
    // integer division would give 333 and shift the RPM.
    const auto cycleRpm = engineSpeed::rpmForCycleLength ((double) loop.numSamples / loop.cycles, loop.sampleRate, bank.cylinders, bank.strokes);
    return std::abs (cycleRpm / loop.rpm - 1.0) <= roundingReach ? cycleRpm : 0.0;
}

/** The loops of the loads asked for, as the renderer takes them: the
    on-load layer first. */
juce::Result chooseLayers (const BankFile& bank, PreviewLoad load, std::vector<PreviewLayer>& layers)
{
    // A layer stores the address of each loop's samples, not a copy, so `bank` must outlive the
    // layers and its loops must not move.
    const auto layerOf = [&bank] (const juce::String& name) {
        PreviewLayer layer;

        for (const auto* loop : bank.loopsOf (name))
            layer.push_back ({ loop->rpm, cycleRpmOf (*loop, bank), &loop->samples, loop->sampleRate });

        return layer;
    };

    if (! bank.hasLoads())
    {
        // A bank with one load plays as "on", the default, so a plain bank needs no --load; the
        // other two choices need layers it does not have.
        if (load != PreviewLoad::on)
            return juce::Result::fail (bank.file.getFullPathName() + " has one load only; --load " + nameOf (load) + " needs an on-load and an off-load bank");

        layers.push_back (layerOf ({}));
        return juce::Result::ok();
    }

    // The two conditions cover three choices: "on" adds the first layer, "off" the second, and
    // "path" both. The order matters, since runPreview takes the sample rate and the scoring
    // reference from the front layer.
    if (load != PreviewLoad::off)
        layers.push_back (layerOf ("on"));

    if (load != PreviewLoad::on)
        layers.push_back (layerOf ("off"));

    return juce::Result::ok();
}

/** The path asked for, within the bank's range (held at its ends with
    --clamp). */
juce::Result choosePath (const Command& command, const BankFile& bank, RpmPath& path)
{
    // A path file wins over a sweep, and without either the path runs across the bank's whole
    // range and back.
    if (command.pathFile.isNotEmpty())
    {
        const auto file = fileFromArgument (command.pathFile);

        if (! file.existsAsFile())
            return juce::Result::fail (file.getFullPathName() + " does not exist");

        // The parser sees only text, so the file's name is put in front of its message here.
        if (const auto parsed = parseRpmPath (file.loadFileAsString(), path); parsed.failed())
            return juce::Result::fail (file.getFullPathName() + ": " + parsed.getErrorMessage());
    }
    else if (command.sweep.has_value())
    {
        path = RpmPath::sweep (command.sweep->first, command.sweep->second, command.previewSeconds);
    }
    else
    {
        path = RpmPath::upAndDown (bank.lowestRpm(), bank.highestRpm(), command.previewSeconds);
    }

    // The tracker needs a window's worth of sound, and the scores leave out
    // the path's first and last quarter second.
    constexpr double shortestPath = 1.0;

    // Applies to every source of the path, so a short CSV is refused just like --seconds 0.5,
    // before any rendering.
    if (path.duration() < shortestPath)
        return juce::Result::fail ("the path lasts " + juce::String (path.duration()) + " s; a preview needs at least 1 s to be scored");

    const auto low = bank.lowestRpm(), high = bank.highestRpm();

    // For a bank from 1000 to 6000 rpm, a path from 800 to 6500 fails here, or with --clamp has
    // its ends held at 1000 and 6000. Either way, a path that leaves this function successfully
    // stays within the bank's range.
    if (path.lowestRpm() < low || path.highestRpm() > high)
    {
        if (! command.clamp)
            return juce::Result::fail ("the path goes from " + juce::String (path.lowestRpm()) + " to " + juce::String (path.highestRpm()) + " rpm, beyond the bank's "
                                       + juce::String (low) + " to " + juce::String (high) + " rpm; --clamp holds it at the ends");

        path = path.clampedTo (low, high);
    }

    return juce::Result::ok();
}

// The var takes shared ownership of the new object at once, so nothing has to be deleted; `object`
// is just a handle for filling it.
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

// Goals carry the same units as the scores they limit, so a reader of the JSON can compare them
// directly.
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

// Builds one tree under `root`: each nested object is owned by the property or array it is put
// into. The property names are what scripts read, so renaming one breaks them even though this
// code still compiles.
juce::String scoreToJson (const Command& command, const juce::File& output, const RpmPath& path, int sampleRate, const PreviewScore& score, const PreviewGoals& goals)
{
    auto* object = new juce::DynamicObject();
    const juce::var root (object);
    object->setProperty ("output", output.getFullPathName());
    object->setProperty ("seconds", path.duration());
    object->setProperty ("sampleRate", sampleRate);
    object->setProperty ("crossfade", nameOf (command.crossfade));
    object->setProperty ("load", nameOf (command.loadLayers));
    object->setProperty ("lowestRpm", path.lowestRpm());
    object->setProperty ("highestRpm", path.highestRpm());

    // Worst values come with the second at which they occur, so that the spot can be found in the
    // preview.
    auto* tracking = new juce::DynamicObject();
    tracking->setProperty ("medianPercent", score.medianTrackingPercent);
    tracking->setProperty ("worst100msPercent", score.worstTrackingPercent);
    tracking->setProperty ("worst100msAt", score.worstTrackingSeconds);
    object->setProperty ("tracking", tracking);

    auto* loudness = new juce::DynamicObject();
    loudness->setProperty ("largestStepDb", score.largestStepDecibels);
    loudness->setProperty ("largestStepAt", score.largestStepSeconds);
    loudness->setProperty ("deepestDipDb", score.deepestDipDecibels);
    object->setProperty ("loudness", loudness);

    juce::Array<juce::var> levels;

    // One entry for each scored level; worstLevelDb after the list sums them up in a single
    // number.
    for (const auto& level : score.levels)
    {
        auto* entry = new juce::DynamicObject();
        entry->setProperty ("rpm", level.rpm);
        entry->setProperty ("loudness", level.loudness);
        entry->setProperty ("offTheLineDb", level.offTheLine);
        levels.add (entry);
    }

    object->setProperty ("levels", levels);
    object->setProperty ("worstLevelDb", score.worstLevelDecibels);

    juce::Array<juce::var> timbres;

    for (const auto& timbre : score.timbres)
    {
        // The offset is in cents here, unlike the decibels of the levels above, and the key says
        // so.
        auto* entry = new juce::DynamicObject();
        entry->setProperty ("rpm", timbre.rpm);
        entry->setProperty ("centroidOverFiring", timbre.centroidOverFiring);
        entry->setProperty ("offTheLineCents", timbre.offTheLine);
        timbres.add (entry);
    }

    object->setProperty ("timbre", timbres);
    object->setProperty ("worstTimbreCents", score.worstTimbreCents);

    // Clicks are an object rather than a number because the count is given together with the
    // thresholds it was judged by.
    auto* clicks = new juce::DynamicObject();
    clicks->setProperty ("count", score.clicks);
    juce::Array<juce::var> thresholds;

    for (const auto threshold : score.clickThresholds)
        thresholds.add (threshold);

    clicks->setProperty ("thresholds", thresholds);
    object->setProperty ("clicks", clicks);

    juce::Array<juce::var> zones;

    for (const auto& zone : score.zones)
        zones.add (zoneToJson (zone));

    object->setProperty ("zones", zones);
    object->setProperty ("goals", goalsToJson (goals));

    // Holds the names of the scores that missed their goals, and is written as an empty array when
    // there are none.
    juce::Array<juce::var> over;

    for (const auto& name : score.scoresOverGoals (goals))
        over.add (name);

    object->setProperty ("overGoals", over);

    // The key is left out altogether when no picture was asked for.
    if (command.plotFile.isNotEmpty())
        object->setProperty ("plot", plotToJson (command.plotFile, previewPlotWidth, previewPlotHeight));

    // The false asks for JSON spread over several lines instead of one.
    return juce::JSON::toString (root, false);
}

// Two flagged zones give "; flagged zones (rpm): 1000-2000, 3000-4000". Without any the text is
// empty, so summaryLine can append it unconditionally.
juce::String describeFlaggedZones (const PreviewScore& score)
{
    juce::StringArray flagged;

    for (const auto& zone : score.zones)
        if (zone.flagged)
            flagged.add (juce::String (zone.lowerRpm) + "-" + juce::String (zone.upperRpm));

    return flagged.isEmpty() ? juce::String() : "; flagged zones (rpm): " + flagged.joinIntoString (", ");
}

// The second argument of juce::String is the number of decimals, so a duration of 10 prints as
// "10.00". The part after the colon either confirms all goals or lists the missed ones.
juce::String summaryLine (const juce::File& output, const RpmPath& path, const PreviewScore& score, const PreviewGoals& goals)
{
    const auto over = score.scoresOverGoals (goals);
    return "Wrote " + juce::String (path.duration(), 2) + " s from " + juce::String (path.lowestRpm()) + " to " + juce::String (path.highestRpm()) + " rpm to "
           + output.getFullPathName() + "; tracking " + juce::String (score.medianTrackingPercent, 2) + " % (worst 100 ms "
           + juce::String (score.worstTrackingPercent, 2) + " % at " + juce::String (score.worstTrackingSeconds, 2) + " s), loudness step "
           + juce::String (score.largestStepDecibels, 2) + " dB, dip " + juce::String (score.deepestDipDecibels, 2) + " dB, level "
           + juce::String (score.worstLevelDecibels, 2) + " dB, timbre " + juce::String (score.worstTimbreCents, 1) + " cents, clicks " + juce::String (score.clicks) + ": "
           + (over.isEmpty() ? juce::String ("every score within its goal") : "over its goal: " + over.joinIntoString (", ")) + describeFlaggedZones (score);
}
} // namespace

// Returns the exit code of the process: inputError for any step that fails, scoresOverGoals only
// when asked to fail on issues, and succeeded otherwise.
int runPreview (const Command& command, std::ostream& out, std::ostream& err)
{
    // Writes the message and yields the exit code in one go, so each failing step can return its
    // result directly.
    const auto fail = [&err] (const juce::String& message) {
        err << "growlsmith-cli: preview: " << message << "\n";
        return inputError;
    };

    BankFile bank;

    if (const auto read = readBankFile (fileFromArgument (command.input), bank); read.failed())
        return fail (read.getErrorMessage());

    std::vector<PreviewLayer> layers;

    if (const auto chosen = chooseLayers (bank, command.loadLayers, layers); chosen.failed())
        return fail (chosen.getErrorMessage());

    RpmPath path;

    if (const auto chosen = choosePath (command, bank, path); chosen.failed())
        return fail (chosen.getErrorMessage());

    PreviewSettings settings;
    // Falls back to the rate of the first loop in the front layer, so that layer must hold at
    // least one loop.
    settings.sampleRate = command.exportSettings.sampleRate.value_or (layers.front().front().sampleRate);
    settings.crossfade = command.crossfade;
    const auto preview = renderPreview (layers, path, settings);

    const PreviewGoals goals;
    // A bank from 1000 to 6000 rpm is searched from about 667 to 9000 rpm.
    const EngineSpeedRange range { bank.cylinders, bank.strokes, bank.lowestRpm() / trackingReach, bank.highestRpm() * trackingReach };
    // Scored against the front layer: the on-load loops where both layers play, the off-load ones
    // with --load off.
    const auto score = scorePreview (preview, path, layers.front(), settings.sampleRate, range, goals);

    // Rendered at the rate asked for already: written as it is.
    auto exportSettings = command.exportSettings;
    // Cleared on a local copy, since the command is const; the rate still reaches exportLoop as
    // the signal's own.
    exportSettings.sampleRate.reset();
    const auto output = fileFromArgument (command.output);
    StagedFiles staged;
    ExportedLoop exported;

    const auto stagedOutput = staged.stage (output);

    // The message would name the staged file, so the path the user typed is put in its place.
    if (const auto written = exportLoop (preview.signal, { 0 }, settings.sampleRate, exportSettings, stagedOutput, exported); written.failed())
        return fail (written.getErrorMessage().replace (stagedOutput.getFullPathName(), output.getFullPathName()));

    if (command.plotFile.isNotEmpty())
    {
        const auto plot = fileFromArgument (command.plotFile);
        // Keeps the addresses of `path` and `score`, which live until this function returns.
        const PreviewPlotContext context { &path, &score, goals, settings.sampleRate, bank.cylinders, bank.strokes };

        if (writePreviewPlot (preview, context, staged.stage (plot)).failed())
            return fail ("cannot write " + plot.getFullPathName());
    }

    // Until this succeeds nothing has been put under the requested names, so every failure above
    // returns without a commit.
    if (! staged.commitAll())
        return fail ("cannot write " + output.getFullPathName());

    if (command.json)
        out << scoreToJson (command, output, path, settings.sampleRate, score, goals) << "\n";
    else
        out << summaryLine (output, path, score, goals) << "\n";

    // Decided after the files and the report are out, so failing on issues still leaves both for
    // inspection.
    return command.failOnIssues && ! score.withinGoals (goals) ? scoresOverGoals : succeeded;
}
