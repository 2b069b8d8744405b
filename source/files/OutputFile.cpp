#include "files/OutputFile.h"

#include "export/LoopExport.h"
#include "support/WorkerPool.h"

#include <memory>

bool writeWavFile (const juce::File& target, const juce::AudioBuffer<float>& signal, int sampleRate)
{
    // Nothing generated yet: a WAV without channels cannot be read back by
    // anything, so an empty mono file stands for it.
    const juce::AudioBuffer<float> empty (1, 0);
    const auto& written = signal.getNumChannels() > 0 ? signal : empty;

    const juce::TemporaryFile temporary (target);
    ExportedLoop exported;
    return exportLoop (written, {}, sampleRate, appSaveSettings, temporary.getFile(), exported).wasOk() && temporary.overwriteTargetFileWithTemporary();
}

bool createOutputFolder (const juce::File& folder)
{
    // Each attempt that loses a race still finds one more folder of the path
    // made by the other tool; the path is never deeper than this.
    constexpr int mostAttempts = 8;

    for (int attempt = 0; attempt < mostAttempts; ++attempt)
        if (folder.createDirectory().wasOk())
            return true;

    return folder.isDirectory();
}

juce::File withDefaultWavExtension (const juce::File& file)
{
    return file.getFileExtension().isEmpty() ? file.withFileExtension (".wav") : file;
}

void launchSave (std::function<void()> save)
{
    if (auto* pool = WorkerPool::getInstalled())
        pool->launch (std::move (save));
    else
        save();
}

void waitForSaves()
{
    if (auto* pool = WorkerPool::getInstalled())
        pool->waitForLaunchedJobs();
}
