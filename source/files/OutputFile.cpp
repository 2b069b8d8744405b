#include "files/OutputFile.h"

#include <condition_variable>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>

namespace
{
constexpr int bitsPerSample = 32; // float

// The writer interleaves what it is handed into a block of its own: handed a
// whole hour, it would hold a second copy of the output.
constexpr int framesPerBlock = 1 << 16;

bool readsBackAs (const juce::File& file, int numChannels, int numFrames, int sampleRate)
{
    juce::WavAudioFormat wav;
    const std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));

    return reader != nullptr
           && (int) reader->numChannels == numChannels
           && reader->lengthInSamples == numFrames
           && (int) reader->sampleRate == sampleRate
           && (int) reader->bitsPerSample == bitsPerSample;
}

/** A WAV header stores the bytes per second in 32 bits (and JUCE's writer
    computes them in an int): a rate times frame size beyond that cannot be
    written truthfully. */
bool wavCanDescribe (int numChannels, int sampleRate)
{
    return sampleRate > 0
           && (double) sampleRate * numChannels * (bitsPerSample / 8) <= (double) std::numeric_limits<int>::max();
}

using FrameWriter = std::function<bool (juce::AudioFormatWriter& writer)>;

bool writeWavData (const juce::File& file, int numChannels, int sampleRate, const FrameWriter& writeFrames)
{
    if (! wavCanDescribe (numChannels, sampleRate))
        return false;

    auto stream = file.createOutputStream();

    if (stream == nullptr || stream->failedToOpen())
        return false;

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), (double) sampleRate, (unsigned int) numChannels, bitsPerSample, {}, 0));

    if (writer == nullptr)
        return false;

    stream.release(); // the writer owns it now
    return writeFrames (*writer);
}

/** Writes the file and checks it. The writer completes the header when it
    is destroyed, inside writeWavData; reading the result back catches what
    that cannot report. */
bool writeCheckedWav (const juce::File& file, int numChannels, int numFrames, int sampleRate, const FrameWriter& writeFrames)
{
    return writeWavData (file, numChannels, sampleRate, writeFrames) && readsBackAs (file, numChannels, numFrames, sampleRate);
}
}

bool writeWavInto (const juce::File& file, const juce::AudioBuffer<float>& signal, int sampleRate)
{
    // Nothing generated yet: a WAV without channels cannot be read back by
    // anything, so an empty mono file stands for it.
    const auto numChannels = juce::jmax (signal.getNumChannels(), 1);
    const auto numFrames = signal.getNumChannels() > 0 ? signal.getNumSamples() : 0;

    return writeCheckedWav (file, numChannels, numFrames, sampleRate, [&] (juce::AudioFormatWriter& writer) {
        for (int start = 0; start < numFrames; start += framesPerBlock)
            if (! writer.writeFromAudioSampleBuffer (signal, start, std::min (framesPerBlock, numFrames - start)))
                return false;

        return true;
    });
}

bool writeWavInto (const juce::File& file, int numChannels, int numFrames, int sampleRate, const BlockFiller& fillBlock)
{
    if (numChannels <= 0 || numFrames < 0)
        return false;

    juce::AudioBuffer<float> block (numChannels, framesPerBlock);

    return writeCheckedWav (file, numChannels, numFrames, sampleRate, [&] (juce::AudioFormatWriter& writer) {
        for (int start = 0; start < numFrames;)
        {
            const auto filled = fillBlock (start, block);

            if (filled <= 0 || filled > block.getNumSamples() || ! writer.writeFromAudioSampleBuffer (block, 0, filled))
                return false;

            start += filled;
        }

        return true;
    });
}

bool writeWavFile (const juce::File& target, const juce::AudioBuffer<float>& signal, int sampleRate)
{
    const juce::TemporaryFile temporary (target);
    return writeWavInto (temporary.getFile(), signal, sampleRate) && temporary.overwriteTargetFileWithTemporary();
}

juce::File withDefaultWavExtension (const juce::File& file)
{
    return file.getFileExtension().isEmpty() ? file.withFileExtension (".wav") : file;
}

namespace SaveWorkers
{
namespace
{
    std::mutex mutex;
    std::condition_variable finished;
    int running = 0;
}

void launch (std::function<void()> job)
{
    {
        const std::lock_guard<std::mutex> lock (mutex);
        ++running;
    }

    std::thread ([job = std::move (job)] {
        job();

        const std::lock_guard<std::mutex> lock (mutex);
        --running;
        finished.notify_all();
    }).detach();
}

void waitForAll()
{
    std::unique_lock<std::mutex> lock (mutex);
    finished.wait (lock, [] { return running == 0; });
}
}
