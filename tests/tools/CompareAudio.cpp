// How far apart two audio files are, as JUCE's readers decode them: what a
// comparison of two builds uses where their bytes may differ but their sound
// must not.
//
// usage: CompareAudio A B
// prints "FRAMES CHANNELS RATE BITS LARGEST_DIFFERENCE DIFFERENCE_DB": the
// largest difference of a sample, and the level of the difference against
// the level of A in dB (-inf when they are the same). Says on stderr, with
// exit code 1, that they differ in shape or cannot be read.

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <iostream>
#include <memory>

namespace
{
constexpr int blockSize = 65536;

std::unique_ptr<juce::AudioFormatReader> open (juce::AudioFormatManager& formats, const char* path)
{
    return std::unique_ptr<juce::AudioFormatReader> (formats.createReaderFor (juce::File::getCurrentWorkingDirectory().getChildFile (path)));
}

bool sameShape (const juce::AudioFormatReader& a, const juce::AudioFormatReader& b)
{
    return a.lengthInSamples == b.lengthInSamples && a.numChannels == b.numChannels && a.sampleRate == b.sampleRate
           && a.bitsPerSample == b.bitsPerSample && a.usesFloatingPointData == b.usesFloatingPointData;
}

struct Difference
{
    double largest = 0.0;
    double decibels = 0.0;
};

Difference differenceOf (juce::AudioFormatReader& a, juce::AudioFormatReader& b)
{
    const auto channels = (int) a.numChannels;
    juce::AudioBuffer<float> first (channels, blockSize), second (channels, blockSize);
    double largest = 0.0, differenceEnergy = 0.0, signalEnergy = 0.0;

    for (juce::int64 start = 0; start < a.lengthInSamples; start += blockSize)
    {
        const auto count = (int) std::min<juce::int64> (blockSize, a.lengthInSamples - start);
        a.read (&first, 0, count, start, true, true);
        b.read (&second, 0, count, start, true, true);

        for (int channel = 0; channel < channels; ++channel)
        {
            for (int i = 0; i < count; ++i)
            {
                const auto x = (double) first.getSample (channel, i);
                const auto d = x - (double) second.getSample (channel, i);
                largest = std::max (largest, std::abs (d));
                differenceEnergy += d * d;
                signalEnergy += x * x;
            }
        }
    }

    const auto ratio = signalEnergy > 0.0 ? differenceEnergy / signalEnergy : (differenceEnergy > 0.0 ? 1.0 : 0.0);
    return { largest, 10.0 * std::log10 (ratio) };
}
} // namespace

int main (int argc, char* argv[])
{
    if (argc != 3)
    {
        std::cerr << "usage: CompareAudio A B\n";
        return 2;
    }

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const auto a = open (formats, argv[1]), b = open (formats, argv[2]);

    if (a == nullptr || b == nullptr)
    {
        std::cerr << "CompareAudio: cannot read " << (a == nullptr ? argv[1] : argv[2]) << "\n";
        return 1;
    }

    if (! sameShape (*a, *b))
    {
        std::cerr << "CompareAudio: " << argv[1] << " and " << argv[2] << " differ in length, channels, rate or sample format\n";
        return 1;
    }

    const auto difference = differenceOf (*a, *b);
    std::cout << a->lengthInSamples << " " << a->numChannels << " " << a->sampleRate << " " << a->bitsPerSample << " " << difference.largest << " " << difference.decibels << "\n";
    return 0;
}
