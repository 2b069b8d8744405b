#include "analysis/RegionValidation.h"

#include "analysis/RegionResampler.h"
#include "support/ParallelSlices.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace
{
constexpr int fftOrder = 10;
constexpr int fftSize = 1 << fftOrder;
constexpr float inverseFftSize = 0.0009765625f; // 1 / 1024, exactly
constexpr float negligible = 0.001f;

// A real signal's magnitudes mirror around the middle bin: bin k and bin
// 1024 - k are equal to the last bit, so only these are computed.
constexpr int numBins = fftSize / 2 + 1;

// The forward transform works in place and leaves the lower half of the
// circle as interleaved complex values, one more pair than it had samples.
constexpr int workspaceSize = 2 * numBins;

// How many spectra are measured between two additions to the average: enough
// to keep every core busy, few enough to stay in the cache.
constexpr int regionsPerBatch = 2048;

// Deviations are summed for this many regions at once: each sum is a chain of
// 1024 dependent additions, and independent chains run side by side.
constexpr int regionsPerGroup = 8;

using Spectrum = std::array<float, numBins>;

// Square roots in double precision run four at a time where the processor
// has AVX2. Neither version fuses multiplications with additions, so both
// give the same bits. The loader picks the clone through an ifunc, which
// only ELF has: a Windows build runs the default, two at a time.
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__)) && defined(__ELF__) && ! defined(__clang__) && ! defined(__SANITIZE_ADDRESS__) && ! defined(__SANITIZE_THREAD__)
    #define GROWLSMITH_VECTOR_CLONES __attribute__ ((target_clones ("avx512f", "avx2", "default")))
#else
    #define GROWLSMITH_VECTOR_CLONES
#endif

bool hasLengthNearMedian (const Region& region, int medianLength, int maxOffset)
{
    const auto length = (juce::int64) region.numSamples;
    return (juce::int64) medianLength - maxOffset < length && length < (juce::int64) medianLength + maxOffset;
}

/** The first region starts wherever the recording starts and the last one
    stops wherever it stops: neither is a whole engine cycle, and a loop that
    held one would click where it wraps. */
bool isCutByTheRecordingsEdge (const RegionList& regions, size_t index)
{
    return index == 0 || index + 1 == regions.size();
}

/** JUCE's normalised Hann window, whose values sum to 1024. */
std::array<float, fftSize> makeWindow()
{
    std::array<float, fftSize> table;
    table.fill (1.0f);
    juce::dsp::WindowingFunction<float> ((size_t) fftSize, juce::dsp::WindowingFunction<float>::hann).multiplyWithWindowingTable (table.data(), (size_t) fftSize);
    return table;
}

/** Measures the magnitude spectrum of one region at a time: linear
    interpolation onto 1024 points, a Hann window, a 1024-point transform. One
    per thread: the transform and the window are shared and only read. */
class SpectrumMeter
{
public:
    SpectrumMeter (const juce::dsp::FFT& fftToUse,
                   const std::array<float, fftSize>& windowToUse,
                   const juce::AudioBuffer<float>& source,
                   RegionResampler& resamplerToUse)
        : fft (fftToUse)
        , window (windowToUse)
        , samples (source.getReadPointer (0))
        , numSamples (source.getNumSamples())
        , resampler (resamplerToUse)
        , workspace ((size_t) workspaceSize, true)
    {
    }

    void measure (const Region& region, float* magnitudes)
    {
        resampler.resample (samples, numSamples, region, workspace.get(), window.data());
        fft.performRealOnlyForwardTransform (workspace.get(), true);
        computeMagnitudes (magnitudes);
    }

private:
    const juce::dsp::FFT& fft;
    const std::array<float, fftSize>& window;
    const float* samples;
    const int numSamples;
    RegionResampler& resampler;
    juce::HeapBlock<float> workspace;

    void computeMagnitudes (float* magnitudes) const
    {
        if (computeMagnitudesVectorised (workspace.get(), magnitudes))
            fixNonFiniteMagnitudes (workspace.get(), magnitudes);
    }

    /** |re + i im|, worked out in double and rounded once, which is exactly
        how the C library's hypotf does it, only vectorised. Returns whether
        any magnitude came out infinite or NaN. */
    GROWLSMITH_VECTOR_CLONES
    static bool computeMagnitudesVectorised (const float* bins, float* magnitudes)
    {
        for (int k = 0; k < numBins; ++k)
        {
            const auto re = (double) bins[2 * k];
            const auto im = (double) bins[2 * k + 1];
            magnitudes[k] = (float) std::sqrt (re * re + im * im);
        }

        std::uint32_t nonFinite = 0;

        for (int k = 0; k < numBins; ++k)
        {
            std::uint32_t bits;
            std::memcpy (&bits, magnitudes + k, sizeof (bits));
            nonFinite |= (std::uint32_t) ((bits & 0x7fffffffu) >= 0x7f800000u);
        }

        return nonFinite != 0;
    }

    /** hypotf treats an infinity beside a NaN differently, so bins that only
        damaged input gives go through the library. */
    static void fixNonFiniteMagnitudes (const float* bins, float* magnitudes)
    {
        for (int k = 0; k < numBins; ++k)
            if (std::isnan (magnitudes[k]))
                magnitudes[k] = std::hypot (bins[2 * k], bins[2 * k + 1]);
    }
};

/** Bin k of the full circle of 1024 bins, read from the lower half. */
constexpr int mirroredBin (int k)
{
    return k < numBins ? k : fftSize - k;
}

/** The average of the spectra over the measured regions, each bin summed in
    region order and counting only magnitudes above the negligible level. The
    spectra are measured in batches on every thread, then added in order. */
Spectrum averageSpectrum (const std::vector<int>& measured,
                          const RegionList& regions,
                          int numThreads,
                          const std::function<SpectrumMeter()>& makeMeter)
{
    Spectrum sum {};
    const auto batchCapacity = std::min ((int) measured.size(), regionsPerBatch);
    juce::HeapBlock<float> batch ((size_t) batchCapacity * numBins); // every value is written before it is read

    for (int batchStart = 0; batchStart < (int) measured.size(); batchStart += regionsPerBatch)
    {
        const auto batchLength = std::min (regionsPerBatch, (int) measured.size() - batchStart);

        runInSlices (batchLength, numThreads, [&] (int first, int end) {
            auto meter = makeMeter();

            for (int i = first; i < end; ++i)
                meter.measure (regions[(size_t) measured[(size_t) (batchStart + i)]], batch.get() + (size_t) i * numBins);
        });

        // Each bin is summed in region order, so the bins can be shared out.
        // Adding 0 leaves a sum of positive values exactly as it was, so the
        // masked addition matches skipping the negligible bins.
        runInSlices (numBins, numThreads, [&] (int firstBin, int endBin) {
            for (int i = 0; i < batchLength; ++i)
            {
                const auto* spectrum = batch.get() + (size_t) i * numBins;

                for (int k = firstBin; k < endBin; ++k)
                    sum[(size_t) k] += spectrum[k] > negligible ? spectrum[k] : 0.0f;
            }
        });
    }

    for (auto& bin : sum)
        bin /= (float) measured.size();

    return sum;
}

/** The mean distance of each region's spectrum from the average over the
    full circle of 1024 bins, in bin order, counting small differences as 0.
    Regions go in groups whose sums run side by side. */
void measureDeviations (const std::vector<int>& measured,
                        RegionList& regions,
                        const Spectrum& average,
                        int numThreads,
                        const std::function<SpectrumMeter()>& makeMeter)
{
    runInSlices ((int) measured.size(), numThreads, [&] (int first, int end) {
        auto meter = makeMeter();
        Spectrum spectrum;

        // Bin by bin, the group's regions side by side, so that each bin's
        // additions for the whole group are one vector operation.
        std::vector<std::array<float, regionsPerGroup>> differences ((size_t) numBins);

        for (int groupStart = first; groupStart < end; groupStart += regionsPerGroup)
        {
            const auto groupLength = std::min (regionsPerGroup, end - groupStart);

            for (int r = 0; r < groupLength; ++r)
            {
                meter.measure (regions[(size_t) measured[(size_t) (groupStart + r)]], spectrum.data());

                for (size_t k = 0; k < spectrum.size(); ++k)
                {
                    const auto d = std::abs (average[k] - spectrum[k]);
                    differences[k][(size_t) r] = d > negligible ? d : 0.0f;
                }
            }

            std::array<float, regionsPerGroup> sums {};

            for (int k = 0; k < fftSize; ++k)
            {
                const auto& bin = differences[(size_t) mirroredBin (k)];

                for (size_t r = 0; r < sums.size(); ++r)
                    sums[r] += bin[r];
            }

            for (int r = 0; r < groupLength; ++r)
                regions[(size_t) measured[(size_t) (groupStart + r)]].spectralDeviation = sums[(size_t) r] * inverseFftSize;
        }
    });
}

int countValid (const RegionList& regions)
{
    return (int) std::count_if (regions.begin(), regions.end(), [] (const Region& r) { return r.isValid; });
}
}

int markValidRegions (RegionList& regions,
                      const juce::AudioBuffer<float>& source,
                      int medianLength,
                      int maxOffset,
                      double spectrumPercent,
                      int numThreads)
{
    if (regions.empty())
        return 0;

    std::vector<int> measured;

    for (size_t i = 0; i < regions.size(); ++i)
    {
        regions[i].isValid = ! isCutByTheRecordingsEdge (regions, i) && hasLengthNearMedian (regions[i], medianLength, maxOffset);

        if (regions[i].isValid)
            measured.push_back ((int) i);
    }

    const auto numSourceSamples = source.getNumChannels() > 0 ? source.getNumSamples() : 0;

    if (measured.empty() || numSourceSamples == 0)
        return (int) measured.size();

    const juce::dsp::FFT fft (fftOrder);
    const auto window = makeWindow();
    // Worked out for every length first, the resampler is only read by the
    // threads.
    RegionResampler resampler (fftSize);
    resampler.prepareFor (regions, measured);
    const std::function<SpectrumMeter()> makeMeter = [&] { return SpectrumMeter (fft, window, source, resampler); };
    const auto threads = numThreads > 0 ? numThreads : numberOfCores();

    // Keeping every spectrum until the average is known would take nearly as
    // much memory as the recording itself: each region is measured twice.
    const auto average = averageSpectrum (measured, regions, threads, makeMeter);
    measureDeviations (measured, regions, average, threads, makeMeter);

    // Every region is measured against the same average, which is not updated
    // as regions drop out.
    const auto limit = spectrumPercent * 0.01;

    for (auto index : measured)
        regions[(size_t) index].isValid = (double) regions[(size_t) index].spectralDeviation <= limit;

    return countValid (regions);
}

namespace
{
// Along a ramp a cycle is only compared with its neighbours, so a coarser
// spectrum does: 256 points hold a cycle's first 128 harmonics, four times
// cheaper to measure than the 1024 of the whole-recording average.
constexpr int localFftOrder = 8;
constexpr int localFftSize = 1 << localFftOrder;
constexpr int localNumBins = localFftSize / 2 + 1;

// Spectra are measured this many regions at a time (and the neighbours on
// either side), into one buffer that stays in the cache and is never given
// back, so an hour-long ramp's spectra never all sit in memory.
constexpr int locallyValidatedPerBlock = 1024;

// Neighbourhood sums slide from one region to the next, starting afresh
// every this many regions, so every sum is the same whatever the threads.
constexpr int regionsPerSlidingRun = 64;

// Bins are summed in this many interleaved runs, which the compiler keeps
// side by side in vector registers.
constexpr int lanes = 8;

using LocalSpectrum = std::array<double, localNumBins>;

/** Measures the magnitude spectrum of one cycle at a time: linear
    interpolation onto 256 points, a Hann window, a 256-point transform. */
class LocalSpectrumMeter
{
public:
    LocalSpectrumMeter (const juce::dsp::FFT& fftToUse, const std::vector<float>& windowToUse, const juce::AudioBuffer<float>& source, RegionResampler& resamplerToUse)
        : fft (fftToUse)
        , window (windowToUse)
        , samples (source.getReadPointer (0))
        , numSamples (source.getNumSamples())
        , resampler (resamplerToUse)
        , workspace ((size_t) (2 * localNumBins), true)
    {
    }

    void measure (const Region& region, float* magnitudes)
    {
        resampler.resample (samples, numSamples, region, workspace.get(), window.data());
        fft.performRealOnlyForwardTransform (workspace.get(), true);

        for (int k = 0; k < localNumBins; ++k)
            magnitudes[k] = std::hypot (workspace[2 * k], workspace[2 * k + 1]);
    }

private:
    const juce::dsp::FFT& fft;
    const std::vector<float>& window;
    const float* samples;
    const int numSamples;
    RegionResampler& resampler;
    juce::HeapBlock<float> workspace;
};

std::vector<float> makeLocalWindow()
{
    std::vector<float> table ((size_t) localFftSize, 1.0f);
    juce::dsp::WindowingFunction<float> ((size_t) localFftSize, juce::dsp::WindowingFunction<float>::hann).multiplyWithWindowingTable (table.data(), (size_t) localFftSize);
    return table;
}

/** How often each bin of the lower half counts on the full circle: the
    middle ones twice, for themselves and their mirror images. */
std::array<double, localNumBins> makeCircleWeights()
{
    std::array<double, localNumBins> weights;
    weights.fill (2.0);
    weights.front() = weights.back() = 1.0;
    return weights;
}

/** The full circle's mean distance of `own` from the mean of the others in
    the neighbourhood summed in `sum` (`count` spectra, `own` among them),
    relative to that mean's mean magnitude. */
float relativeDeviation (const float* own, const LocalSpectrum& sum, int count)
{
    static const auto weights = makeCircleWeights();
    const auto others = 1.0 / (count - 1);
    double distances[lanes] = {}, levels[lanes] = {};
    auto k = 0;

    for (; k + lanes <= localNumBins; k += lanes)
    {
        for (int lane = 0; lane < lanes; ++lane)
        {
            const auto bin = (size_t) (k + lane);
            const auto mean = (sum[bin] - own[bin]) * others;
            distances[lane] += weights[bin] * std::abs (own[bin] - mean);
            levels[lane] += weights[bin] * mean;
        }
    }

    for (; k < localNumBins; ++k)
    {
        const auto mean = (sum[(size_t) k] - own[k]) * others;
        distances[0] += weights[(size_t) k] * std::abs (own[k] - mean);
        levels[0] += weights[(size_t) k] * mean;
    }

    auto distance = 0.0, level = 0.0;

    for (int lane = 0; lane < lanes; ++lane)
    {
        distance += distances[lane];
        level += levels[lane];
    }

    return level > 0.0 ? (float) (distance / level) : 0.0f;
}

/** Deviations of spectra [first, end) of `spectra` (which holds `count`),
    each against its neighbours within `neighbours` on either side. */
void measureLocalDeviations (const float* spectra, int count, int first, int end, int neighbours, float* deviations)
{
    LocalSpectrum sum {};
    auto low = std::max (0, first - neighbours), high = low;

    const auto add = [&] (int index, double sign) {
        for (int k = 0; k < localNumBins; ++k)
            sum[(size_t) k] += sign * spectra[(size_t) index * localNumBins + (size_t) k];
    };

    for (int i = first; i < end; ++i)
    {
        for (; high < std::min (count, i + neighbours + 1); ++high)
            add (high, 1.0);

        for (; low < i - neighbours; ++low)
            add (low, -1.0);

        deviations[i] = high - low > 1 ? relativeDeviation (spectra + (size_t) i * localNumBins, sum, high - low) : 0.0f;
    }
}
}

int markLocallyValidRegions (RegionList& regions, const juce::AudioBuffer<float>& source, int neighbours, double spectrumPercent)
{
    std::vector<int> measured;

    for (size_t i = 0; i < regions.size(); ++i)
        if (regions[i].isValid)
            measured.push_back ((int) i);

    if ((int) measured.size() < 2 || source.getNumChannels() == 0)
        return (int) measured.size();

    const juce::dsp::FFT fft (localFftOrder);
    const auto window = makeLocalWindow();
    RegionResampler resampler (localFftSize);
    resampler.prepareFor (regions, measured);
    const auto limit = (float) (spectrumPercent * 0.01);
    const auto count = (int) measured.size();
    std::vector<float> deviations ((size_t) count);
    const auto spectraCapacity = (size_t) (std::min (count, locallyValidatedPerBlock + 2 * neighbours)) * localNumBins;
    juce::HeapBlock<float> spectra (spectraCapacity); // every value is written before it is read

    for (int blockStart = 0; blockStart < count; blockStart += locallyValidatedPerBlock)
    {
        const auto blockEnd = std::min (count, blockStart + locallyValidatedPerBlock);
        const auto first = std::max (0, blockStart - neighbours);
        const auto end = std::min (count, blockEnd + neighbours);

        runInSlices (end - first, numberOfCores(), [&] (int sliceFirst, int sliceEnd) {
            LocalSpectrumMeter meter (fft, window, source, resampler);

            for (int i = sliceFirst; i < sliceEnd; ++i)
                meter.measure (regions[(size_t) measured[(size_t) (first + i)]], spectra.get() + (size_t) i * localNumBins);
        });

        const auto numRuns = (blockEnd - blockStart + regionsPerSlidingRun - 1) / regionsPerSlidingRun;

        runInSlices (numRuns, numberOfCores(), [&] (int firstRun, int endRun) {
            for (int run = firstRun; run < endRun; ++run)
            {
                const auto runStart = blockStart + run * regionsPerSlidingRun;
                const auto runEnd = std::min (blockEnd, runStart + regionsPerSlidingRun);
                measureLocalDeviations (spectra.get(), end - first, runStart - first, runEnd - first, neighbours, deviations.data() + first);
            }
        });
    }

    for (int i = 0; i < count; ++i)
    {
        auto& region = regions[(size_t) measured[(size_t) i]];
        region.spectralDeviation = deviations[(size_t) i];
        region.isValid = deviations[(size_t) i] <= limit;
    }

    return countValid (regions);
}
