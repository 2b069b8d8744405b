#include "files/SndfileReader.h"

std::unique_ptr<SndfileReader> SndfileReader::open (const juce::File& file)
{
    SF_INFO info {};
    auto* handle = sf_open (file.getFullPathName().toRawUTF8(), SFM_READ, &info);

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
