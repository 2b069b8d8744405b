#pragma once

#include "analysis/EngineSpeedTracker.h"
#include "analysis/Region.h"
#include "generation/CyclePlan.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <optional>

/** Cuts the whole recording into cycles one tracked firing period apart: from
    the first rising zero crossing (of the first channel), each next cut is
    the rising crossing nearest to one period after the last. A cycle is
    valid when its length is within `lengthTolerance` (a fraction) of the
    period tracked there. These are the grains a granular engine plays, each
    with its own RPM. */
RegionList cutCyclesAlongTrack (const juce::AudioBuffer<float>& recording, const std::vector<EngineSpeedPoint>& track, int sampleRate, double lengthTolerance = 0.05);

/** The RPM a cycle stands for: the track's, at the cycle's middle. */
double rpmOfCycle (const Region& cycle, const std::vector<EngineSpeedPoint>& track);

/** One loop of a bank: where in the recording it was cut, and how. */
struct RampLoop
{
    CyclePlan plan; // consecutive cycles in order, so every seam but the wrap is natural
    double targetRpm = 0.0;
    double recordedRpm = 0.0; // the mean of the cycles used
    double medianPitchChangeCents = 0.0; // from resampling each cycle to the target length
    juce::int64 sourceStart = 0, sourceEnd = 0; // the stretch of the recording, in samples
};

/** A loop at `targetRpm` from the valid consecutive cycles around where the
    track came nearest it, each within `rpmTolerance` (a fraction) of it: as
    many as make at least `seconds` at the target cycle length, or as many as
    the stretch holds, at least `fewestCycles`. Nothing where the recording
    never held the target that long: a loop is never invented. */
std::optional<RampLoop> planRampLoop (const RegionList& cycles,
                                      const std::vector<EngineSpeedPoint>& track,
                                      int sampleRate,
                                      int numChannels,
                                      double targetRpm,
                                      const EngineSpeedRange& range,
                                      double seconds,
                                      double rpmTolerance = 0.03,
                                      int fewestCycles = 4);
