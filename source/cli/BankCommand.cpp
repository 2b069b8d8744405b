#include "cli/BankCommand.h"

#include "cli/LoopRendering.h"
#include "plot/BankPlot.h"

namespace
{
const char* const description = "Cuts a bank of loops, one for each RPM asked for, from a recording of an engine\n"
                                "sweeping through its range: each loop from the consecutive cycles where the\n"
                                "engine really ran at that RPM, one tracked firing period apart. Writes\n"
                                "STEM_<R>rpm files (STEM_<R>rpm_on and _off with --off), STEM.bank.json and\n"
                                "STEM.cycles.csv into --output-dir, all or nothing; an RPM the recording never\n"
                                "held is not invented.";

/** Draws the bank's recordings into `target`, staged with the bank. */
BankPlotStage plotStage (const juce::File& target)
{
    return [target] (const BankRecordings& recordings, StagedFiles& staged) {
        std::vector<BankPlotRecording> plotted;

        for (const auto& recording : recordings)
            plotted.push_back ({ recording->load, &recording->planned, recording->session.sampleRate, recording->session.source->getNumSamples() });

        if (writeBankPlot (plotted, staged.stage (target)).failed())
            return juce::Result::fail ("cannot write " + target.getFullPathName());

        return juce::Result::ok();
    };
}
} // namespace

BankCommand::BankCommand (CLI::App& root)
    : Subcommand (root, "bank", description)
{
    const auto* const group = optionGroups::bank;
    app.add_option ("INPUT", input, "the recording of the engine sweeping through its range")->type_name ("");
    addJson (json, "print the bank's JSON instead of text");
    detect.engine.addTo (app);
    detect.addRampCutOptionsTo (app);
    ramp.addRpmsTo (app);
    ramp.addRangeTo (app);
    ramp.rpmOption->needs (detect.engine.cylindersOption);
    excludeEachOther (ramp.rpmOption, ramp.rpmRangeOption, "--rpm and --rpm-range both give the RPMs; give one of them");
    ramp.rpmRangeOption->needs (detect.engine.cylindersOption);
    app.add_option ("--off", offInput, "the matching off-load recording: INPUT is then the on-load one")->type_name ("OFF_INPUT")->group (group);
    ramp.addOutputDirTo (app, group);
    app.add_option ("--name", name, "the loops' name stem (default: INPUT's name)")->type_name ("STEM")->group (group);
    app.add_option ("--plot", plot, "draw the RPM track, the cycles and the cuts into a PNG")->type_name ("FILE.png")->group (group);
    exportOptions.addTo (app);
}

juce::Result BankCommand::checkFileCount (size_t numFiles) const
{
    return numFiles == 1 ? juce::Result::ok() : juce::Result::fail ("bank needs one INPUT file, got " + juce::String ((int) numFiles));
}

juce::Result BankCommand::checkRelatedOptions()
{
    for (const auto& check : { checkFileCount (numFilesGiven()), checkPlotName (plot), ramp.readRequest ("bank", detect, job.request) })
        if (check.failed())
            return check;

    return exportOptions.resolve ({}, job.exportSettings);
}

ExitCode BankCommand::run (std::ostream& out, std::ostream& err, bool)
{
    const auto inputFile = fileFromArgument (input);
    const auto offFile = offInput.empty() ? juce::File() : fileFromArgument (offInput);
    const auto stem = name.empty() ? inputFile.getFileNameWithoutExtension() : fromArgument (name);
    std::optional<BankPlotEntry> plotEntry;
    BankPlotStage stagePlot;

    if (! plot.empty())
    {
        plotEntry = BankPlotEntry { fileFromArgument (plot).getFullPathName(), bankPlotWidth, bankPlotHeight };
        stagePlot = plotStage (fileFromArgument (plot));
    }

    MadeBank made;

    if (const auto madeBank = makeBank (job, inputFile, offFile, fileFromArgument (ramp.outputDir), stem, plotEntry, stagePlot, made); madeBank.failed())
    {
        err << "growlsmith-cli: bank: " << madeBank.getErrorMessage() << "\n";
        return ExitCode::inputError;
    }

    if (json)
        out << bankToJson (made.bank) << "\n";
    else
        for (const auto& line : made.lines)
            out << line << "\n";

    return ExitCode::succeeded;
}

juce::Result checkPlotName (const std::string& plot)
{
    if (! plot.empty() && ! fromArgument (plot).endsWithIgnoreCase (".png"))
        return juce::Result::fail ("--plot writes a PNG: name it FILE.png");

    return juce::Result::ok();
}
