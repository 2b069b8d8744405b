#include "files/SndfileReader.h"

#if JUCE_WINDOWS
// sndfile.h declares its wide-character open only beside <windows.h>, whose
// LPCWSTR this is.
extern "C" SNDFILE* sf_wchar_open (const wchar_t* path, int mode, SF_INFO* info);
#endif

namespace
{
/** libsndfile reads a char* path on Windows in the ANSI code page, which
    cannot spell most names beyond ASCII: there the file is opened by its
    UTF-16 name. Both keep the name, which libsndfile reads the formats known
    only by their extension from. */
SNDFILE* openForReading (const juce::File& file, SF_INFO& info)
{
#if JUCE_WINDOWS
    return sf_wchar_open (file.getFullPathName().toWideCharPointer(), SFM_READ, &info);
#else
    return sf_open (file.getFullPathName().toRawUTF8(), SFM_READ, &info);
#endif
}
} // namespace

std::unique_ptr<SndfileReader> SndfileReader::open (const juce::File& file)
{
    SF_INFO info {};
    auto* handle = openForReading (file, info);

    if (handle == nullptr)
        return nullptr;

    return std::unique_ptr<SndfileReader> (new SndfileReader (handle, info));
}

SndfileReader::SndfileReader (SNDFILE* h, const SF_INFO& info)
    : FallbackReader (formatName, info.format, info.samplerate, info.channels, info.frames)
    , handle (h)
{
}

SndfileReader::~SndfileReader()
{
    sf_close (handle);
}

bool SndfileReader::seekDecoderTo (juce::int64 frame)
{
    return sf_seek (handle, frame, SEEK_SET) == frame;
}

int SndfileReader::decodeInterleaved (float* destination, int numFrames)
{
    return (int) sf_readf_float (handle, destination, numFrames);
}
