#include "files/FallbackReader.h"

#include <algorithm>

namespace
{
// Samples decoded per call: few enough that the interleaved block is still in
// the cache when it is split into channels.
constexpr int samplesPerRead = 16384;
}

FallbackReader::FallbackReader (const juce::String& decoderName, int sndfileFormat, int rate, int channels, juce::int64 numFrames)
    : juce::AudioFormatReader (nullptr, decoderName)
    , format (sndfileFormat)
{
    sampleRate = rate;
    numChannels = (unsigned int) std::max (0, channels);
    lengthInSamples = numFrames;
    endOfSamples = numFrames;
    bitsPerSample = 32;
    usesFloatingPointData = true;
}

bool FallbackReader::seekTo (juce::int64 frame)
{
    if (frame == nextFrame)
        return true;

    if (! seekDecoderTo (frame))
        return false;

    nextFrame = frame;
    return true;
}

int FallbackReader::readFrames (float* const* destChannels, int numDestChannels, int startOffset, int numFrames)
{
    const auto channels = (int) numChannels;

    // A mono file needs no splitting: it is decoded straight into place.
    if (channels == 1 && destChannels[0] != nullptr)
        return decodeInterleaved (destChannels[0] + startOffset, numFrames);

    interleaved.resize ((size_t) numFrames * (size_t) channels);
    const auto done = decodeInterleaved (interleaved.data(), numFrames);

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

bool FallbackReader::readSamples (int* const* destChannels,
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
