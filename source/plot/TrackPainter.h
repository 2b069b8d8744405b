#pragma once

#include "plot/BankPlot.h"
#include "plot/WaveformSummary.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <optional>
#include <vector>

/** A stretch of time, in seconds from the start of the recordings. */
struct TimeWindow
{
    double start = 0.0, end = 0.0;

    double length() const { return end - start; }
};

/** One loop of one of the recordings drawn: their indices. */
struct LoopRef
{
    int recording = -1;
    int loop = -1;

    bool operator== (const LoopRef& other) const { return recording == other.recording && loop == other.loop; }
    bool operator!= (const LoopRef& other) const { return ! operator== (other); }
};

/** Where a loop was asked to go and could not, and why: the band it would
    have, drawn in red with the reason, instead of the loop's own. */
struct RefusedPlacement
{
    LoopRef loop;
    juce::int64 sourceStart = 0, sourceEnd = 0; // in samples of its recording
    juce::String reason;
};

/** A loop's band being dragged along the time axis, by this many seconds. */
struct MovingLoop
{
    LoopRef loop;
    double offsetSeconds = 0.0;
};

/** A stretch of one recording's track picked to be corrected. */
struct TrackStretch
{
    int recording = 0;
    double start = 0.0, end = 0.0; // seconds, either way round
    bool withCandidates = true; // not while it is still being dragged out
};

/** A multiple of the tracked speed the engine may really have run at where
    the tracker locked on to the wrong repetition: half, two thirds, three
    halves or twice as fast. */
struct SpeedRatio
{
    int numerator = 1, denominator = 1;

    double value() const { return (double) numerator / denominator; }
    juce::String label() const { return "x" + juce::String (numerator) + (denominator == 1 ? juce::String() : "/" + juce::String (denominator)); }
};

inline constexpr std::array<SpeedRatio, 4> candidateRatios { { { 1, 2 }, { 2, 3 }, { 3, 2 }, { 2, 1 } } };

/** Everything the track drawing shows. The bank plot is the recordings
    alone, whole; a window on screen adds the rest. */
struct TrackScene
{
    std::vector<BankPlotRecording> recordings;
    std::vector<const WaveformSummary*> waveforms; // beside the recordings, drawn underneath; empty or null for none
    std::optional<TimeWindow> window; // all of the longest recording when empty
    std::optional<LoopRef> selectedLoop;
    std::vector<RefusedPlacement> refused;
    std::optional<MovingLoop> moving;
    std::optional<TrackStretch> stretch; // shaded, with its candidate lines

    // Each pixel holds at most one cycle dot of each colour, as dark as the
    // dots that fell on it would have made it, and the track keeps only its
    // extremes in each pixel column: what a window needs to repaint a long
    // recording in time. The plot draws every dot and point.
    bool perPixel = false;

    // The plot's heading, which a window showing the track has no room for
    // beside the legend, and no need of.
    bool titled = true;
};

/** The length of the longest recording, in seconds. */
double longestSeconds (const std::vector<BankPlotRecording>& recordings);

/** Seconds and RPM to pixels and back, in the area the track is drawn in. */
class TrackGeometry
{
public:
    TrackGeometry (juce::Rectangle<float> plotArea, TimeWindow windowShown, juce::Range<double> rpmsShown);

    /** Where `scene` is drawn inside `bounds`: the area within the margins
        the axes and the legend take, the scene's window, and the RPMs its
        recordings (and any candidate lines) reach, with room. */
    static TrackGeometry of (juce::Rectangle<int> bounds, const TrackScene& scene);

    float x (double seconds) const { return area.getX() + (float) ((seconds - window.start) / window.length()) * area.getWidth(); }
    float y (double rpm) const { return area.getBottom() - (float) ((rpm - low) / (high - low)) * area.getHeight(); }
    double secondsAt (float xToUse) const { return window.start + (double) ((xToUse - area.getX()) / area.getWidth()) * window.length(); }
    double rpmAt (float yToUse) const { return low + (double) ((area.getBottom() - yToUse) / area.getHeight()) * (high - low); }

    juce::Rectangle<float> getArea() const { return area; }
    TimeWindow getWindow() const { return window; }
    double lowestRpm() const { return low; }
    double highestRpm() const { return high; }

private:
    juce::Rectangle<float> area;
    TimeWindow window;
    double low, high;
};

/** The band of ±loopRpmTolerance around the RPM a loop's cycles were taken
    at, over the stretch they were taken from. */
juce::Rectangle<float> loopBand (const RampLoop& loop, const TrackGeometry& geometry, int sampleRate);

/** The band a loop would have over [sourceStart, sourceEnd). */
juce::Rectangle<float> bandOver (const RampLoop& loop, juce::int64 sourceStart, juce::int64 sourceEnd, const TrackGeometry& geometry, int sampleRate);

/** The stretch of its recording, in samples, a loop's band shows: where it
    was cut, or where it was refused. */
juce::Range<juce::int64> samplesShown (const TrackScene& scene, LoopRef loop);

/** A loop's band where the scene has it now: where it was cut, or where it
    was refused, moved by `offsetSeconds`. */
juce::Rectangle<float> bandShown (const TrackScene& scene, LoopRef loop, const TrackGeometry& geometry, double offsetSeconds = 0.0);

/** The tracked RPM at a sample, between the two points around it; nothing
    where the track hears no engine. */
std::optional<double> trackedRpmAt (const std::vector<EngineSpeedPoint>& track, juce::int64 sample);

/** Draws the scene into `bounds`: the axes, each recording's waveform
    underneath, the shading where the tracker was unsure, each loop's band
    with its label, each cycle's own RPM as a dot, the track, and whatever
    the window adds (a selected loop, refused places, a dragged band, a
    stretch and its candidate lines), with the legend. */
void paintTrack (juce::Graphics& g, juce::Rectangle<int> bounds, const TrackScene& scene);
