#include "files/SndfileReader.h"

#include <dlfcn.h>
#include <mpg123.h>

#include <algorithm>

namespace
{
// Samples decoded per call: few enough that the interleaved block is still in
// the cache when it is split into channels.
constexpr int samplesPerRead = 16384;
}

/** libsndfile decodes MP3 with libmpg123 at its default settings, which
    print notes about every damaged frame straight to stderr: a text file
    named .mp3 would scatter three lines around the one-line error. This
    definition, exported by the executable, comes before libmpg123's own for
    libsndfile, and hands out its handles switched to quiet. */
extern "C" mpg123_handle* mpg123_new (const char* decoder, int* error)
{
    using CreateHandle = mpg123_handle* (*) (const char*, int*);
    static const auto createHandle = reinterpret_cast<CreateHandle> (dlsym (RTLD_NEXT, "mpg123_new"));

    if (createHandle == nullptr)
    {
        if (error != nullptr)
            *error = MPG123_ERR;

        return nullptr;
    }

    auto* handle = createHandle (decoder, error);

    if (handle != nullptr)
        mpg123_param (handle, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);

    return handle;
}

std::unique_ptr<SndfileReader> SndfileReader::open (const juce::File& file)
{
    SF_INFO info {};
    auto* handle = sf_open (file.getFullPathName().toRawUTF8(), SFM_READ, &info);

    if (handle == nullptr)
        return nullptr;

    return std::unique_ptr<SndfileReader> (new SndfileReader (handle, info));
}

SndfileReader::SndfileReader (SNDFILE* h, const SF_INFO& info)
    : juce::AudioFormatReader (nullptr, formatName)
    , handle (h)
    , format (info.format)
{
    sampleRate = info.samplerate;
    numChannels = (unsigned int) std::max (0, info.channels);
    lengthInSamples = info.frames;
    endOfSamples = info.frames;
    bitsPerSample = 32;
    usesFloatingPointData = true;
}

SndfileReader::~SndfileReader()
{
    sf_close (handle);
}

bool SndfileReader::seekTo (juce::int64 frame)
{
    if (frame == nextFrame)
        return true;

    if (sf_seek (handle, frame, SEEK_SET) != frame)
        return false;

    nextFrame = frame;
    return true;
}

int SndfileReader::readFrames (float* const* destChannels, int numDestChannels, int startOffset, int numFrames)
{
    const auto channels = (int) numChannels;

    // A mono file needs no splitting: it is decoded straight into place.
    if (channels == 1 && destChannels[0] != nullptr)
        return (int) sf_readf_float (handle, destChannels[0] + startOffset, numFrames);

    interleaved.resize ((size_t) numFrames * (size_t) channels);
    const auto done = (int) sf_readf_float (handle, interleaved.data(), numFrames);

    for (int channel = 0; channel < numDestChannels; ++channel)
    {
        if (auto* dest = destChannels[channel])
        {
            const auto* source = interleaved.data() + channel;

            for (int i = 0; i < done; ++i)
                dest[startOffset + i] = source[(size_t) i * (size_t) channels];
        }
    }

    return done;
}

bool SndfileReader::readSamples (int* const* destChannels,
                                 int numDestChannels,
                                 int startOffsetInDestBuffer,
                                 juce::int64 startSampleInFile,
                                 int numSamples)
{
    // usesFloatingPointData: the buffers JUCE passes hold floats.
    const auto dest = reinterpret_cast<float* const*> (destChannels);
    const auto framesPerRead = std::max (1, samplesPerRead / std::max (1, (int) numChannels));
    auto ok = seekTo (startSampleInFile);

    while (ok && numSamples > 0)
    {
        const auto wanted = std::min (numSamples, framesPerRead);
        const auto done = readFrames (dest, numDestChannels, startOffsetInDestBuffer, wanted);
        nextFrame += done;
        startOffsetInDestBuffer += done;
        numSamples -= done;
        ok = done == wanted;

        if (! ok)
            endOfSamples = std::min (endOfSamples, nextFrame);
    }

    for (int channel = 0; channel < numDestChannels && numSamples > 0; ++channel)
        if (auto* d = dest[channel])
            std::fill_n (d + startOffsetInDestBuffer, numSamples, 0.0f);

    return ok;
}
