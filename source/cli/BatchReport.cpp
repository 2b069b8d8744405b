/*
 * Collects the outcome of each input from the workers, writes a progress line as it finishes and
 * prints its result once the earlier inputs are done. started and finished hold one mutex around
 * the counts, the result slots and both streams, and the private helpers rely on that lock being
 * held. For each index, started comes first and finished follows once.
 */
#include "cli/BatchReport.h"

BatchReport::BatchReport (Style reportStyle, const juce::Array<juce::File>& inputFiles, std::ostream& output, std::ostream& errors)
    : style (reportStyle)
    , inputs (inputFiles)
    , out (output)
    , err (errors)
    , results ((size_t) inputFiles.size())
{
}

void BatchReport::started()
{
    const std::lock_guard<std::mutex> lock (mutex);
    ++running;
    clearRunningCount();
    showRunningCount();
}

void BatchReport::finished (int index, BatchResult result)
{
    const std::lock_guard<std::mutex> lock (mutex);
    const auto succeeded = result.exitCode == ExitCode::succeeded;
    --running;
    ++done;
    failed += succeeded ? 0 : 1;
    clearRunningCount();

    if (! style.quiet || ! succeeded)
        err << "[" << done << "/" << inputs.size() << "] " << shortName (inputs[index]) << ": " << describeProgress (result) << "\n";

    // Moved only after the progress line above has read it.
    results[(size_t) index] = std::move (result);
    printResultsInOrder();
    showRunningCount();
    err.flush();
}

juce::String BatchReport::describeProgress (const BatchResult& result) const
{
    if (result.exitCode != ExitCode::succeeded)
        return "error " + result.error;

    return "wrote " + result.fileNames.joinIntoString (", ");
}

juce::String BatchReport::describeResult (int index, const BatchResult& result) const
{
    if (style.json)
    {
        // root takes shared ownership of the object and frees it on return.
        auto* object = new juce::DynamicObject();
        const juce::var root (object);
        object->setProperty ("input", inputs[index].getFullPathName());

        if (result.exitCode != ExitCode::succeeded)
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

void BatchReport::printResultsInOrder()
{
    // If input 2 finishes first, nothing is printed; input 0 then releases itself, and input 1
    // releases 1 and 2 together.
    for (; nextToPrint < results.size() && results[nextToPrint].has_value(); ++nextToPrint)
        out << describeResult ((int) nextToPrint, *results[nextToPrint]);

    out.flush();
}

// On a terminal, a line of its own that is rewritten as work goes on.
void BatchReport::showRunningCount()
{
    if (style.terminal && ! style.quiet && done < inputs.size())
        err << "[" << done << "/" << inputs.size() << "] " << running << " running" << std::flush;
}

void BatchReport::clearRunningCount()
{
    // Back to the start of the line, then erase to its end, so a longer text leaves no tail.
    if (style.terminal && ! style.quiet)
        err << "\r\033[K";
}

juce::String shortName (const juce::File& input)
{
    return input.getRelativePathFrom (juce::File::getCurrentWorkingDirectory());
}
