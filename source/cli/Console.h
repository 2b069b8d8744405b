#pragma once

#include <juce_core/juce_core.h>

/** The tool's side of the process it runs in: its arguments, its standard
    streams, and whether a person watches them. Where Windows differs from
    Linux for a console program, it differs here and nowhere else. */
namespace console
{
/** The arguments after the program's name, as the user typed them. Windows
    hands main() its arguments in the ANSI code page, which cannot spell most
    names beyond ASCII, so there they are read from the UTF-16 command line. */
juce::StringArray arguments (int argc, char* argv[]);

/** Makes stdout and stderr carry the tool's bytes as they are, on every
    system: UTF-8, and lines that end in \n (the Windows C runtime would write
    \r\n), which a Windows console shows as UTF-8 too. */
void prepareStandardStreams();

/** Whether stderr is a terminal that takes a carriage return, so that a
    progress line can be written over in place. */
bool standardErrorRewritesLines();
} // namespace console
