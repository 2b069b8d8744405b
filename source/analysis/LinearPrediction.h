#pragma once

#include <array>
#include <vector>

/** The order of every linear predictor the click measures fit. */
inline constexpr int linearPredictorOrder = 16;

using PredictorCoefficients = std::array<double, linearPredictorOrder + 1>;

/** The predictor a[1..order] of x[i] from x[i - 1] .. x[i - order] that
    these autocorrelations r[0..order] give, by Levinson-Durbin; all zero
    for silence. */
PredictorCoefficients predictorFromAutocorrelation (const PredictorCoefficients& r);

/** |x[i] - prediction| for a stretch of sound that changes as it goes: a
    predictor is fitted to each run of `blockLength` samples (Hann-windowed
    autocorrelation) and applied to that run, with the samples before it as
    its history. A click stands out of the residual where the sound's own
    curve does not. */
std::vector<float> blockwiseResiduals (const float* x, int length, int blockLength);
