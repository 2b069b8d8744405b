#pragma once

#include <functional>
#include <vector>

/** `samples` low-passed to `passband` (a fraction of the new Nyquist
    frequency, at most about 0.9) and resampled from `fromRate` to `toRate`
    by libsoxr: a real filter, so harmonics above the new Nyquist frequency
    do not fold back over the firing rate as the engine speeds up. */
std::vector<float> lowPassResample (const float* samples, int numSamples, double fromRate, double toRate, double passband);

/** How strongly a signal repeats itself at a run of integer lags, frame by
    frame: the normalised square difference 2 Σ a·b / Σ (a² + b²) between
    each window and the same window one lag later, centred on the frame.
    1 is a perfect repeat, 0 none (silence counts as none).

    Each lag is judged over about `periodsPerWindow` of its own periods, so a
    fast engine is followed closely and a slow one still gets whole periods;
    windows are whole hops, centred on their frame. */
struct RepetitionSettings
{
    int firstLag = 2, lastLag = 2; // inclusive, in samples of the signal
    int hop = 1; // samples from one frame to the next
    double periodsPerWindow = 3.0;
    double shortestWindow = 1.0; // in hops
};

/** Calls `frame (index, strengths)` for every frame in order, strengths[i]
    being the repetition at lag firstLag + i. Frame k is centred on sample
    k·hop + hop / 2; there is one frame per started hop of the signal. */
void measureRepetition (const std::vector<float>& signal,
                        const RepetitionSettings& settings,
                        const std::function<void (int frameIndex, const std::vector<float>& strengths)>& frame);
