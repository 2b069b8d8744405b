#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** Sizes a buffer for a signal about to be written whole; its samples are
    left unset. Filling fresh memory costs a page fault every 4 KB, which on
    an hour-long recording adds up to seconds: the system is asked to back a
    long signal with large pages instead. */
void allocateSignal (juce::AudioBuffer<float>& signal, int numChannels, int numSamples);
