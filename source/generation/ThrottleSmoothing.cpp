#include "generation/ThrottleSmoothing.h"

#include <algorithm>
#include <cmath>

namespace
{
/** `value` a one-pole's share of the way to `target` after `seconds`; on
    the target once that close. */
double smoothTowards (double value, double target, double seconds, double timeConstant, double settled)
{
    const auto next = value + (target - value) * (1.0 - std::exp (-seconds / timeConstant));
    return std::abs (target - next) < settled ? target : next;
}
} // namespace

void ThrottleSmoother::reset (double rpm, double newLoad) noexcept
{
    rampedRpm = smoothedRpm = rpm;
    load = newLoad;
}

EngineState ThrottleSmoother::advance (double targetRpm, double targetLoad, double seconds) noexcept
{
    if (targetRpm > rampedRpm)
        rampedRpm = std::min (targetRpm, rampedRpm + revvingRpmPerSecond * seconds);
    else
        rampedRpm = std::max (targetRpm, rampedRpm - fallingRpmPerSecond * seconds);

    smoothedRpm = smoothTowards (smoothedRpm, rampedRpm, seconds, rpmSmoothingSeconds, settledRpm);
    load = smoothTowards (load, targetLoad, seconds, loadSmoothingSeconds, settledLoad);
    return getState();
}
