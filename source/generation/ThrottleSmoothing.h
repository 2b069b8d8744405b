#pragma once

/** Where an engine is: its RPM, and its load from 0 (off, coasting) to 1
    (on, pulling). */
struct EngineState
{
    double rpm = 0.0;
    double load = 1.0;
};

/** Turns a throttle's targets, which jump whenever a slider or a key moves,
    into an RPM and a load that an engine could follow, block by block.

    The RPM moves towards its target no faster than an engine revs up, and
    falls back no faster than it slows down (more slowly: nothing but friction
    and pumping brakes it); that ramp then passes through a one-pole smoother,
    so that where it starts and stops the pitch bends rather than kinks, and no
    step is left for a zip. The load follows its target through a one-pole of
    its own. Both settle on their targets exactly, and a jump in a target is
    approached monotonically, without overshoot.

    Plain arithmetic on a few doubles: nothing allocates, locks or waits, so it
    runs in an audio callback. The Godot addon eases its engine the same way
    (docs/bank-playback.md). */
class ThrottleSmoother
{
public:
    // A free-revving petrol engine gains about 6000 rpm in a second...
    static constexpr double revvingRpmPerSecond = 6000.0;
    // ...and, throttle shut, sheds only about half of that.
    static constexpr double fallingRpmPerSecond = 3000.0;

    // Rounds the corners of the RPM's ramp: short beside the ramp itself, so
    // the engine still answers at once, long beside a block (5 ms at 48 kHz).
    static constexpr double rpmSmoothingSeconds = 0.03;

    // The load settles (to 5 %) in three time constants: 75 ms, a quick
    // lift-off rather than a switch, which would click as the loads swap.
    static constexpr double loadSmoothingSeconds = 0.025;

    // A one-pole approaches its target for ever; this close it is there. A
    // hundredth of an RPM is far below a cent anywhere in an engine's range,
    // and a ten-thousandth of the load far below any audible change of level.
    static constexpr double settledRpm = 0.01;
    static constexpr double settledLoad = 1.0e-4;

    /** Held at `rpm` and `load`: the targets and the state alike. */
    void reset (double rpm, double load) noexcept;

    /** Moves on by `seconds` towards the targets; returns where it got to. */
    EngineState advance (double targetRpm, double targetLoad, double seconds) noexcept;

    /** Where the last advance() (or reset()) left it. */
    EngineState getState() const noexcept { return { smoothedRpm, load }; }

private:
    double rampedRpm = 0.0; // the rate-limited ramp, before the smoother
    double smoothedRpm = 0.0;
    double load = 1.0;
};
