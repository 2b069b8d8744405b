#include "PlaybackComparison.h"

#include "analysis/LinearPrediction.h"
#include "dsp/Statistics.h"
#include "generation/PreviewScore.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace
{
// The players start within a few of Godot's mix buffers of each other.
constexpr double largestOffsetSeconds = 0.25;

// The alignment is searched on every fourth frame first, then around that.
constexpr int coarseStep = 4;

// The pitch and level of each 50 ms: short-term loudness's own window.
constexpr double windowSeconds = shortTermWindowSeconds;
constexpr double trackHopSeconds = 0.01;

// Where the played one and the reference differ by more than this, and the
// reference is the farther from the path, the reference is counted as off.
constexpr double pitchGoalPercent = 0.5;

// Each window's RPM is read off the track this often, a read between each
// two of its points.
constexpr int readsPerWindow = 5;

// The pitch tracks are aligned once more, within this of the waveforms'
// alignment, in steps of this: the mixer's updates of pitch and volume may
// sit a few milliseconds from where its waveform lies best.
constexpr double pitchAlignmentReachSeconds = 0.01;
constexpr double pitchAlignmentStepSeconds = 0.0005;

// The clicks as PreviewScore counts them: the residual over 1.5 times its
// 99.9th percentile (here the reference's), peaks within 2 ms one click. A
// click of the played one is its own when it stands that factor above the
// reference's residual within 5 ms of it.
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

/** The tracker's points through the whole of `signal`, so that no window
    compared lies at the edge of what it heard. `expectedAt` is in the
    signal's own seconds. */
std::vector<EngineSpeedPoint> trackOf (const juce::AudioBuffer<float>& signal, int sampleRate, const EngineSpeedRange& range, const std::function<double (double)>& expectedAt)
{
    ExpectedSpeed expected;
    expected.rpmAt = [&] (juce::int64 sample) { return expectedAt ((double) sample / sampleRate); };
    return trackEngineSpeed (signal, sampleRate, range, expected, trackHopSeconds);
}

/** Whether the track's point nearest `sample` hears the engine. */
bool hearsEngineAt (const std::vector<EngineSpeedPoint>& track, double sample)
{
    const auto nearest = std::min_element (track.begin(), track.end(), [sample] (const auto& a, const auto& b) { return std::abs (a.sample - sample) < std::abs (b.sample - sample); });
    return nearest != track.end() && nearest->engine;
}

/** The tracked RPM of each of `numWindows` windows of `windowFrames` from
    `first` (which may fall between frames): the median of readings between
    its points, so that one point the tracker misplaces does not move the
    window; 0 in a window where it lost the engine. */
std::vector<double> windowRpms (const std::vector<EngineSpeedPoint>& track, double first, int windowFrames, int numWindows)
{
    std::vector<double> rpms ((size_t) numWindows, 0.0);

    for (int w = 0; w < numWindows; ++w)
    {
        std::vector<double> readings;

        for (int read = 0; read < readsPerWindow; ++read)
        {
            const auto sample = first + w * windowFrames + (read + 0.5) * windowFrames / readsPerWindow;

            if (! hearsEngineAt (track, sample))
                break;

            readings.push_back (rpmAt (track, (juce::int64) std::lround (sample)));
        }

        rpms[(size_t) w] = readings.size() == (size_t) readsPerWindow ? dsp::upperMedian (readings) : 0.0;
    }

    return rpms;
}

/** The path's own RPM in each window, read where the track's are. */
std::vector<double> pathRpmsOf (const RpmPath& path, int first, int windowFrames, int numWindows, int sampleRate)
{
    std::vector<double> rpms ((size_t) numWindows, 0.0);

    for (int w = 0; w < numWindows; ++w)
    {
        std::vector<double> readings;

        for (int read = 0; read < readsPerWindow; ++read)
            readings.push_back (path.rpmAt ((first + w * windowFrames + (read + 0.5) * windowFrames / readsPerWindow) / sampleRate));

        rpms[(size_t) w] = dsp::upperMedian (readings);
    }

    return rpms;
}

std::vector<float> residualsOf (const juce::AudioBuffer<float>& signal)
{
    return blockwiseResiduals (signal.getReadPointer (0), signal.getNumSamples(), clickPredictorBlock);
}

/** The frames where `residuals` rise over `threshold`, peaks closer than
    clickSeconds one click; the first frames, with no history to be
    predicted from, left out. */
std::vector<int> clicksOver (const std::vector<float>& residuals, double threshold, int sampleRate)
{
    const auto apart = (int) (clickSeconds * sampleRate);
    std::vector<int> clicks;

    for (int i = linearPredictorOrder; i < (int) residuals.size(); ++i)
        if (residuals[(size_t) i] > threshold && (clicks.empty() || i - clicks.back() > apart))
            clicks.push_back (i);

    return clicks;
}

float peakAround (const std::vector<float>& residuals, int frame, int reach)
{
    const auto from = residuals.begin() + std::max (0, frame - reach);
    const auto to = residuals.begin() + std::min ((int) residuals.size(), frame + reach + 1);
    return from < to ? *std::max_element (from, to) : 0.0f;
}

/** The clicks of the played one that stand out of it by more than the
    click factor over what the reference's residual reaches around them: a
    click the reference has too is the bank's, not the player's. */
int clicksStandingOut (const std::vector<int>& clicks, const std::vector<float>& played, const std::vector<float>& reference, int sampleRate)
{
    const auto own = (int) (clickSeconds * sampleRate), near = (int) (sameClickSeconds * sampleRate);
    return (int) std::count_if (clicks.begin(), clicks.end(), [&] (int frame) { return peakAround (played, frame, own) > clickFactor * peakAround (reference, frame, near); });
}

/** Each window's pitch error where the tracker hears the engine in both,
    and Godot's playing strays farther from the path than the reference:
    where the reference strays farther, the difference is its own. */
std::vector<double> pitchErrors (const std::vector<double>& referenceRpms, const std::vector<double>& playedRpms, const std::vector<double>& pathRpms)
{
    std::vector<double> errors;

    for (size_t w = 0; w < referenceRpms.size(); ++w)
        if (referenceRpms[w] > 0.0 && playedRpms[w] > 0.0 && std::abs (playedRpms[w] / pathRpms[w] - 1.0) > std::abs (referenceRpms[w] / pathRpms[w] - 1.0))
            errors.push_back (100.0 * std::abs (playedRpms[w] / referenceRpms[w] - 1.0));

    return errors;
}

/** How many windows the played one strays less far from the path than the
    reference, by more than the goal: where the reference is the one off. */
int windowsReferenceStrays (const std::vector<double>& referenceRpms, const std::vector<double>& playedRpms, const std::vector<double>& pathRpms, double goalPercent)
{
    auto strays = 0;

    for (size_t w = 0; w < referenceRpms.size(); ++w)
        strays += referenceRpms[w] > 0.0 && playedRpms[w] > 0.0 && std::abs (playedRpms[w] / pathRpms[w] - 1.0) <= std::abs (referenceRpms[w] / pathRpms[w] - 1.0)
                          && 100.0 * std::abs (playedRpms[w] / referenceRpms[w] - 1.0) > goalPercent
                      ? 1
                      : 0;

    return strays;
}

int windowsLost (const std::vector<double>& referenceRpms, const std::vector<double>& playedRpms)
{
    auto lost = 0;

    for (size_t w = 0; w < referenceRpms.size(); ++w)
        lost += referenceRpms[w] > 0.0 && playedRpms[w] <= 0.0 ? 1 : 0;

    return lost;
}

/** The played track's windows, from `first` in its frames, against the
    reference's, at the shift around `first` where most windows agree best. */
void comparePitch (PlaybackComparison& comparison, const std::vector<double>& referenceRpms, const std::vector<double>& pathRpms, const std::vector<EngineSpeedPoint>& playedTrack, int first, int windowFrames, int sampleRate)
{
    const auto numWindows = (int) referenceRpms.size();
    const auto steps = (int) std::lround (pitchAlignmentReachSeconds / pitchAlignmentStepSeconds);
    std::vector<double> errors;

    for (int step = -steps; step <= steps; ++step)
    {
        const auto shift = step * pitchAlignmentStepSeconds;
        const auto playedRpms = windowRpms (playedTrack, first + shift * sampleRate, windowFrames, numWindows);
        const auto shifted = pitchErrors (referenceRpms, playedRpms, pathRpms);

        if (errors.empty() || (! shifted.empty() && dsp::upperMedian (shifted) < dsp::upperMedian (errors)))
        {
            errors = shifted;
            comparison.pitchWindowsLost = windowsLost (referenceRpms, playedRpms);
            comparison.pitchWindowsPreviewStrays = windowsReferenceStrays (referenceRpms, playedRpms, pathRpms, pitchGoalPercent);
            comparison.pitchOffsetSeconds = comparison.offsetSeconds + shift;
        }
    }

    comparison.pitchWindows = (int) std::count_if (referenceRpms.begin(), referenceRpms.end(), [] (double rpm) { return rpm > 0.0; }) - comparison.pitchWindowsLost;
    comparison.worstPitchPercent = errors.empty() ? 0.0 : *std::max_element (errors.begin(), errors.end());

    // Where the worst lies, on the reference's RPM.
    for (size_t w = 0, e = 0; w < referenceRpms.size() && e < errors.size(); ++w)
        if (referenceRpms[w] > 0.0 && errors[e++] == comparison.worstPitchPercent)
            comparison.worstPitchRpm = referenceRpms[w];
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

    const auto lagSeconds = comparison.offsetSeconds;
    const auto referenceRpms = windowRpms (trackOf (reference, sampleRate, range, [&path] (double seconds) { return path.rpmAt (seconds); }), first, windowFrames, numWindows);
    const auto playedTrack = trackOf (played, sampleRate, range, [&path, lagSeconds] (double seconds) { return path.rpmAt (seconds - lagSeconds); });
    comparePitch (comparison, referenceRpms, pathRpmsOf (path, first, windowFrames, numWindows, sampleRate), playedTrack, first + lag, windowFrames, sampleRate);

    const auto referenceResiduals = residualsOf (referencePart), playedResiduals = residualsOf (playedPart);
    const auto threshold = clickFactor * dsp::percentile (std::vector<float> (referenceResiduals.begin() + linearPredictorOrder, referenceResiduals.end()), residualShare);
    const auto playedClicks = clicksOver (playedResiduals, threshold, sampleRate);
    comparison.referenceClicks = (int) clicksOver (referenceResiduals, threshold, sampleRate).size();
    comparison.playedClicks = (int) playedClicks.size();
    comparison.clicksOnlyPlayed = clicksStandingOut (playedClicks, playedResiduals, referenceResiduals, sampleRate);
    return comparison;
}

juce::String describe (const PlaybackComparison& comparison)
{
    return "offset " + juce::String (comparison.offsetSeconds * 1000.0, 1) + " ms (pitch " + juce::String (comparison.pitchOffsetSeconds * 1000.0, 1) + " ms), " + juce::String (comparison.windows) + " windows (" + juce::String (comparison.pitchWindows) + " with a pitch in both, "
           + juce::String (comparison.pitchWindowsLost) + " in the preview only; the preview farther from the path by over 0.5 % in "
           + juce::String (comparison.pitchWindowsPreviewStrays) + "): pitch worst "
           + juce::String (comparison.worstPitchPercent, 3) + " % at " + juce::String (juce::roundToInt (comparison.worstPitchRpm)) + " rpm (median " + juce::String (comparison.medianPitchPercent, 3) + " %), level worst "
           + juce::String (comparison.worstLevelDb, 2) + " dB (median " + juce::String (comparison.medianLevelDb, 2) + " dB), clicks "
           + juce::String (comparison.playedClicks) + " against " + juce::String (comparison.referenceClicks) + ", " + juce::String (comparison.clicksOnlyPlayed)
           + " of them not the preview's";
}
