// Writes a synthetic engine recording as a 16-bit WAV file: a firing rate that
// wanders between about 100 and 200 Hz the way a real engine on a dyno does,
// eight harmonics falling off with their order, a little noise, the two
// channels slightly different. Deterministic, so runs compare.
//
// usage: MakeEngineRecording OUTPUT.wav SECONDS [CHANNELS]
//    or: MakeEngineRecording --sweep OUTPUT.wav LOW_RPM HIGH_RPM UP HOLD DOWN [CYLINDERS [CHANNELS]]
//        an engine ramping up over UP seconds, held HOLD, coasting down over
//        DOWN (see EngineSweep.h), mono unless CHANNELS says otherwise, with
//        OUTPUT.rpm.csv giving its true RPM every 10 ms.

#include "EngineSweep.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <iostream>
#include <memory>
#include <vector>

namespace
{
constexpr int sampleRate = 48000;
constexpr int bitsPerSample = 16;
constexpr int blockSize = 65536;
constexpr int tableSize = 4096;
constexpr int numHarmonics = 8;

/** One cycle of the firing waveform, so the long loop costs a table look-up
    per sample rather than eight sines. */
std::vector<float> makeCycleTable (int channel)
{
    std::vector<float> table (tableSize + 1);

    for (int i = 0; i <= tableSize; ++i)
    {
        const auto phase = juce::MathConstants<double>::twoPi * i / tableSize;
        auto value = 0.0;

        for (int harmonic = 1; harmonic <= numHarmonics; ++harmonic)
            value += std::sin (harmonic * phase + 0.3 * harmonic * channel) / (harmonic * 1.6);

        table[(size_t) i] = (float) (0.35 * value);
    }

    return table;
}

/** Between about 100 and 200 Hz: a slow sweep with a faster wobble on top. */
double firingRate (double seconds, int channel)
{
    return 150.0 + 40.0 * std::sin (0.05 * seconds) + 8.0 * std::sin (0.9 * seconds + channel);
}
}

/** The sweep and its truth, written whole: a ramp lasts seconds, not hours. */
int writeSweep (int argc, char* argv[])
{
    if (argc < 8 || argc > 10)
    {
        std::cerr << "usage: " << argv[0] << " --sweep OUTPUT.wav LOW_RPM HIGH_RPM UP HOLD DOWN [CYLINDERS [CHANNELS]]\n";
        return 2;
    }

    const juce::File output = juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]);
    const auto cylinders = argc >= 9 ? std::atoi (argv[8]) : 4;
    const auto numChannels = argc == 10 ? std::atoi (argv[9]) : 1;
    const auto sweep = fixtures::makeEngineSweep (sampleRate, std::atof (argv[3]), std::atof (argv[4]), { std::atof (argv[5]), std::atof (argv[6]), std::atof (argv[7]) }, cylinders, 4, numChannels);

    output.deleteFile();
    auto stream = output.createOutputStream();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (stream != nullptr ? wav.createWriterFor (stream.get(), sampleRate, (unsigned) numChannels, bitsPerSample, {}, 0) : nullptr);

    if (writer == nullptr)
    {
        std::cerr << "MakeEngineRecording: cannot write " << output.getFullPathName() << "\n";
        return 1;
    }

    stream.release(); // the writer owns it now

    if (! writer->writeFromAudioSampleBuffer (sweep.signal, 0, sweep.signal.getNumSamples()))
        return 1;

    juce::String truth = "seconds,rpm\n";
    for (size_t i = 0; i < sweep.rpm.size(); i += sampleRate / 100)
        truth << juce::String ((double) i / sampleRate, 2) << "," << juce::String (sweep.rpm[i], 1) << "\n";

    return output.withFileExtension (".rpm.csv").replaceWithText (truth) ? 0 : 1;
}

int main (int argc, char* argv[])
{
    if (argc > 1 && juce::String (argv[1]) == "--sweep")
        return writeSweep (argc, argv);

    if (argc < 3 || argc > 4)
    {
        std::cerr << "usage: " << argv[0] << " OUTPUT.wav SECONDS [CHANNELS]\n";
        return 2;
    }

    const juce::File output = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    const auto numFrames = (juce::int64) (std::atof (argv[2]) * sampleRate);
    const auto numChannels = argc == 4 ? std::atoi (argv[3]) : 2;

    if (numFrames <= 0 || numChannels < 1 || numChannels > 8)
    {
        std::cerr << "MakeEngineRecording: SECONDS must be positive and CHANNELS 1 to 8\n";
        return 2;
    }

    output.deleteFile();
    auto stream = output.createOutputStream();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        stream != nullptr ? wav.createWriterFor (stream.get(), sampleRate, (unsigned) numChannels, bitsPerSample, {}, 0) : nullptr);

    if (writer == nullptr)
    {
        std::cerr << "MakeEngineRecording: cannot write " << output.getFullPathName() << "\n";
        return 1;
    }

    stream.release(); // the writer owns it now

    std::vector<std::vector<float>> tables;
    std::vector<double> phases ((size_t) numChannels, 0.0);

    for (int channel = 0; channel < numChannels; ++channel)
        tables.push_back (makeCycleTable (channel));

    juce::Random random (20261216);
    juce::AudioBuffer<float> block (numChannels, blockSize);

    for (juce::int64 start = 0; start < numFrames; start += blockSize)
    {
        const auto length = (int) std::min<juce::int64> (blockSize, numFrames - start);

        for (int channel = 0; channel < numChannels; ++channel)
        {
            const auto& table = tables[(size_t) channel];
            auto& phase = phases[(size_t) channel];
            auto* samples = block.getWritePointer (channel);

            for (int i = 0; i < length; ++i)
            {
                const auto seconds = (double) (start + i) / sampleRate;
                phase += firingRate (seconds, channel) / sampleRate;
                phase -= std::floor (phase);

                const auto position = phase * tableSize;
                const auto index = (int) position;
                const auto frac = (float) (position - index);
                const auto value = table[(size_t) index] + frac * (table[(size_t) index + 1] - table[(size_t) index]);
                samples[i] = value + 0.01f * (random.nextFloat() - 0.5f);
            }
        }

        if (! writer->writeFromAudioSampleBuffer (block, 0, length))
        {
            std::cerr << "MakeEngineRecording: write failed: " << output.getFullPathName() << "\n";
            return 1;
        }
    }

    return 0;
}
