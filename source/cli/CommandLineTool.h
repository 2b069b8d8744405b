#pragma once

#include <juce_core/juce_core.h>

#include <ostream>

/** growlsmith-cli: the app's Open and Detect, without a window, for batch
    work. It calls the very functions the app calls, so for the same file and
    settings it reports exactly what the app shows.

    Takes the arguments after the program name; returns the exit code: 0 on
    success, 1 when the input cannot be used, 2 for a usage error. When err
    is a terminal, batch keeps a running count on it. */
int runCommandLineTool (const juce::StringArray& arguments, std::ostream& out, std::ostream& err, bool errIsTerminal = false);
