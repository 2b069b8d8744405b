#include "analysis/EngineSpeed.h"

#include <cmath>

namespace engineSpeed
{
namespace
{
    constexpr double secondsPerMinute = 60.0;
    constexpr double turnsPerFourStrokeCycle = 2.0;

    /** Each cylinder fires once per strokes / 2 turns, and the cylinders
        share those turns between them. */
    double turnsPerFiring (int cylinders, int strokes)
    {
        return (strokes / turnsPerFourStrokeCycle) / cylinders;
    }
}

double rpmForCycleLength (double cycleLength, int sampleRate, int cylinders, int strokes)
{
    const auto firingsPerSecond = sampleRate / cycleLength;
    return secondsPerMinute * firingsPerSecond * turnsPerFiring (cylinders, strokes);
}

int cycleLengthForRpm (double rpm, int sampleRate, int cylinders, int strokes)
{
    const auto firingsPerSecond = rpm / secondsPerMinute / turnsPerFiring (cylinders, strokes);
    return (int) std::lround (sampleRate / firingsPerSecond);
}
}
