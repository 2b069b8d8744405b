#pragma once

#include "cli/CommandLineTool.h"

#include <sstream>
#include <string>

/** What one run of growlsmith-cli printed and returned. */
struct CommandLineRun
{
    int exitCode;
    std::string out, err;
};

inline CommandLineRun run (juce::StringArray arguments)
{
    std::ostringstream out, err;
    const auto exitCode = runCommandLineTool (arguments, out, err);
    return { exitCode, out.str(), err.str() };
}
