#include "files/SourceFile.h"

#include <limits>
#include <memory>
#include <new>

juce::Result readSourceFile (juce::AudioFormatManager& formats, const juce::File& file, SourceFile& loaded)
{
    if (! file.existsAsFile())
        return juce::Result::fail ("no such file: " + file.getFullPathName());

    const std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

    if (reader == nullptr)
        return juce::Result::fail ("cannot decode as audio: " + file.getFullPathName());

    constexpr auto largestLength = (juce::int64) std::numeric_limits<int>::max();

    if (reader->lengthInSamples < 0 || reader->lengthInSamples > largestLength)
        return juce::Result::fail ("too long: more than " + juce::String (largestLength) + " sample frames: " + file.getFullPathName());

    // The rate is stored as a whole number of hertz; one outside the int range
    // (or none) cannot be, and would make every later time figure meaningless.
    if (! (reader->sampleRate >= 1.0 && reader->sampleRate <= (double) std::numeric_limits<int>::max()))
        return juce::Result::fail ("no usable sample rate: " + file.getFullPathName());

    const auto numChannels = (int) reader->numChannels;
    const auto numSamples = (int) reader->lengthInSamples;
    juce::AudioBuffer<float> signal;

    try
    {
        signal.setSize (numChannels, numSamples);
    }
    catch (const std::bad_alloc&)
    {
        return juce::Result::fail ("too large to hold in memory: " + file.getFullPathName());
    }

    reader->read (&signal, 0, numSamples, 0, true, true);

    loaded.signal = std::move (signal);
    loaded.sampleRate = (int) reader->sampleRate;
    loaded.fileName = file.getFileName();
    return juce::Result::ok();
}
