#include "export/LoopExport.h"

#include "export/LoopResampling.h"

#include <cmath>

bool ExportSettings::changesTheFile() const
{
    return file.format != LoopFormat::wav || file.bitsPerSample != 32 || file.loopPoints || sampleRate.has_value()
           || numChannels.has_value() || normalizeDecibels.has_value();
}

std::vector<int> rescaleCycleStarts (const std::vector<int>& cycleStarts, int length, int newLength)
{
    std::vector<int> rescaled;
    rescaled.reserve (cycleStarts.size());

    for (const auto start : cycleStarts)
        rescaled.push_back ((int) std::lround ((double) start * newLength / length));

    return rescaled;
}

juce::Result exportLoop (juce::AudioBuffer<float> loop,
                         const std::vector<int>& cycleStarts,
                         int sampleRate,
                         const ExportSettings& settings,
                         const juce::File& file,
                         ExportedLoop& exported)
{
    if (settings.numChannels == 1 && loop.getNumChannels() != 1)
        loop = mixToMono (loop);
    else if (settings.numChannels == 2 && loop.getNumChannels() == 1)
        loop = duplicateToStereo (loop);
    else if (settings.numChannels == 2 && loop.getNumChannels() != 2)
        return juce::Result::fail ("--channels 2 makes stereo from mono, and the source has " + juce::String (loop.getNumChannels()) + " channels");

    auto starts = cycleStarts;
    auto rate = sampleRate;
    auto cents = 0.0;

    if (settings.sampleRate.has_value() && *settings.sampleRate != sampleRate)
    {
        const auto length = loop.getNumSamples();
        const auto newLength = resampledLength (length, sampleRate, *settings.sampleRate);
        auto resampled = resampleLoop (loop, newLength);

        if (! resampled.has_value())
            return juce::Result::fail ("cannot resample " + juce::String (length) + " samples to " + juce::String (newLength));

        loop = std::move (*resampled);
        starts = rescaleCycleStarts (starts, length, newLength);
        cents = pitchChangeInCents (length, sampleRate, *settings.sampleRate);
        rate = *settings.sampleRate;
    }

    if (settings.normalizeDecibels.has_value())
        normalizePeak (loop, *settings.normalizeDecibels);

    const auto integerSamples = settings.file.format != LoopFormat::ogg && settings.file.bitsPerSample < 32;

    if (integerSamples)
        quantize (loop, settings.file.bitsPerSample, settings.dither);

    auto fileSettings = settings.file;

    if (! starts.empty() && loop.getNumSamples() > 0)
    {
        // The cycle rate at the file's own rate, rounding included.
        const auto averageCycle = (double) loop.getNumSamples() / (double) starts.size();
        fileSettings.cycleHz = rate / averageCycle;
    }

    // Ogg Vorbis is lossy: its seams are measured on what a player decodes.
    const auto lossy = settings.file.format == LoopFormat::ogg;
    juce::AudioBuffer<float> decoded;

    if (! writeLoopInto (file, loop, rate, fileSettings, lossy ? &decoded : nullptr))
        return juce::Result::fail ("cannot write " + file.getFullPathName());

    exported.seams = measureSeams (lossy ? decoded : loop, starts);

    exported.numChannels = loop.getNumChannels();
    exported.numFrames = loop.getNumSamples();
    exported.sampleRate = rate;
    exported.pitchChangeCents = cents;
    return juce::Result::ok();
}
