#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>

/** A signal that is built once and then only read. The screen, its displays,
    the audio callback and a save in progress all read the one copy; a new
    load or Generate replaces the pointer, never the samples. */
using SharedSignal = std::shared_ptr<const juce::AudioBuffer<float>>;

/** Hands a finished buffer over to be shared, without copying its samples. */
SharedSignal shareSignal (juce::AudioBuffer<float>&& signal);

/** No channels, no samples: what there is before anything is loaded. */
SharedSignal emptySignal();
