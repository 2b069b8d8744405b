#include "session/ProposedRpms.h"

#include <algorithm>
#include <cmath>

namespace
{
// Round steps, each at most 1.5 times the one before. A loop every `step`
// through a span gives span / step loops, one more or less for where the
// multiples fall. So the largest step that still gives fewestProposedLoops
// (6) gives fewer than 6 * 1.5 + 1 = 10, since the step above it gives
// fewer than 6 (for any span below 9 of the largest step). Six to ten loops
// put the neighbours a game crossfades a fifth to a ninth of the range
// apart, near enough in pitch to blend, and are few enough to listen to
// each; the largest step makes the fewest of them.
constexpr double roundSteps[] = { 50, 75, 100, 150, 200, 250, 300, 400, 500, 750, 1000, 1500, 2000 };
constexpr double finestStep = roundSteps[0];

/** The multiples of `step` from `low` to `high`, if there is one. */
std::optional<RpmSteps> stepsWithin (double low, double high, double step)
{
    const RpmSteps steps { std::ceil (low / step) * step, std::floor (high / step) * step, step };

    if (steps.to < steps.from)
        return std::nullopt;

    return steps;
}
} // namespace

int RpmSteps::numLoops() const
{
    return (int) std::lround ((to - from) / step) + 1;
}

std::vector<double> RpmSteps::rpms() const
{
    std::vector<double> rpms;

    for (int i = 0; i < numLoops(); ++i)
        rpms.push_back (from + i * step);

    return rpms;
}

juce::String RpmSteps::text() const
{
    if (numLoops() == 1)
        return juce::String (from);

    return juce::String (from) + ":" + juce::String (to) + ":" + juce::String (step);
}

std::optional<RpmSteps> proposeRpms (const std::vector<RpmCoverage>& coverages)
{
    if (coverages.empty())
        return std::nullopt;

    // Only the speeds every load covers make a loop of each.
    auto lowest = coverages.front().lowest, highest = coverages.front().highest;

    for (const auto& coverage : coverages)
    {
        lowest = std::max (lowest, coverage.lowest);
        highest = std::min (highest, coverage.highest);
    }

    if (lowest <= 0.0 || highest < lowest)
        return std::nullopt;

    // A loop's cycles are taken where the track stays within
    // loopRpmTolerance of its RPM: its whole band lies inside the range,
    // so that the engine passed through all of it.
    const auto low = lowest / (1.0 - loopRpmTolerance), high = highest / (1.0 + loopRpmTolerance);
    std::optional<RpmSteps> proposed;

    for (const auto step : roundSteps)
        if (const auto steps = stepsWithin (low, high, step); steps.has_value() && steps->numLoops() >= fewestProposedLoops)
            proposed = steps;

    if (proposed.has_value())
        return proposed;

    if (const auto fewer = stepsWithin (low, high, finestStep))
        return fewer;

    const auto middle = std::round ((lowest + highest) / 2.0 / finestStep) * finestStep;

    if (middle <= 0.0)
        return std::nullopt;

    return RpmSteps { middle, middle, finestStep };
}
