#include "cli/CommandLineTool.h"
#include "support/WorkerPool.h"

#include <unistd.h>

#include <cstdlib>
#include <iostream>

int main (int argc, char* argv[])
{
    WorkerPool workers;
    const WorkerPool::Installation installedWorkers { workers };
    juce::StringArray arguments;

    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));

    return runCommandLineTool (arguments, std::cout, std::cerr, canRewriteLines (isatty (STDERR_FILENO) != 0, std::getenv ("TERM")));
}
