#pragma once

#include "cli/SharedOptions.h"
#include "cli/Subcommand.h"
#include "session/BankMaking.h"

/** growlsmith-cli bank: one bank of one ramp, or of an on-load and an
    off-load pair. */
class BankCommand final : public Subcommand
{
public:
    explicit BankCommand (CLI::App& root);

    juce::Result checkRelatedOptions() override;
    ExitCode run (std::ostream& out, std::ostream& err, bool errIsTerminal) override;
    juce::Result checkFileCount (size_t numFiles) const override;

    /** What the options ask for, once checkRelatedOptions has passed. */
    const BankJob& resolvedJob() const { return job; }

private:
    std::string input, offInput, name, plot;
    bool json = false;
    DetectOptions detect;
    RampOptions ramp;
    ExportOptions exportOptions;

    BankJob job; // resolved once every option is read
};

/** A --plot FILE.png: refuses any other name. */
juce::Result checkPlotName (const std::string& plot);
