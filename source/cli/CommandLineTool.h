#pragma once

#include <juce_core/juce_core.h>

#include <ostream>

/** growlsmith-cli: the app's Open, Detect, Generate and Save without a
    window, and the banks and previews built on them. It calls the very
    functions the app calls, so for the same file and settings it reports
    exactly what the app shows.

    Takes the arguments after the program name (the command's name first)
    and returns the exit code (see ExitCode): 0 done, 1 an input cannot be
    used or an output not written, 2 a usage error, 3 a preview scored over
    its goals with --fail-on-issues. Every error is one line on err. When err
    is a terminal that can rewrite a line, batch keeps a running count on it. */
int runCommandLineTool (const juce::StringArray& arguments, std::ostream& out, std::ostream& err, bool errIsTerminal = false);

/** Whether a stream can show a line that is rewritten in place: a terminal,
    and one whose TERM (nullptr when unset) understands the escape that
    clears a line, which a "dumb" one does not. */
bool canRewriteLines (bool isATerminal, const char* term);
