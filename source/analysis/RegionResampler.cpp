#include "analysis/RegionResampler.h"

#include <juce_core/juce_core.h>

#include <cmath>

// Not on Windows, where GCC cannot keep AVX values it spills to the stack
// aligned (its bug 54412) and such code may crash; the plain reads give the
// same bits.
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__)) && ! defined(_WIN32)
    #include <immintrin.h>
    #define GROWLSMITH_WINDOWED_READS 1
#else
    #define GROWLSMITH_WINDOWED_READS 0
#endif

namespace
{
// Eight points at a time read from a window of sixteen samples.
constexpr int pointsPerGroup = 8;
constexpr int samplesPerWindow = 16;
// Offsets are kept for at most this many points over all lengths (64 MB);
// past that, a length is worked out again each time it comes up.
constexpr size_t largestCachedPositions = 8u << 20;

/** The common case: every read lies inside the signal. */
void interpolate (const float* first, const int* offset, const float* fraction, int n, float* destination)
{
    for (int i = 0; i < n; ++i)
        destination[i] = (1.0f - fraction[i]) * first[offset[i]] + fraction[i] * first[offset[i] + 1];
}

/** The same products, each then multiplied by the window. */
void interpolateWindowed (const float* first, const int* offset, const float* fraction, const float* window, int n, float* destination)
{
    for (int i = 0; i < n; ++i)
    {
        const auto value = (1.0f - fraction[i]) * first[offset[i]] + fraction[i] * first[offset[i] + 1];
        destination[i] = value * window[i];
    }
}

#if GROWLSMITH_WINDOWED_READS
/** Sample index of a window of sixteen held in two halves, for each of
    eight indices. */
__attribute__ ((target ("avx2"))) inline __m256 pick (__m256 low, __m256 high, __m256i index)
{
    const auto fromHigh = _mm256_castsi256_ps (_mm256_cmpgt_epi32 (index, _mm256_set1_epi32 (pointsPerGroup - 1)));
    return _mm256_blendv_ps (_mm256_permutevar8x32_ps (low, index), _mm256_permutevar8x32_ps (high, index), fromHigh);
}

/** The same arithmetic, eight points at a time, for regions whose every run
    of eight points reads within a window of sixteen samples (every region
    no more than about twice the target length): the window is loaded whole
    and its samples moved into place, which is several times faster than
    reading sample by sample. Each point is computed exactly as one at a time,
    without fused multiply-adds, so the results are the same bits. Any points
    beyond the last whole run of eight go one at a time. */
__attribute__ ((target ("avx2"))) void interpolateInWindows (const float* first,
                                                             const int* offset,
                                                             const float* fraction,
                                                             const float* window,
                                                             int n,
                                                             float* destination)
{
    const auto one = _mm256_set1_ps (1.0f);
    const auto numWhole = n / pointsPerGroup * pointsPerGroup;

    for (int i = 0; i < numWhole; i += pointsPerGroup)
    {
        const auto base = offset[i];
        const auto* samples = first + base;
        const auto low = _mm256_loadu_ps (samples);
        const auto high = _mm256_loadu_ps (samples + pointsPerGroup);

        const auto here = _mm256_sub_epi32 (_mm256_loadu_si256 (reinterpret_cast<const __m256i*> (offset + i)), _mm256_set1_epi32 (base));
        const auto next = _mm256_add_epi32 (here, _mm256_set1_epi32 (1));
        const auto frac = _mm256_loadu_ps (fraction + i);

        auto value = _mm256_add_ps (_mm256_mul_ps (_mm256_sub_ps (one, frac), pick (low, high, here)),
                                    _mm256_mul_ps (frac, pick (low, high, next)));

        if (window != nullptr)
            value = _mm256_mul_ps (value, _mm256_loadu_ps (window + i));

        _mm256_storeu_ps (destination + i, value);
    }

    for (int i = numWhole; i < n; ++i)
    {
        const auto value = (1.0f - fraction[i]) * first[offset[i]] + fraction[i] * first[offset[i] + 1];
        destination[i] = window != nullptr ? value * window[i] : value;
    }
}

bool canReadInWindows()
{
    static const auto hasAvx2 = __builtin_cpu_supports ("avx2") != 0;
    return hasAvx2;
}
#endif

/** Near the end of the signal: the accumulated position can round up onto
    the sample after a region that ends it, and the clamp keeps that read
    inside. */
void interpolateClamped (const float* source, int lastSample, int start, const int* offset, const float* fraction, const float* window, int n, float* destination)
{
    for (int i = 0; i < n; ++i)
    {
        const auto index = (int) juce::jlimit<juce::int64> (0, lastSample, (juce::int64) start + offset[i]);
        const auto next = index < lastSample ? index + 1 : index;
        const auto value = (1.0f - fraction[i]) * source[index] + fraction[i] * source[next];
        destination[i] = window != nullptr ? value * window[i] : value;
    }
}
}

RegionResampler::RegionResampler (int targetLengthToUse)
    : targetLength (std::max (targetLengthToUse, 0))
{
}

RegionResampler::ReadPositions RegionResampler::computePositions (int regionLength) const
{
    ReadPositions positions;
    positions.offset.resize ((size_t) targetLength);
    positions.fraction.resize ((size_t) targetLength);

    const auto step = (float) regionLength / (float) targetLength;
    auto position = 0.0f;

    for (size_t i = 0; i < (size_t) targetLength; ++i)
    {
        positions.offset[i] = (int) position;
        positions.fraction[i] = position - std::floor (position);
        position += step;
    }

    positions.readsInWindows = targetLength >= pointsPerGroup;

    for (int i = 0; i + pointsPerGroup <= targetLength; i += pointsPerGroup)
        if (positions.offset[(size_t) (i + pointsPerGroup - 1)] + 1 - positions.offset[(size_t) i] >= samplesPerWindow)
            positions.readsInWindows = false;

    return positions;
}

const RegionResampler::ReadPositions& RegionResampler::positionsFor (int regionLength, bool keep)
{
    if (const auto found = positionsByLength.find (regionLength); found != positionsByLength.end())
        return found->second;

    if (! keep && cachedPositions + (size_t) targetLength > largestCachedPositions)
    {
        scratch = computePositions (regionLength);
        return scratch;
    }

    cachedPositions += (size_t) targetLength;
    return positionsByLength.emplace (regionLength, computePositions (regionLength)).first->second;
}

void RegionResampler::prepareFor (const RegionList& regions, const std::vector<int>& regionIndices)
{
    for (auto index : regionIndices)
        positionsFor (regions[(size_t) index].numSamples, true);
}

void RegionResampler::resample (const float* source, int numSourceSamples, const Region& region, float* destination, const float* window)
{
    if (targetLength == 0)
        return;

    const auto& read = positionsFor (region.numSamples, false);
    const auto lastSample = numSourceSamples - 1;
    const auto start = region.startSample;

#if GROWLSMITH_WINDOWED_READS
    // The last window starts at the last run's first read and is sixteen
    // samples long: it must lie inside the signal too.
    const auto lastWindowStart = read.offset[(size_t) ((targetLength - 1) / pointsPerGroup * pointsPerGroup)];

    if (read.readsInWindows && canReadInWindows() && start >= 0
        && (juce::int64) start + std::max (lastWindowStart + samplesPerWindow - 1, read.offset.back() + 1) <= lastSample)
    {
        interpolateInWindows (source + start, read.offset.data(), read.fraction.data(), window, targetLength, destination);
        return;
    }
#endif

    if (start >= 0 && (juce::int64) start + read.offset.back() + 1 <= lastSample)
    {
        if (window != nullptr)
            interpolateWindowed (source + start, read.offset.data(), read.fraction.data(), window, targetLength, destination);
        else
            interpolate (source + start, read.offset.data(), read.fraction.data(), targetLength, destination);

        return;
    }

    interpolateClamped (source, lastSample, start, read.offset.data(), read.fraction.data(), window, targetLength, destination);
}
