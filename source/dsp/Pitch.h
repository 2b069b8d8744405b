#pragma once

#include <cmath>

namespace dsp
{
inline constexpr double centsPerOctave = 1200.0;

/** A frequency ratio (to / from) in cents: 1200 an octave up, -1200 down. */
inline double cents (double ratio)
{
    return centsPerOctave * std::log2 (ratio);
}
} // namespace dsp
