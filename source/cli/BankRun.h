#pragma once

#include "cli/CommandLineOptions.h"

#include <ostream>

/** growlsmith-cli bank: a loop for each RPM asked for, cut from a ramp where
    the engine really ran at it, with the bank's JSON and its cycle table. */
int runBank (const Command& command, std::ostream& out, std::ostream& err);
