#pragma once

#include "cli/CommandLineOptions.h"

#include <ostream>
#include <vector>

/** How making one bank went: every file written, or none of them. */
struct BankOutcome
{
    int exitCode = 0;
    juce::String error; // one line, without the tool's name
    juce::String json; // STEM.bank.json's content
    juce::StringArray lines; // one per loop, as bank prints them
    juce::StringArray fileNames; // the loops written
};

/** Every file a bank of `stem` writes into `outputDir`: a loop for each RPM
    (and load), the bank's JSON and the cycle tables. */
std::vector<juce::File> bankTargets (const Command& command, const juce::File& outputDir, const juce::String& stem);

/** Tracks `input` (and `offInput`, the off-load recording, when it is not
    juce::File()), cuts a loop at each RPM where the engine ran at it and
    writes the bank into `outputDir` under `stem`, all or nothing. */
BankOutcome makeBank (const Command& command, const juce::File& input, const juce::File& offInput, const juce::File& outputDir, const juce::String& stem);

/** growlsmith-cli bank: one bank of one ramp, or of an on-load and an
    off-load pair. */
int runBank (const Command& command, std::ostream& out, std::ostream& err);
