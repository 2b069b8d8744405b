#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** Whether integer samples get TPDF dither before they are rounded. */
enum class Dither
{
    tpdf,
    none
};

/** One channel, the mean of all the loop's channels. */
juce::AudioBuffer<float> mixToMono (const juce::AudioBuffer<float>& loop);

/** Two channels, each a copy of the loop's single one. */
juce::AudioBuffer<float> duplicateToStereo (const juce::AudioBuffer<float>& loop);

/** The loop's peak over every channel, as a linear magnitude. */
float peakOf (const juce::AudioBuffer<float>& loop);

/** Scales the loop so that its peak sits at `decibels` dBFS. Silence stays
    silent. */
void normalizePeak (juce::AudioBuffer<float>& loop, double decibels);

/** Rounds every sample to the nearest of `bits`-bit integer PCM's steps, with
    TPDF dither of one step either way unless it is turned off, and clips to
    the format's range. The samples stay floats (step / 2^(bits-1)), which
    hold every 16- and 24-bit value exactly. The dither sequence starts from a
    fixed seed, so one loop always renders to the same file. */
void quantize (juce::AudioBuffer<float>& loop, int bits, Dither dither);
