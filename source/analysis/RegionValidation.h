#pragma once

#include "analysis/Region.h"

#include <juce_audio_basics/juce_audio_basics.h>

/** Marks which regions are fit for output: not the first or the last region,
    which the recording's edges cut rather than the engine, a length strictly within
    maxOffset samples of the median, and a magnitude spectrum whose mean
    distance from the average spectrum of those regions is at most
    spectrumPercent / 100. Fills each region's spectral deviation; returns the
    number of valid regions.

    The spectra are measured on numThreads threads (0: every core) and summed
    in region order, so the results are the same whatever the thread count. */
int markValidRegions (RegionList& regions,
                      const juce::AudioBuffer<float>& source,
                      int medianLength,
                      int maxOffset,
                      double spectrumPercent,
                      int numThreads = 0);

/** Marks which of the regions already valid (by length) also sound like the
    regions around them: the magnitude spectrum's mean distance from the
    average spectrum of up to `neighbours` valid regions on each side, as a
    fraction of that average's mean magnitude, is at most
    spectrumPercent / 100. Along a ramp the engine's timbre drifts with its
    speed, so one average over the whole recording would refuse the fast
    and slow ends alike; a local one only refuses a cycle that stands out
    from its own surroundings. Fills each region's deviation (the fraction);
    returns the number of valid regions. Results do not depend on threads. */
int markLocallyValidRegions (RegionList& regions, const juce::AudioBuffer<float>& source, int neighbours, double spectrumPercent);
