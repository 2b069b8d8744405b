#include "session/RampBank.h"

#include <algorithm>
#include <cmath>

namespace
{
/** The covered loop nearest (in pitch) to `rpm`, or nullptr. */
const RampLoop* nearestCovered (const std::vector<RampLoop>& loops, double rpm)
{
    const RampLoop* nearest = nullptr;

    for (const auto& loop : loops)
        if (nearest == nullptr || std::abs (centsBetween (loop.targetRpm, rpm)) < std::abs (centsBetween (nearest->targetRpm, rpm)))
            nearest = &loop;

    return nearest;
}

void fillUncovered (PlannedBank& bank, const BankRequest& request, int sampleRate)
{
    const auto covered = bank.loops;
    std::vector<double> stillUncovered;

    for (const auto rpm : bank.uncoveredRpms)
    {
        const auto* from = nearestCovered (covered, rpm);

        if (from != nullptr && std::abs (centsBetween (from->targetRpm, rpm)) <= request.allowPitchCents)
            bank.loops.push_back (pitchLoopTo (*from, bank.cycles, rpm, sampleRate, request.range));
        else
            stillUncovered.push_back (rpm);
    }

    bank.uncoveredRpms = stillUncovered;
}

void sortByTarget (std::vector<RampLoop>& loops, const std::vector<double>& targets)
{
    const auto position = [&] (const RampLoop& loop) { return std::find (targets.begin(), targets.end(), loop.targetRpm) - targets.begin(); };
    std::stable_sort (loops.begin(), loops.end(), [&] (const RampLoop& a, const RampLoop& b) { return position (a) < position (b); });
}
}

PlannedBank planBank (Session& session, const BankRequest& request)
{
    PlannedBank bank;
    bank.track = trackEngineSpeed (*session.source, session.sampleRate, request.range);
    bank.cycles = cutCyclesAlongTrack (*session.source, bank.track, session.sampleRate, request.cutting);

    if (! bank.track.empty())
    {
        const auto [slowest, fastest] = std::minmax_element (bank.track.begin(), bank.track.end(), [] (const EngineSpeedPoint& a, const EngineSpeedPoint& b) { return a.rpm < b.rpm; });
        bank.lowestRpm = slowest->rpm;
        bank.highestRpm = fastest->rpm;
    }

    const RampLoopPlanner planner (bank.cycles, bank.track, session.sampleRate, session.source->getNumChannels(), request.range);

    for (const auto rpm : request.targetRpms)
    {
        if (auto loop = planner.plan (rpm, request.seconds))
            bank.loops.push_back (std::move (*loop));
        else
            bank.uncoveredRpms.push_back (rpm);
    }

    fillUncovered (bank, request, session.sampleRate);
    sortByTarget (bank.loops, request.targetRpms);

    session.detection = {};
    session.detection.regions = bank.cycles;
    return bank;
}

void matchLoads (PlannedBank& on, PlannedBank& off, int sampleRate, const EngineSpeedRange& range)
{
    for (auto& onLoop : on.loops)
    {
        auto offLoop = std::find_if (off.loops.begin(), off.loops.end(), [&] (const RampLoop& loop) { return loop.targetRpm == onLoop.targetRpm; });

        if (offLoop == off.loops.end())
            continue;

        const auto numCycles = std::min (onLoop.plan.numCycles(), offLoop->plan.numCycles());
        onLoop = keepMiddleCycles (onLoop, on.cycles, numCycles, sampleRate, range);
        *offLoop = keepMiddleCycles (*offLoop, off.cycles, numCycles, sampleRate, range);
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
