#include "cli/CommandLineTool.h"
#include "cli/Console.h"
#include "support/WorkerPool.h"

#include <iostream>

int main (int argc, char* argv[])
{
    WorkerPool workers;
    const WorkerPool::Installation installedWorkers { workers };
    console::prepareStandardStreams();
    return runCommandLineTool (console::arguments (argc, argv), std::cout, std::cerr, console::standardErrorRewritesLines());
}
