#pragma once

#include "analysis/EngineSpeedTracker.h"
#include "generation/RpmPath.h"

#include <juce_audio_basics/juce_audio_basics.h>

/** How closely one playing of a path follows another, the reference (the
    preview), once the two are aligned in time: 50 ms by 50 ms, the pitch the
    tool's own tracker hears and the short-term loudness, and the clicks
    each has by the reference's own yardstick. The worst pitch counts the
    windows where the played one is the farther from the path; where the
    reference is, they are counted apart. */
struct PlaybackComparison
{
    double offsetSeconds = 0.0; // how much later the played one starts, its waveform aligned
    double pitchOffsetSeconds = 0.0; // the same, its pitch track aligned
    int windows = 0; // the 50 ms compared
    int pitchWindows = 0; // of them, those where the tracker hears the engine in both
    int pitchWindowsLost = 0; // those where it hears the reference's engine but not the played one's
    int pitchWindowsPreviewStrays = 0; // those over the goal apart where the reference is the farther from the path
    double worstPitchPercent = 0.0;
    double worstPitchRpm = 0.0; // the reference's, where the worst pitch is
    double medianPitchPercent = 0.0;
    double worstLevelDb = 0.0; // the largest difference of a window, either way
    double medianLevelDb = 0.0; // the played one's level against the reference's
    int referenceClicks = 0;
    int playedClicks = 0;
    int clicksOnlyPlayed = 0; // with no click of the reference's near them
};

/** Whether the comparison compared anything. */
inline bool compared (const PlaybackComparison& comparison) { return comparison.windows > 0; }

/** Compares `played` with `reference`, both at `sampleRate`, along `path`
    (which the reference follows from its first frame), leaving out the
    first and last `edgeSeconds` of their overlap. Only the first channel
    of each is heard: the bank's loops are mono, and any mixer puts them on
    every channel alike. */
PlaybackComparison comparePlayback (const juce::AudioBuffer<float>& reference,
                                    const juce::AudioBuffer<float>& played,
                                    int sampleRate,
                                    const RpmPath& path,
                                    const EngineSpeedRange& range,
                                    double edgeSeconds);

/** The comparison on one line, for a test's message and a benchmark's table. */
juce::String describe (const PlaybackComparison& comparison);
