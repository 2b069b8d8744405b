#include "generation/RampCutting.h"

#include "analysis/EngineSpeed.h"
#include "analysis/RegionDetector.h"
#include "analysis/RegionValidation.h"

#include <algorithm>
#include <cmath>

namespace
{
bool isRisingCrossing (const float* samples, int i)
{
    return samples[i - 1] < 0.0f && samples[i] >= 0.0f;
}

/** The rising crossing nearest to `expected`, within half a period of it;
    -1 when there is none. */
int nearestRisingCrossing (const float* samples, int numSamples, int expected, int reach)
{
    for (int distance = 0; distance <= reach; ++distance)
    {
        for (const auto i : { expected - distance, expected + distance })
            if (i >= 1 && i < numSamples && isRisingCrossing (samples, i))
                return i;
    }

    return -1;
}

int firstRisingCrossing (const float* samples, int numSamples)
{
    for (int i = 1; i < numSamples; ++i)
        if (isRisingCrossing (samples, i))
            return i;

    return -1;
}

/** The low-passed copy of the first channel that Filter mode finds its
    crossings on, through Detect's own filter. */
std::vector<float> lowPassedCopy (const juce::AudioBuffer<float>& recording, int sampleRate, double filterFrequency)
{
    RegionDetector detector;
    detector.sampleRate = sampleRate;
    detector.filterFrequency = (float) filterFrequency;
    detector.computeLowPassCoefficients();
    detector.resetFilter();

    const auto* raw = recording.getReadPointer (0);
    std::vector<float> filtered ((size_t) recording.getNumSamples());

    for (size_t i = 0; i < filtered.size(); ++i)
        filtered[i] = detector.filterStep (raw[i]);

    return filtered;
}

double periodAt (const std::vector<EngineSpeedPoint>& track, juce::int64 sample, int sampleRate)
{
    const auto after = std::lower_bound (track.begin(), track.end(), sample, [] (const EngineSpeedPoint& point, juce::int64 s) { return point.sample < s; });
    const auto& point = after == track.end() ? track.back() : *after;
    return sampleRate / point.firingHz;
}
}

RegionList cutCyclesAlongTrack (const juce::AudioBuffer<float>& recording, const std::vector<EngineSpeedPoint>& track, int sampleRate, const RampCutSettings& settings)
{
    RegionList cycles;

    if (recording.getNumChannels() == 0 || track.empty())
        return cycles;

    const auto* raw = recording.getReadPointer (0);
    const auto numSamples = recording.getNumSamples();
    const auto filtered = settings.filtered ? lowPassedCopy (recording, sampleRate, settings.filterFrequency) : std::vector<float>();
    const auto* samples = settings.filtered ? filtered.data() : raw;

    // A filtered crossing is moved to the recording's own nearest one, within
    // Detect's window, so every cut lies where the recording crosses zero.
    const auto snapReach = RegionDetector().refineWindow / 2;
    const auto snapped = [&] (int cut) {
        const auto onRecording = settings.filtered && cut > 0 ? nearestRisingCrossing (raw, numSamples, cut, snapReach) : cut;
        return onRecording > 0 ? onRecording : -1;
    };

    auto start = snapped (firstRisingCrossing (samples, numSamples));

    while (start >= 0)
    {
        const auto period = periodAt (track, start, sampleRate);
        const auto expected = start + (int) std::lround (period);

        if (expected >= numSamples)
            break;

        auto end = snapped (nearestRisingCrossing (samples, numSamples, expected, (int) (period / 2)));

        // No crossing within half a period: the cycle is cut at the period
        // itself and kept out of every loop.
        const auto found = end > start;
        end = found ? end : expected;

        const auto tolerance = settings.maxOffset.has_value() ? (double) *settings.maxOffset : settings.lengthTolerance * period;
        Region cycle;
        cycle.startSample = start;
        cycle.numSamples = end - start;
        cycle.isValid = found && std::abs (cycle.numSamples - period) <= tolerance;
        cycles.push_back (cycle);
        start = end;
    }

    markLocallyValidRegions (cycles, recording, settings.neighbours, settings.spectrumPercent);
    return cycles;
}

double rpmOfCycle (const Region& cycle, const std::vector<EngineSpeedPoint>& track)
{
    return rpmAt (track, cycle.startSample + cycle.numSamples / 2);
}

std::optional<RampLoop> planRampLoop (const RegionList& cycles,
                                      const std::vector<EngineSpeedPoint>& track,
                                      int sampleRate,
                                      int numChannels,
                                      double targetRpm,
                                      const EngineSpeedRange& range,
                                      double seconds,
                                      double rpmTolerance,
                                      int fewestCycles)
{
    // A cycle fits where the engine ran within the tolerance from its first
    // sample to its last.
    const auto within = [&] (juce::int64 sample) { return std::abs (rpmAt (track, sample) / targetRpm - 1.0) <= rpmTolerance; };
    const auto fits = [&] (int index) {
        const auto& cycle = cycles[(size_t) index];
        return cycle.isValid && within (cycle.startSample) && within (cycle.startSample + cycle.numSamples - 1);
    };

    // The cycle where the track came nearest the target.
    auto centre = -1;
    auto nearest = rpmTolerance;

    for (int i = 0; i < (int) cycles.size(); ++i)
    {
        const auto off = std::abs (rpmOfCycle (cycles[(size_t) i], track) / targetRpm - 1.0);

        if (fits (i) && off < nearest)
        {
            nearest = off;
            centre = i;
        }
    }

    if (centre < 0)
        return std::nullopt;

    // Grow the stretch a cycle at a time on the side nearer the target,
    // until it is long enough or neither side fits.
    const auto cycleLength = engineSpeed::cycleLengthForRpm (targetRpm, sampleRate, range.cylinders, range.strokes);
    const auto wanted = std::max (fewestCycles, (int) std::ceil (seconds * sampleRate / std::max (1, cycleLength)));
    auto first = centre, end = centre + 1;

    while (end - first < wanted)
    {
        const auto left = first > 0 && fits (first - 1);
        const auto right = end < (int) cycles.size() && fits (end);

        if (! left && ! right)
            break;

        const auto offOf = [&] (int i) { return std::abs (rpmOfCycle (cycles[(size_t) i], track) / targetRpm - 1.0); };

        if (left && (! right || offOf (first - 1) <= offOf (end)))
            --first;
        else
            ++end;
    }

    if (end - first < fewestCycles)
        return std::nullopt;

    return rampLoopFromCycles (cycles, first, end, sampleRate, numChannels, targetRpm, range);
}

RampLoop rampLoopFromCycles (const RegionList& cycles, int first, int end, int sampleRate, int numChannels, double targetRpm, const EngineSpeedRange& range)
{
    RampLoop loop;
    loop.targetRpm = targetRpm;
    loop.plan.cycleLength = engineSpeed::cycleLengthForRpm (targetRpm, sampleRate, range.cylinders, range.strokes);
    loop.plan.numChannels = numChannels;
    std::vector<double> cents;
    auto totalLength = 0.0;

    for (int i = first; i < end; ++i)
    {
        const auto length = cycles[(size_t) i].numSamples;
        loop.plan.regionIndices.push_back (i);
        cents.push_back (1200.0 * std::log2 ((double) length / loop.plan.cycleLength));
        totalLength += length;
    }

    std::nth_element (cents.begin(), cents.begin() + (long) cents.size() / 2, cents.end());
    loop.medianPitchChangeCents = cents[cents.size() / 2];
    loop.recordedRpm = engineSpeed::rpmForCycleLength (totalLength / (end - first), sampleRate, range.cylinders, range.strokes);
    loop.sourceStart = cycles[(size_t) first].startSample;
    loop.sourceEnd = cycles[(size_t) end - 1].startSample + cycles[(size_t) end - 1].numSamples;
    return loop;
}

RampLoop keepMiddleCycles (const RampLoop& loop, const RegionList& cycles, int numCycles, int sampleRate, const EngineSpeedRange& range)
{
    const auto first = loop.plan.regionIndices.front() + (loop.plan.numCycles() - numCycles) / 2;
    auto kept = rampLoopFromCycles (cycles, first, first + numCycles, sampleRate, loop.plan.numChannels, loop.targetRpm, range);
    kept.filledFromRpm = loop.filledFromRpm;
    return kept;
}

RampLoop pitchLoopTo (const RampLoop& covered, const RegionList& cycles, double targetRpm, int sampleRate, const EngineSpeedRange& range)
{
    const auto first = covered.plan.regionIndices.front();
    auto filled = rampLoopFromCycles (cycles, first, first + covered.plan.numCycles(), sampleRate, covered.plan.numChannels, targetRpm, range);
    filled.filledFromRpm = covered.targetRpm;
    return filled;
}

double centsBetween (double fromRpm, double toRpm)
{
    return 1200.0 * std::log2 (toRpm / fromRpm);
}