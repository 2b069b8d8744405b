#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <optional>

/** The loop's length at another sample rate: its length times the new rate
    over the old, rounded to whole samples (at least one). */
int resampledLength (int length, int fromRate, int toRate);

/** How far the rounding in resampledLength moves the loop's pitch, in cents:
    negative when the loop grew longer than the exact length, and so lower. */
double pitchChangeInCents (int length, int fromRate, int toRate);

/** The loop resampled with libsoxr to exactly `newLength` samples, treated
    as endlessly periodic: the resampler sees whole copies of the loop before
    and after it, so the seam from the last sample back to the first stays as
    smooth as the inside of the loop. Every channel is resampled alike.
    Nothing when the resampler cannot be set up for these lengths. */
std::optional<juce::AudioBuffer<float>> resampleLoop (const juce::AudioBuffer<float>& loop, int newLength);
