#pragma once

#include "plot/TrackPainter.h"

#include <optional>
#include <vector>

/** A speed the track must pass through: the engine ran at `rpm` at
    `seconds` into the recording. */
struct TrackAnchor
{
    double seconds = 0.0;
    double rpm = 0.0;
};

/** What a point of the track view can land on. */
enum class TrackTarget
{
    nothing,
    band,
    candidate
};

struct TrackHit
{
    TrackTarget target = TrackTarget::nothing;
    LoopRef loop; // the band's
    int candidate = -1; // an index into candidateRatios
};

/** A band this small is hard to hit: it is hit as if it were this many
    pixels wide and high around its centre. */
inline constexpr float smallestBandToHit = 8.0f;

/** How near a candidate line (in pixels, up or down) a point hits it. */
inline constexpr float candidateReach = 5.0f;

/** What lies under a point: a candidate line of the stretch first, the
    thing to pick once a stretch is chosen, then the band drawn on top. */
TrackHit trackHitAt (const TrackScene& scene, const TrackGeometry& geometry, juce::Point<float> point);

/** The recording a point at `seconds` and `rpm` means: the one whose track
    runs nearest it there, or the first where none hears an engine. */
int nearestRecording (const TrackScene& scene, double seconds, double rpm);

/** The index of the cycle holding a sample, if any does. */
std::optional<size_t> cycleAt (const RegionList& cycles, juce::int64 sample);

/** What the view says about the point under the pointer. */
struct TrackReadout
{
    double seconds = 0.0;
    int recording = 0;
    std::optional<double> rpm; // tracked there
    std::optional<size_t> cycle;
    bool cycleValid = false;
};

TrackReadout readoutAt (const TrackScene& scene, const TrackGeometry& geometry, juce::Point<float> point);

/** "12.345 s  3502 rpm  cycle 1234, valid", with the load first where there
    are two recordings. */
juce::String describe (const TrackReadout& readout, const TrackScene& scene);

/** The least time a view may show, in seconds: a few cycles of an idle. */
inline constexpr double shortestWindowSeconds = 0.05;

/** `window` made `factor` times as long around the moment `around`, which
    stays where it was, kept within [0, longest]. */
TimeWindow zoomedWindow (TimeWindow window, double around, double factor, double longest);

/** `window` moved later by `seconds` (earlier when negative), kept within
    [0, longest]. */
TimeWindow pannedWindow (TimeWindow window, double seconds, double longest);

/** How far a loop's band may really move when dragged by `seconds`: it
    stays within its recording. */
double allowedOffset (const TrackScene& scene, LoopRef loop, double seconds);

/** Anchors apart by this many seconds hold a stretch to a candidate line. */
inline constexpr double anchorSpacingSeconds = 0.25;

/** The anchors that hold the stretch's track to `ratio` times itself: one at
    each end and every anchorSpacingSeconds between, where it hears an
    engine. */
std::vector<TrackAnchor> candidateAnchors (const BankPlotRecording& recording, const TrackStretch& stretch, SpeedRatio ratio);
