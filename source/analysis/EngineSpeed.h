#pragma once

/** An engine's speed from its cycles, taking one detected cycle to be one
    firing: a four-stroke engine fires each cylinder every second turn, a
    two-stroke every turn. So the firing rate is sample rate / cycle length,
    and RPM = 30 x strokes x firing rate / cylinders. */
namespace engineSpeed
{
inline constexpr int fewestCylinders = 1;
inline constexpr int mostCylinders = 16;
inline constexpr int defaultStrokes = 4;

/** The RPM at which the engine fires `firingHz` times a second, and back. */
double rpmForFiringRate (double firingHz, int cylinders, int strokes);
double firingRateForRpm (double rpm, int cylinders, int strokes);

/** The RPM at which cycles of `cycleLength` samples are firings. */
double rpmForCycleLength (double cycleLength, int sampleRate, int cylinders, int strokes);

/** The cycle length in whole samples of firings at `rpm`. */
int cycleLengthForRpm (double rpm, int sampleRate, int cylinders, int strokes);
}
