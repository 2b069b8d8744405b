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
    // A name no other test run can pick at the same moment: the next
    // unused "growlsmith-test(N)" is the same for two runs started together,
    // and the first to finish would delete the other's files.
    TemporaryFolder()
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("growlsmith-test-" + juce::Uuid().toString()))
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
}
