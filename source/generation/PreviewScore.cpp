#include "generation/PreviewScore.h"

#include "analysis/EngineSpeed.h"
#include "analysis/LinearPrediction.h"
#include "dsp/Biquad.h"
#include "dsp/Pitch.h"
#include "dsp/Statistics.h"
#include "generation/ShortTermLoudnessMeter.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace
{
// The tracker needs a window's worth of sound before its first point, and
// the path's ends are where a game would not be heard starting or stopping.
constexpr double trackingMarginSeconds = 0.25;
constexpr double trackingWindowSeconds = 0.1;
constexpr double trackHopSeconds = 0.01; // the tracker's point spacing

// The spectral centroid of a loop: Hann frames of 4096 samples (11.7 Hz bins
// at 48 kHz, finer than a four-cylinder's firing rate at 500 rpm, the slowest
// the tracker searches by default), overlapping by half so the samples of
// the loop weigh nearly alike.
constexpr int centroidFftOrder = 12;

constexpr double residualShare = 0.999;
constexpr double clickFactor = 1.5;
// Residual peaks closer than this are one click.
constexpr double clickSeconds = 0.002;

/** The K-weighted square of every frame, summed over the channels. */
std::vector<double> weightedPower (const juce::AudioBuffer<float>& signal, int sampleRate)
{
    std::vector<double> power ((size_t) signal.getNumSamples(), 0.0);

    for (int channel = 0; channel < signal.getNumChannels(); ++channel)
    {
        dsp::Biquad<double> shelf, highPass;
        shelf.setCoefficients (dsp::kWeightingShelf (sampleRate));
        highPass.setCoefficients (dsp::kWeightingHighPass (sampleRate));
        const auto* x = signal.getReadPointer (channel);

        for (size_t i = 0; i < power.size(); ++i)
        {
            const auto y = highPass.process (shelf.process (x[i]));
            power[i] += y * y;
        }
    }

    return power;
}

/** The residual of every channel of a loop as it plays round: after a
    block of its own end, so its wrap is judged as any other sample. */
std::vector<float> loopResiduals (const juce::AudioBuffer<float>& loop)
{
    std::vector<float> residuals;
    const auto length = loop.getNumSamples();

    for (int channel = 0; channel < loop.getNumChannels(); ++channel)
    {
        std::vector<float> played ((size_t) (clickPredictorBlock + length));

        for (size_t i = 0; i < played.size(); ++i)
            played[i] = loop.getSample (channel, (int) ((i + (size_t) length * clickPredictorBlock - clickPredictorBlock) % (size_t) length));

        const auto all = blockwiseResiduals (played.data(), (int) played.size(), clickPredictorBlock);
        residuals.insert (residuals.end(), all.begin() + clickPredictorBlock, all.end());
    }

    return residuals;
}

/** The frames where a residual rises above the threshold of the loops
    playing there, any channel, a click counted once however many frames it
    spans. Each loop is held to its own yardstick: a loud, bright loop's
    residual peaks are higher than a quiet, dark one's. */
std::vector<int> findClicks (const RenderedPreview& preview, int sampleRate, const std::vector<double>& thresholds)
{
    const auto& signal = preview.signal;
    std::vector<bool> over ((size_t) signal.getNumSamples(), false);

    const auto thresholdAt = [&] (size_t frame) {
        const auto& moment = preview.moments[std::min (preview.moments.size() - 1, frame / (size_t) preview.framesPerMoment)];
        const auto lower = thresholds[(size_t) moment.lowerLoop];
        return moment.position > 0.0 && (size_t) moment.lowerLoop + 1 < thresholds.size() ? std::max (lower, thresholds[(size_t) moment.lowerLoop + 1]) : lower;
    };

    for (int channel = 0; channel < signal.getNumChannels() && ! preview.moments.empty(); ++channel)
    {
        const auto residuals = blockwiseResiduals (signal.getReadPointer (channel), signal.getNumSamples(), clickPredictorBlock);

        // The first samples have no history to be predicted from.
        for (size_t i = linearPredictorOrder; i < residuals.size(); ++i)
            over[i] = over[i] || residuals[i] > thresholdAt (i);
    }

    std::vector<int> clicks;
    const auto apart = (int) (clickSeconds * sampleRate);

    for (int i = 0; i < (int) over.size(); ++i)
        if (over[(size_t) i] && (clicks.empty() || i - clicks.back() > apart))
            clicks.push_back (i);

    return clicks;
}

/** The zone (the lower loop's index) the preview was in at `seconds`, or -1
    at a loop's own RPM and beyond the ends, where only one loop plays. */
int zoneAt (const RenderedPreview& preview, double seconds, int sampleRate)
{
    if (preview.moments.empty())
        return -1;

    const auto block = juce::jlimit (0, (int) preview.moments.size() - 1, (int) (seconds * sampleRate / preview.framesPerMoment));
    const auto& moment = preview.moments[(size_t) block];
    return moment.position > 0.0 && moment.position < 1.0 ? moment.lowerLoop : -1;
}

struct TrackingErrors
{
    std::vector<double> seconds, percent;
};

TrackingErrors trackingErrors (const std::vector<EngineSpeedPoint>& track, const RpmPath& path, int sampleRate)
{
    TrackingErrors errors;

    for (const auto& point : track)
    {
        const auto seconds = (double) point.sample / sampleRate;

        if (seconds < trackingMarginSeconds || seconds > path.duration() - trackingMarginSeconds)
            continue;

        errors.seconds.push_back (seconds);
        errors.percent.push_back (100.0 * std::abs (point.rpm / path.rpmAt (seconds) - 1.0));
    }

    return errors;
}

/** Each pass through a zone: its first and last loudness windows. */
struct ZonePass
{
    int zone = -1, first = 0, last = 0;
};

std::vector<ZonePass> zonePasses (const RenderedPreview& preview, const std::vector<double>& windowSeconds, int sampleRate)
{
    std::vector<ZonePass> passes;

    for (int i = 0; i < (int) windowSeconds.size(); ++i)
    {
        const auto zone = zoneAt (preview, windowSeconds[(size_t) i], sampleRate);

        if (zone < 0)
            continue;

        if (! passes.empty() && passes.back().zone == zone && passes.back().last == i - 1)
            passes.back().last = i;
        else
            passes.push_back ({ zone, i, i });
    }

    return passes;
}

/** The value at `rpm` on the straight line, on log RPM, through two
    neighbours' values. */
double onTheLine (double rpm, double belowRpm, double below, double aboveRpm, double above)
{
    const auto at = std::log (rpm / belowRpm) / std::log (aboveRpm / belowRpm);
    return below + at * (above - below);
}

/** The spectral centroid of a loop, with an FFT made once for many loops:
    making one costs as much as measuring a loop. */
double spectralCentroidWith (const juce::AudioBuffer<float>& loop, int sampleRate, const juce::dsp::FFT& fft)
{
    const auto size = fft.getSize();
    const auto hop = size / 2;
    const auto length = loop.getNumSamples();
    std::vector<float> window ((size_t) size, 1.0f);
    juce::dsp::WindowingFunction<float> ((size_t) size, juce::dsp::WindowingFunction<float>::hann, false).multiplyWithWindowingTable (window.data(), (size_t) size);

    // Power summed over every frame once round the loop, and every channel:
    // weighted by power rather than magnitude, the centroid follows the
    // harmonics, not a noise floor spread over every bin up to Nyquist.
    std::vector<double> power ((size_t) size / 2 + 1, 0.0);
    std::vector<float> frame ((size_t) size * 2);

    for (int channel = 0; channel < loop.getNumChannels(); ++channel)
    {
        const auto* samples = loop.getReadPointer (channel);

        for (int start = 0; start < length; start += hop)
        {
            std::fill (frame.begin(), frame.end(), 0.0f);

            for (int i = 0; i < size; ++i)
                frame[(size_t) i] = samples[(start + i) % length] * window[(size_t) i];

            fft.performFrequencyOnlyForwardTransform (frame.data(), true);

            for (size_t k = 0; k < power.size(); ++k)
                power[k] += (double) frame[k] * frame[k];
        }
    }

    // Without the DC bin: an offset is no part of the sound.
    auto weighted = 0.0, total = 0.0;

    for (size_t k = 1; k < power.size(); ++k)
    {
        weighted += power[k] * (double) k;
        total += power[k];
    }

    return total > 0.0 ? weighted / total * sampleRate / size : 0.0;
}

/** The loop's spectral centroid in units of the firing rate its cycles are
    played at: the RPM its cycle length stands for, or the bank's. */
double centroidOverFiring (const PreviewLoop& loop, const EngineSpeedRange& range, const juce::dsp::FFT& fft)
{
    const auto rpm = loop.cycleRpm > 0.0 ? loop.cycleRpm : loop.rpm;
    return spectralCentroidWith (*loop.samples, loop.sampleRate, fft) / engineSpeed::firingRateForRpm (rpm, range.cylinders, range.strokes);
}

/** Each loop's loudness; and for each but the first and last, how far in
    dB it lies off the line through its neighbours'. */
void scoreLevels (PreviewScore& score, const PreviewLayer& loops)
{
    for (const auto& loop : loops)
        score.levels.push_back ({ loop.rpm, loopLoudness (*loop.samples, loop.sampleRate), 0.0 });

    for (size_t k = 1; k + 1 < score.levels.size(); ++k)
    {
        const auto& below = score.levels[k - 1];
        const auto& above = score.levels[k + 1];
        score.levels[k].offTheLine = score.levels[k].loudness - onTheLine (score.levels[k].rpm, below.rpm, below.loudness, above.rpm, above.loudness);
        score.worstLevelDecibels = std::max (score.worstLevelDecibels, std::abs (score.levels[k].offTheLine));
    }
}

/** Each loop's centroid over its firing rate; and for each but the first
    and last, how far it lies off the line through its neighbours', in cents
    (both on a log scale), so a loop whose harmonics sit a semitone high
    reads 100 at any RPM. */
void scoreTimbres (PreviewScore& score, const PreviewLayer& loops, const EngineSpeedRange& range)
{
    // A silent loop has no centroid; this keeps its log finite.
    constexpr double smallestRatio = 1e-6;
    std::vector<double> centroidCents;
    const juce::dsp::FFT fft (centroidFftOrder);

    for (const auto& loop : loops)
    {
        score.timbres.push_back ({ loop.rpm, centroidOverFiring (loop, range, fft), 0.0 });
        centroidCents.push_back (dsp::cents (std::max (score.timbres.back().centroidOverFiring, smallestRatio)));
    }

    for (size_t k = 1; k + 1 < score.timbres.size(); ++k)
    {
        const auto& below = score.timbres[k - 1];
        const auto& above = score.timbres[k + 1];
        score.timbres[k].offTheLine = centroidCents[k] - onTheLine (score.timbres[k].rpm, below.rpm, centroidCents[k - 1], above.rpm, centroidCents[k + 1]);
        score.worstTimbreCents = std::max (score.worstTimbreCents, std::abs (score.timbres[k].offTheLine));
    }
}

/** Either loop of a zone off the line through its neighbours by more than
    `goal`. */
template <typename Loop>
bool eitherOffTheLine (const std::vector<Loop>& loops, int zone, double goal)
{
    return std::max (std::abs (loops[(size_t) zone].offTheLine), std::abs (loops[(size_t) zone + 1].offTheLine)) > goal;
}

/** The zone's scores where the preview was in one at `seconds`, or null. */
PreviewZoneScore* zoneScoreAt (PreviewScore& score, const RenderedPreview& preview, double seconds, int sampleRate)
{
    const auto zone = zoneAt (preview, seconds, sampleRate);
    return zone >= 0 && zone < (int) score.zones.size() ? &score.zones[(size_t) zone] : nullptr;
}

/** A zone between each two neighbouring loops, with how far the path
    pitched each of them inside it. */
std::vector<PreviewZoneScore> zonesWithPitches (const RenderedPreview& preview, const PreviewLayer& loops)
{
    const auto numZones = std::max (0, (int) loops.size() - 1);
    std::vector<PreviewZoneScore> zones ((size_t) numZones);

    for (int z = 0; z < numZones; ++z)
    {
        auto& zone = zones[(size_t) z];
        zone.lowerRpm = loops[(size_t) z].rpm;
        zone.upperRpm = loops[(size_t) z + 1].rpm;
    }

    for (const auto& moment : preview.moments)
    {
        if (moment.position <= 0.0 || moment.position >= 1.0 || moment.lowerLoop >= numZones)
            continue;

        auto& zone = zones[(size_t) moment.lowerLoop];
        zone.lowerPitchCents = std::max (zone.lowerPitchCents, dsp::cents (moment.rpm / zone.lowerRpm));
        zone.upperPitchCents = std::min (zone.upperPitchCents, dsp::cents (moment.rpm / zone.upperRpm));
    }

    return zones;
}

/** The preview's own RPM, tracked, against the path's: the median error
    over the whole path and in each zone, and the worst window's mean. */
void scoreTracking (PreviewScore& score, const RenderedPreview& preview, const RpmPath& path, int sampleRate, const EngineSpeedRange& range)
{
    ExpectedSpeed expected;
    expected.rpmAt = [&path, sampleRate] (juce::int64 sample) { return path.rpmAt ((double) sample / sampleRate); };
    const auto errors = trackingErrors (trackEngineSpeed (preview.signal, sampleRate, range, expected, trackHopSeconds), path, sampleRate);
    score.medianTrackingPercent = dsp::upperMedian (errors.percent);
    const auto perWindow = std::max<size_t> (1, (size_t) std::lround (trackingWindowSeconds / trackHopSeconds));
    std::vector<std::vector<double>> zoneErrors (score.zones.size());

    for (size_t i = 0; i + perWindow <= errors.percent.size(); ++i)
    {
        const auto mean = std::accumulate (errors.percent.begin() + (std::ptrdiff_t) i, errors.percent.begin() + (std::ptrdiff_t) (i + perWindow), 0.0) / (double) perWindow;

        if (mean > score.worstTrackingPercent)
        {
            score.worstTrackingPercent = mean;
            score.worstTrackingSeconds = errors.seconds[i];
        }

        if (const auto zone = zoneAt (preview, errors.seconds[i], sampleRate); zone >= 0 && zone < (int) score.zones.size())
        {
            zoneErrors[(size_t) zone].push_back (errors.percent[i]);
            score.zones[(size_t) zone].worstTrackingPercent = std::max (score.zones[(size_t) zone].worstTrackingPercent, mean);
        }
    }

    for (size_t z = 0; z < score.zones.size(); ++z)
        score.zones[z].medianTrackingPercent = dsp::upperMedian (zoneErrors[z]);
}

/** The largest step between neighbouring loudness windows, over the whole
    path and in each zone, where neither window is silence. */
void scoreSteps (PreviewScore& score, const RenderedPreview& preview, const std::vector<double>& loudness, const std::vector<double>& windowSeconds, int sampleRate)
{
    for (size_t i = 1; i < loudness.size(); ++i)
    {
        if (std::min (loudness[i], loudness[i - 1]) < silenceLufs)
            continue;

        const auto step = std::abs (loudness[i] - loudness[i - 1]);

        if (step > score.largestStepDecibels)
        {
            score.largestStepDecibels = step;
            score.largestStepSeconds = windowSeconds[i];
        }

        if (auto* zone = zoneScoreAt (score, preview, windowSeconds[i], sampleRate))
            zone->largestStepDecibels = std::max (zone->largestStepDecibels, step);
    }
}

/** The deepest the loudness falls, on each pass through a zone, below the
    straight line between its level where the pass begins and ends. */
void scoreDips (PreviewScore& score, const RenderedPreview& preview, const std::vector<double>& loudness, const std::vector<double>& windowSeconds, int sampleRate)
{
    for (const auto& pass : zonePasses (preview, windowSeconds, sampleRate))
    {
        if (pass.zone >= (int) score.zones.size() || pass.last == pass.first)
            continue;

        const auto start = loudness[(size_t) pass.first], end = loudness[(size_t) pass.last];

        for (int i = pass.first; i <= pass.last; ++i)
        {
            const auto line = start + (end - start) * (i - pass.first) / (pass.last - pass.first);
            const auto dip = line - loudness[(size_t) i];
            score.deepestDipDecibels = std::max (score.deepestDipDecibels, dip);
            score.zones[(size_t) pass.zone].deepestDipDecibels = std::max (score.zones[(size_t) pass.zone].deepestDipDecibels, dip);
        }
    }
}

/** Loudness continuity: the preview's short-term loudness, its steps and
    its dips. */
void scoreLoudness (PreviewScore& score, const RenderedPreview& preview, int sampleRate)
{
    const auto loudness = shortTermLoudness (preview.signal, sampleRate, shortTermWindowSeconds, shortTermHopSeconds);
    std::vector<double> windowSeconds;

    for (size_t i = 0; i < loudness.size(); ++i)
        windowSeconds.push_back (shortTermHopSeconds * (double) i + shortTermWindowSeconds / 2);

    scoreSteps (score, preview, loudness, windowSeconds, sampleRate);
    scoreDips (score, preview, loudness, windowSeconds, sampleRate);
}

/** Clicks, against the loops' own residuals: in all, and in each zone. */
void scoreClicks (PreviewScore& score, const RenderedPreview& preview, const PreviewLayer& loops, int sampleRate)
{
    for (const auto& loop : loops)
        score.clickThresholds.push_back (clickFactor * dsp::percentile (loopResiduals (*loop.samples), residualShare));

    const auto clicks = findClicks (preview, sampleRate, score.clickThresholds);
    score.clicks = (int) clicks.size();

    for (const auto frame : clicks)
        if (auto* zone = zoneScoreAt (score, preview, (double) frame / sampleRate, sampleRate))
            ++zone->clicks;
}

/** The names of the scores, in the order every report gives them. */
const char* const trackingName = "tracking";
const char* const stepName = "step";
const char* const dipName = "dip";
const char* const levelName = "level";
const char* const timbreName = "timbre";
const char* const clicksName = "clicks";

/** Names the scores over their goals in a zone, and flags it if any is. */
template <size_t numScores>
void flagFrom (PreviewZoneScore& zone, const std::pair<bool, const char*> (&scores)[numScores])
{
    for (const auto& [over, name] : scores)
        if (over)
            zone.over.add (name);

    zone.flagged = ! zone.over.isEmpty();
}

/** Flags each zone where any of its scores, or either of its loops' level
    or timbre against its neighbours, is over its goal. */
void flagZonesByNeighbours (PreviewScore& score, const PreviewGoals& goals)
{
    for (size_t z = 0; z < score.zones.size(); ++z)
    {
        auto& zone = score.zones[z];
        const std::pair<bool, const char*> scores[] = { { zone.medianTrackingPercent > goals.trackingPercent, trackingName },
                                                        { zone.largestStepDecibels > goals.stepDecibels, stepName },
                                                        { zone.deepestDipDecibels > goals.dipDecibels, dipName },
                                                        { eitherOffTheLine (score.levels, (int) z, goals.levelDecibels), levelName },
                                                        { eitherOffTheLine (score.timbres, (int) z, goals.timbreCents), timbreName },
                                                        { zone.clicks > goals.clicks, clicksName } };

        flagFrom (zone, scores);
    }
}

/** Flags each zone where the preview's tracking is over its goal, or where
    it has more than the recording's own of any other score. */
void flagZonesByRecording (PreviewScore& score, const PreviewGoals& goals)
{
    const auto& margin = goals.againstRecording;

    for (auto& zone : score.zones)
    {
        const auto& heard = *zone.againstRecording;
        const std::pair<bool, const char*> scores[] = { { zone.medianTrackingPercent > goals.trackingPercent, trackingName },
                                                        { heard.stepDecibels > heard.ownStepDecibels + margin.stepDecibels, stepName },
                                                        { heard.dipDecibels > heard.ownDipDecibels + margin.dipDecibels
                                                              || heard.dropoutDecibels > heard.ownDropoutDecibels + margin.dropoutDecibels,
                                                          dipName },
                                                        { heard.levelDecibels > heard.ownLevelDecibels + margin.levelDecibels, levelName },
                                                        { heard.timbreDecibels > heard.ownTimbreDecibels + margin.timbreDecibels
                                                              || heard.centroidCents > heard.ownCentroidCents + margin.centroidCents,
                                                          timbreName },
                                                        { heard.clicks > goals.clicks, clicksName } };

        flagFrom (zone, scores);
    }
}

/** The RPM the preview played at each moment, leaving out `marginSeconds`
    at either end. */
RpmAtSeconds rpmPlayed (const RenderedPreview& preview, int sampleRate, double marginSeconds)
{
    const auto end = (double) preview.signal.getNumSamples() / sampleRate - marginSeconds;

    return [&preview, sampleRate, marginSeconds, end] (double seconds) {
        if (preview.moments.empty() || seconds < marginSeconds || seconds > end)
            return 0.0;

        const auto block = juce::jlimit (0, (int) preview.moments.size() - 1, (int) (seconds * sampleRate / preview.framesPerMoment));
        return preview.moments[(size_t) block].rpm;
    };
}

/** Each zone's measures against the recording the loops were cut from. */
void judgeZonesAgainst (const PreviewReference& reference, PreviewScore& score, const RenderedPreview& preview, const PreviewLayer& loops, int sampleRate, const PreviewGoals& goals)
{
    std::vector<double> loopRpms;

    for (const auto& loop : loops)
        loopRpms.push_back (loop.rpm);

    // The path's ends are where a game would not be heard starting or
    // stopping: a loop starting from silence is no click of the bank's.
    const auto heard = profileOf (preview.signal, sampleRate, rpmPlayed (preview, sampleRate, 0.0), rpmPlayed (preview, sampleRate, trackingMarginSeconds));
    const auto recorded = reference.profile != nullptr ? reference.profile : std::make_shared<const HeardProfile> (profileOf (*reference.recording, reference.sampleRate, rpmOfReference (reference)));
    const auto zones = judgeAgainstReference (heard, *recorded, loopRpms, goals.againstRecording);

    for (size_t z = 0; z < std::min (zones.size(), score.zones.size()); ++z)
        score.zones[z].againstRecording = zones[z];

    score.judge = PreviewJudge::recording;
}
} // namespace

std::vector<double> shortTermLoudness (const juce::AudioBuffer<float>& signal, int sampleRate, double windowSeconds, double hopSeconds)
{
    ShortTermLoudnessMeter meter (signal.getNumChannels(), sampleRate, windowSeconds, hopSeconds);
    meter.add (signal, 0, signal.getNumSamples());
    return meter.getLoudness();
}

double loopLoudness (const juce::AudioBuffer<float>& loop, int sampleRate)
{
    // Played three times, so the filters have settled by the middle copy.
    const auto length = loop.getNumSamples();
    juce::AudioBuffer<float> thrice (loop.getNumChannels(), length * 3);

    for (int copy = 0; copy < 3; ++copy)
        for (int channel = 0; channel < loop.getNumChannels(); ++channel)
            thrice.copyFrom (channel, copy * length, loop, channel, 0, length);

    const auto power = weightedPower (thrice, sampleRate);
    return lufsOf (std::accumulate (power.begin() + length, power.begin() + 2 * length, 0.0) / std::max (1, length));
}

double loopSpectralCentroid (const juce::AudioBuffer<float>& loop, int sampleRate)
{
    return spectralCentroidWith (loop, sampleRate, juce::dsp::FFT (centroidFftOrder));
}

PreviewScore scorePreview (const RenderedPreview& preview,
                           const RpmPath& path,
                           const PreviewLayer& loops,
                           int sampleRate,
                           const EngineSpeedRange& range,
                           const PreviewGoals& goals,
                           const PreviewReference* reference)
{
    PreviewScore score;
    score.zones = zonesWithPitches (preview, loops);
    scoreTracking (score, preview, path, sampleRate, range);
    scoreLoudness (score, preview, sampleRate);
    scoreLevels (score, loops);
    scoreTimbres (score, loops, range);
    if (reference != nullptr && reference->hasSound() && loops.size() > 1)
    {
        // Clicks are counted against the recording's own firings alone.
        judgeZonesAgainst (*reference, score, preview, loops, sampleRate, goals);

        for (auto& zone : score.zones)
        {
            zone.clicks = zone.againstRecording->clicks;
            score.clicks += zone.clicks;
        }

        flagZonesByRecording (score, goals);
    }
    else
    {
        scoreClicks (score, preview, loops, sampleRate);
        flagZonesByNeighbours (score, goals);
    }

    return score;
}

juce::StringArray PreviewScore::scoresOverGoals (const PreviewGoals& goals) const
{
    juce::StringArray over;

    if (judge == PreviewJudge::recording)
    {
        // Only what the zones hear beyond the recording, in the order of
        // every report.
        for (const auto* name : { trackingName, stepName, dipName, levelName, timbreName, clicksName })
        {
            const auto inAZone = std::any_of (zones.begin(), zones.end(), [name] (const PreviewZoneScore& zone) { return zone.over.contains (name); });

            if (inAZone || (name == trackingName && medianTrackingPercent > goals.trackingPercent))
                over.add (name);
        }

        return over;
    }

    const auto zoneOffTrack = std::any_of (zones.begin(), zones.end(), [&goals] (const PreviewZoneScore& zone) { return zone.medianTrackingPercent > goals.trackingPercent; });

    if (medianTrackingPercent > goals.trackingPercent || zoneOffTrack)
        over.add (trackingName);

    if (largestStepDecibels > goals.stepDecibels)
        over.add (stepName);

    if (deepestDipDecibels > goals.dipDecibels)
        over.add (dipName);

    if (worstLevelDecibels > goals.levelDecibels)
        over.add (levelName);

    if (worstTimbreCents > goals.timbreCents)
        over.add (timbreName);

    if (clicks > goals.clicks)
        over.add (clicksName);

    return over;
}

bool PreviewScore::withinGoals (const PreviewGoals& goals) const
{
    return scoresOverGoals (goals).isEmpty();
}
