#include "session/RampBank.h"

#include "dsp/Pitch.h"

#include <algorithm>
#include <cmath>

namespace
{
/** The covered loop nearest (in pitch) to `rpm`, or nullptr. */
const RampLoop* nearestCovered (const std::vector<RampLoop>& loops, double rpm)
{
    const RampLoop* nearest = nullptr;

    for (const auto& loop : loops)
        if (nearest == nullptr || std::abs (dsp::cents (rpm / loop.targetRpm)) < std::abs (dsp::cents (rpm / nearest->targetRpm)))
            nearest = &loop;

    return nearest;
}

void fillUncovered (PlannedBank& bank, const BankRequest& request, const juce::AudioBuffer<float>& recording, int sampleRate)
{
    const auto covered = bank.loops;
    const auto fill = [&] (double rpm) {
        const auto* from = nearestCovered (covered, rpm);

        if (from == nullptr || std::abs (dsp::cents (rpm / from->targetRpm)) > request.allowPitchCents)
            return false;

        bank.loops.push_back (pitchLoopTo (*from, bank.cycles, rpm, sampleRate, request.range));
        bank.loops.back().similarity = cycleSimilarity (bank.loops.back(), bank.cycles, recording);
        return true;
    };

    bank.uncoveredRpms.erase (std::remove_if (bank.uncoveredRpms.begin(), bank.uncoveredRpms.end(), fill), bank.uncoveredRpms.end());
    bank.dissimilar.erase (std::remove_if (bank.dissimilar.begin(), bank.dissimilar.end(), [&] (const DissimilarLoop& loop) { return fill (loop.rpm); }), bank.dissimilar.end());
}

/** The range of speeds the track hears the engine at; none when it never does. */
RpmCoverage speedsHeard (const std::vector<EngineSpeedPoint>& track)
{
    RpmCoverage covered;
    auto first = true;

    for (const auto& point : track)
    {
        if (! point.engine)
            continue;

        covered.lowest = first ? point.rpm : std::min (covered.lowest, point.rpm);
        covered.highest = first ? point.rpm : std::max (covered.highest, point.rpm);
        first = false;
    }

    return covered;
}

bool heardEngineIn (const std::vector<EngineSpeedPoint>& track, int sampleRate)
{
    return (double) longestEngineStretch (track) >= shortestEngineSeconds * sampleRate;
}

void measureCoverage (PlannedBank& bank, int sampleRate)
{
    const auto covered = speedsHeard (bank.track);
    bank.lowestRpm = covered.lowest;
    bank.highestRpm = covered.highest;
    bank.heardEngine = heardEngineIn (bank.track, sampleRate);
}

/** The loop at `rpm` cut where it was placed by hand, kept whatever is
    wrong with it so that it can be seen and moved, and marked misplaced. */
void placeLoop (PlannedBank& bank, const RampLoopPlanner& planner, const juce::AudioBuffer<float>& recording, int sampleRate, const LoopPlacement& placement)
{
    const auto rpm = placement.rpm;
    auto placed = planner.placeAt (rpm, (juce::int64) std::llround (placement.sourceStart * sampleRate), placement.cycles);
    placed.loop.similarity = cycleSimilarity (placed.loop, bank.cycles, recording);

    if (placed.problem.isNotEmpty())
        bank.misplaced.push_back ({ rpm, placed.problem });

    bank.loops.push_back (std::move (placed.loop));
}

void sortByTarget (std::vector<RampLoop>& loops, const std::vector<double>& targets)
{
    const auto position = [&] (const RampLoop& loop) { return std::find (targets.begin(), targets.end(), loop.targetRpm) - targets.begin(); };
    std::stable_sort (loops.begin(), loops.end(), [&] (const RampLoop& a, const RampLoop& b) { return position (a) < position (b); });
}
}

std::vector<SpeedAnchor> BankCorrections::anchorsOf (const juce::String& load) const
{
    std::vector<SpeedAnchor> found;

    for (const auto& anchor : anchors)
        if (anchor.load == load)
            found.push_back (anchor.anchor);

    std::stable_sort (found.begin(), found.end(), [] (const SpeedAnchor& a, const SpeedAnchor& b) { return a.seconds < b.seconds; });
    return found;
}

const LoopPlacement* BankCorrections::placementOf (double rpm, const juce::String& load) const
{
    for (const auto& placement : placements)
        if (placement.rpm == rpm && placement.load == load)
            return &placement;

    return nullptr;
}

namespace
{
// Corrections are kept to a tenth of a millisecond and a hundredth of an
// rpm: few enough digits for STEM.bank.json to write and read them back
// exactly, so that the bank made again from it is the very same.
constexpr double timeStepsPerSecond = 1.0e4;
constexpr double rpmStepsPerRpm = 100.0;

double stored (double value, double stepsPerUnit)
{
    return std::round (value * stepsPerUnit) / stepsPerUnit;
}
} // namespace

BankCorrections withLoopPlaced (BankCorrections corrections, const LoopPlacement& placement)
{
    auto& placements = corrections.placements;
    placements.erase (std::remove_if (placements.begin(), placements.end(), [&] (const LoopPlacement& p) { return p.rpm == placement.rpm && p.load == placement.load; }),
                      placements.end());
    placements.push_back (placement);
    placements.back().sourceStart = stored (placement.sourceStart, timeStepsPerSecond);
    return corrections;
}

BankCorrections withAnchors (BankCorrections corrections, const juce::String& load, const std::vector<SpeedAnchor>& anchors)
{
    if (anchors.empty())
        return corrections;

    const auto [first, last] = std::minmax_element (anchors.begin(), anchors.end(), [] (const SpeedAnchor& a, const SpeedAnchor& b) { return a.seconds < b.seconds; });
    const auto replaced = [&, from = first->seconds, to = last->seconds] (const BankAnchor& anchor) {
        return anchor.load == load && anchor.anchor.seconds >= from && anchor.anchor.seconds <= to;
    };

    auto& kept = corrections.anchors;
    kept.erase (std::remove_if (kept.begin(), kept.end(), replaced), kept.end());

    for (const auto& anchor : anchors)
        kept.push_back ({ load, { stored (anchor.seconds, timeStepsPerSecond), stored (anchor.rpm, rpmStepsPerRpm) } });

    return corrections;
}

BankCorrections correctionsFor (const BankCorrections& corrections, const std::vector<double>& targetRpms)
{
    auto kept = corrections;
    const auto unasked = [&] (const LoopPlacement& placement) { return std::find (targetRpms.begin(), targetRpms.end(), placement.rpm) == targetRpms.end(); };
    kept.placements.erase (std::remove_if (kept.placements.begin(), kept.placements.end(), unasked), kept.placements.end());
    return kept;
}

std::optional<RpmCoverage> engineCoverage (const std::vector<EngineSpeedPoint>& track, int sampleRate)
{
    if (! heardEngineIn (track, sampleRate))
        return std::nullopt;

    return speedsHeard (track);
}

PlannedBank planBank (const juce::AudioBuffer<float>& recording, int sampleRate, const BankRequest& request, const juce::String& load)
{
    auto track = trackEngineSpeed (recording, sampleRate, request.range, request.corrections.anchorsOf (load), nullptr);
    return planBankAlong (recording, sampleRate, request, std::move (track), load);
}

PlannedBank planBankAlong (const juce::AudioBuffer<float>& recording, int sampleRate, const BankRequest& request, std::vector<EngineSpeedPoint> track, const juce::String& load)
{
    PlannedBank bank;
    bank.track = std::move (track);
    bank.cycles = cutCyclesAlongTrack (recording, bank.track, sampleRate, request.cutting);
    measureCoverage (bank, sampleRate);

    const RampLoopPlanner planner (bank.cycles, bank.track, sampleRate, recording.getNumChannels(), request.range);

    for (const auto rpm : request.targetRpms)
    {
        if (const auto* placement = request.corrections.placementOf (rpm, load))
        {
            placeLoop (bank, planner, recording, sampleRate, *placement);
            continue;
        }

        auto loop = planner.planAlike (rpm, request.seconds, recording, leastCycleSimilarity);

        if (! loop.has_value())
        {
            bank.uncoveredRpms.push_back (rpm);
            continue;
        }

        bank.loops.push_back (std::move (*loop));
    }

    // A loop must show it was cut at the engine's period; one that does not
    // may be filled from a neighbour as an uncovered RPM is.
    refuseDissimilarLoops (bank);
    fillUncovered (bank, request, recording, sampleRate);
    sortByTarget (bank.loops, request.targetRpms);

    return bank;
}

void matchLoads (PlannedBank& on, const juce::AudioBuffer<float>& onRecording, PlannedBank& off, const juce::AudioBuffer<float>& offRecording, int sampleRate, const EngineSpeedRange& range)
{
    // A loop kept to fewer cycles is judged on the cycles it keeps; one the
    // planner chose may move to another stretch of that many cycles where
    // its middle is too unlike to be written.
    const auto keepMiddle = [&] (RampLoop& loop, const PlannedBank& bank, const juce::AudioBuffer<float>& recording, int numCycles) {
        if (loop.plan.numCycles() == numCycles)
            return;

        loop = keepMiddleCycles (loop, bank.cycles, numCycles, sampleRate, range);
        loop.similarity = cycleSimilarity (loop, bank.cycles, recording);
        loop.keptToMatch = true;

        if (loop.similarity >= leastCycleSimilarity || loop.placedByUser || loop.filledFromRpm.has_value())
            return;

        const RampLoopPlanner planner (bank.cycles, bank.track, sampleRate, recording.getNumChannels(), range);

        if (auto moved = planner.mostAlikeOf (loop.targetRpm, numCycles, recording, leastCycleSimilarity); moved.has_value() && moved->similarity > loop.similarity)
        {
            loop = std::move (*moved);
            loop.keptToMatch = true;
        }
    };

    for (auto& onLoop : on.loops)
    {
        auto offLoop = std::find_if (off.loops.begin(), off.loops.end(), [&] (const RampLoop& loop) { return loop.targetRpm == onLoop.targetRpm; });

        if (offLoop == off.loops.end())
            continue;

        const auto numCycles = std::min (onLoop.plan.numCycles(), offLoop->plan.numCycles());
        keepMiddle (onLoop, on, onRecording, numCycles);
        keepMiddle (*offLoop, off, offRecording, numCycles);
    }
}

juce::String describeStretch (const DissimilarLoop& loop, int sampleRate)
{
    const auto seconds = [sampleRate] (juce::int64 sample) { return juce::String ((double) sample / sampleRate, 2) + " s"; };
    return juce::String (loop.cycles) + " cycles from " + seconds (loop.sourceStart) + " to " + seconds (loop.sourceEnd)
           + (loop.matched ? ", as many as the other load's loop" : juce::String());
}

void refuseDissimilarPlacements (PlannedBank& bank)
{
    for (const auto& loop : bank.loops)
    {
        const auto known = std::any_of (bank.misplaced.begin(), bank.misplaced.end(), [&] (const MisplacedLoop& m) { return m.rpm == loop.targetRpm; });

        if (loop.placedByUser && ! known && loop.similarity < leastCycleSimilarity)
            bank.misplaced.push_back ({ loop.targetRpm,
                                        "its cycles are too unlike each other to be the engine's (cycle similarity " + juce::String (loop.similarity, 2) + ", below "
                                            + juce::String (leastCycleSimilarity, 2) + ")" });
    }
}

void refuseDissimilarLoops (PlannedBank& bank)
{
    refuseDissimilarPlacements (bank);

    for (auto loop = bank.loops.begin(); loop != bank.loops.end();)
    {
        if (loop->similarity < leastCycleSimilarity && ! loop->placedByUser)
        {
            bank.dissimilar.push_back ({ loop->targetRpm, loop->similarity, loop->sourceStart, loop->sourceEnd, loop->plan.numCycles(), loop->keptToMatch });
            loop = bank.loops.erase (loop);
        }
        else
        {
            ++loop;
        }
    }
}

void alignNeighbours (PlannedBank& bank, const juce::AudioBuffer<float>& recording, int cylinders)
{
    std::vector<RampLoop*> byRpm;

    for (auto& loop : bank.loops)
        byRpm.push_back (&loop);

    std::sort (byRpm.begin(), byRpm.end(), [] (const RampLoop* a, const RampLoop* b) { return a->targetRpm < b->targetRpm; });

    for (size_t i = 1; i < byRpm.size(); ++i)
        *byRpm[i] = alignedTo (*byRpm[i], bank.cycles, recording, *byRpm[i - 1], bank.cycles, recording, cylinders);
}

void alignLoads (PlannedBank& off, const juce::AudioBuffer<float>& offRecording, const PlannedBank& on, const juce::AudioBuffer<float>& onRecording, int cylinders)
{
    for (auto& offLoop : off.loops)
        for (const auto& onLoop : on.loops)
            if (onLoop.targetRpm == offLoop.targetRpm)
                offLoop = alignedTo (offLoop, off.cycles, offRecording, onLoop, on.cycles, onRecording, cylinders);
}
