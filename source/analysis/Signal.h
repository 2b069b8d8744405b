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

/** Sizes a buffer for a signal about to be written whole; its samples are
    left unset. Filling fresh memory costs a page fault every 4 KB, which on
    an hour-long recording adds up to seconds: the system is asked to back a
    long signal with large pages instead. */
void allocateSignal (juce::AudioBuffer<float>& signal, int numChannels, int numSamples);
