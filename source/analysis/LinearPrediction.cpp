#include "analysis/LinearPrediction.h"

#include <algorithm>
#include <cmath>

PredictorCoefficients predictorFromAutocorrelation (const PredictorCoefficients& r)
{
    PredictorCoefficients a {};

    if (r[0] <= 0.0)
        return a;

    auto error = r[0];

    for (int m = 1; m <= linearPredictorOrder; ++m)
    {
        auto acc = r[(size_t) m];

        for (int k = 1; k < m; ++k)
            acc -= a[(size_t) k] * r[(size_t) (m - k)];

        const auto reflection = acc / error;
        auto previous = a;
        a[(size_t) m] = reflection;

        for (int k = 1; k < m; ++k)
            a[(size_t) k] = previous[(size_t) k] - reflection * previous[(size_t) (m - k)];

        error *= 1.0 - reflection * reflection;

        if (error <= 0.0)
            break;
    }

    return a;
}

void predictionResiduals (const PredictorCoefficients& a, const float* x, int count, double* residuals)
{
    // Each prediction sums its terms in the order of k, for a run of frames
    // at a time, so that the frames are predicted side by side.
    constexpr int framesPerRun = 2048;

    for (int start = 0; start < count; start += framesPerRun)
    {
        const auto n = std::min (framesPerRun, count - start);
        const auto* in = x + start;
        auto* predicted = residuals + start;
        std::fill (predicted, predicted + n, 0.0);

        for (int k = 1; k <= linearPredictorOrder; ++k)
            for (int i = 0; i < n; ++i)
                predicted[i] += a[(size_t) k] * (double) in[i - k];

        for (int i = 0; i < n; ++i)
            predicted[i] = std::abs ((double) in[i] - predicted[i]);
    }
}

std::vector<double> hannWindow (int length)
{
    std::vector<double> window ((size_t) length);
    const auto pi = 3.14159265358979323846;

    for (int i = 0; i < length; ++i)
        window[(size_t) i] = 0.5 - 0.5 * std::cos (2.0 * pi * (i + 0.5) / length);

    return window;
}

void runResiduals (const float* x, int n, int numBefore, const std::vector<double>& window, std::vector<double>& windowed, double* residuals)
{
    // A run too near the signal's start is predicted from a copy of its own,
    // silence standing in for the frames before the first; every other run
    // reads its history in place.
    if (numBefore < linearPredictorOrder)
    {
        std::vector<float> padded ((size_t) (linearPredictorOrder + n), 0.0f);
        std::copy (x - numBefore, x + n, padded.begin() + (linearPredictorOrder - numBefore));
        runResiduals (padded.data() + linearPredictorOrder, n, linearPredictorOrder, window, windowed, residuals);
        return;
    }

    const auto pi = 3.14159265358979323846;
    const auto blockLength = (int) window.size();
    windowed.resize (window.size());

    // A short last block keeps the window's shape, stretched to fit.
    for (int i = 0; i < n; ++i)
        windowed[(size_t) i] = x[i] * (n == blockLength ? window[(size_t) i] : 0.5 - 0.5 * std::cos (2.0 * pi * (i + 0.5) / n));

    PredictorCoefficients r {};
    addAutocorrelation (r, windowed.data(), n, 0);

    // A touch of white noise keeps the fit stable on near-pure tones.
    r[0] *= 1.0 + 1e-9;
    predictionResiduals (predictorFromAutocorrelation (r), x, n, residuals);
}

std::vector<float> blockwiseResiduals (const float* x, int length, int blockLength)
{
    std::vector<float> residuals ((size_t) length, 0.0f);
    const auto window = hannWindow (blockLength);
    std::vector<double> windowed, blockResiduals ((size_t) blockLength);

    for (int start = 0; start < length; start += blockLength)
    {
        const auto n = std::min (blockLength, length - start);
        runResiduals (x + start, n, start, window, windowed, blockResiduals.data());

        for (int i = 0; i < n; ++i)
            residuals[(size_t) (start + i)] = (float) blockResiduals[(size_t) i];
    }

    return residuals;
}
