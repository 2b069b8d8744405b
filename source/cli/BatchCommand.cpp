#include "cli/BatchCommand.h"
#include "session/Reports.h"

#include "cli/BatchReport.h"
#include "cli/OptionChecks.h"
#include "files/OutputFile.h"
#include "files/SourceFile.h"
#include "session/LoopNames.h"
#include "support/ParallelSlices.h"

#include <atomic>
#include <map>
#include <thread>

namespace
{
constexpr int mostJobs = 256;

const char* const description = "Renders every INPUT into --output-dir as render does, several at once. A\n"
                                "folder stands for the recordings under it, in any container that opens.\n"
                                "One line on stderr per file. With --bank, cuts a bank of each instead, as\n"
                                "bank does, named after it.";

/** Every output that more than one input would write, with those inputs. */
juce::StringArray findCollisions (const juce::Array<juce::File>& inputs, const std::vector<std::vector<juce::File>>& targets)
{
    std::map<juce::String, juce::StringArray> writers;

    for (int i = 0; i < inputs.size(); ++i)
        for (const auto& target : targets[(size_t) i])
            writers[target.getFullPathName()].addIfNotAlreadyThere (shortName (inputs[i]));

    juce::StringArray collisions;

    for (const auto& [target, names] : writers)
        if (names.size() > 1)
            collisions.add (target + " would be written by " + names.joinIntoString (", "));

    return collisions;
}

BatchResult resultOf (const RenderedInput& rendered, const ExportSettings& settings)
{
    if (rendered.result.failed())
        return { rendered.badRequest ? ExitCode::usageError : ExitCode::inputError, rendered.result.getErrorMessage(), {}, {}, {} };

    BatchResult result;
    juce::Array<juce::var> outputs;

    for (const auto& loop : rendered.loops)
    {
        result.fileNames.add (loop.file.getFileName());
        result.lines.add (describeLoop (loop));
        outputs.add (loopToJson (loop, settings));
    }

    result.json.set ("outputs", outputs);

    if (rendered.estimatedRpm.has_value())
        result.json.set ("estimatedRpm", *rendered.estimatedRpm);

    return result;
}

BatchResult resultOf (const juce::Result& made, const MadeBank& bank)
{
    if (made.failed())
        return { ExitCode::inputError, made.getErrorMessage(), {}, {}, {} };

    BatchResult result { ExitCode::succeeded, {}, bank.fileNames, bank.lines, {} };
    result.json.set ("bank", bankToVar (bank.bank));
    return result;
}

/** Runs `work` on `numJobs` threads, this one among them, and waits. */
void runOnThreads (int numJobs, const std::function<void()>& work)
{
    std::vector<std::thread> threads;

    for (int job = 1; job < numJobs; ++job)
        threads.emplace_back (work);

    work();

    for (auto& thread : threads)
        thread.join();
}
} // namespace

BatchCommand::BatchCommand (CLI::App& root)
    : Subcommand (root, "batch", description)
{
    const auto* const group = optionGroups::batch;
    app.add_option ("INPUT", inputs, "recordings, and folders of recordings")->type_name ("");
    addJson (json, "print one JSON line per input instead of text");
    ramp.addOutputDirTo (app, group);
    app.add_option ("--jobs", jobs, "recordings at once (default: the number of cores)")
        ->type_name ("N")
        ->transform (optionChecks::wholeNumber (1, mostJobs))
        ->group (group);
    app.add_flag ("--quiet", quiet, "on stderr only the inputs that failed: no progress, no summary")->group (group);
    render.addTo (*this);
    app.add_flag ("--bank", bank, "cut a bank of loops from each input, as bank does, named after it")->group (optionGroups::bank);
    ramp.addRangeTo (app);
    excludeEachOther (render.rpmOption, ramp.rpmRangeOption, "--rpm and --rpm-range both give the RPMs; give one of them");
    ramp.rpmRangeOption->needs (render.detect.engine.cylindersOption);
}

juce::Result BatchCommand::checkFileCount (size_t numFiles) const
{
    return numFiles > 0 ? juce::Result::ok() : juce::Result::fail ("batch needs at least one INPUT");
}

juce::Result BatchCommand::checkRelatedOptions()
{
    if (const auto count = checkFileCount (inputs.size()); count.failed())
        return count;

    return bank ? checkBankOptions() : checkRenderOptions();
}

/** batch --bank cuts banks, where batch alone renders loops: each refuses
    the options only the other reads. */
juce::Result BatchCommand::checkBankOptions()
{
    if (const auto option = firstGiven ({ "--mode", "--reg-length", "--reg-left", "--reg-right", "--reg-count", "--seed", "--threshold", "--max-freq" }); ! option.empty())
        return juce::Result::fail (option + " does not apply to --bank");

    ramp.rpms = render.rpms;

    if (const auto request = ramp.readRequest ("batch --bank", render.detect, bankJob.request); request.failed())
        return request;

    return render.exportOptions.resolve ({}, bankJob.exportSettings);
}

juce::Result BatchCommand::checkRenderOptions()
{
    if (const auto option = firstGiven ({ "--rpm-range", "--min-rpm", "--max-rpm", "--seconds", "--allow-pitch" }); ! option.empty())
        return juce::Result::fail (option + " applies to --bank only");

    for (const auto& check : { render.checkMode (*this), render.exportOptions.resolve ({}, render.exportSettings) })
        if (check.failed())
            return check;

    // Only the JSON gives the clicks, which cost a second hearing of each loop.
    render.exportSettings.seamMeasures = json ? SeamMeasures::stepsAndClicks : SeamMeasures::steps;

    return ramp.outputDir.empty() ? juce::Result::fail ("batch needs --output-dir DIR") : juce::Result::ok();
}

BatchResult BatchCommand::resultFor (const juce::File& input, const juce::File& outputDir, const std::vector<juce::File>& targets, const LoopRenderJob& job) const
{
    if (! bank)
        return resultOf (renderInput (job, input, targets), render.exportSettings);

    MadeBank made;
    const auto result = makeBank (bankJob, input, {}, outputDir, input.getFileNameWithoutExtension(), std::nullopt, nullptr, made);
    return resultOf (result, made);
}

std::vector<std::vector<juce::File>> BatchCommand::targetsOf (const juce::Array<juce::File>& inputFiles, const juce::File& outputDir, const LoopRenderJob& job) const
{
    const auto extension = loopNames::extensionOf (render.exportSettings.file.format);
    std::vector<std::vector<juce::File>> targets;

    for (const auto& input : inputFiles)
        targets.push_back (bank ? bankTargets (bankJob, false, outputDir, input.getFileNameWithoutExtension())
                                : loopTargets (outputDir.getChildFile (input.getFileNameWithoutExtension()), extension, job.loops));

    return targets;
}

ExitCode BatchCommand::run (std::ostream& out, std::ostream& err, bool errIsTerminal)
{
    juce::Array<juce::File> typedFiles;

    for (const auto& input : inputs)
        typedFiles.add (fileFromArgument (input));

    const auto inputFiles = recordingsIn (typedFiles);

    if (inputFiles.isEmpty())
    {
        juce::StringArray typed;

        for (const auto& input : inputs)
            typed.add (fromArgument (input));

        err << "growlsmith-cli: batch found no recordings in " << typed.joinIntoString (", ") << "\n";
        return ExitCode::usageError;
    }

    const auto outputDir = fileFromArgument (ramp.outputDir);
    const auto job = render.job();
    const auto targets = targetsOf (inputFiles, outputDir, job);

    if (const auto collisions = findCollisions (inputFiles, targets); ! collisions.isEmpty())
    {
        for (const auto& collision : collisions)
            err << "growlsmith-cli: " << collision << "\n";

        return ExitCode::usageError;
    }

    if (! createOutputFolder (outputDir))
    {
        err << "growlsmith-cli: cannot create " << outputDir.getFullPathName() << "\n";
        return ExitCode::inputError;
    }

    const auto startTime = juce::Time::getMillisecondCounterHiRes();
    BatchReport report ({ json, quiet, errIsTerminal }, inputFiles, out, err);
    runJobs (inputFiles.size(), [&] (int index) {
        report.started();
        report.finished (index, resultFor (inputFiles[index], outputDir, targets[(size_t) index], job));
    });

    const auto seconds = (juce::Time::getMillisecondCounterHiRes() - startTime) / 1000.0;

    if (! quiet)
        err << "batch: " << inputFiles.size() - report.numFailed() << " done, " << report.numFailed() << " failed, in " << juce::String (seconds, 1) << " s\n";

    return report.numFailed() > 0 ? ExitCode::inputError : ExitCode::succeeded;
}

void BatchCommand::runJobs (int numInputs, const std::function<void (int index)>& work) const
{
    const auto numJobs = std::min (jobs > 0 ? jobs : numberOfCores(), numInputs);
    const auto coresPerJob = std::max (1, numberOfCores() / numJobs);
    std::atomic<int> next { 0 };

    // Each job holds one recording at a time, so at most numJobs are in
    // memory at once.
    runOnThreads (numJobs, [&] {
        const ScopedCoreShare share (coresPerJob);

        for (int index = next++; index < numInputs; index = next++)
            work (index);
    });
}
