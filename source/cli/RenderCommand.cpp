/*
 * Turns one recording into a loop file or a set of them, in two phases. The constructor binds the
 * command line to the members, and checkRelatedOptions() then checks it as a whole and fills
 * render.exportSettings. run() relies on that: it reads the file format and the JSON details from
 * those settings, so it has to come second. It works out the file names, hands the job to
 * renderInput() and prints one result per loop.
 */
#include "cli/RenderCommand.h"
#include "session/Reports.h"

#include "session/LoopNames.h"

namespace
{
const char* const description = "Detects as the app's Detect does, generates the output as its Generate does\n"
                                "and writes it to OUTPUT as its Save does, or as the render options ask.\n"
                                "With several --rpm or --reg-length values, OUTPUT is a name stem:\n"
                                "STEM_3000rpm.wav, STEM_L480.wav.";
} // namespace

RenderCommand::RenderCommand (CLI::App& root)
    : Subcommand (root, "render", description)
{
    app.add_option ("INPUT", input, inputFileDescription)->type_name ("");
    app.add_option ("OUTPUT", output, "the loop's file; .flac or .ogg choose that format")->type_name ("");
    addJson (json, "print JSON instead of text");
    render.addTo (*this);
}

juce::Result RenderCommand::checkFileCount (size_t numFiles) const
{
    return numFiles == 2 ? juce::Result::ok() : juce::Result::fail ("render needs an INPUT and an OUTPUT file, got " + juce::String ((int) numFiles));
}

juce::Result RenderCommand::checkRelatedOptions()
{
    if (const auto count = checkFileCount (numFilesGiven()); count.failed())
        return count;

    // From here on both names were typed, so resolve() below can take the format from OUTPUT's
    // extension.
    if (const auto mode = render.checkMode (*this); mode.failed())
        return mode;

    // Only the JSON gives the clicks, which cost a second hearing of each loop.
    render.exportSettings.seamMeasures = json ? SeamMeasures::stepsAndClicks : SeamMeasures::steps;
    return render.exportOptions.resolve (fromArgument (output), render.exportSettings);
}

ExitCode RenderCommand::run (std::ostream& out, std::ostream& err, bool)
{
    // OUTPUT names the file, or the stem of a set; its extension, or else the
    // format's, ends every name.
    const auto outputFile = fileFromArgument (output);
    const auto hasExtension = outputFile.getFileExtension().isNotEmpty();
    // "out/low.flac" splits into the stem "out/low" and ".flac". "out/low" is its own stem and
    // takes the extension of the format resolve() settled on.
    const auto stem = hasExtension ? outputFile.getSiblingFile (outputFile.getFileNameWithoutExtension()) : outputFile;
    const auto extension = hasExtension ? outputFile.getFileExtension() : loopNames::extensionOf (render.exportSettings.file.format);
    const auto job = render.job();
    const auto rendered = renderInput (job, fileFromArgument (input), loopTargets (stem, extension, job.loops));

    if (rendered.result.failed())
    {
        err << "growlsmith-cli: " << rendered.result.getErrorMessage() << "\n";
        // A request that cannot be met exits with 2, as a usage error does; trouble with the input
        // exits with 1.
        return rendered.badRequest ? ExitCode::usageError : ExitCode::inputError;
    }

    // One loop: one line or one object, as always. A set: a line or an
    // array element each.
    if (json)
    {
        juce::Array<juce::var> loops;

        for (const auto& loop : rendered.loops)
            loops.add (loopToJson (loop, render.exportSettings));

        out << juce::JSON::toString (loops.size() == 1 ? loops.getReference (0) : juce::var (loops), true) << "\n";
        return ExitCode::succeeded;
    }

    for (const auto& loop : rendered.loops)
        out << describeLoop (loop) << "\n";

    return ExitCode::succeeded;
}
