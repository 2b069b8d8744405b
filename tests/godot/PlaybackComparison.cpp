#include "PlaybackComparison.h"

#include "analysis/LinearPrediction.h"
#include "dsp/Statistics.h"
#include "generation/PreviewScore.h"

#include <algorithm>
#include <cmath>

namespace
{
// The players start within a few of Godot's mix buffers of each other.
constexpr double largestOffsetSeconds = 0.25;

// The alignment is searched on every fourth frame first, then around that.
constexpr int coarseStep = 4;

// The pitch and level of each 50 ms: short-term loudness's own window.
constexpr double windowSeconds = shortTermWindowSeconds;
constexpr double trackHopSeconds = 0.01;

// The clicks as PreviewScore counts them: the residual over 1.5 times its
// 99.9th percentile, peaks within 2 ms one click; a click of one playing
// within 5 ms of one of the other's is the same click.
constexpr double residualShare = 0.999;
constexpr double clickFactor = 1.5;
constexpr double clickSeconds = 0.002;
constexpr double sameClickSeconds = 0.005;

/** The correlation of `played` shifted by `lag` frames with `reference`,
    over every `step`th frame of their overlap. */
double correlationAt (const float* reference, int referenceFrames, const float* played, int playedFrames, int lag, int step)
{
    auto sum = 0.0;

    for (int i = std::max (0, -lag); i < referenceFrames && i + lag < playedFrames; i += step)
        sum += (double) reference[i] * played[i + lag];

    return sum;
}

/** The lag in frames at which `played` best matches `reference`. */
int bestLag (const juce::AudioBuffer<float>& reference, const juce::AudioBuffer<float>& played, int sampleRate)
{
    const auto* r = reference.getReadPointer (0);
    const auto* p = played.getReadPointer (0);
    const auto rn = reference.getNumSamples(), pn = played.getNumSamples();
    const auto reach = (int) (largestOffsetSeconds * sampleRate);

    const auto searchAround = [&] (int from, int to, int step, int sampleStep) {
        auto best = from;
        auto bestValue = -1.0e300;

        for (int lag = from; lag <= to; lag += step)
            if (const auto value = correlationAt (r, rn, p, pn, lag, sampleStep); value > bestValue)
            {
                bestValue = value;
                best = lag;
            }

        return best;
    };

    const auto coarse = searchAround (-reach, reach, coarseStep, coarseStep);
    return searchAround (coarse - coarseStep, coarse + coarseStep, 1, 1);
}

/** `frames` of the first channel of `signal` from `start`. */
juce::AudioBuffer<float> firstChannel (const juce::AudioBuffer<float>& signal, int start, int frames)
{
    juce::AudioBuffer<float> part (1, frames);
    part.copyFrom (0, 0, signal, 0, start, frames);
    return part;
}

/** The mean tracked RPM of each window (0 where no point in it heard the
    engine). */
std::vector<double> windowRpms (const juce::AudioBuffer<float>& signal, int sampleRate, const EngineSpeedRange& range, const std::function<double (double)>& expectedAt, int windowFrames, int numWindows)
{
    ExpectedSpeed expected;
    expected.rpmAt = [&] (juce::int64 sample) { return expectedAt ((double) sample / sampleRate); };
    const auto track = trackEngineSpeed (signal, sampleRate, range, expected, trackHopSeconds);
    std::vector<double> sums ((size_t) numWindows, 0.0);
    std::vector<int> counts ((size_t) numWindows, 0);

    for (const auto& point : track)
    {
        const auto window = (int) (point.sample / windowFrames);

        if (point.engine && window >= 0 && window < numWindows)
        {
            sums[(size_t) window] += point.rpm;
            ++counts[(size_t) window];
        }
    }

    for (size_t w = 0; w < sums.size(); ++w)
        sums[w] = counts[w] > 0 ? sums[w] / counts[w] : 0.0;

    return sums;
}

/** The frames where the residual of `signal` rises over `threshold`, peaks
    closer than clickSeconds one click. */
std::vector<int> clicksOver (const juce::AudioBuffer<float>& signal, double threshold, int sampleRate)
{
    const auto residuals = blockwiseResiduals (signal.getReadPointer (0), signal.getNumSamples(), clickPredictorBlock);
    const auto apart = (int) (clickSeconds * sampleRate);
    std::vector<int> clicks;

    for (int i = linearPredictorOrder; i < (int) residuals.size(); ++i)
        if (residuals[(size_t) i] > threshold && (clicks.empty() || i - clicks.back() > apart))
            clicks.push_back (i);

    return clicks;
}

double residualThreshold (const juce::AudioBuffer<float>& reference)
{
    const auto residuals = blockwiseResiduals (reference.getReadPointer (0), reference.getNumSamples(), clickPredictorBlock);
    return clickFactor * dsp::percentile (std::vector<float> (residuals.begin() + linearPredictorOrder, residuals.end()), residualShare);
}

int clicksWithoutPartner (const std::vector<int>& clicks, const std::vector<int>& partners, int near)
{
    return (int) std::count_if (clicks.begin(), clicks.end(), [&] (int frame) {
        return std::none_of (partners.begin(), partners.end(), [&] (int partner) { return std::abs (partner - frame) <= near; });
    });
}

void comparePitch (PlaybackComparison& comparison, const std::vector<double>& referenceRpms, const std::vector<double>& playedRpms)
{
    std::vector<double> errors;

    for (size_t w = 0; w < referenceRpms.size(); ++w)
        if (referenceRpms[w] > 0.0 && playedRpms[w] > 0.0)
            errors.push_back (100.0 * std::abs (playedRpms[w] / referenceRpms[w] - 1.0));

    // A window where either lost the engine is a failure of the worst kind.
    comparison.worstPitchPercent = errors.size() < referenceRpms.size() ? 100.0 : (errors.empty() ? 0.0 : *std::max_element (errors.begin(), errors.end()));
    comparison.medianPitchPercent = errors.empty() ? 0.0 : dsp::upperMedian (errors);
}

void compareLevels (PlaybackComparison& comparison, const juce::AudioBuffer<float>& reference, const juce::AudioBuffer<float>& played, int sampleRate)
{
    const auto referenceLevels = shortTermLoudness (reference, sampleRate, windowSeconds, windowSeconds);
    const auto playedLevels = shortTermLoudness (played, sampleRate, windowSeconds, windowSeconds);
    std::vector<double> differences;

    for (size_t w = 0; w < std::min (referenceLevels.size(), playedLevels.size()); ++w)
        differences.push_back (playedLevels[w] - referenceLevels[w]);

    comparison.windows = (int) differences.size();

    for (const auto difference : differences)
        comparison.worstLevelDb = std::max (comparison.worstLevelDb, std::abs (difference));

    comparison.medianLevelDb = differences.empty() ? 0.0 : dsp::upperMedian (differences);
}
} // namespace

PlaybackComparison comparePlayback (const juce::AudioBuffer<float>& reference, const juce::AudioBuffer<float>& played, int sampleRate, const RpmPath& path, const EngineSpeedRange& range, double edgeSeconds)
{
    PlaybackComparison comparison;

    if (reference.getNumSamples() == 0 || played.getNumSamples() == 0)
        return comparison;

    const auto lag = bestLag (reference, played, sampleRate);
    comparison.offsetSeconds = (double) lag / sampleRate;

    // The overlap, in the reference's frames, less its edges.
    const auto edge = (int) (edgeSeconds * sampleRate);
    const auto first = std::max (0, -lag) + edge;
    const auto last = std::min (reference.getNumSamples(), played.getNumSamples() - lag) - edge;
    const auto windowFrames = (int) std::lround (windowSeconds * sampleRate);
    const auto numWindows = (last - first) / windowFrames;

    if (numWindows <= 0)
        return comparison;

    const auto frames = numWindows * windowFrames;
    const auto referencePart = firstChannel (reference, first, frames);
    const auto playedPart = firstChannel (played, first + lag, frames);

    compareLevels (comparison, referencePart, playedPart, sampleRate);

    const auto expectedAt = [&path, first, sampleRate] (double seconds) { return path.rpmAt (seconds + (double) first / sampleRate); };
    comparePitch (comparison, windowRpms (referencePart, sampleRate, range, expectedAt, windowFrames, numWindows), windowRpms (playedPart, sampleRate, range, expectedAt, windowFrames, numWindows));

    const auto threshold = residualThreshold (referencePart);
    const auto referenceClicks = clicksOver (referencePart, threshold, sampleRate);
    const auto playedClicks = clicksOver (playedPart, threshold, sampleRate);
    comparison.referenceClicks = (int) referenceClicks.size();
    comparison.playedClicks = (int) playedClicks.size();
    comparison.clicksOnlyPlayed = clicksWithoutPartner (playedClicks, referenceClicks, (int) (sameClickSeconds * sampleRate));
    return comparison;
}

juce::String describe (const PlaybackComparison& comparison)
{
    return "offset " + juce::String (comparison.offsetSeconds * 1000.0, 1) + " ms, " + juce::String (comparison.windows) + " windows: pitch worst "
           + juce::String (comparison.worstPitchPercent, 3) + " % (median " + juce::String (comparison.medianPitchPercent, 3) + " %), level worst "
           + juce::String (comparison.worstLevelDb, 2) + " dB (median " + juce::String (comparison.medianLevelDb, 2) + " dB), clicks "
           + juce::String (comparison.playedClicks) + " against " + juce::String (comparison.referenceClicks) + ", " + juce::String (comparison.clicksOnlyPlayed)
           + " of them not the preview's";
}
