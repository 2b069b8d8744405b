/*
 * Runs detection on one recording and prints the result as text or JSON. The constructor binds the
 * options to members that CLI11 fills later, so the checks and the run are meaningful only after
 * parsing. The run loads and detects through the function rendering also uses, then formats the
 * session it filled.
 */
#include "cli/DetectCommand.h"
#include "session/Reports.h"

#include "cli/LoopRendering.h"

#include <cmath>

namespace
{
const char* const description = "Cuts INPUT into engine cycles and validates them as the app's Detect does,\n"
                                "then prints the five result lines the app shows. With --cylinders it adds\n"
                                "an RPM estimate, taking one cycle to be one firing:\n"
                                "RPM = 30 x strokes x (sample rate / median length) / cylinders.";

} // namespace

DetectCommand::DetectCommand (CLI::App& root)
    : Subcommand (root, "detect", description)
{
    // A name without dashes makes this positional; the empty type name keeps CLI11 from printing a
    // type beside it in the help.
    app.add_option ("INPUT", input, inputFileDescription)->type_name ("");
    addJson (json, "print JSON instead of text");
    detect.addTo (app);
}

juce::Result DetectCommand::checkRelatedOptions()
{
    return checkFileCount (numFilesGiven());
}

juce::Result DetectCommand::checkFileCount (size_t numFiles) const
{
    return numFiles == 1 ? juce::Result::ok() : juce::Result::fail ("detect needs one INPUT file, got " + juce::String ((int) numFiles));
}

ExitCode DetectCommand::run (std::ostream& out, std::ostream& err, bool)
{
    Session session;

    // Only the first channel is kept, since no audio is written here; rendering keeps them all.
    if (const auto loaded = loadAndDetect (detect.settings(), fileFromArgument (input), ChannelsToKeep::firstOnly, session); loaded.failed())
    {
        err << "growlsmith-cli: " << loaded.getErrorMessage() << "\n";
        return ExitCode::inputError;
    }

    const auto estimatedRpm = estimatedRpmFor (detect.engine.kind(), session.detection, session.sampleRate);

    // Everything is formatted before anything is written, so a failure can
    // never leave half a report on stdout.
    auto text = json ? detectionToJson (session, estimatedRpm) + "\n" : detectionLines (session.detection);

    // JSON already carries the estimate. The line depends on the cylinders being given, not on an
    // estimate existing, so a median of 0 still reaches the formatter as an empty value.
    if (! json && detect.engine.cylinders.has_value())
        text << estimatedRpmLine (estimatedRpm);

    out << text;
    return ExitCode::succeeded;
}
