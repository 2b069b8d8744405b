#include "support/NativeFile.h"

std::FILE* openNativeFile (const juce::File& file, const char* mode)
{
#if JUCE_WINDOWS
    return _wfopen (file.getFullPathName().toWideCharPointer(), juce::String (mode).toWideCharPointer());
#else
    return std::fopen (file.getFullPathName().toRawUTF8(), mode);
#endif
}
