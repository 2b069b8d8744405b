#pragma once

#include "cli/LoopRendering.h"
#include "cli/Subcommand.h"

/** growlsmith-cli render: the app's Detect, Generate and Save in one, or a
    set of loops at several RPMs or cycle lengths. */
class RenderCommand final : public Subcommand
{
public:
    explicit RenderCommand (CLI::App& root);

    juce::Result checkRelatedOptions() override;
    ExitCode run (std::ostream& out, std::ostream& err, bool errIsTerminal) override;
    juce::Result checkFileCount (size_t numFiles) const override;

private:
    std::string input, output;
    bool json = false;
    RenderOptions render;
};
