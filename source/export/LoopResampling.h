#pragma once

#include "export/LoopSamples.h"

#include <juce_audio_basics/juce_audio_basics.h>

/** The loop's length at another sample rate: its length times the new rate
    over the old, rounded to whole samples (at least one). */
int resampledLength (int length, int fromRate, int toRate);

/** How far the rounding in resampledLength moves the loop's pitch, in cents:
    negative when the loop grew longer than the exact length, and so lower. */
double pitchChangeInCents (int length, int fromRate, int toRate);

/** The loop resampled with libsoxr to exactly `newLength` samples, treated
    as endlessly periodic: the resampler sees whole copies of the loop before
    and after it, so the seam from the last sample back to the first stays as
    smooth as the inside of the loop. Every channel is resampled alike. The
    result goes to `sink` a block at a time, in order, and the loop is read a
    block at a time, so neither need be whole in memory. False when the
    resampler cannot be set up for these lengths or the sink stops it. */
bool resampleLoop (LoopSamples& loop, int newLength, const LoopBlockSink& sink);
