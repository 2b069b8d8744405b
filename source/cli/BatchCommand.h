#pragma once

#include "cli/BatchReport.h"
#include "cli/LoopRendering.h"
#include "cli/Subcommand.h"
#include "session/BankMaking.h"

/** growlsmith-cli batch: render (or, with --bank, cut a bank of) every
    input into one folder, several at once. */
class BatchCommand final : public Subcommand
{
public:
    explicit BatchCommand (CLI::App& root);

    juce::Result checkRelatedOptions() override;
    ExitCode run (std::ostream& out, std::ostream& err, bool errIsTerminal) override;
    juce::Result checkFileCount (size_t numFiles) const override;

private:
    juce::Result checkBankOptions();
    juce::Result checkRenderOptions();

    /** What one input comes to, written into `outputDir`. */
    BatchResult resultFor (const juce::File& input, const juce::File& outputDir, const std::vector<juce::File>& targets, const LoopRenderJob& job) const;

    /** The files each input writes. */
    std::vector<std::vector<juce::File>> targetsOf (const juce::Array<juce::File>& inputFiles, const juce::File& outputDir, const LoopRenderJob& job) const;

    /** Runs `work` for every input index on --jobs threads (every core's
        share when not given). */
    void runJobs (int numInputs, const std::function<void (int index)>& work) const;

    std::vector<std::string> inputs;
    bool json = false, quiet = false, bank = false;
    int jobs = 0; // every core
    RenderOptions render;
    RampOptions ramp;

    BankJob bankJob; // with --bank, resolved once every option is read
};
