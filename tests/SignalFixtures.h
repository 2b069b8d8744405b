#pragma once

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <sndfile.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

/** Signals and files the tests build for themselves. */
namespace fixtures
{
/** A sine starting at phase 0, the same on every channel. */
inline juce::AudioBuffer<float> makeSine (double frequency, int sampleRate, int numSamples, float amplitude = 1.0f, int numChannels = 1)
{
    juce::AudioBuffer<float> signal (numChannels, numSamples);

    for (int i = 0; i < numSamples; ++i)
    {
        const auto value = amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * i / sampleRate);

        for (int channel = 0; channel < numChannels; ++channel)
            signal.setSample (channel, i, value);
    }

    return signal;
}

/** How far below a sine the rest of `signal` lies over [start, end), in dB:
    the sine at `hz` fitted by least squares, then the residual's power
    against the sine's. */
inline double sineToResidualDecibels (const juce::AudioBuffer<float>& signal, double hz, int sampleRate, int start, int end)
{
    const auto twoPi = juce::MathConstants<double>::twoPi;
    double ss = 0, sc = 0, cc = 0, xs = 0, xc = 0;

    for (int i = start; i < end; ++i)
    {
        const auto s = std::sin (twoPi * hz * i / sampleRate), c = std::cos (twoPi * hz * i / sampleRate);
        const auto x = (double) signal.getSample (0, i);
        ss += s * s;
        sc += s * c;
        cc += c * c;
        xs += x * s;
        xc += x * c;
    }

    const auto det = ss * cc - sc * sc;
    const auto a = (xs * cc - xc * sc) / det, b = (xc * ss - xs * sc) / det;
    double sine = 0, residual = 0;

    for (int i = start; i < end; ++i)
    {
        const auto fitted = a * std::sin (twoPi * hz * i / sampleRate) + b * std::cos (twoPi * hz * i / sampleRate);
        sine += fitted * fitted;
        residual += std::pow (signal.getSample (0, i) - fitted, 2.0);
    }

    return 10.0 * std::log10 (sine / residual);
}

/** A synthetic engine: five harmonics of a firing rate that wanders 5 % around
    `firingHz` twice a second, each channel a little later than the last.
    Every harmonic is a sine shifted by `harmonicPhase`: with 0 the wave is
    steepest where it rises through zero. */
inline juce::AudioBuffer<float> makeEngine (int sampleRate, int numSamples, int numChannels, double firingHz = 60.0, double harmonicPhase = 0.0)
{
    constexpr int harmonics = 5;
    constexpr double wander = 0.05, wanderHz = 2.0, channelDelay = 0.3;
    const auto twoPi = juce::MathConstants<double>::twoPi;
    juce::AudioBuffer<float> signal (numChannels, numSamples);
    double phase = 0.0;

    for (int i = 0; i < numSamples; ++i)
    {
        phase += twoPi * firingHz * (1.0 + wander * std::sin (twoPi * wanderHz * i / sampleRate)) / sampleRate;

        for (int channel = 0; channel < numChannels; ++channel)
        {
            double value = 0.0;

            for (int k = 1; k <= harmonics; ++k)
                value += std::sin (k * (phase - channel * channelDelay) + harmonicPhase) / k;

            signal.setSample (channel, i, (float) (0.4 * value));
        }
    }

    return signal;
}

inline juce::AudioBuffer<float> makeSignal (std::initializer_list<float> samples)
{
    juce::AudioBuffer<float> signal (1, (int) samples.size());
    auto i = 0;

    for (auto sample : samples)
        signal.setSample (0, i++, sample);

    return signal;
}

/** A folder of its own for one test's files, removed afterwards. */
class TemporaryFolder
{
public:
    TemporaryFolder()
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("growlsmith-test", {}))
    {
        folder.createDirectory();
    }

    ~TemporaryFolder() { folder.deleteRecursively(); }

    juce::File file (const juce::String& name) const { return folder.getChildFile (name); }

    const juce::File folder;
};

inline void writeWav (const juce::File& file, const juce::AudioBuffer<float>& signal, double sampleRate, int bitsPerSample = 32)
{
    file.deleteFile();
    auto stream = file.createOutputStream();
    ASSERT_NE (stream, nullptr);

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), sampleRate, (unsigned) signal.getNumChannels(), bitsPerSample, {}, 0));
    ASSERT_NE (writer, nullptr);
    stream.release(); // the writer owns it now

    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (signal, 0, signal.getNumSamples()));
}

/** A bare WAV header: PCM, 8 bits, mono, claiming dataBytes of samples that
    the file does not hold. */
inline void writeWavHeader (const juce::File& file, juce::uint32 sampleRate, juce::uint32 dataBytes)
{
    juce::MemoryOutputStream header;
    header.write ("RIFF", 4);
    header.writeInt ((int) (juce::uint32) std::min<juce::uint64> (36 + (juce::uint64) dataBytes, 0xffffffffu));
    header.write ("WAVEfmt ", 8);
    header.writeInt (16);
    header.writeShort (1); // PCM
    header.writeShort (1); // mono
    header.writeInt ((int) sampleRate);
    header.writeInt ((int) sampleRate); // bytes per second
    header.writeShort (1); // block align
    header.writeShort (8); // bits per sample
    header.write ("data", 4);
    header.writeInt ((int) dataBytes);
    header.writeByte ((char) 0x80);
    ASSERT_TRUE (file.replaceWithData (header.getData(), header.getDataSize()));
}

/** Writes the body (form type and chunks) inside its RIFF or FORM header. */
inline void writeContainer (const juce::File& file, bool aiff, const juce::MemoryOutputStream& body)
{
    juce::MemoryOutputStream whole;
    whole.write (aiff ? "FORM" : "RIFF", 4);
    aiff ? whole.writeIntBigEndian ((int) body.getDataSize()) : whole.writeInt ((int) body.getDataSize());
    whole << body.getMemoryBlock();
    ASSERT_TRUE (file.replaceWithData (whole.getData(), whole.getDataSize()));
}

/** A small valid 8-bit mono WAV or AIFF file with one metadata chunk before
    the samples, whose header claims `claimedLength` bytes while holding
    `bytes` of 0x7f: an entry count of billions for a WAV "cue " chunk, of
    32639 for an AIFF "COMT" or "MARK" chunk. */
inline void writeFileWithChunk (const juce::File& file, bool aiff, const char* chunkId, juce::uint32 claimedLength, int bytes)
{
    juce::MemoryOutputStream body;
    const auto writeLength = [&] (juce::uint32 length) { aiff ? body.writeIntBigEndian ((int) length) : body.writeInt ((int) length); };

    body.write (aiff ? "AIFFCOMM" : "WAVEfmt ", 8);

    if (aiff)
    {
        writeLength (18);
        body.writeShortBigEndian (1); // mono
        body.writeIntBigEndian (4); // frames
        body.writeShortBigEndian (8); // bits
        const char rate8000[] = { 0x40, 0x0b, (char) 0xfa, 0, 0, 0, 0, 0, 0, 0 }; // 80-bit float
        body.write (rate8000, sizeof (rate8000));
    }
    else
    {
        writeLength (16);
        body.writeShort (1); // PCM
        body.writeShort (1); // mono
        body.writeInt (8000);
        body.writeInt (8000); // bytes per second
        body.writeShort (1); // block align
        body.writeShort (8); // bits per sample
    }

    body.write (chunkId, 4);
    writeLength (claimedLength);
    body.writeRepeatedByte (0x7f, (size_t) bytes);

    body.write (aiff ? "SSND" : "data", 4);
    writeLength (aiff ? 12 : 4);

    if (aiff)
        body.writeRepeatedByte (0, 8); // offset and block size

    body.writeRepeatedByte (0x40, 4);
    writeContainer (file, aiff, body);
}

/** The signal encoded by libsndfile, as `format` (SF_FORMAT_* container and
    encoding) says, with any settings `configure` makes first. */
inline bool writeWithLibsndfile (const juce::File& file, int format, const juce::AudioBuffer<float>& signal, int sampleRate, const std::function<void (SNDFILE*)>& configure = {})
{
    SF_INFO info {};
    info.samplerate = sampleRate;
    info.channels = signal.getNumChannels();
    info.format = format;
    auto* handle = sf_open (file.getFullPathName().toRawUTF8(), SFM_WRITE, &info);

    if (handle == nullptr)
        return false;

    if (configure)
        configure (handle);

    std::vector<float> interleaved ((size_t) signal.getNumSamples() * (size_t) info.channels);

    for (int i = 0; i < signal.getNumSamples(); ++i)
        for (int channel = 0; channel < info.channels; ++channel)
            interleaved[(size_t) (i * info.channels + channel)] = signal.getSample (channel, i);

    const auto written = sf_writef_float (handle, interleaved.data(), signal.getNumSamples());
    sf_close (handle);
    return written == signal.getNumSamples();
}

/** What libsndfile itself makes of a file: its description and its float
    decode of every frame. */
struct LibsndfileDecode
{
    SF_INFO info {};
    juce::AudioBuffer<float> signal;
};

inline LibsndfileDecode readWithLibsndfile (const juce::File& file)
{
    LibsndfileDecode decoded;
    auto* handle = sf_open (file.getFullPathName().toRawUTF8(), SFM_READ, &decoded.info);

    if (handle == nullptr)
        return decoded;

    const auto channels = decoded.info.channels;
    const auto frames = (int) decoded.info.frames;
    std::vector<float> interleaved ((size_t) frames * (size_t) channels);
    const auto read = (int) sf_readf_float (handle, interleaved.data(), frames);
    sf_close (handle);
    decoded.signal.setSize (channels, read);

    for (int i = 0; i < read; ++i)
        for (int channel = 0; channel < channels; ++channel)
            decoded.signal.setSample (channel, i, interleaved[(size_t) (i * channels + channel)]);

    return decoded;
}

/** A WAV file whose fmt chunk holds exactly these bytes, followed by a short
    data chunk: for encodings the readers do not know. */
inline void writeWavWithFormat (const juce::File& file, const juce::MemoryBlock& format)
{
    juce::MemoryOutputStream body;
    body.write ("WAVEfmt ", 8);
    body.writeInt ((int) format.getSize());
    body.write (format.getData(), format.getSize());
    body.write ("data", 4);
    body.writeInt (64);
    body.writeRepeatedByte (0x55, 64);
    writeContainer (file, false, body);
}

/** An AIFF-C file, mono 8-bit at 8000 Hz, whose samples are compressed with
    this four-character type. */
inline void writeAiffC (const juce::File& file, const char* compressionType)
{
    juce::MemoryOutputStream body;
    body.write ("AIFCFVER", 8);
    body.writeIntBigEndian (4);
    body.writeIntBigEndian ((int) 0xa2805140u);
    body.write ("COMM", 4);
    body.writeIntBigEndian (24);
    body.writeShortBigEndian (1); // mono
    body.writeIntBigEndian (64); // frames
    body.writeShortBigEndian (8); // bits
    const char rate8000[] = { 0x40, 0x0b, (char) 0xfa, 0, 0, 0, 0, 0, 0, 0 }; // 80-bit float
    body.write (rate8000, sizeof (rate8000));
    body.write (compressionType, 4);
    body.writeShort (0); // an empty name, padded
    body.write ("SSND", 4);
    body.writeIntBigEndian (72);
    body.writeRepeatedByte (0, 8); // offset and block size
    body.writeRepeatedByte (0x55, 64);
    writeContainer (file, true, body);
}
}
