#pragma once

#include "cli/CommandLineOptions.h"

#include <ostream>

/** growlsmith-cli batch: renders every input into the output folder, as
    render does, several recordings at once. A bad input never stops the
    others. Returns 0 when every input was rendered, 1 when any failed, 2 for
    a usage error found before any work. */
int runBatch (const Command& command, std::ostream& out, std::ostream& err, bool errIsTerminal);
