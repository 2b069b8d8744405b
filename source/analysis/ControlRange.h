#pragma once

#include <juce_core/juce_core.h>

/** The range, step and start value of one on-screen slider. The screen builds
    its sliders from these and the command-line tool checks its options
    against them, so both accept exactly the same settings. */
struct ControlRange
{
    double minimum;
    double maximum;
    double interval;
    double initial;

    bool contains (double value) const { return value >= minimum && value <= maximum; }

    /** The value a slider with this range shows after setValue (value). */
    double snap (double value) const
    {
        return juce::NormalisableRange<double> (minimum, maximum, interval).snapToLegalValue (value);
    }
};

namespace controls
{
inline constexpr ControlRange filterFreq { 2.0, 200.0, 0.1, 50.0 };
inline constexpr ControlRange threshold { -60.0, 0.0, 1.0, -60.0 };
inline constexpr ControlRange maxFreq { 2.0, 200.0, 0.1, 200.0 };
inline constexpr ControlRange spectrum { 0.0, 100.0, 1.0, 100.0 };
inline constexpr ControlRange regLength { 0.0, 5000.0, 1.0, 1000.0 };
inline constexpr ControlRange regLeft { 0.0, 200.0, 1.0, 0.0 };
inline constexpr ControlRange regRight { 0.0, 200.0, 1.0, 0.0 };
inline constexpr ControlRange maxOffset { 0.0, 1000.0, 1.0, 1000.0 };
inline constexpr ControlRange regCount { 0.0, 200.0, 1.0, 200.0 };
}

/** "Reg Left" and "Reg Right" as Detect leaves them: ranged over the region
    indices, Left at 0 and Right at the last region. With fewer than two
    regions there is no range to choose from, but a slider needs one: 0 to 1,
    both at 0. */
inline ControlRange regionIndexRange (int numRegions, bool right)
{
    const auto top = numRegions >= 2 ? numRegions - 1 : 1;
    return { 0.0, (double) top, 1.0, right && numRegions >= 2 ? (double) top : 0.0 };
}
