#pragma once

#include "generation/RampCutting.h"

#include <optional>
#include <vector>

/** A speed someone set by hand on one recording of a bank: "on", "off", or
    empty for a bank of one load. */
struct BankAnchor
{
    juce::String load;
    SpeedAnchor anchor;
};

/** A loop someone placed by hand: `cycles` cycles from the one that starts
    nearest `sourceStart` seconds into its load's recording. */
struct LoopPlacement
{
    double rpm = 0.0;
    juce::String load;
    double sourceStart = 0.0;
    int cycles = 0;
};

/** What someone who listened to a bank corrected of what the tracker and
    the planner chose, so that the same bank can be made again. */
struct BankCorrections
{
    std::vector<BankAnchor> anchors;
    std::vector<LoopPlacement> placements;

    bool empty() const { return anchors.empty() && placements.empty(); }

    /** The anchors of one load's recording, in time order. */
    std::vector<SpeedAnchor> anchorsOf (const juce::String& load) const;

    /** Where the loop at `rpm` of `load` was placed, if it was. */
    const LoopPlacement* placementOf (double rpm, const juce::String& load) const;
};

/** The corrections with `placement` in place of any earlier one of its loop,
    its time kept to a tenth of a millisecond (as STEM.bank.json keeps it). */
BankCorrections withLoopPlaced (BankCorrections corrections, const LoopPlacement& placement);

/** The corrections with `anchors` on the recording of `load`, in place of
    those it had from the first of them to the last; times kept to a tenth
    of a millisecond, speeds to a hundredth of an rpm. */
BankCorrections withAnchors (BankCorrections corrections, const juce::String& load, const std::vector<SpeedAnchor>& anchors);

/** The corrections that apply to a bank of `targetRpms`: a placement of an
    RPM no longer asked for is left out. */
BankCorrections correctionsFor (const BankCorrections& corrections, const std::vector<double>& targetRpms);

/** What a bank is cut from a ramp with. */
struct BankRequest
{
    EngineSpeedRange range;
    RampCutSettings cutting;
    std::vector<double> targetRpms;
    double seconds = 1.0; // at least this much of each loop, where the ramp holds it
    double allowPitchCents = 0.0; // how far a covered RPM's cycles may be pitched to fill one that is not
    BankCorrections corrections;
};

/** The most an uncovered RPM may be filled from a covered one. */
inline constexpr double mostPitchCents = 400.0;

/** The least cycleSimilarity a loop may have. On the varispeed ramps of
    sixteen recorded engines and four synthetic ones (benchmarks/similarity.sh),
    every stretch the planner judges, cut along the true speed:
      - at the true period, a whole second: lowest 0.67, 5th percentile 0.73,
        median 1.00; a half or a quarter of it: 99.4 % and more at or above
        0.5; an eighth and less, 97.2 %;
      - over the join of a looped recording (a glitch), a whole second:
        lowest 0.65; an eighth and less, lowest 0.03 and 92 % at or above
        0.5, so that a short stretch beside a glitch must step past it;
      - at 3/2 of the period, a whole second: median 0.21, 36 % at or above
        0.5; at 2/3, 100 % of the few that fit, median 0.67;
      - at twice the period, a whole second: median 0.88, 99 % at or above.
    A floor of 0.6 would refuse 1 to 6 % of the right stretches shorter
    than the second (17 % of the shortest over a join) and still pass 26 % of
    those cut at 3/2: the wrong cuts that pass are on engines whose waveform
    repeats within the firing as labelled (corolla1400hi2 measures 0.96 cut
    at 3/2), where a cut is a whole number of repeats long either way and no
    floor tells it from the true one, as none tells twice the period. 0.4
    would pass more of those cut at 3/2 (43 %) and gain little on the right
    ones (the shortest over a join, 92 to 96 %). */
inline constexpr double leastCycleSimilarity = 0.5;

/** An RPM where every stretch of the recording that holds it has cycles too
    unlike each other to have been cut at the engine's period: the most
    alike of them, and how alike. */
struct DissimilarLoop
{
    double rpm = 0.0;
    double similarity = 0.0;
    juce::int64 sourceStart = 0, sourceEnd = 0; // the stretch, in samples
    int cycles = 0;
    bool matched = false; // kept to the other load's number of cycles
};

/** Where the most alike stretch of a dissimilar RPM lies: "96 cycles from
    12.31 s to 13.35 s", and when it was kept to match the other load, so. */
juce::String describeStretch (const DissimilarLoop& loop, int sampleRate);

/** A loop placed by hand where it cannot be used, and why. */
struct MisplacedLoop
{
    double rpm = 0.0;
    juce::String problem;
};

/** A bank planned from one recording: the engine's track, the cycles cut
    along it, a loop for every target it covers and the targets it does not. */
struct PlannedBank
{
    std::vector<EngineSpeedPoint> track;
    RegionList cycles;
    std::vector<RampLoop> loops; // in the order of the targets, those covered, filled or placed
    std::vector<double> uncoveredRpms; // the recording never held them
    std::vector<DissimilarLoop> dissimilar; // held, but the cycles there are unlike each other
    std::vector<MisplacedLoop> misplaced; // placed by hand, and kept in `loops` to be seen, but unusable
    bool heardEngine = false; // some stretch of the recording repeats like an engine
    double lowestRpm = 0.0, highestRpm = 0.0; // the range the track covers where it hears the engine
};

/** The shortest stretch of a recording that must repeat like an engine for
    a bank to be cut from it, in seconds: a few hundred firings of any
    engine, more than noise ever holds together. */
inline constexpr double shortestEngineSeconds = 0.5;

/** The speeds a recording's track hears the engine at, lowest to highest. */
struct RpmCoverage
{
    double lowest = 0.0, highest = 0.0;
};

/** What `track` covers where it hears the engine (as PlannedBank's lowestRpm
    and highestRpm), once it has heard it for shortestEngineSeconds; none
    before, when no bank can be cut from the recording. */
std::optional<RpmCoverage> engineCoverage (const std::vector<EngineSpeedPoint>& track, int sampleRate);

/** Tracks the recording (held to the anchors the request's corrections
    give `load`), cuts it into cycles along the track and plans a loop for
    each target, filling those the recording does not hold from the nearest
    covered one when the request allows the pitch change, and cutting those
    placed by hand where they were placed. */
PlannedBank planBank (const juce::AudioBuffer<float>& recording, int sampleRate, const BankRequest& request, const juce::String& load = {});

/** The same, along a track already made, so that a change of the cut or
    the RPMs needs no tracking again. */
PlannedBank planBankAlong (const juce::AudioBuffer<float>& recording, int sampleRate, const BankRequest& request, std::vector<EngineSpeedPoint> track, const juce::String& load = {});

/** Marks each loop placed by hand whose cycles are too unlike each other
    as misplaced, saying so, once. */
void refuseDissimilarPlacements (PlannedBank& bank);

/** Gives each RPM's on-load and off-load loops the same number of cycles,
    the fewer of the two, from the middle of each stretch: their cycle
    lengths are already the same at one sample rate, so a game crossfading
    the two layers keeps them in phase and in step. A loop that keeps fewer
    cycles has its cycle similarity measured again; where its middle is too
    unlike (below leastCycleSimilarity), it is cut instead from the most
    alike stretch of that many cycles that holds its RPM. */
void matchLoads (PlannedBank& on,
                 const juce::AudioBuffer<float>& onRecording,
                 PlannedBank& off,
                 const juce::AudioBuffer<float>& offRecording,
                 int sampleRate,
                 const EngineSpeedRange& range);

/** Moves every loop whose cycles are too unlike each other (below
    leastCycleSimilarity) from the bank's loops to its dissimilar ones:
    once the loops are as they will be written, after filling and matching.
    A loop placed by hand stays where it was put (see
    refuseDissimilarPlacements). */
void refuseDissimilarLoops (PlannedBank& bank);

/** Starts each loop on the cycle that puts its engine cycle in step with
    the loop below it (see alignedTo), from the lowest RPM up, so every pair
    of neighbours a game crossfades is in step. */
void alignNeighbours (PlannedBank& bank, const juce::AudioBuffer<float>& recording, int cylinders);

/** Starts each off-load loop in step with the on-load loop at its RPM. */
void alignLoads (PlannedBank& off, const juce::AudioBuffer<float>& offRecording, const PlannedBank& on, const juce::AudioBuffer<float>& onRecording, int cylinders);
