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

juce::uint32 readChunkLength (juce::InputStream& in, bool bigEndian)
{
    return (juce::uint32) (bigEndian ? in.readIntBigEndian() : in.readInt());
}

/** WAV and AIFF readers set aside as much memory as a metadata chunk's header
    claims, and walk whatever entry count it states, before a single sample is
    read: a few hundred damaged bytes can ask for gigabytes and minutes. Every
    chunk but the sample data must therefore lie within the file. (A sample
    chunk that runs past the end is judged later, by its frame count.) */
bool chunksFitInFile (const juce::File& file)
{
    juce::FileInputStream in (file);

    if (! in.openedOk())
        return true; // the format reader reports what is wrong with it

    const auto container = in.readInt();
    const auto isRiff = container == (int) juce::ByteOrder::littleEndianInt ("RIFF");
    const auto isRf64 = container == (int) juce::ByteOrder::littleEndianInt ("RF64");
    const auto isForm = container == (int) juce::ByteOrder::littleEndianInt ("FORM");

    if (! (isRiff || isRf64 || isForm))
        return true;

    const auto containerLength = (juce::int64) readChunkLength (in, isForm);
    const auto fileSize = in.getTotalLength();
    // RF64 keeps its true size elsewhere and writes 0xffffffff here.
    const auto end = isRf64 ? fileSize : std::min (fileSize, 8 + containerLength);
    const auto sampleChunk = (int) juce::ByteOrder::littleEndianInt (isForm ? "SSND" : "data");
    in.skipNextBytes (4); // WAVE, AIFF or AIFC

    // RF64 keeps the sample data's true length in its leading ds64 chunk.
    juce::int64 rf64DataLength = 0;

    for (auto position = in.getPosition(); position + 8 <= end; position = in.getPosition())
    {
        const auto id = in.readInt();
        auto length = (juce::int64) readChunkLength (in, isForm);

        if (isRf64 && id == (int) juce::ByteOrder::littleEndianInt ("ds64") && length >= 28)
        {
            in.skipNextBytes (8);
            rf64DataLength = in.readInt64();
        }

        if (isRf64 && id == sampleChunk && rf64DataLength > 0)
            length = rf64DataLength;

        const auto bytesLeft = fileSize - (position + 8);

        if (length > bytesLeft)
            return id == sampleChunk;

        in.setPosition (position + 8 + length + (length & 1));
    }

    return true;
}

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

    if (! chunksFitInFile (file))
        return juce::Result::fail ("damaged: a chunk claims more bytes than the file holds: " + file.getFullPathName());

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
