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
    /** --anchor and --off-anchor, as the request's corrections. */
    juce::Result readAnchors();

    /** With --from, only what says where the bank goes may be given. */
    juce::Result checkRemake() const;

    /** With --from: the settings, recordings and corrections of the bank it
        names, into the job and the inputs. */
    juce::Result readRemade (juce::File& inputFile, juce::File& offFile, juce::String& defaultStem);

    std::string input, offInput, name, plot, fromBank;
    std::vector<std::string> anchors, offAnchors;
    bool json = false;
    DetectOptions detect;
    RampOptions ramp;
    ExportOptions exportOptions;

    BankJob job; // resolved once every option is read
};

/** A --plot FILE.png: refuses any other name. */
juce::Result checkPlotName (const std::string& plot);
