/*
 * Wraps audio buffers as shared, read-only signals, either moved in or empty.
 */
#include "analysis/Signal.h"

SharedSignal shareSignal (juce::AudioBuffer<float>&& signal)
{
    return std::make_shared<const juce::AudioBuffer<float>> (std::move (signal));
}

SharedSignal emptySignal()
{
    return std::make_shared<const juce::AudioBuffer<float>>();
}
