/*
 * Converts between RPM, firing rate and cycle length through one shared factor, turns per firing,
 * so the conversions undo each other except for rounding to whole samples.
 */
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
        // Dividing by a double first avoids integer truncation: 4 strokes and 6 cylinders give 2.0
        // / 6, a third of a turn.
        return (strokes / turnsPerFourStrokeCycle) / cylinders;
    }
}

double rpmForFiringRate (double firingHz, int cylinders, int strokes)
{
    return secondsPerMinute * firingHz * turnsPerFiring (cylinders, strokes);
}

double firingRateForRpm (double rpm, int cylinders, int strokes)
{
    return rpm / secondsPerMinute / turnsPerFiring (cylinders, strokes);
}

double rpmForCycleLength (double cycleLength, int sampleRate, int cylinders, int strokes)
{
    return rpmForFiringRate (sampleRate / cycleLength, cylinders, strokes);
}

int cycleLengthForRpm (double rpm, int sampleRate, int cylinders, int strokes)
{
    // The rpm must be above zero, or the quotient has no finite length to round.
    return (int) std::lround (sampleRate / firingRateForRpm (rpm, cylinders, strokes));
}
}
