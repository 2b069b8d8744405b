#pragma once

#include <juce_core/juce_core.h>

#include <cstdio>

/** Opens `file` through the C runtime, for a C library that writes to a
    FILE*. A C library handed a char* path on Windows reads it in the ANSI
    code page, which cannot spell most names beyond ASCII; there the file is
    opened by its UTF-16 name instead. `mode` is fopen's. Returns nullptr when
    the file cannot be opened. */
std::FILE* openNativeFile (const juce::File& file, const char* mode);
