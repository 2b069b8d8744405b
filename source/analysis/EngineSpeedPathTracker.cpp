#include "analysis/EngineSpeed.h"
#include "analysis/EngineSpeedTracker.h"
#include "analysis/Repetition.h"
#include "analysis/SpeedPathSearch.h"
#include "support/ParallelSlices.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

namespace
{
// The track's signal is resampled to this many samples per period of the
// fastest firing rate, and low-passed to 3/4 of the new Nyquist frequency
// (4.5 times that rate): a bright engine's peaks of repetition are then a
// few lags wide, so a period between two lags is not missed, and every
// period of the range is still measured at every frame quickly. Measured on
// varispeed ramps of recorded engines: 16 samples per period track no
// better, 8 lose some engines to octave errors.
constexpr double samplesPerFastestPeriod = 12.0;
constexpr double passbandOfNyquist = 0.75;

// Each period is judged over one and a half of its own repeats (at least a
// frame's hop): short enough to follow a blip of the throttle, whose period
// changes by a few per cent a frame, long enough for a clean measure.
constexpr double periodsPerWindow = 1.5;

// Frames are measured this many at a time, spread over the cores.
constexpr int framesPerBlock = 1024;

// The periods a path may take, this far apart (a fraction): finer than the
// 2 % a cycle's RPM must be within; the point is refined between them.
constexpr double stateSpacing = 0.02;

// The fastest an engine can change speed. A car engine out of gear gains
// speed at its torque over the inertia of its crank, flywheel and clutch:
// about 300 N·m over about 0.15 kg·m², 2000 rad/s², some 19 000 rpm a second;
// a racing engine's lighter crank more, an engine under load much less. A
// driver's blip, idle to 6000 rpm in a third of a second, stays within it.
constexpr double fastestRevRpmPerSecond = 30000.0;

// Each frame costs a path costScale · (1 - salience)², 0 where its period
// repeats exactly and 2 where it does not repeat at all: squared, so a
// speed that explains the frame a little worse costs little, one that does
// not explain it at all costs much (a blip the path does not follow).
constexpr float costScale = 2.0f;

// What changing speed costs a path, per octave of period. Leaving a speed
// for one an octave away and coming back costs as much as 20 frames (0.2 s)
// that do not repeat at all, or 20 s that repeat 0.9 where the right speed
// repeats 1. Any path that follows a ramp pays the same for the ramp
// itself, so the cost only weighs against wandering off it. Lower, the
// varispeed ramps of recorded engines lose stretches to octave errors.
constexpr double costPerOctave = 20.0;

// The finished path is smoothed over this many points either side.
constexpr int smoothingReach = 3;

// A point of the path takes the peak of repetition within this much (a
// fraction) of its period; without one it is not heard as an engine.
constexpr double peakReach = 0.03;

// Repetition at or above this is an engine running; below it, noise,
// silence or something else entirely. White noise repeats by chance at
// 0.3 to 0.45 in one frame of a hundred (and at most 0.55, at the short
// windows of a slow range), never for more than a few frames running; the
// varispeed ramps of recorded engines repeat at 0.4 or more in 99 % of
// their frames.
constexpr double engineFloor = 0.4;

// The path is unsure where its repetition is weak, or where another period
// (not a whole multiple of it) repeats within this much as well, or a
// multiple better by this much: another speed would explain the recording
// about as well.
constexpr double unsureBelow = 0.6;
constexpr double closeCompetitor = 0.05;
constexpr double competitorApart = 0.1;

/** A peak of repetition in one frame: a period that repeats better than the
    periods either side, refined between lags. */
struct Peak
{
    float lag;
    float strength;
};

/** The runs of firings, longer than one, that divide the engine cycle (one
    firing of every cylinder) into equal parts: 2 and 4 of a four-cylinder,
    2, 3 and 6 of a six. A cylinder that fires harder than the rest makes
    such a run repeat better than a single firing; a run that does not
    divide the engine cycle (3 of a four-cylinder) says nothing of it. */
std::vector<int> runsOfFirings (int cylinders)
{
    std::vector<int> runs;

    for (int firings = 2; firings <= cylinders; ++firings)
        if (cylinders % firings == 0)
            runs.push_back (firings);

    return runs;
}

/** The peaks of one frame's repetition, in rising lag, those that could
    matter: a peak weaker than this is no engine, nor a rival to one. */
constexpr float weakestPeak = 0.2f;

void findPeaks (const std::vector<float>& strengths, int firstLag, std::vector<Peak>& peaks)
{
    peaks.clear();

    for (size_t i = 1; i + 1 < strengths.size(); ++i)
    {
        const auto a = strengths[i - 1], b = strengths[i], c = strengths[i + 1];

        if (b >= weakestPeak && b > a && b >= c)
        {
            const auto curvature = a - 2.0f * b + c;
            const auto offset = curvature < 0.0f ? 0.5f * (a - c) / curvature : 0.0f;
            peaks.push_back ({ (float) (firstLag + (int) i) + offset, b - 0.25f * (a - c) * offset });
        }
    }
}

/** Every frame's peaks, in one flat list. */
struct FramePeaks
{
    std::vector<Peak> peaks;
    std::vector<size_t> firstOfFrame { 0 };

    void addFrame (const std::vector<Peak>& framePeaks)
    {
        peaks.insert (peaks.end(), framePeaks.begin(), framePeaks.end());
        firstOfFrame.push_back (peaks.size());
    }

    const Peak* begin (int frame) const { return peaks.data() + firstOfFrame[(size_t) frame]; }
    const Peak* end (int frame) const { return peaks.data() + firstOfFrame[(size_t) frame + 1]; }
};

/** The periods a path may take, rising by stateSpacing, in samples of the
    track's signal. */
std::vector<double> statePeriods (double shortest, double longest)
{
    std::vector<double> periods;

    for (auto period = shortest; period <= longest; period *= 1.0 + stateSpacing)
        periods.push_back (period);

    return periods;
}

bool isWholeMultiple (double lag, double of)
{
    const auto ratio = lag / of;
    return ratio > 1.5 && std::abs (ratio - std::round (ratio)) < peakReach * ratio;
}

/** The peak a path's period sits on, and whether another period competes. */
struct PointOnPeaks
{
    double lag = 0.0;
    double clarity = 0.0;
    bool competed = false;
};

/** The strongest peak within peakReach of `lag`, or nullptr. */
const Peak* peakNear (const FramePeaks& framePeaks, int frame, double lag)
{
    const Peak* strongest = nullptr;

    for (auto* peak = framePeaks.begin (frame); peak != framePeaks.end (frame); ++peak)
        if (std::abs (std::log (peak->lag / lag)) <= std::log1p (peakReach) && (strongest == nullptr || peak->strength > strongest->strength))
            strongest = peak;

    return strongest;
}

/** The point of the path on the peak its period sits on, as clear as the
    firing or the best run of firings that divides its engine cycle
    repeats. */
PointOnPeaks placeOnPeaks (const FramePeaks& framePeaks, int frame, double period, int cylinders, double shortest, double longest)
{
    PointOnPeaks point;
    point.lag = period;

    if (const auto* firing = peakNear (framePeaks, frame, period))
        point = { firing->lag, firing->strength, false };

    for (const auto firings : runsOfFirings (cylinders))
        if (const auto* run = peakNear (framePeaks, frame, period * firings))
            point.clarity = std::max (point.clarity, (double) run->strength);

    for (auto* peak = framePeaks.begin (frame); peak != framePeaks.end (frame); ++peak)
    {
        if (peak->lag < shortest || peak->lag > longest || std::abs (std::log (peak->lag / point.lag)) <= std::log1p (competitorApart))
            continue;

        const auto margin = isWholeMultiple (peak->lag, point.lag) ? closeCompetitor : -closeCompetitor;
        point.competed = point.competed || peak->strength > point.clarity + margin;
    }

    return point;
}

/** Where a state reads the repetition: on the parabola through the three
    lags nearest its period, so the top of a peak between two lags is not
    cut off. */
struct Tap
{
    size_t nearest; // the middle lag's index
    float below, middle, above; // the parabola's weights
};

Tap tapAt (double lag, int firstLag, int numLags)
{
    const auto nearest = juce::jlimit<long> (1, (long) numLags - 2, std::lround (lag - firstLag));
    const auto x = (float) (lag - firstLag - (double) nearest);
    return { (size_t) nearest, 0.5f * x * (x - 1.0f), 1.0f - x * x, 0.5f * x * (x + 1.0f) };
}

float strengthAt (const Tap& tap, const std::vector<float>& strengths)
{
    return tap.below * strengths[tap.nearest - 1] + tap.middle * strengths[tap.nearest] + tap.above * strengths[tap.nearest + 1];
}

/** How much a run of firings repeating counts for a period that repeats
    `own` well itself: fully once its own firings resemble each other
    clearly, not at all where they do not. Half a firing of a V6 does not
    repeat, and a pair of them repeating is no evidence for it. */
float supportFor (float own)
{
    constexpr float none = 0.3f, full = 0.6f;
    return juce::jlimit (0.0f, 1.0f, (own - none) / (full - none));
}

/** How well each state explains the recording as the engine's firing: by
    how well its period repeats, or how well one of its runsOfFirings
    repeats, whichever is better (see supportFor). The cylinder count says
    which runs those are, so they count for the firing as much as for a
    slower engine, and the range and the rest of the path choose between
    the two. Only lags measured count. */
class FiringSalience
{
public:
    FiringSalience (const std::vector<double>& periods, int cylinders, int firstLag, int lastLag)
    {
        const auto runs = runsOfFirings (cylinders);
        const auto numLags = lastLag - firstLag + 1;

        for (size_t s = 0; s < periods.size(); ++s)
        {
            firstTap.push_back (taps.size());
            taps.push_back (tapAt (periods[s], firstLag, numLags));

            for (const auto firings : runs)
                if (periods[s] * firings <= lastLag - 1)
                    taps.push_back (tapAt (periods[s] * firings, firstLag, numLags));
        }

        firstTap.push_back (taps.size());
    }

    /** Every state's cost, costScale · (1 - salience)². */
    void costs (const std::vector<float>& strengths, float* result) const
    {
        for (size_t s = 0; s + 1 < firstTap.size(); ++s)
        {
            const auto own = strengthAt (taps[firstTap[s]], strengths);
            auto runs = own;

            for (auto t = firstTap[s] + 1; t < firstTap[s + 1]; ++t)
                runs = std::max (runs, strengthAt (taps[t], strengths));

            const auto salience = own + supportFor (own) * (runs - own);

            result[s] = costScale * (1.0f - salience) * (1.0f - salience);
        }
    }

private:
    std::vector<Tap> taps;
    std::vector<size_t> firstTap;
};

/** The path's periods, each the geometric mean of the points within
    smoothingReach of it: a short window alternately takes in one or two
    firings of a stronger cylinder, and its period wavers by a per cent or
    two from frame to frame. */
std::vector<double> smoothedLags (const std::vector<PointOnPeaks>& points)
{
    std::vector<double> smoothed (points.size());

    for (size_t i = 0; i < points.size(); ++i)
    {
        const auto first = i >= (size_t) smoothingReach ? i - (size_t) smoothingReach : 0;
        const auto end = std::min (points.size(), i + (size_t) smoothingReach + 1);
        auto sum = 0.0;

        for (auto j = first; j < end; ++j)
            sum += std::log (points[j].lag);

        smoothed[i] = std::exp (sum / (double) (end - first));
    }

    return smoothed;
}

/** From each state, the states a path may have come from one frame
    earlier: those within the engine's fastest change of speed. */
void reachOfStates (const std::vector<double>& periods, double rate, const EngineSpeedRange& range, double hopSeconds, std::vector<int>& lowest, std::vector<int>& highest)
{
    constexpr int furthest = 127; // a step back fits a byte
    const auto rpmOf = [&] (size_t s) { return engineSpeed::rpmForFiringRate (rate / periods[s], range.cylinders, range.strokes); };
    const auto maxChange = fastestRevRpmPerSecond * hopSeconds;
    const auto numStates = (int) periods.size();
    lowest.assign ((size_t) numStates, 0);
    highest.assign ((size_t) numStates, 0);

    for (int s = 0; s < numStates; ++s)
    {
        // A neighbouring state is always within reach: at the fastest speeds
        // one state's step is more than the engine's change in a frame, and a
        // path must still be able to follow an engine up there.
        auto low = std::max (0, s - 1), high = std::min (numStates - 1, s + 1);

        while (low > 0 && s - low < furthest && rpmOf ((size_t) low - 1) - rpmOf ((size_t) s) <= maxChange)
            --low;

        while (high + 1 < numStates && high - s < furthest && rpmOf ((size_t) s) - rpmOf ((size_t) high + 1) <= maxChange)
            ++high;

        lowest[(size_t) s] = low;
        highest[(size_t) s] = high;
    }
}
/** Where the search runs: the rate the recording is brought down to, the
    periods a firing may have there, and how repetition is measured. */
struct TrackingGrid
{
    double rate = 0.0;
    double shortest = 0.0, longest = 0.0; // periods, in samples at `rate`
    RepetitionSettings settings;
    std::vector<double> periods; // the states
};

TrackingGrid gridFor (int sampleRate, const EngineSpeedRange& range, double hopSeconds)
{
    const auto slowestHz = engineSpeed::firingRateForRpm (range.minRpm, range.cylinders, range.strokes);
    const auto fastestHz = engineSpeed::firingRateForRpm (range.maxRpm, range.cylinders, range.strokes);
    TrackingGrid grid;
    grid.rate = std::min ((double) sampleRate, fastestHz * samplesPerFastestPeriod);
    grid.shortest = grid.rate / fastestHz;
    grid.longest = grid.rate / slowestHz;
    grid.settings.firstLag = std::max (1, (int) std::floor (grid.shortest) - 1);
    grid.settings.lastLag = (int) std::ceil (grid.longest) + 1;
    grid.settings.hop = std::max (1, (int) std::lround (hopSeconds * grid.rate));
    grid.settings.periodsPerWindow = periodsPerWindow;
    grid.periods = statePeriods (grid.shortest, grid.longest);
    return grid;
}

/** The speeds a path may take at each frame: for every frame an anchor
    reaches, the states within anchorTolerance of its RPM; or, along a path
    expected, the states within its reach of the speed expected there. A
    frame held by neither allows every state. */
class AllowedStates
{
public:
    AllowedStates (const std::vector<SpeedAnchor>& anchors, const TrackingGrid& trackingGrid, const EngineSpeedRange& engineRange)
        : grid (trackingGrid)
        , range (engineRange)
    {
        const auto hopSeconds = grid.settings.hop / grid.rate;
        const auto reach = std::max (0, (int) std::lround (anchorReachSeconds / hopSeconds));

        for (const auto& anchor : anchors)
        {
            const auto frame = (int) std::lround (anchor.seconds / hopSeconds - 0.5);
            const auto band = statesWhere ([&anchor] (double stateRpm) { return std::abs (stateRpm / anchor.rpm - 1.0) <= anchorTolerance; });

            for (auto f = std::max (0, frame - reach); f <= frame + reach; ++f)
                anchored[f] = band;
        }
    }

    AllowedStates (const ExpectedSpeed& expectedSpeed, const TrackingGrid& trackingGrid, const EngineSpeedRange& engineRange, int sampleRate)
        : grid (trackingGrid)
        , range (engineRange)
        , expected (expectedSpeed)
        , toRecording (sampleRate / trackingGrid.rate)
    {
    }

    /** Makes every state ruled out at `frame` too dear to take. */
    void apply (int frame, float* costs, size_t numStates) const
    {
        const auto band = bandAt (frame);

        if (! band.has_value())
            return;

        for (size_t s = 0; s < numStates; ++s)
            if ((int) s < band->first || (int) s > band->second)
                costs[s] += ruledOutCost;
    }

private:
    // Dearer than any path through the band could be made to cost by
    // leaving the states the rest of the recording would choose.
    static constexpr float ruledOutCost = 1.0e6f;

    std::optional<std::pair<int, int>> bandAt (int frame) const
    {
        if (expected.rpmAt)
        {
            const auto hop = grid.settings.hop;
            const auto rpm = expected.rpmAt ((juce::int64) std::llround ((frame * hop + hop / 2.0) * toRecording));
            const auto low = rpm / (1.0 + expected.reach), high = rpm * (1.0 + expected.reach);
            return statesWhere ([low, high] (double stateRpm) { return stateRpm >= low && stateRpm <= high; });
        }

        const auto found = anchored.find (frame);
        return found == anchored.end() ? std::nullopt : std::optional<std::pair<int, int>> (found->second);
    }

    /** The first and last states whose RPM `allows`. */
    template <typename Predicate>
    std::pair<int, int> statesWhere (Predicate allows) const
    {
        auto lowest = (int) grid.periods.size(), highest = -1;

        for (size_t s = 0; s < grid.periods.size(); ++s)
        {
            const auto stateRpm = engineSpeed::rpmForFiringRate (grid.rate / grid.periods[s], range.cylinders, range.strokes);

            if (allows (stateRpm))
            {
                lowest = std::min (lowest, (int) s);
                highest = std::max (highest, (int) s);
            }
        }

        return { lowest, highest };
    }

    const TrackingGrid& grid;
    const EngineSpeedRange range;
    std::map<int, std::pair<int, int>> anchored;
    ExpectedSpeed expected;
    double toRecording = 1.0;
};

/** The cheapest path through the states over the whole signal, and each
    frame's peaks of repetition into `framePeaks`. A block of frames at a
    time: its repetition, costs and peaks measured on every core, then the
    path carried through it in order. Empty when `progress` stops it. */
std::vector<int> searchPath (const std::vector<float>& signal,
                             const TrackingGrid& grid,
                             const EngineSpeedRange& range,
                             const AllowedStates& allowed,
                             const TrackingProgress& progress,
                             FramePeaks& framePeaks)
{
    const auto& settings = grid.settings;
    std::vector<int> lowestFrom, highestFrom;
    reachOfStates (grid.periods, grid.rate, range, settings.hop / grid.rate, lowestFrom, highestFrom);
    const RepetitionMeter meter (signal, settings);
    const auto numFrames = meter.getNumFrames();
    SpeedPathSearch search (lowestFrom, highestFrom, costPerOctave * std::log2 (1.0 + stateSpacing));
    search.reserveFrames (numFrames);
    framePeaks.firstOfFrame.reserve ((size_t) numFrames + 1);
    const FiringSalience salience (grid.periods, range.cylinders, settings.firstLag, settings.lastLag);

    const auto numStates = grid.periods.size();
    std::vector<float> blockCosts ((size_t) framesPerBlock * numStates);
    std::vector<std::vector<Peak>> blockPeaks ((size_t) framesPerBlock);

    for (auto blockStart = 0; blockStart < numFrames; blockStart += framesPerBlock)
    {
        const auto blockEnd = std::min (numFrames, blockStart + framesPerBlock);

        runInNumberedSlices (blockEnd - blockStart, numberOfCores(), [&] (int, int first, int end) {
            meter.measure (blockStart + first, blockStart + end, [&] (int frame, const std::vector<float>& strengths) {
                const auto inBlock = (size_t) (frame - blockStart);
                salience.costs (strengths, blockCosts.data() + inBlock * numStates);
                findPeaks (strengths, settings.firstLag, blockPeaks[inBlock]);
            });
        });

        for (auto frame = blockStart; frame < blockEnd; ++frame)
        {
            const auto inBlock = (size_t) (frame - blockStart);
            allowed.apply (frame, blockCosts.data() + inBlock * numStates, numStates);
            search.addFrame (blockCosts.data() + inBlock * numStates);
            framePeaks.addFrame (blockPeaks[inBlock]);
        }

        if (progress != nullptr && ! progress ((double) blockEnd / numFrames))
            return {};
    }

    return search.cheapestPath();
}

/** The track along the path: each frame's period placed on its peak of
    repetition, smoothed, and judged for how clearly it repeats. */
std::vector<EngineSpeedPoint> trackAlong (const std::vector<int>& path, const FramePeaks& framePeaks, const TrackingGrid& grid, int sampleRate, const EngineSpeedRange& range)
{
    const auto hop = grid.settings.hop;
    const auto toRecording = sampleRate / grid.rate;
    std::vector<PointOnPeaks> points;

    for (int frame = 0; frame < (int) path.size(); ++frame)
        points.push_back (placeOnPeaks (framePeaks, frame, grid.periods[(size_t) path[(size_t) frame]], range.cylinders, grid.shortest, grid.longest));

    const auto lags = smoothedLags (points);
    std::vector<EngineSpeedPoint> track;
    track.reserve (path.size());

    for (int frame = 0; frame < (int) path.size(); ++frame)
    {
        const auto& point = points[(size_t) frame];
        EngineSpeedPoint tracked;
        tracked.sample = (juce::int64) std::llround ((frame * hop + hop / 2.0) * toRecording);
        tracked.firingHz = grid.rate / lags[(size_t) frame];
        tracked.rpm = engineSpeed::rpmForFiringRate (tracked.firingHz, range.cylinders, range.strokes);
        tracked.clarity = point.clarity;
        tracked.engine = point.clarity >= engineFloor;
        tracked.unsure = point.clarity < unsureBelow || point.competed;
        track.push_back (tracked);
    }

    return track;
}
} // namespace

std::vector<EngineSpeedPoint> trackEngineSpeed (const juce::AudioBuffer<float>& recording, int sampleRate, const EngineSpeedRange& range, double hopSeconds)
{
    return trackEngineSpeed (recording, sampleRate, range, {}, nullptr, hopSeconds);
}

namespace
{
bool canTrack (const juce::AudioBuffer<float>& recording, int sampleRate, const EngineSpeedRange& range)
{
    return recording.getNumChannels() > 0 && recording.getNumSamples() > 0 && sampleRate > 0 && range.cylinders > 0 && range.strokes > 0 && range.minRpm > 0.0
           && range.maxRpm > range.minRpm;
}

/** The track through the first channel, searched on `grid` among the
    states `allowed` leaves each frame. */
std::vector<EngineSpeedPoint> trackOnGrid (const juce::AudioBuffer<float>& recording,
                                           int sampleRate,
                                           const EngineSpeedRange& range,
                                           const TrackingGrid& grid,
                                           const AllowedStates& allowed,
                                           const TrackingProgress& progress)
{
    const auto signal = lowPassResample (recording.getReadPointer (0), recording.getNumSamples(), sampleRate, grid.rate, passbandOfNyquist);

    if (signal.size() < (size_t) grid.settings.lastLag * 2)
        return {};

    FramePeaks framePeaks;
    const auto path = searchPath (signal, grid, range, allowed, progress, framePeaks);
    return trackAlong (path, framePeaks, grid, sampleRate, range);
}
} // namespace

std::vector<EngineSpeedPoint> trackEngineSpeed (const juce::AudioBuffer<float>& recording,
                                                int sampleRate,
                                                const EngineSpeedRange& range,
                                                const std::vector<SpeedAnchor>& anchors,
                                                const TrackingProgress& progress,
                                                double hopSeconds)
{
    if (! canTrack (recording, sampleRate, range))
        return {};

    const auto grid = gridFor (sampleRate, range, hopSeconds);
    return trackOnGrid (recording, sampleRate, range, grid, AllowedStates (anchors, grid, range), progress);
}

std::vector<EngineSpeedPoint> trackEngineSpeed (const juce::AudioBuffer<float>& recording, int sampleRate, const EngineSpeedRange& range, const ExpectedSpeed& expected, double hopSeconds)
{
    if (! canTrack (recording, sampleRate, range) || ! expected.rpmAt)
        return {};

    const auto grid = gridFor (sampleRate, range, hopSeconds);
    return trackOnGrid (recording, sampleRate, range, grid, AllowedStates (expected, grid, range, sampleRate), nullptr);
}

juce::int64 longestEngineStretch (const std::vector<EngineSpeedPoint>& track)
{
    juce::int64 longest = 0;
    size_t first = 0;

    for (size_t i = 0; i < track.size(); ++i)
    {
        if (! track[i].engine)
            first = i + 1;
        else
            longest = std::max (longest, track[i].sample - track[first].sample);
    }

    return longest;
}
