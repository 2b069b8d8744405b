// Writes the fuzzer's seed corpus: small, valid recordings in every format the
// app decodes, each prefixed with the byte that selects its extension.

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <iostream>
#include <memory>

namespace
{
juce::AudioBuffer<float> makeCycles (int numChannels, int numSamples, int sampleRate)
{
    juce::AudioBuffer<float> signal (numChannels, numSamples);

    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
            signal.setSample (c, i, 0.6f * (float) std::sin (juce::MathConstants<double>::twoPi * 220.0 * i / sampleRate + c));

    return signal;
}

bool writeSeed (const juce::File& folder, const juce::String& name, char selector, juce::AudioFormat& format, int bits, int numChannels, int sampleRate)
{
    juce::MemoryBlock encoded;
    {
        auto* stream = new juce::MemoryOutputStream (encoded, false);
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream, sampleRate, (unsigned int) numChannels, bits, {}, 0));

        if (writer == nullptr)
        {
            delete stream;
            return false;
        }

        const auto signal = makeCycles (numChannels, 600, sampleRate);
        writer->writeFromAudioSampleBuffer (signal, 0, signal.getNumSamples());
    }

    juce::MemoryOutputStream seed;
    seed.writeByte (selector);
    seed.write (encoded.getData(), encoded.getSize());
    return folder.getChildFile (name).replaceWithData (seed.getData(), seed.getDataSize());
}
}

int main (int argc, char* argv[])
{
    if (argc != 2)
    {
        std::cerr << "usage: " << argv[0] << " CORPUS_FOLDER\n";
        return 2;
    }

    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    folder.createDirectory();

    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;
    juce::OggVorbisAudioFormat ogg;

    auto written = 0;
    written += writeSeed (folder, "pcm16-mono.wav", 0, wav, 16, 1, 8000) ? 1 : 0;
    written += writeSeed (folder, "float32-stereo.wav", 0, wav, 32, 2, 11025) ? 1 : 0;
    written += writeSeed (folder, "pcm8-mono.wav", 0, wav, 8, 1, 4000) ? 1 : 0;
    written += writeSeed (folder, "pcm24-stereo.aiff", 1, aiff, 24, 2, 8000) ? 1 : 0;
    written += writeSeed (folder, "pcm16-mono.flac", 2, flac, 16, 1, 8000) ? 1 : 0;
    written += writeSeed (folder, "stereo.ogg", 3, ogg, 16, 2, 8000) ? 1 : 0;

    std::cout << "wrote " << written << " seeds to " << folder.getFullPathName() << "\n";
    return written == 6 ? 0 : 1;
}
