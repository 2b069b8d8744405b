#pragma once

#include "cli/Subcommand.h"

#include <string>
#include <vector>

/** Every usage error CLI11 finds, in the tool's voice: one line, without
    the tool's name. `subcommand` is the command whose arguments (`arguments`,
    after its name) were read. */
std::string describeUsageError (const CLI::ParseError& error, const Subcommand& subcommand, const std::vector<std::string>& arguments);
