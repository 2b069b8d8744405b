#include "generation/RampCutting.h"

#include "analysis/EngineSpeed.h"
#include "analysis/RegionValidation.h"
#include "dsp/Biquad.h"
#include "dsp/Pitch.h"
#include "dsp/Statistics.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <tuple>

namespace
{
bool isRisingCrossing (const float* samples, int i)
{
    return samples[i - 1] < 0.0f && samples[i] >= 0.0f;
}

/** The rising crossing nearest to `expected`, within `reach` samples of it;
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
    crossings on, through Detect's own filter: at `fixedFrequency` when one is
    given, else at a cutoff that follows the engine, half as high again as
    the tracked firing rate, so that the firing itself passes while the
    harmonics that add crossings within a firing do not. The filter keeps
    its state as its cutoff moves, once every track point. */
std::vector<float> lowPassedCopy (const juce::AudioBuffer<float>& recording, int sampleRate, const std::vector<EngineSpeedPoint>& track, std::optional<double> fixedFrequency)
{
    constexpr double cutoffOverFiringRate = 1.5;
    dsp::Biquad<float> lowPass;

    const auto* raw = recording.getReadPointer (0);
    std::vector<float> filtered ((size_t) recording.getNumSamples());
    size_t point = 0;

    for (size_t i = 0; i < filtered.size(); ++i)
    {
        if (i == 0 || (! fixedFrequency.has_value() && point + 1 < track.size() && (juce::int64) i >= track[point + 1].sample))
        {
            point += i == 0 ? 0 : 1;
            lowPass.setCoefficients (dsp::lowPass ((float) fixedFrequency.value_or (cutoffOverFiringRate * track[point].firingHz), sampleRate));
        }

        filtered[i] = lowPass.process (raw[i]);
    }

    return filtered;
}

double periodAt (const std::vector<EngineSpeedPoint>& track, juce::int64 sample, int sampleRate)
{
    const auto after = std::lower_bound (track.begin(), track.end(), sample, [] (const EngineSpeedPoint& point, juce::int64 s) { return point.sample < s; });
    const auto& point = after == track.end() ? track.back() : *after;
    return sampleRate / point.firingHz;
}

/** Whether the track heard an engine at the point nearest `sample`: a
    cycle cut where it did not (silence, noise, a dropout) is no engine's. */
bool engineHeardAt (const std::vector<EngineSpeedPoint>& track, juce::int64 sample)
{
    const auto after = std::lower_bound (track.begin(), track.end(), sample, [] (const EngineSpeedPoint& point, juce::int64 s) { return point.sample < s; });

    if (after == track.end())
        return track.back().engine;

    if (after == track.begin())
        return after->engine;

    const auto before = std::prev (after);
    return (sample - before->sample < after->sample - sample ? before : after)->engine;
}

struct Cut
{
    int sample = 0;
    bool onCrossing = true; // false where no crossing lay within reach
};

/** From the first rising crossing, each next cut at the rising crossing
    nearest to one tracked period after the last. Without a crossing within
    half a period, the cut goes at the period itself and the cycle it ends is
    kept out of every loop. */
std::vector<Cut> cutsOnePeriodApart (const float* samples, int numSamples, const std::vector<EngineSpeedPoint>& track, int sampleRate)
{
    std::vector<Cut> cuts;
    const auto first = firstRisingCrossing (samples, numSamples);

    if (first < 0)
        return cuts;

    cuts.push_back ({ first, true });

    for (;;)
    {
        const auto start = cuts.back().sample;
        const auto period = periodAt (track, start, sampleRate);
        const auto expected = start + (int) std::lround (period);

        if (expected >= numSamples)
            return cuts;

        const auto end = nearestRisingCrossing (samples, numSamples, expected, (int) (period / 2));
        cuts.push_back (end > start ? Cut { end, true } : Cut { expected, false });
    }
}

/** Filter mode: each cut found on the low-passed copy moves to the
    recording's own nearest rising crossing, as Detect's cuts do. The filter
    delays the copy by a good part of a slow engine's period, so the reach is
    a quarter of the period rather than Detect's fixed window. A cut that
    finds none, or lands on or before the cut before it, is dropped and its
    cycle merged into the next, which is kept out of every loop. */
void snapToRecordingsCrossings (const float* raw, int numSamples, const std::vector<EngineSpeedPoint>& track, int sampleRate, std::vector<Cut>& cuts)
{
    std::vector<Cut> snapped;
    auto merged = false; // the cycle being built took in one that was dropped

    for (auto cut : cuts)
    {
        const auto reach = (int) (periodAt (track, cut.sample, sampleRate) / 4);
        const auto onRecording = nearestRisingCrossing (raw, numSamples, cut.sample, reach);

        if (onRecording > 0 && (snapped.empty() || onRecording > snapped.back().sample))
        {
            snapped.push_back ({ onRecording, cut.onCrossing && ! merged });
            merged = false;
        }
        else
        {
            merged = true;
        }
    }

    cuts = std::move (snapped);
}
}

RegionList cutCyclesAlongTrack (const juce::AudioBuffer<float>& recording, const std::vector<EngineSpeedPoint>& track, int sampleRate, const RampCutSettings& settings)
{
    if (recording.getNumChannels() == 0 || track.empty())
        return {};

    const auto* raw = recording.getReadPointer (0);
    const auto numSamples = recording.getNumSamples();
    const auto filtered = settings.filtered ? lowPassedCopy (recording, sampleRate, track, settings.filterFrequency) : std::vector<float>();
    auto cuts = cutsOnePeriodApart (settings.filtered ? filtered.data() : raw, numSamples, track, sampleRate);

    if (settings.filtered)
        snapToRecordingsCrossings (raw, numSamples, track, sampleRate, cuts);

    RegionList cycles;

    for (size_t i = 0; i + 1 < cuts.size(); ++i)
    {
        const auto period = periodAt (track, cuts[i].sample, sampleRate);
        const auto tolerance = settings.maxOffset.has_value() ? (double) *settings.maxOffset : settings.lengthTolerance * period;
        Region cycle;
        cycle.startSample = cuts[i].sample;
        cycle.numSamples = cuts[i + 1].sample - cuts[i].sample;
        cycle.isValid = cuts[i + 1].onCrossing && std::abs (cycle.numSamples - period) <= tolerance && engineHeardAt (track, cycle.startSample + cycle.numSamples / 2);
        cycles.push_back (cycle);
    }

    markLocallyValidRegions (cycles, recording, settings.neighbours, settings.spectrumPercent);
    return cycles;
}

double rpmOfCycle (const Region& cycle, const std::vector<EngineSpeedPoint>& track)
{
    return rpmAt (track, cycle.startSample + cycle.numSamples / 2);
}

RampLoopPlanner::RampLoopPlanner (const RegionList& cyclesToUse, const std::vector<EngineSpeedPoint>& track, int rate, int channels, const EngineSpeedRange& rangeToUse)
    : cycles (cyclesToUse)
    , sampleRate (rate)
    , numChannels (channels)
    , range (rangeToUse)
{
    trackedRpms.reserve (cycles.size());

    for (const auto& cycle : cycles)
        trackedRpms.push_back ({ rpmAt (track, cycle.startSample), rpmOfCycle (cycle, track), rpmAt (track, cycle.startSample + cycle.numSamples - 1) });
}

double RampLoopPlanner::offOf (int index, const Target& target) const
{
    return std::abs (trackedRpms[(size_t) index].atMiddle / target.rpm - 1.0);
}

// A cycle fits where the engine ran within the tolerance from its first
// sample to its last.
bool RampLoopPlanner::fits (int index, const Target& target) const
{
    const auto& rpms = trackedRpms[(size_t) index];
    const auto offBy = [&target] (double rpm) { return std::abs (rpm / target.rpm - 1.0); };
    return cycles[(size_t) index].isValid && offBy (rpms.atStart) <= target.tolerance && offBy (rpms.atEnd) <= target.tolerance;
}

std::vector<int> RampLoopPlanner::centresFor (const Target& target) const
{
    std::vector<int> centres;

    for (int i = 0; i < (int) cycles.size(); ++i)
        if (offOf (i, target) < target.tolerance && fits (i, target))
            centres.push_back (i);

    std::stable_sort (centres.begin(), centres.end(), [&] (int a, int b) { return offOf (a, target) < offOf (b, target); });
    return centres;
}

std::pair<int, int> RampLoopPlanner::stretchAround (int centre, int wanted, const Target& target) const
{
    // Grow the stretch a cycle at a time on the side nearer the target,
    // until it is long enough or neither side fits.
    auto first = centre, end = centre + 1;

    while (end - first < wanted)
    {
        const auto left = first > 0 && fits (first - 1, target);
        const auto right = end < (int) cycles.size() && fits (end, target);

        if (! left && ! right)
            break;

        if (left && (! right || offOf (first - 1, target) <= offOf (end, target)))
            --first;
        else
            ++end;
    }

    return { first, end };
}

std::optional<RampLoop> RampLoopPlanner::plan (double targetRpm, double seconds, double rpmTolerance, int fewestCycles) const
{
    const Target target { targetRpm, rpmTolerance };
    const auto cycleLength = engineSpeed::cycleLengthForRpm (targetRpm, sampleRate, range.cylinders, range.strokes);
    const auto engineCycle = std::max (1, range.cylinders);
    const auto wanted = wantedCycles (cycleLength, seconds, fewestCycles);
    auto first = 0, end = 0;

    // Around the cycle where the track came nearest the target, or, where the
    // valid cycles around it are too few, the next nearest: a stray invalid
    // cycle beside the nearest one must not lose a stretch that holds the
    // target.
    for (const auto centre : centresFor (target))
    {
        std::tie (first, end) = stretchAround (centre, wanted, target);

        if (end - first >= fewestCycles)
            break;
    }

    if (end - first < fewestCycles)
        return std::nullopt;

    // Whole engine cycles, every cylinder once per cycle, so that a stronger
    // or weaker cylinder comes round in the same place every time the loop
    // does; the cycles dropped are those farther from the target.
    for (auto extra = (end - first) % engineCycle; extra > 0 && end - first > engineCycle; --extra)
    {
        if (offOf (first, target) > offOf (end - 1, target))
            ++first;
        else
            --end;
    }

    return rampLoopFromCycles (cycles, first, end, sampleRate, numChannels, targetRpm, range);
}

std::vector<std::pair<int, int>> RampLoopPlanner::runsThatFit (const Target& target, int fewestCycles) const
{
    std::vector<std::pair<int, int>> runs;
    const auto numCycles = (int) cycles.size();

    for (int first = 0; first < numCycles;)
    {
        if (! fits (first, target))
        {
            ++first;
            continue;
        }

        auto end = first + 1;

        while (end < numCycles && fits (end, target))
            ++end;

        if (end - first >= fewestCycles)
            runs.emplace_back (first, end);

        first = end;
    }

    return runs;
}

int RampLoopPlanner::wholeEngineCycles (int numCycles) const
{
    const auto engineCycle = std::max (1, range.cylinders);
    return numCycles > engineCycle ? numCycles - numCycles % engineCycle : numCycles;
}

std::vector<RampLoopPlanner::Stretch> RampLoopPlanner::judgeStretches (const Target& target, const Judging& judging, const juce::AudioBuffer<float>& recording) const
{
    // A few places for each length, a whole engine cycle apart at the
    // least: enough to step past a glitch, few enough to stay cheap.
    constexpr int placesPerLength = 8;
    const auto engineCycle = std::max (1, range.cylinders);
    std::vector<Stretch> stretches;

    if (recording.getNumChannels() == 0 || judging.cycleLength < 2)
        return stretches;

    for (const auto& [first, end] : runsThatFit (target, judging.exactLength ? judging.wanted : judging.fewestCycles))
    {
        // correlations[i]: cycle first + i with the next, as cycleSimilarity
        // measures them, so that a stretch's similarity is the very same number.
        const auto correlations = neighbourCorrelations (cycles, first, end, judging.cycleLength, recording);

        const auto addPlaces = [&, first = first] (int from, int to, int length) {
            const auto room = to - from - length;
            const auto step = std::max (engineCycle, (room / placesPerLength + engineCycle - 1) / engineCycle * engineCycle);

            for (auto start = from;; start += step)
            {
                const auto at = std::min (start, to - length);
                const auto inside = correlations.begin() + (at - first);
                stretches.push_back ({ at, at + length, dsp::upperMedian (std::vector<double> (inside, inside + (length - 1))) });

                if (at == to - length)
                    return;
            }
        };

        // Windows along the whole run, as long as it allows and shorter.
        const auto longest = judging.exactLength ? judging.wanted : wholeEngineCycles (std::min (judging.wanted, end - first));

        for (auto length = longest; length >= 2 && (length == longest || length >= judging.fewestCycles); length = wholeEngineCycles (length / 2))
        {
            addPlaces (first, end, length);

            if (judging.exactLength)
                break;
        }

        // And those between the cycles unlike their neighbours: a glitch
        // left out, however long the stretch beside it.
        for (auto from = first; from < end;)
        {
            auto to = from + 1;

            while (to < end && correlations[(size_t) (to - 1 - first)] >= judging.leastSimilarity)
                ++to;

            const auto length = judging.exactLength ? judging.wanted : wholeEngineCycles (std::min (judging.wanted, to - from));

            if (to - from >= length && length >= std::max (2, judging.fewestCycles))
                addPlaces (from, to, length);

            from = to;
        }
    }

    return stretches;
}

std::optional<RampLoop> RampLoopPlanner::planAlike (double targetRpm, double seconds, const juce::AudioBuffer<float>& recording, double leastSimilarity, double rpmTolerance, int fewestCycles) const
{
    auto chosen = plan (targetRpm, seconds, rpmTolerance, fewestCycles);

    if (! chosen.has_value())
        return chosen;

    chosen->similarity = cycleSimilarity (*chosen, cycles, recording);

    if (chosen->similarity >= leastSimilarity)
        return chosen;

    const auto wanted = wantedCycles (chosen->plan.cycleLength, seconds, fewestCycles);
    const auto stretches = judgeStretches ({ targetRpm, rpmTolerance }, { wanted, fewestCycles, false, chosen->plan.cycleLength, leastSimilarity }, recording);

    // Within a factor of two of the length asked for, the most alike; a
    // shorter stretch only where no longer one is alike enough.
    const auto halvings = [wanted] (const Stretch& stretch) {
        auto count = 0;

        while ((juce::int64) (stretch.end - stretch.first) << (count + 1) <= wanted)
            ++count;

        return count;
    };

    const auto better = [&] (const Stretch& a, const Stretch& b) {
        const auto aPasses = a.similarity >= leastSimilarity, bPasses = b.similarity >= leastSimilarity;

        if (aPasses != bPasses)
            return aPasses;

        if (aPasses && halvings (a) != halvings (b))
            return halvings (a) < halvings (b);

        return a.similarity > b.similarity;
    };

    const Stretch* best = nullptr;

    for (const auto& stretch : stretches)
        if (best == nullptr || better (stretch, *best))
            best = &stretch;

    if (best == nullptr || best->similarity <= chosen->similarity)
        return chosen;

    auto loop = rampLoopFromCycles (cycles, best->first, best->end, sampleRate, numChannels, targetRpm, range);
    loop.similarity = best->similarity;
    return loop;
}

std::vector<RampLoop> RampLoopPlanner::judgedStretches (double targetRpm, double seconds, const juce::AudioBuffer<float>& recording, double leastSimilarity, double rpmTolerance, int fewestCycles) const
{
    const auto cycleLength = engineSpeed::cycleLengthForRpm (targetRpm, sampleRate, range.cylinders, range.strokes);
    const Judging judging { wantedCycles (cycleLength, seconds, fewestCycles), fewestCycles, false, cycleLength, leastSimilarity };
    std::vector<RampLoop> loops;

    for (const auto& stretch : judgeStretches ({ targetRpm, rpmTolerance }, judging, recording))
    {
        loops.push_back (rampLoopFromCycles (cycles, stretch.first, stretch.end, sampleRate, numChannels, targetRpm, range));
        loops.back().similarity = stretch.similarity;
    }

    return loops;
}

std::optional<RampLoop> RampLoopPlanner::mostAlikeOf (double targetRpm, int numCycles, const juce::AudioBuffer<float>& recording, double leastSimilarity, double rpmTolerance) const
{
    const auto cycleLength = engineSpeed::cycleLengthForRpm (targetRpm, sampleRate, range.cylinders, range.strokes);
    const auto stretches = judgeStretches ({ targetRpm, rpmTolerance }, { numCycles, numCycles, true, cycleLength, leastSimilarity }, recording);

    const auto best = std::max_element (stretches.begin(), stretches.end(), [] (const Stretch& a, const Stretch& b) { return a.similarity < b.similarity; });

    if (best == stretches.end())
        return std::nullopt;

    auto loop = rampLoopFromCycles (cycles, best->first, best->end, sampleRate, numChannels, targetRpm, range);
    loop.similarity = best->similarity;
    return loop;
}

PlacedLoop RampLoopPlanner::placeAt (double targetRpm, juce::int64 startSample, int numCycles) const
{
    PlacedLoop placed;

    if (cycles.empty() || numCycles < 1)
    {
        placed.loop.targetRpm = targetRpm;
        placed.problem = cycles.empty() ? "the recording was cut into no cycles" : "a loop needs at least one cycle";
        return placed;
    }

    const auto wanted = numCycles;
    const auto after = std::lower_bound (cycles.begin(), cycles.end(), startSample, [] (const Region& cycle, juce::int64 sample) { return cycle.startSample < sample; });
    auto first = (int) (after - cycles.begin());

    if (first == (int) cycles.size() || (first > 0 && startSample - cycles[(size_t) first - 1].startSample < cycles[(size_t) first].startSample - startSample))
        --first;

    const auto end = std::min ((int) cycles.size(), first + wanted);
    placed.loop = rampLoopFromCycles (cycles, first, end, sampleRate, numChannels, targetRpm, range);
    placed.loop.placedByUser = true;
    placed.problem = end - first < wanted ? "the recording ends " + juce::String (wanted - (end - first)) + " cycles too soon" : problemWithPlacement (first, end, targetRpm);
    return placed;
}

int RampLoopPlanner::wantedCycles (int cycleLength, double seconds, int fewestCycles) const
{
    const auto engineCycle = std::max (1, range.cylinders);
    const auto enough = std::max (fewestCycles, (int) std::ceil (seconds * sampleRate / std::max (1, cycleLength)));
    return (enough + engineCycle - 1) / engineCycle * engineCycle;
}

juce::String RampLoopPlanner::problemWithPlacement (int first, int end, double targetRpm) const
{
    // Only the speed rules a place out: cycles the cut would not have chosen
    // (a length or a spectrum unlike their neighbours') are the placer's to
    // hear and keep. The speed is the tracked one, not each cycle's own
    // length, for a real engine's firings are a few per cent uneven from
    // cylinder to cylinder while the speed it runs at changes smoothly.
    for (auto i = first; i < end; ++i)
    {
        const auto rpm = trackedRpms[(size_t) i].atMiddle;
        const auto off = std::abs (rpm / targetRpm - 1.0);

        if (off > placedCycleTolerance)
            return "the engine runs at " + juce::String (juce::roundToInt (rpm)) + " rpm at " + juce::String ((double) cycles[(size_t) i].startSample / sampleRate, 2)
                   + " s, " + juce::String (off * 100.0, 1) + " % from " + juce::String (targetRpm) + " rpm (at most " + juce::String (placedCycleTolerance * 100.0)
                   + " %)";
    }

    return {};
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
        cents.push_back (dsp::cents ((double) length / loop.plan.cycleLength));
        totalLength += length;
    }

    loop.medianPitchChangeCents = dsp::upperMedian (std::move (cents));
    loop.recordedRpm = engineSpeed::rpmForCycleLength (totalLength / (end - first), sampleRate, range.cylinders, range.strokes);
    loop.sourceStart = cycles[(size_t) first].startSample;
    loop.sourceEnd = cycles[(size_t) end - 1].startSample + cycles[(size_t) end - 1].numSamples;
    return loop;
}

namespace
{
/** The first cycle of a loop's stretch, wherever the loop starts. */
int firstCycleOf (const RampLoop& loop)
{
    return *std::min_element (loop.plan.regionIndices.begin(), loop.plan.regionIndices.end());
}
} // namespace

RampLoop keepMiddleCycles (const RampLoop& loop, const RegionList& cycles, int numCycles, int sampleRate, const EngineSpeedRange& range)
{
    const auto first = firstCycleOf (loop) + (loop.plan.numCycles() - numCycles) / 2;
    auto kept = rampLoopFromCycles (cycles, first, first + numCycles, sampleRate, loop.plan.numChannels, loop.targetRpm, range);
    kept.filledFromRpm = loop.filledFromRpm;
    kept.similarity = loop.similarity;
    kept.placedByUser = loop.placedByUser;
    return kept;
}

RampLoop pitchLoopTo (const RampLoop& covered, const RegionList& cycles, double targetRpm, int sampleRate, const EngineSpeedRange& range)
{
    const auto first = firstCycleOf (covered);
    auto filled = rampLoopFromCycles (cycles, first, first + covered.plan.numCycles(), sampleRate, covered.plan.numChannels, targetRpm, range);
    filled.filledFromRpm = covered.targetRpm;
    return filled;
}

namespace
{
/** A cycle of the first channel resampled to `length` points by straight
    lines between samples, added to `points`. */
void appendCyclePoints (const Region& cycle, const juce::AudioBuffer<float>& recording, int length, std::vector<double>& points)
{
    const auto* samples = recording.getReadPointer (0);
    const auto last = recording.getNumSamples() - 1;

    for (int p = 0; p < length; ++p)
    {
        const auto at = cycle.startSample + (double) p * cycle.numSamples / length;
        const auto i = std::min ((int) at, last);
        const auto fraction = at - i;
        points.push_back ((1.0 - fraction) * samples[i] + fraction * samples[std::min (i + 1, last)]);
    }
}

/** Points with their mean taken out, scaled to unit energy (left at zero
    when there is none), so that the inner product of two is their
    correlation. */
void normalise (std::vector<double>& points)
{
    const auto mean = std::accumulate (points.begin(), points.end(), 0.0) / (double) points.size();
    auto energy = 0.0;

    for (auto& point : points)
    {
        point -= mean;
        energy += point * point;
    }

    for (auto& point : points)
        point /= energy > 0.0 ? std::sqrt (energy) : 1.0;
}

/** A cycle resampled to `length` points and normalised. */
std::vector<double> normalisedCycle (const Region& cycle, const juce::AudioBuffer<float>& recording, int length)
{
    std::vector<double> points;
    points.reserve ((size_t) length);
    appendCyclePoints (cycle, recording, length, points);
    normalise (points);
    return points;
}
} // namespace

std::vector<double> neighbourCorrelations (const RegionList& cycles, int first, int end, int length, const juce::AudioBuffer<float>& recording)
{
    std::vector<double> correlations;

    if (end - first < 2)
        return correlations;

    auto previous = normalisedCycle (cycles[(size_t) first], recording, length);

    for (auto i = first + 1; i < end; ++i)
    {
        auto next = normalisedCycle (cycles[(size_t) i], recording, length);
        correlations.push_back (std::inner_product (previous.begin(), previous.end(), next.begin(), 0.0));
        previous = std::move (next);
    }

    return correlations;
}

double cycleSimilarity (const RampLoop& loop, const RegionList& cycles, const juce::AudioBuffer<float>& recording)
{
    if (recording.getNumChannels() == 0 || loop.plan.cycleLength < 2 || loop.plan.numCycles() < 2)
        return 0.0;

    auto inOrder = loop.plan.regionIndices;
    std::sort (inOrder.begin(), inOrder.end());
    std::vector<double> correlations;

    auto previous = normalisedCycle (cycles[(size_t) inOrder.front()], recording, loop.plan.cycleLength);

    for (size_t i = 1; i < inOrder.size(); ++i)
    {
        auto next = normalisedCycle (cycles[(size_t) inOrder[i]], recording, loop.plan.cycleLength);

        if (inOrder[i] == inOrder[i - 1] + 1)
            correlations.push_back (std::inner_product (previous.begin(), previous.end(), next.begin(), 0.0));

        previous = std::move (next);
    }

    return dsp::upperMedian (std::move (correlations));
}

namespace
{
// Each cycle of an engine cycle is compared at this many points.
constexpr int signaturePointsPerCycle = 64;

/** The loop's engine cycle from its cycle `start` on (round the loop), as
    one run of equal-length cycles, normalised: a fingerprint of which
    cylinder fires where. */
std::vector<double> engineCycleSignature (const RampLoop& loop, int start, const RegionList& cycles, const juce::AudioBuffer<float>& recording, int cylinders)
{
    const auto numCycles = loop.plan.numCycles();
    std::vector<double> signature;
    signature.reserve ((size_t) (cylinders * signaturePointsPerCycle));

    for (int m = 0; m < cylinders; ++m)
        appendCyclePoints (cycles[(size_t) loop.plan.regionIndices[(size_t) ((start + m) % numCycles)]], recording, signaturePointsPerCycle, signature);

    normalise (signature);
    return signature;
}
} // namespace

RampLoop alignedTo (const RampLoop& loop,
                    const RegionList& cycles,
                    const juce::AudioBuffer<float>& recording,
                    const RampLoop& reference,
                    const RegionList& referenceCycles,
                    const juce::AudioBuffer<float>& referenceRecording,
                    int cylinders)
{
    const auto numCycles = loop.plan.numCycles();

    if (cylinders < 2 || numCycles < cylinders || reference.plan.numCycles() < cylinders || recording.getNumChannels() == 0 || referenceRecording.getNumChannels() == 0)
        return loop;

    const auto target = engineCycleSignature (reference, 0, referenceCycles, referenceRecording, cylinders);
    auto best = 0;
    auto bestMatch = -2.0;

    for (int start = 0; start < cylinders; ++start)
    {
        const auto candidate = engineCycleSignature (loop, start, cycles, recording, cylinders);
        const auto match = std::inner_product (candidate.begin(), candidate.end(), target.begin(), 0.0);

        if (match > bestMatch)
        {
            bestMatch = match;
            best = start;
        }
    }

    auto aligned = loop;
    std::rotate (aligned.plan.regionIndices.begin(), aligned.plan.regionIndices.begin() + best, aligned.plan.regionIndices.end());
    return aligned;
}
