#pragma once

#include "analysis/Region.h"

#include <juce_audio_basics/juce_audio_basics.h>

/** Marks which regions are fit for output: a length strictly within
    maxOffset samples of the median, and a magnitude spectrum whose mean
    distance from the average spectrum of those regions is at most
    spectrumPercent / 100. Fills each region's spectrum and spectral
    deviation; returns the number of valid regions. */
int markValidRegions (RegionList& regions,
                      const juce::AudioBuffer<float>& source,
                      int medianLength,
                      int maxOffset,
                      double spectrumPercent);
