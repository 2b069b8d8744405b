/*
 * Carries out a whole batch from a parsed Command: expands the typed paths, works out what each
 * recording will write, refuses clashes and then renders loops or cuts banks on several threads.
 * Everything up to creating the folder happens on the calling thread, which afterwards works as
 * one of the jobs. Workers share an atomic counter that deals out indices, a BatchReport that
 * locks its own state, and data they only read. An input that fails is recorded in its BatchResult
 * and the next one is taken.
 */
#include "cli/BatchRun.h"

#include "cli/BankRun.h"
#include "cli/ExitCode.h"
#include "cli/LoopRendering.h"
#include "files/SourceFile.h"
#include "support/ParallelSlices.h"

#include <atomic>
#include <map>
#include <mutex>
#include <thread>

namespace
{
// The exit codes as plain ints, the type that BatchResult stores and runBatch returns.
constexpr auto succeeded = toInt (ExitCode::succeeded);
constexpr auto inputError = toInt (ExitCode::inputError);
constexpr auto usageError = toInt (ExitCode::usageError);

/** The recordings the INPUTs stand for: a file as it is, a folder as the
    files under it, recursively, in sorted order, whose extension names a
    container that opens. */
juce::Array<juce::File> expandInputs (const juce::StringArray& typed)
{
    juce::Array<juce::File> inputs;
    const auto extensions = recordingFileExtensions();

    for (const auto& path : typed)
    {
        const auto file = fileFromArgument (path);

        // A path that is not a folder is kept whatever its extension, and whether or not it
        // exists; only files found inside folders are filtered.
        if (! file.isDirectory())
        {
            inputs.add (file);
            continue;
        }

        auto found = file.findChildFiles (juce::File::findFiles, true, "*");
        // The extension comes with its dot, which is trimmed before the lookup. Case is ignored,
        // so take.WAV matches wav.
        found.removeIf ([&extensions] (const juce::File& child) {
            return ! extensions.contains (child.getFileExtension().trimCharactersAtStart ("."), true);
        });
        // A folder scan promises no order, so the files are sorted to keep the output the same
        // from run to run. Sorting is per folder: the order in which the arguments were typed is
        // kept.
        std::sort (found.begin(), found.end(), [] (const juce::File& a, const juce::File& b) { return a.getFullPathName() < b.getFullPathName(); });
        inputs.addArray (found);
    }

    return inputs;
}

/** The name progress lines give an input: its path from here. */
juce::String shortName (const juce::File& input)
{
    return input.getRelativePathFrom (juce::File::getCurrentWorkingDirectory());
}

/** Every output that more than one input would write, with those inputs. */
juce::StringArray findCollisions (const juce::Array<juce::File>& inputs, const std::vector<std::vector<juce::File>>& targets)
{
    std::map<juce::String, juce::StringArray> writers;

    for (int i = 0; i < inputs.size(); ++i)
        for (const auto& target : targets[(size_t) i])
            writers[target.getFullPathName()].addIfNotAlreadyThere (shortName (inputs[i]));

    juce::StringArray collisions;

    // std::map walks the paths in sorted order, so the messages do not depend on the order of the
    // inputs.
    for (const auto& [target, names] : writers)
        if (names.size() > 1)
            collisions.add (target + " would be written by " + names.joinIntoString (", "));

    return collisions;
}

/** What one input came to, as loops rendered or as a bank. */
struct BatchResult
{
    int exitCode = 0;
    juce::String error;
    juce::StringArray fileNames; // the loops written
    juce::StringArray lines; // on stdout as text
    juce::NamedValueSet json; // on stdout as JSON, after the input
};

// Copies the code and error and still lists the loops `rendered` holds. On a failure the JSON line
// shows only the error, while text output prints the lines as they stand.
BatchResult resultOf (const RenderedInput& rendered, const ExportSettings& settings)
{
    BatchResult result { rendered.exitCode, rendered.error, {}, {}, {} };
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

BatchResult resultOf (const BankOutcome& bank)
{
    BatchResult result { bank.exitCode, bank.error, bank.fileNames, bank.lines, {} };
    // The bank arrives as JSON text. Parsing it back nests it as an object in the output line
    // instead of a quoted string.
    result.json.set ("bank", juce::JSON::parse (bank.json));
    return result;
}

/** Progress on stderr and results on stdout, from any worker. Results go out
    in input order, whatever order the inputs finish in, so the output is the
    same for any number of jobs. */
class BatchReport
{
public:
    // Makes one empty slot per input up front, so that finished can fill them in any order without
    // resizing the vector.
    BatchReport (const Command& command, const juce::Array<juce::File>& inputFiles, std::ostream& output, std::ostream& errors, bool terminal)
        : json (command.json)
        , quiet (command.quiet)
        , inputs (inputFiles)
        , out (output)
        , err (errors)
        , isTerminal (terminal)
        , results ((size_t) inputFiles.size())
    {
    }

    void started()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        ++running;
        clearRunningCount();
        showRunningCount();
    }

    void finished (int index, BatchResult result)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        // The counts change before the line is printed, so the number includes this input: the
        // first of 12 to finish shows [1/12], whichever input it was.
        --running;
        ++done;
        failed += result.exitCode == succeeded ? 0 : 1;
        clearRunningCount();

        if (! quiet || result.exitCode != succeeded)
            err << "[" << done << "/" << inputs.size() << "] " << shortName (inputs[index]) << ": " << describeProgress (result) << "\n";

        // The slot is filled before printing, since this input may be the one that others are
        // waiting behind. The running count is drawn again last, below the finished line.
        results[(size_t) index] = std::move (result);
        printResultsInOrder();
        showRunningCount();
        err.flush();
    }

    // Takes no lock, so it is meant for after the workers have been joined.
    int numFailed() const { return failed; }

private:
    juce::String describeProgress (const BatchResult& result) const
    {
        if (result.exitCode != succeeded)
            return "error " + result.error;

        return "wrote " + result.fileNames.joinIntoString (", ");
    }

    juce::String describeResult (int index, const BatchResult& result) const
    {
        if (json)
        {
            auto* object = new juce::DynamicObject();
            const juce::var root (object);
            object->setProperty ("input", inputs[index].getFullPathName());

            if (result.exitCode != succeeded)
                object->setProperty ("error", result.error);
            else
                for (const auto& property : result.json)
                    object->setProperty (property.name, property.value);

            return juce::JSON::toString (root, true) + "\n";
        }

        juce::String text;

        for (const auto& line : result.lines)
            text << line << "\n";

        return text;
    }

    void printResultsInOrder()
    {
        // Stops at the first input still unfinished and carries on from there next time, so no
        // result is printed twice.
        for (; nextToPrint < results.size() && results[nextToPrint].has_value(); ++nextToPrint)
            out << describeResult ((int) nextToPrint, *results[nextToPrint]);

        out.flush();
    }

    // On a terminal, a line of its own that is rewritten as work goes on.
    void showRunningCount()
    {
        // Not drawn once the last input is done, so the summary starts on a clean line.
        if (isTerminal && ! quiet && done < inputs.size())
            err << "[" << done << "/" << inputs.size() << "] " << running << " running" << std::flush;
    }

    void clearRunningCount()
    {
        if (isTerminal && ! quiet)
            err << "\r\033[K";
    }

    const bool json;
    const bool quiet;
    // A reference: the array has to outlive the report.
    const juce::Array<juce::File>& inputs;
    std::ostream& out;
    std::ostream& err;
    const bool isTerminal;

    // Guards the members below and the two streams.
    std::mutex mutex;
    // An empty slot means that the input has not finished.
    std::vector<std::optional<BatchResult>> results;
    // Results before this index are already on stdout.
    size_t nextToPrint = 0;
    int running = 0, done = 0, failed = 0;
};
}

int runBatch (const Command& command, std::ostream& out, std::ostream& err, bool errIsTerminal)
{
    const auto inputs = expandInputs (command.inputs);

    // Has to return here, because an empty list would make numJobs 0 and the division by it below
    // would fail.
    if (inputs.isEmpty())
    {
        err << "growlsmith-cli: batch found no recordings in " << command.inputs.joinIntoString (", ") << "\n";
        return usageError;
    }

    const auto outputDir = fileFromArgument (command.outputDir);
    // The same loops are asked of every recording, so the requests are worked out once.
    const auto requests = loopRequestsFor (command);
    const auto extension = extensionOf (command.exportSettings.file.format);
    std::vector<std::vector<juce::File>> targets;

    for (const auto& input : inputs)
        targets.push_back (command.bank ? bankTargets (command, outputDir, input.getFileNameWithoutExtension())
                                        : loopTargets (outputDir.getChildFile (input.getFileNameWithoutExtension()), extension, requests));

    if (const auto collisions = findCollisions (inputs, targets); ! collisions.isEmpty())
    {
        for (const auto& collision : collisions)
            err << "growlsmith-cli: " << collision << "\n";

        return usageError;
    }

    if (! outputDir.createDirectory())
    {
        err << "growlsmith-cli: cannot create " << outputDir.getFullPathName() << "\n";
        return inputError;
    }

    // 4 inputs on 16 cores make 4 jobs of 4 cores each; --jobs 32 with 40 inputs makes 32 jobs,
    // where 16 / 32 is 0 and is raised to 1.
    const auto numJobs = std::min (command.jobs > 0 ? command.jobs : numberOfCores(), inputs.size());
    const auto coresPerJob = std::max (1, numberOfCores() / numJobs);
    const auto startTime = juce::Time::getMillisecondCounterHiRes();
    BatchReport report (command, inputs, out, err, errIsTerminal);
    std::atomic<int> next { 0 };

    // Each job holds one recording at a time, so at most numJobs are in
    // memory at once.
    const auto work = [&] {
        const ScopedCoreShare share (coresPerJob);

        // Fetching and raising the counter is one step, so no two workers get the same index.
        for (int index = next++; index < inputs.size(); index = next++)
        {
            report.started();
            const auto& input = inputs[index];
            // A bank is named by folder and stem, a loop render gets the targets worked out above;
            // either ends as a BatchResult at the input's own index.
            report.finished (index, command.bank ? resultOf (makeBank (command, input, {}, outputDir, input.getFileNameWithoutExtension())) : resultOf (renderInput (command, input, requests, targets[(size_t) index]), command.exportSettings));
        }
    };

    std::vector<std::thread> jobs;

    for (int job = 1; job < numJobs; ++job)
        jobs.emplace_back (work);

    // The calling thread is one of the jobs, which is why the loop above starts at 1.
    work();

    for (auto& job : jobs)
        job.join();

    const auto seconds = (juce::Time::getMillisecondCounterHiRes() - startTime) / 1000.0;
    if (! command.quiet)
        err << "batch: " << inputs.size() - report.numFailed() << " done, " << report.numFailed() << " failed, in " << juce::String (seconds, 1) << " s\n";

    // One failed input is enough for inputError, even when the rest were written.
    return report.numFailed() > 0 ? inputError : succeeded;
}
