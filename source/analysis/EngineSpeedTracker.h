#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>
#include <vector>

/** The engine and the speeds a track may find it at. */
struct EngineSpeedRange
{
    int cylinders = 4;
    int strokes = 4;
    double minRpm = 500.0;
    double maxRpm = 9000.0;
};

/** The engine's speed around one moment of a recording. */
struct EngineSpeedPoint
{
    juce::int64 sample = 0; // the centre of the window it was measured over
    double firingHz = 0.0;
    double rpm = 0.0;
};

/** Tracks an engine's firing period through a recording with YIN's
    cumulative mean normalised difference on sliding windows, which depends
    on the period, not on the waveform's shape or its zero crossings. Only
    the firing rates the engine range allows are searched, and the track
    keeps to the neighbourhood of its last period, so a smooth ramp is
    followed without jumping to half or double its speed. One point every
    `hopSeconds`, from the first channel. */
std::vector<EngineSpeedPoint> trackEngineSpeed (const juce::AudioBuffer<float>& recording, int sampleRate, const EngineSpeedRange& range, double hopSeconds = 0.01);

/** Where a track is known to lie roughly, as when a preview plays a bank
    along a path: each window searches only the periods within `reach` (a
    fraction) of the speed expected there, which rules out octave errors
    and still shows a loop cut at the wrong RPM. */
struct ExpectedSpeed
{
    std::function<double (juce::int64 sample)> rpmAt;
    double reach = 0.4;
};

std::vector<EngineSpeedPoint> trackEngineSpeed (const juce::AudioBuffer<float>& recording,
                                                int sampleRate,
                                                const EngineSpeedRange& range,
                                                const ExpectedSpeed& expected,
                                                double hopSeconds = 0.01);

/** The tracked RPM at a sample, interpolated between the points around it. */
double rpmAt (const std::vector<EngineSpeedPoint>& track, juce::int64 sample);
