#include "analysis/Repetition.h"

#include <soxr.h>

#include <algorithm>
#include <cmath>

std::vector<float> lowPassResample (const float* samples, int numSamples, double fromRate, double toRate, double passband)
{
    const auto length = (size_t) std::llround (numSamples * toRate / fromRate);
    std::vector<float> resampled (length);

    if (length == 0)
        return resampled;

    // Tracking needs a clean band below the new Nyquist frequency, not the
    // last decibel of a master: the medium quality's filter is plenty.
    const auto io = soxr_io_spec (SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    auto quality = soxr_quality_spec (SOXR_MQ, 0);
    quality.passband_end = passband;
    quality.stopband_begin = 1.0; // a gentle slope to the new Nyquist frequency: quick, and nothing folds back
    size_t produced = 0;

    if (soxr_oneshot (fromRate, toRate, 1, samples, (size_t) numSamples, nullptr, resampled.data(), length, &produced, &io, &quality, nullptr) != nullptr)
        return {};

    resampled.resize (produced);
    return resampled;
}

namespace
{
// The products of each hop are summed in this many interleaved runs, which
// the compiler keeps side by side in one vector register.
constexpr int interleavedSums = 8;

float dotProduct (const float* a, const float* b, int length)
{
    float sums[interleavedSums] = {};
    auto j = 0;

    for (; j + interleavedSums <= length; j += interleavedSums)
        for (int k = 0; k < interleavedSums; ++k)
            sums[k] += a[j + k] * b[j + k];

    for (; j < length; ++j)
        sums[0] += a[j] * b[j];

    auto total = 0.0f;

    for (const auto sum : sums)
        total += sum;

    return total;
}

/** The signal with zeros either side, and the running sum of its squares:
    every window, however near an end, reads real samples or silence. */
class PaddedSignal
{
public:
    PaddedSignal (const std::vector<float>& signal, int marginToUse)
        : margin (marginToUse)
        , samples (signal.size() + 2 * (size_t) margin)
        , energyBefore (samples.size() + 1)
    {
        std::copy (signal.begin(), signal.end(), samples.begin() + margin);

        for (size_t i = 0; i < samples.size(); ++i)
            energyBefore[i + 1] = energyBefore[i] + (double) samples[i] * samples[i];
    }

    const float* at (long index) const { return samples.data() + margin + index; }

    /** The energy of the samples [first, end). */
    double energy (long first, long end) const { return energyBefore[(size_t) (end + margin)] - energyBefore[(size_t) (first + margin)]; }

private:
    const int margin;
    std::vector<float> samples;
    std::vector<double> energyBefore;
};
} // namespace

void measureRepetition (const std::vector<float>& signal, const RepetitionSettings& settings, const std::function<void (int, const std::vector<float>&)>& frame)
{
    const auto hop = std::max (1, settings.hop);
    const auto numLags = settings.lastLag - settings.firstLag + 1;

    if (signal.empty() || numLags <= 0 || settings.firstLag < 1)
        return;

    // Each lag's window: whole hops either side of its frame's own.
    std::vector<int> hopsEachSide ((size_t) numLags);

    for (int i = 0; i < numLags; ++i)
    {
        const auto window = std::max (settings.periodsPerWindow * (settings.firstLag + i), settings.shortestWindow * hop);
        hopsEachSide[(size_t) i] = std::max (0, (int) std::ceil ((window / hop - 1.0) / 2.0));
    }

    const auto widest = hopsEachSide.back();
    const auto numFrames = (int) ((signal.size() + (size_t) hop - 1) / (size_t) hop);
    const PaddedSignal padded (signal, (widest + 1) * hop + settings.lastLag + 2);

    // The sum over one hop of the products x[n - lag/2] x[n - lag/2 + lag],
    // centred on n, for every lag: one row per hop, kept for the hops that
    // the widest window around the present frame takes in, and one more.
    const auto ringSize = 2 * widest + 2;
    std::vector<std::vector<float>> rows ((size_t) ringSize, std::vector<float> ((size_t) numLags));
    const auto rowOf = [&] (int hopIndex) -> std::vector<float>& { return rows[(size_t) (((hopIndex % ringSize) + ringSize) % ringSize)]; };
    const auto fillRow = [&] (int hopIndex) {
        auto& row = rowOf (hopIndex);

        for (int i = 0; i < numLags; ++i)
        {
            const auto lag = settings.firstLag + i;
            const auto* first = padded.at ((long) hopIndex * hop - lag / 2);
            row[(size_t) i] = dotProduct (first, first + lag, hop);
        }
    };

    // Each lag's window sum runs along: the hop entering it added, the one
    // leaving taken away.
    std::vector<double> products ((size_t) numLags);

    for (int hopIndex = -widest; hopIndex <= widest; ++hopIndex)
    {
        fillRow (hopIndex);

        for (int i = 0; i < numLags; ++i)
            if (std::abs (hopIndex) <= hopsEachSide[(size_t) i])
                products[(size_t) i] += rowOf (hopIndex)[(size_t) i];
    }

    std::vector<float> strengths ((size_t) numLags);

    for (int k = 0; k < numFrames; ++k)
    {
        if (k > 0)
        {
            fillRow (k + widest);

            for (int i = 0; i < numLags; ++i)
            {
                const auto each = hopsEachSide[(size_t) i];
                products[(size_t) i] += (double) rowOf (k + each)[(size_t) i] - (double) rowOf (k - each - 1)[(size_t) i];
            }
        }

        for (int i = 0; i < numLags; ++i)
        {
            const auto lag = settings.firstLag + i;
            const auto each = hopsEachSide[(size_t) i];
            const auto first = (long) (k - each) * hop - lag / 2;
            const auto end = (long) (k + each + 1) * hop - lag / 2;
            const auto energies = padded.energy (first, end) + padded.energy (first + lag, end + lag);
            strengths[(size_t) i] = energies > 1.0e-12 ? (float) (2.0 * products[(size_t) i] / energies) : 0.0f;
        }

        frame (k, strengths);
    }
}
