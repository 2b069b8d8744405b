#include "cli/PreviewCommand.h"
#include "session/Reports.h"

#include "cli/BankCommand.h"
#include "cli/LoopRendering.h"
#include "cli/OptionChecks.h"
#include "generation/PreviewScore.h"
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

template <typename Value>
juce::String nameIn (const Choices<Value>& choices, Value value)
{
    for (const auto& [name, chosen] : choices)
        if (chosen == value)
            return name;

    return {};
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

    if (exportOptions.player.has_value())
        return juce::Result::fail ("--for does not apply to a preview: it is not a loop");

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
        judgeAgainstTheRecording (preview, load);
        renderAndScore (layers, preview);
        done = writePreview (preview, exportSettings, fileFromArgument (output), plot.empty() ? juce::File() : fileFromArgument (plot));
    }

    if (done.failed())
    {
        err << "growlsmith-cli: preview: " << done.getErrorMessage() << "\n";
        return ExitCode::inputError;
    }

    const auto outputFile = fileFromArgument (output);
    const auto plotEntry = plot.empty() ? juce::var() : plotToJson (fileFromArgument (plot), previewPlotWidth, previewPlotHeight);
    out << (json ? scoreToJson (preview, { outputFile, nameIn (crossfades, crossfade), nameIn (loads, load), plotEntry }) : summaryLine (preview, outputFile)) << "\n";
    return failOnIssues && ! preview.score.withinGoals (preview.goals) ? ExitCode::scoresOverGoals : ExitCode::succeeded;
}
