#include "cli/BankJobReading.h"

#include "cli/BankCommand.h"
#include "cli/UsageErrors.h"

namespace
{
// The files a job's options need beside them for the tool to read them at
// all; neither is opened, and neither ends up in the job.
const char* const someInput = "ramp.wav";
const char* const someOutputDir = "bank";
} // namespace

juce::Result readBankJob (const std::vector<std::string>& options, BankJob& job)
{
    CLI::App root;
    root.allow_windows_style_options (false); // as the tool reads them
    BankCommand command (root);

    auto arguments = options;
    arguments.insert (arguments.begin(), someInput);
    arguments.push_back ("--output-dir");
    arguments.push_back (someOutputDir);

    // CLI11 takes the arguments last first.
    std::vector<std::string> reversed (arguments.rbegin(), arguments.rend());
    reversed.push_back (command.app.get_name());

    try
    {
        root.parse (reversed);
    }
    catch (const CLI::ParseError& error)
    {
        return juce::Result::fail (describeUsageError (error, command, arguments));
    }

    if (const auto related = command.checkRelatedOptions(); related.failed())
        return related;

    job = command.resolvedJob();
    return juce::Result::ok();
}
