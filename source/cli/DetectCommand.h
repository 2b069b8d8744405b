#pragma once

#include "cli/SharedOptions.h"
#include "cli/Subcommand.h"

/** growlsmith-cli detect: the five lines the app's Detect shows, or JSON. */
class DetectCommand final : public Subcommand
{
public:
    explicit DetectCommand (CLI::App& root);

    juce::Result checkRelatedOptions() override;
    ExitCode run (std::ostream& out, std::ostream& err, bool errIsTerminal) override;
    juce::Result checkFileCount (size_t numFiles) const override;

private:
    std::string input;
    bool json = false;
    DetectOptions detect;
};
