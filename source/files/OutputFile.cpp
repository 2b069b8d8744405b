#include "files/OutputFile.h"

#include "export/LoopWriter.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

bool writeWavFile (const juce::File& target, const juce::AudioBuffer<float>& signal, int sampleRate)
{
    // Nothing generated yet: a WAV without channels cannot be read back by
    // anything, so an empty mono file stands for it.
    const juce::AudioBuffer<float> empty (1, 0);
    const auto& written = signal.getNumChannels() > 0 ? signal : empty;

    const juce::TemporaryFile temporary (target);
    return writeLoopInto (temporary.getFile(), written, sampleRate, LoopFileSettings {}) && temporary.overwriteTargetFileWithTemporary();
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
