#include "analysis/EngineSpeedTracker.h"

#include "analysis/EngineSpeed.h"
#include "dsp/Statistics.h"

#include <algorithm>
#include <cmath>

namespace
{
// The track's signal is decimated to at least this many samples per period
// of the fastest firing rate: enough for the difference function's dips,
// few enough to search the slowest periods quickly.
constexpr double samplesPerFastestPeriod = 16.0;

// A window holds this many of the slowest periods until the track has found
// the engine, then this many of its present period: short enough to follow a
// fast ramp, long enough for a clean dip.
constexpr double slowestPeriodsPerWindow = 2.0;
constexpr double presentPeriodsPerWindow = 3.0;

// YIN's absolute threshold: the first dip below it is the period.
constexpr double dipThreshold = 0.2;

// A new period further than this from the last one must be clearly better
// to be taken: a ramp moves a few per cent between windows, an octave error
// by half or double.
constexpr double continuityReach = 0.2;
constexpr double clearlyBetter = 0.5;

// The finished track is smoothed by a running median over this many points.
constexpr int medianPoints = 7;

/** The first channel, averaged over runs of `factor` samples. */
std::vector<float> decimate (const float* samples, int numSamples, int factor)
{
    std::vector<float> decimated ((size_t) (numSamples / factor));

    for (size_t i = 0; i < decimated.size(); ++i)
    {
        auto sum = 0.0f;

        for (int j = 0; j < factor; ++j)
            sum += samples[i * (size_t) factor + (size_t) j];

        decimated[i] = sum / (float) factor;
    }

    return decimated;
}

// The squared differences are summed in this many interleaved runs, which
// the compiler keeps side by side in one vector register.
constexpr int interleavedSums = 8;

/** The sum of squared differences between a window and itself `lag` later. */
float squaredDifference (const float* window, int windowLength, int lag)
{
    float sums[interleavedSums] = {};
    auto j = 0;

    for (; j + interleavedSums <= windowLength; j += interleavedSums)
    {
        for (int k = 0; k < interleavedSums; ++k)
        {
            const auto step = window[j + k] - window[j + k + lag];
            sums[k] += step * step;
        }
    }

    for (; j < windowLength; ++j)
    {
        const auto step = window[j] - window[j + lag];
        sums[0] += step * step;
    }

    auto total = 0.0f;

    for (const auto sum : sums)
        total += sum;

    return total;
}

/** YIN's cumulative mean normalised difference of one window, worked out
    lag by lag only as far as the search asks: most windows of a fast engine
    find their dip long before the slowest period. */
class NormalisedDifference
{
public:
    NormalisedDifference (const std::vector<float>& x, size_t start, int windowLengthToUse, int maxLagToUse)
        : window (x.data() + start)
        , windowLength (windowLengthToUse)
        , maxLag (maxLagToUse)
    {
        values.reserve ((size_t) maxLag + 1);
        values.push_back (1.0);
    }

    double operator[] (int lag)
    {
        while ((int) values.size() <= lag)
        {
            const auto next = (int) values.size();
            const auto difference = (double) squaredDifference (window, windowLength, next);
            runningSum += difference;
            values.push_back (runningSum > 0.0 ? difference * next / runningSum : 1.0);
        }

        return values[(size_t) lag];
    }

    /** The lag of the smallest value in [low, high], the first of equals. */
    int smallestIn (int low, int high)
    {
        auto best = low;

        for (int lag = low + 1; lag <= high; ++lag)
            if ((*this)[lag] < (*this)[best])
                best = lag;

        return best;
    }

private:
    const float* window;
    const int windowLength;
    const int maxLag;
    std::vector<double> values;
    double runningSum = 0.0;
};

/** The bottom of the dip that `lag` lies in. */
int bottomOfDip (NormalisedDifference& cmnd, int lag, int minLag, int maxLag)
{
    while (lag + 1 <= maxLag && cmnd[lag + 1] < cmnd[lag])
        ++lag;

    while (lag - 1 >= minLag && cmnd[lag - 1] < cmnd[lag])
        --lag;

    return lag;
}

/** YIN's choice: the first dip below the threshold, else the deepest. */
int firstDeepDip (NormalisedDifference& cmnd, int minLag, int maxLag)
{
    for (int lag = minLag; lag <= maxLag; ++lag)
        if (cmnd[lag] < dipThreshold)
            return bottomOfDip (cmnd, lag, minLag, maxLag);

    return cmnd.smallestIn (minLag, maxLag);
}

/** The deepest dip within reach of the last period. */
int dipNear (NormalisedDifference& cmnd, double lastLag, int minLag, int maxLag)
{
    const auto low = std::max (minLag, (int) std::floor (lastLag * (1.0 - continuityReach)));
    const auto high = std::min (maxLag, (int) std::ceil (lastLag * (1.0 + continuityReach)));

    if (low > high)
        return firstDeepDip (cmnd, minLag, maxLag);

    return cmnd.smallestIn (low, high);
}

/** The lag refined between samples by a parabola through the dip. */
double refine (NormalisedDifference& cmnd, int lag, int minLag, int maxLag)
{
    if (lag <= minLag || lag >= maxLag)
        return lag;

    const auto a = cmnd[lag - 1], b = cmnd[lag], c = cmnd[lag + 1];
    const auto curvature = a - 2.0 * b + c;
    return curvature > 0.0 ? lag + 0.5 * (a - c) / curvature : lag;
}

/** The window's period between `lowLag` and `highLag`, between samples:
    its first deep dip, unless the last period's is clearly no worse. */
double periodIn (NormalisedDifference& cmnd, int lowLag, int highLag, double lastLag)
{
    auto lag = firstDeepDip (cmnd, lowLag, highLag);

    // Stay with the last period unless the new one is clearly better.
    if (lastLag > 0.0 && std::abs (lag - lastLag) > continuityReach * lastLag)
    {
        const auto near = dipNear (cmnd, lastLag, lowLag, highLag);

        if (cmnd[near] < cmnd[lag] / clearlyBetter || cmnd[near] < dipThreshold)
            lag = near;
    }

    return refine (cmnd, lag, lowLag, highLag);
}

void smoothByMedian (std::vector<EngineSpeedPoint>& track)
{
    const auto original = track;

    for (size_t i = 0; i < track.size(); ++i)
    {
        const auto first = i >= medianPoints / 2 ? i - medianPoints / 2 : 0;
        const auto end = std::min (track.size(), i + medianPoints / 2 + 1);
        std::vector<double> rates;

        for (auto j = first; j < end; ++j)
            rates.push_back (original[j].firingHz);

        track[i].firingHz = dsp::upperMedian (std::move (rates));
    }
}
}

std::vector<EngineSpeedPoint> trackEngineSpeed (const juce::AudioBuffer<float>& recording, int sampleRate, const EngineSpeedRange& range, const ExpectedSpeed& expected, double hopSeconds)
{
    std::vector<EngineSpeedPoint> track;

    if (recording.getNumChannels() == 0 || sampleRate <= 0 || range.cylinders <= 0 || range.strokes <= 0 || range.minRpm <= 0.0 || range.maxRpm <= range.minRpm)
        return track;

    const auto slowestHz = engineSpeed::firingRateForRpm (range.minRpm, range.cylinders, range.strokes);
    const auto fastestHz = engineSpeed::firingRateForRpm (range.maxRpm, range.cylinders, range.strokes);
    const auto factor = std::max (1, (int) std::floor (sampleRate / (fastestHz * samplesPerFastestPeriod)));
    const auto rate = (double) sampleRate / factor;
    const auto signal = decimate (recording.getReadPointer (0), recording.getNumSamples(), factor);

    const auto minLag = std::max (2, (int) std::floor (rate / fastestHz));
    const auto maxLag = (int) std::ceil (rate / slowestHz);
    const auto longestWindow = (int) std::ceil (slowestPeriodsPerWindow * maxLag);
    const auto hop = std::max (1, (int) std::lround (hopSeconds * rate));
    auto lastLag = 0.0;

    // Windows are placed by their centres, so short and long ones line up.
    for (size_t centre = (size_t) longestWindow / 2; centre + (size_t) longestWindow / 2 + (size_t) maxLag <= signal.size(); centre += (size_t) hop)
    {
        const auto windowLength = lastLag > 0.0 ? std::min (longestWindow, (int) std::ceil (presentPeriodsPerWindow * lastLag)) : longestWindow;
        const auto start = centre - (size_t) windowLength / 2;
        NormalisedDifference cmnd (signal, start, windowLength, maxLag);
        auto [lowLag, highLag] = std::pair { minLag, maxLag };

        if (expected.rpmAt)
        {
            // Only within reach of the speed expected here.
            const auto hz = engineSpeed::firingRateForRpm (expected.rpmAt ((juce::int64) (centre * (size_t) factor)), range.cylinders, range.strokes);
            lowLag = juce::jlimit (minLag, maxLag, (int) std::floor (rate / (hz * (1.0 + expected.reach))));
            highLag = juce::jlimit (minLag, maxLag, (int) std::ceil (rate * (1.0 + expected.reach) / hz));
        }

        const auto refined = periodIn (cmnd, lowLag, highLag, lastLag);
        lastLag = refined;

        EngineSpeedPoint point;
        point.sample = (juce::int64) (centre * (size_t) factor);
        point.firingHz = rate / refined;
        track.push_back (point);
    }

    smoothByMedian (track);

    for (auto& point : track)
        point.rpm = engineSpeed::rpmForFiringRate (point.firingHz, range.cylinders, range.strokes);

    return track;
}

double rpmAt (const std::vector<EngineSpeedPoint>& track, juce::int64 sample)
{
    if (track.empty())
        return 0.0;

    const auto after = std::lower_bound (track.begin(), track.end(), sample, [] (const EngineSpeedPoint& point, juce::int64 s) { return point.sample < s; });

    if (after == track.begin())
        return after->rpm;

    if (after == track.end())
        return track.back().rpm;

    const auto before = std::prev (after);
    const auto weight = (double) (sample - before->sample) / (double) (after->sample - before->sample);
    return before->rpm + weight * (after->rpm - before->rpm);
}
