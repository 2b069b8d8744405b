#pragma once

/** What growlsmith-cli exits with, as its --help and man page list them. */
enum class ExitCode
{
    succeeded = 0,
    inputError = 1, // an input cannot be used, or an output not written
    usageError = 2, // the command line asks for something the tool does not do
    scoresOverGoals = 3 // preview --fail-on-issues: the file was written, and a score is over its goal
};

constexpr int toInt (ExitCode code)
{
    return static_cast<int> (code);
}
