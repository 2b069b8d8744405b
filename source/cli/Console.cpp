#include "cli/Console.h"
#include "cli/CommandLineTool.h"

#if JUCE_WINDOWS
    #ifndef NOMINMAX
        #define NOMINMAX
    #endif
    #define WIN32_LEAN_AND_MEAN
    #include <windows.h>

    #include <fcntl.h>
    #include <io.h>
    #include <shellapi.h>
#else
    #include <unistd.h>
#endif

#include <cstdio>
#include <cstdlib>

namespace console
{
juce::StringArray arguments (int argc, char* argv[])
{
    juce::StringArray result;

#if JUCE_WINDOWS
    juce::ignoreUnused (argc, argv);
    int count = 0;

    if (auto** wide = CommandLineToArgvW (GetCommandLineW(), &count))
    {
        for (int i = 1; i < count; ++i)
            result.add (juce::String (wide[i]));

        LocalFree (wide);
    }
#else
    for (int i = 1; i < argc; ++i)
        result.add (juce::String::fromUTF8 (argv[i]));
#endif

    return result;
}

void prepareStandardStreams()
{
#if JUCE_WINDOWS
    _setmode (_fileno (stdout), _O_BINARY);
    _setmode (_fileno (stderr), _O_BINARY);
    SetConsoleOutputCP (CP_UTF8);
#endif
}

bool standardErrorRewritesLines()
{
#if JUCE_WINDOWS
    // A Windows console sets no TERM; it takes the escape that clears a line
    // once asked to, and a pipe or a file has no console mode at all.
    auto* const handle = GetStdHandle (STD_ERROR_HANDLE);
    DWORD mode = 0;
    return GetConsoleMode (handle, &mode) != 0 && SetConsoleMode (handle, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
#else
    return canRewriteLines (isatty (STDERR_FILENO) != 0, std::getenv ("TERM"));
#endif
}
} // namespace console
