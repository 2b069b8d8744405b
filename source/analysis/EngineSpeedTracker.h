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

    // How well the recording repeats itself one firing later here, from 0
    // (not at all: silence, noise) to 1 (exactly).
    double clarity = 1.0;
    bool engine = true; // repeats clearly enough to be an engine running
    bool unsure = false; // weakly, or another speed repeats about as well
};

/** Tracks an engine's firing period through a whole recording: how strongly
    the first channel repeats itself at every period the engine range allows
    (after a real low-pass and decimation), frame by frame, then the one path
    through all the frames that repeats best while changing speed least and
    never faster than an engine can (a Viterbi search, as pYIN makes). The
    range holds at every point, so a path at half, double, 2/3 or 3/2 the
    speed that would leave it anywhere costs leaving and coming back, which
    a short stretch that looks better cannot pay for. Each point says how
    clearly an engine is heard there. One point every `hopSeconds`. */
std::vector<EngineSpeedPoint> trackEngineSpeed (const juce::AudioBuffer<float>& recording, int sampleRate, const EngineSpeedRange& range, double hopSeconds = 0.01);

/** A speed someone who heard the recording knows the engine ran at, at one
    moment: where the recording alone misleads the tracker (a stretch that
    repeats better at half the speed), the path is held to it. */
struct SpeedAnchor
{
    double seconds = 0.0;
    double rpm = 0.0;

    bool operator== (const SpeedAnchor& other) const { return seconds == other.seconds && rpm == other.rpm; }
};

/** Around an anchor the path may only take speeds this close to it (a
    fraction): the band a loop's cycles must lie within. */
inline constexpr double anchorTolerance = 0.03;

/** Told how far a track has got, from 0 to 1; answers false to stop it. */
using TrackingProgress = std::function<bool (double fraction)>;

/** The same track, held to each anchor for `anchorReachSeconds` either side
    of it. `progress`, when given, hears how far the search has got and may
    stop it, which leaves the track empty. */
std::vector<EngineSpeedPoint> trackEngineSpeed (const juce::AudioBuffer<float>& recording,
                                                int sampleRate,
                                                const EngineSpeedRange& range,
                                                const std::vector<SpeedAnchor>& anchors,
                                                const TrackingProgress& progress,
                                                double hopSeconds = 0.01);

/** How long either side of its moment an anchor holds the path. */
inline constexpr double anchorReachSeconds = 0.05;

/** The longest run of points that hear an engine, in samples from the
    first point's centre to the last's. */
juce::int64 longestEngineStretch (const std::vector<EngineSpeedPoint>& track);

/** Where a track is known to lie roughly, as when a preview plays a bank
    along a path: at every frame the path may only take the speeds within
    `reach` (a fraction) of the speed expected there. That rules out the
    octave errors and the 2/3 and 3/2 of a speed that the recording alone
    might prefer, and still shows a loop whose cycles are not the engine's
    at its RPM. */
struct ExpectedSpeed
{
    std::function<double (juce::int64 sample)> rpmAt;
    double reach = 0.4;
};

/** The same track as the first, the whole search held to `expected`. */
std::vector<EngineSpeedPoint> trackEngineSpeed (const juce::AudioBuffer<float>& recording,
                                                int sampleRate,
                                                const EngineSpeedRange& range,
                                                const ExpectedSpeed& expected,
                                                double hopSeconds = 0.01);

/** The tracked RPM at a sample, interpolated between the points around it. */
double rpmAt (const std::vector<EngineSpeedPoint>& track, juce::int64 sample);
