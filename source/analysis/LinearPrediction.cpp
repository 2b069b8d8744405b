#include "analysis/LinearPrediction.h"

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

std::vector<float> blockwiseResiduals (const float* x, int length, int blockLength)
{
    std::vector<float> residuals ((size_t) length, 0.0f);
    std::vector<double> window ((size_t) blockLength), windowed ((size_t) blockLength);
    const auto pi = 3.14159265358979323846;

    for (int i = 0; i < blockLength; ++i)
        window[(size_t) i] = 0.5 - 0.5 * std::cos (2.0 * pi * (i + 0.5) / blockLength);

    for (int start = 0; start < length; start += blockLength)
    {
        const auto n = std::min (blockLength, length - start);

        // A short last block keeps the window's shape, stretched to fit.
        for (int i = 0; i < n; ++i)
            windowed[(size_t) i] = x[start + i] * (n == blockLength ? window[(size_t) i] : 0.5 - 0.5 * std::cos (2.0 * pi * (i + 0.5) / n));

        PredictorCoefficients r {};

        for (int lag = 0; lag <= linearPredictorOrder; ++lag)
            for (int i = lag; i < n; ++i)
                r[(size_t) lag] += windowed[(size_t) i] * windowed[(size_t) (i - lag)];

        // A touch of white noise keeps the fit stable on near-pure tones.
        r[0] *= 1.0 + 1e-9;
        const auto a = predictorFromAutocorrelation (r);

        for (int i = start; i < start + n; ++i)
        {
            auto predicted = 0.0;

            if (i >= linearPredictorOrder)
            {
                for (int k = 1; k <= linearPredictorOrder; ++k)
                    predicted += a[(size_t) k] * x[i - k];
            }
            else
            {
                for (int k = 1; k <= i; ++k)
                    predicted += a[(size_t) k] * x[i - k];
            }

            residuals[(size_t) i] = (float) std::abs (x[i] - predicted);
        }
    }

    return residuals;
}
