#include "analysis/Repetition.h"

#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace
{
struct SoxrDeleter
{
    void operator() (soxr_t resampler) const { soxr_delete (resampler); }
};

// The recording goes to the resampler this many samples at a time: given a
// whole recording at once, libsoxr buffers all of it, and touching that much
// fresh memory costs more than the filtering.
constexpr size_t samplesPerBlock = 16384;
} // namespace

std::vector<float> lowPassResample (const float* samples, int numSamples, double fromRate, double toRate, double passband)
{
    std::vector<float> resampled ((size_t) std::llround (numSamples * toRate / fromRate) + 1);

    // Tracking needs a clean band below the new Nyquist frequency, not the
    // last decibel of a master: the medium quality's filter is plenty, with
    // a gentle slope from the passband to the new Nyquist frequency, where
    // nothing yet folds back. One thread: the result must not depend on how
    // many cores there are, and the work is small.
    const auto io = soxr_io_spec (SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    auto quality = soxr_quality_spec (SOXR_MQ, 0);
    quality.passband_end = passband;
    quality.stopband_begin = 1.0;
    const auto runtime = soxr_runtime_spec (1);
    soxr_error_t error = nullptr;
    const std::unique_ptr<soxr, SoxrDeleter> resampler (soxr_create (fromRate, toRate, 1, &error, &io, &quality, &runtime));

    if (error != nullptr)
        return {};

    size_t produced = 0;

    for (size_t first = 0;; first += samplesPerBlock)
    {
        const auto count = first < (size_t) numSamples ? std::min (samplesPerBlock, (size_t) numSamples - first) : 0;
        size_t done = 0;

        // No input: the resampler flushes what its filter still holds.
        if (soxr_process (resampler.get(), count > 0 ? samples + first : nullptr, count, nullptr, resampled.data() + produced, resampled.size() - produced, &done) != nullptr)
            return {};

        produced += done;

        if (count == 0 || produced == resampled.size())
            break;
    }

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

} // namespace

RepetitionMeter::PaddedSignal::PaddedSignal (const std::vector<float>& signal, int marginToUse)
    : margin (marginToUse)
    , samples (signal.size() + 2 * (size_t) margin)
    , energyBefore (samples.size() + 1)
{
    std::copy (signal.begin(), signal.end(), samples.begin() + margin);

    for (size_t i = 0; i < samples.size(); ++i)
        energyBefore[i + 1] = energyBefore[i] + (double) samples[i] * samples[i];
}

namespace
{
/** Each lag's window: whole hops either side of its frame's own. */
std::vector<int> hopsEachSideOf (const RepetitionSettings& settings)
{
    std::vector<int> hops;

    for (auto lag = settings.firstLag; lag <= settings.lastLag; ++lag)
    {
        const auto window = std::max (settings.periodsPerWindow * lag, settings.shortestWindow * settings.hop);
        hops.push_back (std::max (0, (int) std::ceil ((window / settings.hop - 1.0) / 2.0)));
    }

    return hops;
}

RepetitionSettings checked (RepetitionSettings settings)
{
    settings.hop = std::max (1, settings.hop);
    settings.firstLag = std::max (1, settings.firstLag);
    settings.lastLag = std::max (settings.firstLag, settings.lastLag);
    return settings;
}
} // namespace

RepetitionMeter::RepetitionMeter (const std::vector<float>& signal, const RepetitionSettings& settingsToUse)
    : settings (checked (settingsToUse))
    , hopsEachSide (hopsEachSideOf (settings))
    , widest (hopsEachSide.back())
    , numFrames ((int) ((signal.size() + (size_t) settings.hop - 1) / (size_t) settings.hop))
    , padded (signal, (widest + 1) * settings.hop + settings.lastLag + 2)
{
}

void RepetitionMeter::measure (int firstFrame, int endFrame, const std::function<void (int, const std::vector<float>&)>& frame) const
{
    const auto hop = settings.hop;
    const auto numLags = settings.lastLag - settings.firstLag + 1;
    endFrame = std::min (endFrame, numFrames);

    if (firstFrame >= endFrame)
        return;

    // The sum over one hop of the products x[n - lag/2] x[n - lag/2 + lag],
    // centred on n, for every lag: one row per hop, kept for the hops that
    // the widest window around the present frame takes in. Each window's sum
    // is added up afresh, row by row in order, so a frame comes out the same
    // whichever run of frames it was measured in.
    const auto ringSize = 2 * widest + 1;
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

    for (int hopIndex = firstFrame - widest; hopIndex < firstFrame + widest; ++hopIndex)
        fillRow (hopIndex);

    std::vector<float> strengths ((size_t) numLags);
    std::vector<const float*> window ((size_t) ringSize);

    for (int k = firstFrame; k < endFrame; ++k)
    {
        fillRow (k + widest);

        for (int j = -widest; j <= widest; ++j)
            window[(size_t) (j + widest)] = rowOf (k + j).data();

        for (int i = 0; i < numLags; ++i)
        {
            const auto lag = settings.firstLag + i;
            const auto each = hopsEachSide[(size_t) i];
            auto products = 0.0f;

            for (int j = -each; j <= each; ++j)
                products += window[(size_t) (j + widest)][i];

            const auto first = (long) (k - each) * hop - lag / 2;
            const auto end = (long) (k + each + 1) * hop - lag / 2;
            const auto energies = padded.energy (first, end) + padded.energy (first + lag, end + lag);
            strengths[(size_t) i] = energies > 1.0e-12 ? (float) (2.0 * products / energies) : 0.0f;
        }

        frame (k, strengths);
    }
}
