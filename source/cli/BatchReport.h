#pragma once

#include "cli/ExitCode.h"

#include <juce_core/juce_core.h>

#include <mutex>
#include <optional>
#include <ostream>
#include <vector>

/** What one input of a batch came to, as loops rendered or as a bank. */
struct BatchResult
{
    ExitCode exitCode = ExitCode::succeeded;
    juce::String error;
    juce::StringArray fileNames; // the loops written
    juce::StringArray lines; // on stdout as text
    juce::NamedValueSet json; // on stdout as JSON, after the input
};

/** Progress on stderr and results on stdout, from any worker. Results go out
    in input order, whatever order the inputs finish in, so the output is the
    same for any number of jobs. */
class BatchReport
{
public:
    struct Style
    {
        bool json = false;
        bool quiet = false; // only failures on stderr
        bool terminal = false; // stderr can rewrite a line: keep a running count there
    };

    BatchReport (Style style, const juce::Array<juce::File>& inputs, std::ostream& out, std::ostream& err);

    void started();
    void finished (int index, BatchResult result);
    int numFailed() const { return failed; }

private:
    juce::String describeProgress (const BatchResult& result) const;
    juce::String describeResult (int index, const BatchResult& result) const;
    void printResultsInOrder();
    void showRunningCount();
    void clearRunningCount();

    const Style style;
    const juce::Array<juce::File>& inputs;
    std::ostream& out;
    std::ostream& err;

    std::mutex mutex;
    std::vector<std::optional<BatchResult>> results;
    size_t nextToPrint = 0;
    int running = 0, done = 0, failed = 0;

    JUCE_DECLARE_NON_COPYABLE (BatchReport)
};

/** The name progress lines give an input: its path from here. */
juce::String shortName (const juce::File& input);
