#pragma once

#include "session/RampBank.h"

#include <optional>
#include <vector>

/** A loop every `step` rpm from `from` to `to`, both multiples of it. */
struct RpmSteps
{
    double from = 0.0, to = 0.0, step = 0.0;

    int numLoops() const;

    /** Every RPM, as `bank --rpm-range FROM:TO:STEP` gives them. */
    std::vector<double> rpms() const;

    /** As `bank` takes them: "2000:3200:200" for --rpm-range, or "3000"
        for --rpm when there is one RPM. */
    juce::String text() const;
};

/** The fewest loops a proposal makes whenever the recordings cover enough,
    and the most it makes over any range up to 18000 rpm wide (see
    proposeRpms). */
inline constexpr int fewestProposedLoops = 6;
inline constexpr int mostProposedLoops = 10;

/** The RPMs to cut a bank at when nobody chose them, from what its
    recordings cover (one, or the on-load and off-load pair, where both
    cover): fewestProposedLoops to mostProposedLoops loops a round step apart,
    each RPM with its whole band of loopRpmTolerance inside the range, so
    that the engine really held it. A range too narrow for that many loops
    at the finest step gets the loops it holds, and one narrower than a
    band gets its round middle. None when the recordings share no speed. */
std::optional<RpmSteps> proposeRpms (const std::vector<RpmCoverage>& coverages);
