#include "session/RampBank.h"

#include <algorithm>

PlannedBank planBank (Session& session, const BankRequest& request)
{
    PlannedBank bank;
    bank.track = trackEngineSpeed (*session.source, session.sampleRate, request.range);
    bank.cycles = cutCyclesAlongTrack (*session.source, bank.track, session.sampleRate);

    for (const auto& point : bank.track)
    {
        bank.lowestRpm = bank.lowestRpm > 0.0 ? std::min (bank.lowestRpm, point.rpm) : point.rpm;
        bank.highestRpm = std::max (bank.highestRpm, point.rpm);
    }

    for (const auto rpm : request.targetRpms)
    {
        if (auto loop = planRampLoop (bank.cycles, bank.track, session.sampleRate, session.source->getNumChannels(), rpm, request.range, request.seconds))
            bank.loops.push_back (std::move (*loop));
        else
            bank.uncoveredRpms.push_back (rpm);
    }

    session.detection = {};
    session.detection.regions = bank.cycles;
    return bank;
}
