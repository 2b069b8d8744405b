#pragma once

#include "files/SourceFile.h"

#include <cmath>
#include <optional>
#include <vector>

/** What the benchmarks that play recorded engines share: the recording's
    first channel, and the second microphone they put beside it. */
namespace benchmarkRecordings
{
/** A second microphone a little further from the engine: the same sound
    this much later, and darker. */
constexpr double secondMicrophoneDelaySeconds = 0.0004;
constexpr double secondMicrophoneCutoffHz = 3000.0;

struct FirstChannel
{
    juce::String name;
    std::vector<float> samples;
    int sampleRate = 0;
};

/** The recording's first channel, or nothing when it cannot be read or is
    empty. */
inline std::optional<FirstChannel> readFirstChannel (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    SourceFile source;

    if (readSourceFile (formats, file, source, ChannelsToKeep::firstOnly).failed() || source.signal.getNumSamples() == 0)
        return std::nullopt;

    const auto* first = source.signal.getReadPointer (0);
    return FirstChannel { file.getFileNameWithoutExtension(), std::vector<float> (first, first + source.signal.getNumSamples()), source.sampleRate };
}

/** `samples` as the second microphone hears them: delayed by a fraction of
    a millisecond (between samples, by a straight line) and through a
    one-pole low-pass. */
inline std::vector<float> secondMicrophone (const std::vector<float>& samples, int sampleRate)
{
    const auto delay = secondMicrophoneDelaySeconds * sampleRate;
    const auto whole = (int) std::floor (delay);
    const auto fraction = (float) (delay - whole);
    const auto coefficient = (float) std::exp (-juce::MathConstants<double>::twoPi * secondMicrophoneCutoffHz / sampleRate);
    std::vector<float> delayed (samples.size());
    auto lowPassed = 0.0f;

    for (size_t i = 0; i < delayed.size(); ++i)
    {
        const auto at = [&] (juce::int64 index) { return index >= 0 ? samples[(size_t) index] : 0.0f; };
        const auto value = (1.0f - fraction) * at ((juce::int64) i - whole) + fraction * at ((juce::int64) i - whole - 1);
        lowPassed = value + coefficient * (lowPassed - value);
        delayed[i] = lowPassed;
    }

    return delayed;
}
} // namespace benchmarkRecordings
