#pragma once

#include "analysis/EngineSpeedTracker.h"
#include "analysis/Region.h"
#include "generation/CyclePlan.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <optional>

/** How cycles are cut along a track and which of them are fit for a loop. */
struct RampCutSettings
{
    // A cycle's length may be this far from the period tracked there: a
    // fraction of the period, or a number of samples when maxOffset is set.
    double lengthTolerance = 0.05;
    std::optional<int> maxOffset;

    // A cycle's spectrum may be this far (in percent of the level) from the
    // average of its neighbours', this many valid cycles on each side. Real
    // engines differ from cycle to cycle by about a third of their level
    // (the median over varispeed ramps of four recorded engines), so the
    // default refuses only a cycle unlike its surroundings: a backfire, a
    // knock, a dropout.
    double spectrumPercent = 100.0;
    int neighbours = 8;

    // Filter mode: the crossings are found on a low-passed copy of the
    // recording, then snapped to the recording's own, as Detect does. The
    // cutoff follows the tracked firing rate unless one is given.
    bool filtered = false;
    std::optional<double> filterFrequency;
};

/** Cuts the whole recording into cycles one tracked firing period apart: from
    the first rising zero crossing (of the first channel), each next cut is
    the rising crossing nearest to one period after the last. A cycle is
    valid when the track hears an engine there, its length is near the
    period tracked there and its spectrum near its neighbours'. These are
    the grains a granular engine plays, each with its own RPM. */
RegionList cutCyclesAlongTrack (const juce::AudioBuffer<float>& recording, const std::vector<EngineSpeedPoint>& track, int sampleRate, const RampCutSettings& settings = {});

/** The RPM a cycle stands for: the track's, at the cycle's middle. */
double rpmOfCycle (const Region& cycle, const std::vector<EngineSpeedPoint>& track);

/** How far (a fraction) the tracked RPM may stray from a loop's RPM over
    the stretch it is cut from: 2.5 %, so that the engine itself, tracked
    within half a per cent, stays within 3 % of it. */
inline constexpr double loopRpmTolerance = 0.025;

/** One loop of a bank: where in the recording it was cut, and how. */
struct RampLoop
{
    CyclePlan plan; // consecutive cycles in order, so every seam but the wrap is natural
    double targetRpm = 0.0;
    double recordedRpm = 0.0; // the mean of the cycles used
    double medianPitchChangeCents = 0.0; // from resampling each cycle to the target length
    juce::int64 sourceStart = 0, sourceEnd = 0; // the stretch of the recording, in samples
    std::optional<double> filledFromRpm; // the covered RPM whose cycles were pitched to this one
    double similarity = 0.0; // see cycleSimilarity
    bool placedByUser = false; // cut where someone placed it, not where the planner chose
    bool keptToMatch = false; // cut to fewer cycles than planned, as many as another loop's
};

/** How far (a fraction) the engine's tracked speed may be from the RPM of
    a loop placed by hand, at each of its cycles: farther, and the loop
    would be pitched audibly off the engine it stands for. */
inline constexpr double placedCycleTolerance = 0.03;

/** A loop placed by hand, and why it cannot be used there, if it cannot. */
struct PlacedLoop
{
    RampLoop loop;
    juce::String problem; // empty when every cycle is valid and near the RPM
};

/** Plans loops at any number of RPMs from one recording's cycles: the RPM
    tracked at each cycle's start, middle and end is looked up once. */
class RampLoopPlanner
{
public:
    RampLoopPlanner (const RegionList& cycles, const std::vector<EngineSpeedPoint>& track, int sampleRate, int numChannels, const EngineSpeedRange& range);

    /** A loop at `targetRpm` from the valid consecutive cycles around
        where the track came nearest it, each within `rpmTolerance` (a
        fraction) of it: as many as make at least `seconds` at the target
        cycle length, or as many as the stretch holds, at least
        `fewestCycles`. Nothing where the recording never held the target
        that long: a loop is never invented. */
    std::optional<RampLoop> plan (double targetRpm, double seconds, double rpmTolerance = loopRpmTolerance, int fewestCycles = 4) const;

    /** The loop `plan` chooses, its cycle similarity measured, when that
        similarity is at least `leastSimilarity`. Otherwise the recording's
        other stretches that hold the target are judged too: every place the
        track passes it, the stretch shifted along, and shorter ones that
        leave out cycles unlike the rest (a pop, a bump, a join). Of those
        that reach `leastSimilarity`, the most alike within a factor of two of
        the longest is taken; where none does, the most alike of all, below
        it. Nothing where `plan` finds nothing. */
    std::optional<RampLoop> planAlike (double targetRpm,
                                       double seconds,
                                       const juce::AudioBuffer<float>& recording,
                                       double leastSimilarity,
                                       double rpmTolerance = loopRpmTolerance,
                                       int fewestCycles = 4) const;

    /** Every stretch that planAlike judges at `targetRpm` once the one `plan`
        chooses is not alike enough, each as a loop with its similarity. */
    std::vector<RampLoop> judgedStretches (double targetRpm,
                                           double seconds,
                                           const juce::AudioBuffer<float>& recording,
                                           double leastSimilarity,
                                           double rpmTolerance = loopRpmTolerance,
                                           int fewestCycles = 4) const;

    /** Of the stretches of exactly `numCycles` cycles that hold `targetRpm`
        (each cycle within `rpmTolerance`), judged as planAlike judges them,
        the one whose cycles are most alike, its similarity measured; nothing
        where none is that long. */
    std::optional<RampLoop> mostAlikeOf (double targetRpm,
                                         int numCycles,
                                         const juce::AudioBuffer<float>& recording,
                                         double leastSimilarity,
                                         double rpmTolerance = loopRpmTolerance) const;

    /** The loop at `targetRpm` placed by hand: `numCycles` consecutive
        cycles from the one starting nearest `startSample`, whatever the
        track says there (a loop dragged along the track keeps its length). It says what is wrong where a cycle
        is tracked more than placedCycleTolerance from the target, or the
        recording ends first. */
    PlacedLoop placeAt (double targetRpm, juce::int64 startSample, int numCycles) const;

private:
    struct TrackedRpms
    {
        double atStart, atMiddle, atEnd;
    };

    struct Target
    {
        double rpm, tolerance; // the tolerance a fraction of the RPM
    };

    /** How far (a fraction) the track at a cycle's middle is from the target. */
    double offOf (int index, const Target& target) const;

    bool fits (int index, const Target& target) const;

    /** The cycles a loop may be grown around, nearest the target first. */
    std::vector<int> centresFor (const Target& target) const;

    /** How many cycles make a loop at `cycleLength` of at least `seconds`:
        whole engine cycles, at least `fewestCycles`. */
    int wantedCycles (int cycleLength, double seconds, int fewestCycles) const;

    /** Why the placed cycles [first, end) cannot make a loop at `targetRpm`,
        or nothing. */
    juce::String problemWithPlacement (int first, int end, double targetRpm) const;

    /** [first, end): the cycles around `centre` that fit, up to `wanted`. */
    std::pair<int, int> stretchAround (int centre, int wanted, const Target& target) const;

    /** Every run [first, end) of consecutive cycles that fit, at least
        `fewestCycles` long. */
    std::vector<std::pair<int, int>> runsThatFit (const Target& target, int fewestCycles) const;

    /** A stretch's number of cycles cut down to whole engine cycles, as a
        loop holds them. */
    int wholeEngineCycles (int numCycles) const;

    struct Stretch
    {
        int first = 0, end = 0;
        double similarity = 0.0;
    };

    /** What the stretches judged must be, and what they are measured at. */
    struct Judging
    {
        int wanted = 0, fewestCycles = 0;
        bool exactLength = false; // only `wanted` cycles long
        int cycleLength = 0; // the target's, that cycles are resampled to
        double leastSimilarity = 0.0;
    };

    /** The stretches `planAlike` judges, each with its cycle similarity: in
        every run of cycles that fit, windows as long as it allows up to
        `wanted`, then a half, a quarter... down to `fewestCycles`, each at a
        few places from the run's start to its end; and, between the pairs of
        neighbours less alike than `leastSimilarity`, each stretch as long as
        it allows up to `wanted`, so that a glitch is left out. */
    std::vector<Stretch> judgeStretches (const Target& target, const Judging& judging, const juce::AudioBuffer<float>& recording) const;

    const RegionList& cycles;
    const int sampleRate;
    const int numChannels;
    const EngineSpeedRange range;
    std::vector<TrackedRpms> trackedRpms;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RampLoopPlanner)
};

/** The loop at targetRpm made of the consecutive cycles [first, end), each
    resampled to the target's cycle length. */
RampLoop rampLoopFromCycles (const RegionList& cycles, int first, int end, int sampleRate, int numChannels, double targetRpm, const EngineSpeedRange& range);

/** The same loop from only `numCycles` of its cycles, those in its middle. */
RampLoop keepMiddleCycles (const RampLoop& loop, const RegionList& cycles, int numCycles, int sampleRate, const EngineSpeedRange& range);

/** A loop at targetRpm made from a covered loop's cycles, pitched to the
    target's cycle length and marked as filled from the covered RPM. */
RampLoop pitchLoopTo (const RampLoop& covered, const RegionList& cycles, double targetRpm, int sampleRate, const EngineSpeedRange& range);

/** The loop started on whichever of its first `cylinders` cycles makes its
    first engine cycle most like the reference loop's: a stronger cylinder
    then fires at the same moment in both, so a game crossfading the two
    (neighbouring RPMs, or the two loads of one) adds them in step instead
    of letting them cancel. The order round the loop is kept: the wrap moves
    inside, where it is repaired as any other join, and the loop's own wrap
    becomes a join the recording had. */
RampLoop alignedTo (const RampLoop& loop,
                    const RegionList& cycles,
                    const juce::AudioBuffer<float>& recording,
                    const RampLoop& reference,
                    const RegionList& referenceCycles,
                    const juce::AudioBuffer<float>& referenceRecording,
                    int cylinders);

/** The correlation of each cycle of [first, end) with the next, both
    resampled to `length` points: what cycleSimilarity takes the median of. */
std::vector<double> neighbourCorrelations (const RegionList& cycles, int first, int end, int length, const juce::AudioBuffer<float>& recording);

/** How alike a loop's consecutive cycles are: the median correlation of
    each cycle with the next in the recording, both resampled to the loop's
    cycle length. Cut one true period apart, neighbouring cycles look alike;
    cut at 2/3 or 3/2 of it, or from noise, they do not. From -1 to 1. */
double cycleSimilarity (const RampLoop& loop, const RegionList& cycles, const juce::AudioBuffer<float>& recording);
