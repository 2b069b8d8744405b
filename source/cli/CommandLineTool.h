#pragma once

#include <juce_core/juce_core.h>

#include <ostream>

/** growlsmith-cli: the app's Open and Detect, without a window, for batch
    work. It calls the very functions the app calls, so for the same file and
    settings it reports exactly what the app shows.

    Takes the arguments after the program name; returns the exit code: 0 on
    success, 1 when the input cannot be used, 2 for a usage error. When err
    is a terminal that can rewrite a line, batch keeps a running count on it. */
int runCommandLineTool (const juce::StringArray& arguments, std::ostream& out, std::ostream& err, bool errIsTerminal = false);

/** Whether a stream can show a line that is rewritten in place: a terminal,
    and one whose TERM (nullptr when unset) understands the escape that
    clears a line, which a "dumb" one does not. */
bool canRewriteLines (bool isATerminal, const char* term);
