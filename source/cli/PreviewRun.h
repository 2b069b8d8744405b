#pragma once

#include "cli/CommandLineOptions.h"

#include <ostream>

/** growlsmith-cli preview: plays a bank along an RPM path as a game engine
    does, writes it, and scores what a player would hear. */
int runPreview (const Command& command, std::ostream& out, std::ostream& err);
