#pragma once

#include "cli/SharedOptions.h"
#include "cli/Subcommand.h"
#include "plot/PreviewFile.h"
#include "session/BankPreviewing.h"

/** growlsmith-cli preview: a bank played along an RPM path as a game
    engine plays it, written to a file and scored. */
class PreviewCommand final : public Subcommand
{
public:
    explicit PreviewCommand (CLI::App& root);

    juce::Result checkRelatedOptions() override;
    ExitCode run (std::ostream& out, std::ostream& err, bool errIsTerminal) override;
    juce::Result checkFileCount (size_t numFiles) const override;

private:
    std::string input, output, sweep, path, plot;
    bool json = false, failOnIssues = false;
    Crossfade crossfade = Crossfade::equalPower;
    PreviewLoad load = PreviewLoad::on;
    PreviewPathRequest pathRequest;
    ExportOptions exportOptions;

    ExportSettings exportSettings; // resolved once every option is read
};
