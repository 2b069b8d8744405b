#pragma once

#include <algorithm>
#include <array>
#include <vector>

/** The order of every linear predictor the click measures fit. */
inline constexpr int linearPredictorOrder = 16;

using PredictorCoefficients = std::array<double, linearPredictorOrder + 1>;

/** Adds x[i] * x[i - lag] to r[lag] for every lag 0..order and every i in
    [0, count) whose x[i - lag] lies among the `numBefore` frames before x[0]
    or after it. Each r[lag] is summed in the order of i, so a signal handed
    over in runs sums as it does whole. */
template <typename Sample>
void addAutocorrelation (PredictorCoefficients& r, const Sample* x, int count, int numBefore)
{
    const auto warmUp = std::min (count, std::max (0, linearPredictorOrder - numBefore));

    // Summed in a copy of its own, which the compiler may keep in registers
    // (r could lie anywhere, x too), every lag at once, frame by frame: the
    // sums do not wait on each other.
    auto sums = r;

    for (int i = 0; i < warmUp; ++i)
        for (int lag = 0; lag <= i + numBefore; ++lag)
            sums[(size_t) lag] += (double) x[i] * (double) x[i - lag];

    for (int i = warmUp; i < count; ++i)
        for (int lag = 0; lag <= linearPredictorOrder; ++lag)
            sums[(size_t) lag] += (double) x[i] * (double) x[i - lag];

    r = sums;
}

/** The predictor a[1..order] of x[i] from x[i - 1] .. x[i - order] that
    these autocorrelations r[0..order] give, by Levinson-Durbin; all zero
    for silence. */
PredictorCoefficients predictorFromAutocorrelation (const PredictorCoefficients& r);

/** |x[i] - prediction| for i in [0, count), where x[-order] .. x[-1] are the
    frames before x[0]. */
void predictionResiduals (const PredictorCoefficients& a, const float* x, int count, double* residuals);

/** A Hann window of `length` samples, as the blockwise fits use. */
std::vector<double> hannWindow (int length);

/** The residuals of one run of `n` samples (n at most the window's length)
    from a predictor fitted to it: its autocorrelation Hann-windowed by
    `window`, or for a shorter run by a Hann window stretched to it.
    x[-numBefore] .. x[-1] are the frames before it, and fewer than the
    predictor's order are taken as silence before them; `windowed` is
    scratch. */
void runResiduals (const float* x, int n, int numBefore, const std::vector<double>& window, std::vector<double>& windowed, double* residuals);

/** |x[i] - prediction| for a stretch of sound that changes as it goes: a
    predictor is fitted to each run of `blockLength` samples (Hann-windowed
    autocorrelation) and applied to that run, with the samples before it as
    its history. A click stands out of the residual where the sound's own
    curve does not. */
std::vector<float> blockwiseResiduals (const float* x, int length, int blockLength);
