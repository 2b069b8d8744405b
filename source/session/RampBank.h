#pragma once

#include "generation/RampCutting.h"
#include "session/Session.h"

#include <vector>

/** What a bank is cut from a ramp with. */
struct BankRequest
{
    EngineSpeedRange range;
    std::vector<double> targetRpms;
    double seconds = 1.0; // at least this much of each loop, where the ramp holds it
};

/** A bank planned from one recording: the engine's track, the cycles cut
    along it, a loop for every target it covers and the targets it does not. */
struct PlannedBank
{
    std::vector<EngineSpeedPoint> track;
    RegionList cycles;
    std::vector<RampLoop> loops; // in the order of the targets covered
    std::vector<double> uncoveredRpms;
    double lowestRpm = 0.0, highestRpm = 0.0; // the range the track covers
};

/** Tracks the session's recording, cuts it into cycles along the track and
    plans a loop for each target. The cycles become the session's regions,
    so `writeLoop` writes each loop as it writes any other. */
PlannedBank planBank (Session& session, const BankRequest& request);
