#include "files/SourceFile.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <new>

namespace
{
/** FLAC or Ogg Vorbis decode to far more than they take on disk, but an engine
    recording never comes near this ratio against 32-bit float samples. */
constexpr double largestCompressionRatio = 4096.0;
constexpr unsigned int largestChannelCount = 65535;

bool isUncompressed (const juce::AudioFormatReader& reader)
{
    return reader.getFormatName() == juce::WavAudioFormat().getFormatName()
           || reader.getFormatName() == juce::AiffAudioFormat().getFormatName();
}

/** A header can claim any number of frames and channels. Before memory is
    set aside for them, the claim is checked against the file: uncompressed
    samples must all be in it, compressed ones within a generous ratio. */
bool fileCanHoldClaimedSamples (const juce::AudioFormatReader& reader, juce::int64 fileSize)
{
    const auto samples = (double) reader.lengthInSamples * (double) reader.numChannels;

    if (isUncompressed (reader))
        return samples * std::max (1.0, std::floor (reader.bitsPerSample / 8.0)) <= (double) fileSize;

    return samples * (double) sizeof (float) <= (double) fileSize * largestCompressionRatio;
}
}

juce::Result readSourceFile (juce::AudioFormatManager& formats, const juce::File& file, SourceFile& loaded)
{
    if (! file.existsAsFile())
        return juce::Result::fail ("no such file: " + file.getFullPathName());

    const std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

    if (reader == nullptr)
        return juce::Result::fail ("cannot decode as audio: " + file.getFullPathName());

    constexpr auto largestLength = (juce::int64) std::numeric_limits<int>::max();

    if (reader->lengthInSamples < 0 || reader->lengthInSamples > largestLength)
        return juce::Result::fail ("too long: more than " + juce::String (largestLength) + " sample frames: " + file.getFullPathName());

    // Audio file formats count channels in 16 bits at most; a damaged header
    // can claim billions.
    if (reader->numChannels == 0 || reader->numChannels > largestChannelCount)
        return juce::Result::fail ("damaged: the header claims " + juce::String (reader->numChannels) + " channels: " + file.getFullPathName());

    if (! fileCanHoldClaimedSamples (*reader, file.getSize()))
        return juce::Result::fail ("damaged: the header claims more samples than the file holds: " + file.getFullPathName());

    // The rate is stored as a whole number of hertz; one outside the int range
    // (or none) cannot be, and would make every later time figure meaningless.
    if (! (reader->sampleRate >= 1.0 && reader->sampleRate <= (double) std::numeric_limits<int>::max()))
        return juce::Result::fail ("no usable sample rate: " + file.getFullPathName());

    const auto numChannels = (int) reader->numChannels;
    const auto numSamples = (int) reader->lengthInSamples;
    juce::AudioBuffer<float> signal;

    try
    {
        signal.setSize (numChannels, numSamples);
    }
    catch (const std::bad_alloc&)
    {
        return juce::Result::fail ("too large to hold in memory: " + file.getFullPathName());
    }

    reader->read (&signal, 0, numSamples, 0, true, true);

    loaded.signal = std::move (signal);
    loaded.sampleRate = (int) reader->sampleRate;
    loaded.fileName = file.getFileName();
    return juce::Result::ok();
}
