#pragma once

#include "session/BankMaking.h"

#include <string>
#include <vector>

/** Reads the options of `growlsmith-cli bank` that say how a bank is cut and
    written (every option but INPUT, --off, --output-dir, --name, --plot and
    --json, which only name files) exactly as the tool reads them: the same
    checks, and on a mistake the same one-line message the tool prints after
    its name. A window that offers the settings checks them with this, so
    that every control answers as the option it stands for. `job` is left
    alone unless the options pass. */
juce::Result readBankJob (const std::vector<std::string>& options, BankJob& job);
