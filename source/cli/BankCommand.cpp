#include "cli/BankCommand.h"

#include "cli/LoopRendering.h"
#include "cli/OptionChecks.h"
#include "plot/BankPlot.h"
#include "session/LoopNames.h"

namespace
{
const char* const description = "Cuts a bank of loops, one for each RPM asked for, from a recording of an engine\n"
                                "sweeping through its range: each loop from the consecutive cycles where the\n"
                                "engine really ran at that RPM, one tracked firing period apart. Writes\n"
                                "STEM_<R>rpm files (STEM_<R>rpm_on and _off with --off), STEM.bank.json,\n"
                                "STEM.cycles.csv and STEM.crossfades.csv (each loop's RPM region, fades and\n"
                                "pitch, for middleware) into --output-dir, all or nothing; an RPM the recording\n"
                                "never held is not invented. --anchor holds the track where it lost the engine;\n"
                                "--from makes a bank again from its STEM.bank.json, corrections and all, as\n"
                                "Growlsmith Bank saves it.";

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
    app.add_option ("--anchor", anchors, "hold INPUT's tracked speed to RPM at TIME seconds, where the tracker lost the engine (repeatable)")
        ->type_name ("TIME:RPM")
        ->multi_option_policy (CLI::MultiOptionPolicy::TakeAll)
        ->transform (optionChecks::timeAndRpm())
        ->group (group);
    app.add_option ("--off-anchor", offAnchors, "the same for the off-load recording (repeatable)")
        ->type_name ("TIME:RPM")
        ->multi_option_policy (CLI::MultiOptionPolicy::TakeAll)
        ->transform (optionChecks::timeAndRpm())
        ->group (group)
        ->needs ("--off");
    app.add_option ("--from", fromBank, "make again the bank BANK.bank.json describes: its recordings, settings, RPMs and corrections")
        ->type_name ("BANK.bank.json")
        ->group (group);
    exportOptions.addTo (app);
}

juce::Result BankCommand::checkFileCount (size_t numFiles) const
{
    if (given ("--from"))
        return numFiles == 0 ? juce::Result::ok() : juce::Result::fail ("bank --from takes no INPUT: the bank names its recordings");

    return numFiles == 1 ? juce::Result::ok() : juce::Result::fail ("bank needs one INPUT file, got " + juce::String ((int) numFiles));
}

juce::Result BankCommand::checkRelatedOptions()
{
    if (given ("--from"))
        return checkRemake();

    for (const auto& check : { checkFileCount (numFilesGiven()), checkPlotName (plot), ramp.readRequest ("bank", detect, job.request), readAnchors() })
        if (check.failed())
            return check;

    return exportOptions.resolve ({}, job.exportSettings);
}

juce::Result BankCommand::readAnchors()
{
    const auto& range = job.request.range;
    const auto load = offInput.empty() ? juce::String() : juce::String ("on");

    for (const auto& [typed, anchorLoad, option] : { std::tuple (&anchors, load, "--anchor"), std::tuple (&offAnchors, juce::String ("off"), "--off-anchor") })
    {
        for (const auto& text : *typed)
        {
            const auto anchor = anchorAt (text);

            if (anchor.rpm < range.minRpm || anchor.rpm > range.maxRpm)
                return juce::Result::fail (juce::String (option) + " " + fromArgument (text) + " lies outside the range tracked, " + juce::String (range.minRpm) + " to "
                                           + juce::String (range.maxRpm) + " rpm");

            job.request.corrections.anchors.push_back ({ anchorLoad, anchor });
        }
    }

    return juce::Result::ok();
}

juce::Result BankCommand::checkRemake() const
{
    if (const auto count = checkFileCount (numFilesGiven()); count.failed())
        return count;

    // The bank gives every setting; two sources for one would disagree.
    for (const auto* option : app.get_options())
        if (option->count() > 0 && ! option->check_name ("--from") && ! option->check_name ("--output-dir") && ! option->check_name ("--name")
            && ! option->check_name ("--plot") && ! option->check_name ("--json"))
            return juce::Result::fail ("--from takes every setting from the bank: give " + juce::String (option->get_name()) + " to a new bank, not with --from");

    if (ramp.outputDir.empty())
        return juce::Result::fail ("bank needs --output-dir DIR");

    return checkPlotName (plot);
}

juce::Result BankCommand::readRemade (juce::File& inputFile, juce::File& offFile, juce::String& defaultStem)
{
    const auto bankFile = fileFromArgument (fromBank);
    Bank described;

    if (const auto read = readBankDescription (bankFile, described); read.failed())
        return read;

    const auto* off = described.recordingOf ("off");
    const auto* on = off != nullptr ? described.recordingOf ("on") : described.recordingOf ({});

    if (on == nullptr || described.recordings.size() != (off != nullptr ? 2u : 1u))
        return juce::Result::fail (bankFile.getFullPathName() + " is not a bank: its recordings are not one, or an on-load and an off-load one");

    inputFile = juce::File (on->input);
    offFile = off != nullptr ? juce::File (off->input) : juce::File();
    defaultStem = loopNames::stemOfBankFile (bankFile);
    job.request = described.request;
    job.exportSettings = described.exportSettings;
    return juce::Result::ok();
}

ExitCode BankCommand::run (std::ostream& out, std::ostream& err, bool)
{
    auto inputFile = fileFromArgument (input);
    auto offFile = offInput.empty() ? juce::File() : fileFromArgument (offInput);
    auto defaultStem = inputFile.getFileNameWithoutExtension();

    if (! fromBank.empty())
    {
        if (const auto read = readRemade (inputFile, offFile, defaultStem); read.failed())
        {
            err << "growlsmith-cli: bank: " << read.getErrorMessage() << "\n";
            return ExitCode::inputError;
        }
    }

    const auto stem = name.empty() ? defaultStem : fromArgument (name);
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
