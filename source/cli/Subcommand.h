#pragma once

#include "cli/ExitCode.h"

#include <CLI/CLI.hpp>
#include <juce_core/juce_core.h>

#include <ostream>
#include <string>
#include <vector>

/** One command of growlsmith-cli, as sox builds an effect: its own options,
    bound by CLI11 straight into its own struct, the checks that relate them
    to each other once all are read, and a run that returns the exit code. */
class Subcommand
{
public:
    Subcommand (CLI::App& root, const std::string& name, const std::string& description);
    virtual ~Subcommand() = default;

    /** What the checks on single values cannot see: the files, and options
        against each other. Runs once CLI11 has read every value. */
    virtual juce::Result checkRelatedOptions() = 0;

    virtual ExitCode run (std::ostream& out, std::ostream& err, bool errIsTerminal) = 0;

    /** Whether the command takes this many files, and why not. */
    virtual juce::Result checkFileCount (size_t numFiles) const = 0;

    /** The message for two options given together that exclude each other. */
    std::string whyExcluded (const std::string& option, const std::string& other) const;

    /** Whether the option was typed at all. */
    bool given (const std::string& option) const;

    /** How many of INPUT and OUTPUT were given. */
    size_t numFilesGiven() const;

    /** The first of `options` that was typed, or empty. */
    std::string firstGiven (std::initializer_list<const char*> options) const;

    /** Never both, checked by CLI11; `why` is the whole message. */
    void excludeEachOther (CLI::Option* option, CLI::Option* other, const std::string& why);

    CLI::App& app;

protected:
    /** Adds the --json flag every command has. */
    void addJson (bool& json, const std::string& description);

private:
    struct Exclusion
    {
        std::string option, other, why;
    };

    std::vector<Exclusion> exclusions;

    JUCE_DECLARE_NON_COPYABLE (Subcommand)
};

/** What INPUT is, for the commands that read a recording. */
inline const char* const inputFileDescription = "the recording: WAV, AIFF, FLAC, Ogg, MP3, CAF, W64...";

/** A file named on the command line, relative to the current folder. */
juce::File fileFromArgument (const juce::String& path);
juce::File fileFromArgument (const std::string& path);

/** The text of an argument, as JUCE takes it. */
juce::String fromArgument (const std::string& argument);
