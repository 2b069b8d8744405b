/*
 * Works out what a point on the track plot means and how far windows and loops may move, without
 * keeping any state. A point is turned into seconds and RPM by the geometry, then into a sample of
 * one recording, at which the track and cycles are looked up. Each recording has its own sample
 * rate, so times are compared in seconds and converted per recording. The scene's bank pointers
 * are read unchecked and must not be null.
 */
#include "bankwindow/TrackViewGeometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// Rounds to the nearest sample: 0.5 s at 48000 Hz is sample 24000.
juce::int64 sampleAt (const BankPlotRecording& recording, double seconds)
{
    return (juce::int64) std::llround (seconds * recording.sampleRate);
}

// The candidate line within reach of a point, if any. The lines follow the track scaled by each
// ratio, so the tracked RPM is looked up at the point's own moment: at 3000 rpm, a ratio of 2 is
// tested at the height of 6000 rpm.
std::optional<int> candidateAt (const TrackScene& scene, const TrackGeometry& geometry, juce::Point<float> point)
{
    if (! scene.stretch.has_value() || ! scene.stretch->withCandidates || ! juce::isPositiveAndBelow (scene.stretch->recording, (int) scene.recordings.size()))
        return {};

    const auto& stretch = *scene.stretch;
    const auto seconds = geometry.secondsAt (point.x);

    // A stretch dragged leftwards ends before it starts, so its bounds are sorted here.
    if (seconds < std::min (stretch.start, stretch.end) || seconds > std::max (stretch.start, stretch.end))
        return {};

    const auto& recording = scene.recordings[(size_t) stretch.recording];
    const auto rpm = trackedRpmAt (recording.bank->track, sampleAt (recording, seconds));

    if (! rpm.has_value())
        return {};

    std::optional<int> nearest;
    auto nearestDistance = candidateReach;

    for (size_t i = 0; i < candidateRatios.size(); ++i)
    {
        const auto distance = std::abs (geometry.y (*rpm * candidateRatios[i].value()) - point.y);

        // Starting from candidateReach makes this both the reach test and the search for the
        // nearest; a line exactly at that distance still counts.
        if (distance <= nearestDistance)
        {
            nearest = (int) i;
            nearestDistance = distance;
        }
    }

    return nearest;
}

/** A band as it is hit: never smaller than smallestBandToHit each way. */
juce::Rectangle<float> hitArea (juce::Rectangle<float> band)
{
    // A band 3 pixels wide and 20 high is hit as 8 by 20.
    return band.withSizeKeepingCentre (std::max (band.getWidth(), smallestBandToHit), std::max (band.getHeight(), smallestBandToHit));
}

/** The band on top under a point: the last drawn, and a refused one is
    drawn over the rest. */
std::optional<LoopRef> bandAt (const TrackScene& scene, const TrackGeometry& geometry, juce::Point<float> point)
{
    std::optional<LoopRef> found;

    for (size_t r = 0; r < scene.recordings.size(); ++r)
    {
        for (size_t l = 0; l < scene.recordings[r].bank->loops.size(); ++l)
        {
            const LoopRef ref { (int) r, (int) l };
            const auto refused = std::any_of (scene.refused.begin(), scene.refused.end(), [ref] (const RefusedPlacement& placement) { return placement.loop == ref; });

            // A loop with a refused placement is left to the second pass, which runs last so that
            // its hit wins. Overwriting found rather than returning early is what gives the
            // topmost band.
            if (! refused && hitArea (bandShown (scene, ref, geometry)).contains (point))
                found = ref;
        }
    }

    for (const auto& placement : scene.refused)
        if (hitArea (bandShown (scene, placement.loop, geometry)).contains (point))
            found = placement.loop;

    return found;
}
} // namespace

TrackHit trackHitAt (const TrackScene& scene, const TrackGeometry& geometry, juce::Point<float> point)
{
    if (! geometry.getArea().contains (point))
        return {};

    if (const auto candidate = candidateAt (scene, geometry, point))
        return { TrackTarget::candidate, {}, *candidate };

    if (const auto band = bandAt (scene, geometry, point))
        return { TrackTarget::band, *band, -1 };

    return {};
}

// With tracks at 3000 and 3400 rpm, a point at 3300 picks the second, 100 away against 300. On a
// tie the earlier recording wins. It returns 0 for an empty scene too, so callers must check for
// recordings before indexing with it.
int nearestRecording (const TrackScene& scene, double seconds, double rpm)
{
    auto nearest = 0;
    auto nearestDistance = std::numeric_limits<double>::max();

    for (size_t i = 0; i < scene.recordings.size(); ++i)
    {
        const auto& recording = scene.recordings[i];

        if (const auto tracked = trackedRpmAt (recording.bank->track, sampleAt (recording, seconds)); tracked.has_value() && std::abs (*tracked - rpm) < nearestDistance)
        {
            nearest = (int) i;
            nearestDistance = std::abs (*tracked - rpm);
        }
    }

    return nearest;
}

// Needs the cycles sorted by start. The search finds the first cycle starting after the sample, so
// the one before it is the only one tested. With cycles of 900 samples at 0 and 1000, sample 950
// falls in the gap and gives none, while 1000 gives index 1.
std::optional<size_t> cycleAt (const RegionList& cycles, juce::int64 sample)
{
    const auto after = std::upper_bound (cycles.begin(), cycles.end(), sample, [] (juce::int64 s, const Region& cycle) { return s < cycle.startSample; });

    if (after == cycles.begin())
        return {};

    const auto& cycle = *(after - 1);

    // The end is exclusive, and the cast makes the sum 64-bit.
    if (sample >= (juce::int64) cycle.startSample + cycle.numSamples)
        return {};

    return (size_t) (after - 1 - cycles.begin());
}

TrackReadout readoutAt (const TrackScene& scene, const TrackGeometry& geometry, juce::Point<float> point)
{
    TrackReadout readout;
    readout.seconds = geometry.secondsAt (point.x);

    if (scene.recordings.empty())
        return readout;

    // One recording is chosen first, and both the speed and the cycle are then read from it at the
    // same sample, so they belong together.
    readout.recording = nearestRecording (scene, readout.seconds, geometry.rpmAt (point.y));
    const auto& recording = scene.recordings[(size_t) readout.recording];
    const auto sample = sampleAt (recording, readout.seconds);
    readout.rpm = trackedRpmAt (recording.bank->track, sample);
    readout.cycle = cycleAt (recording.bank->cycles, sample);
    readout.cycleValid = readout.cycle.has_value() && recording.bank->cycles[*readout.cycle].isValid;
    return readout;
}

juce::String describe (const TrackReadout& readout, const TrackScene& scene)
{
    juce::String text;

    // A single recording needs no name, and this also keeps an empty scene from being indexed.
    if (scene.recordings.size() > 1)
        text << scene.recordings[(size_t) readout.recording].load << ": ";

    text << juce::String (readout.seconds, 3) << " s";
    text << "  " << (readout.rpm.has_value() ? juce::String (juce::roundToInt (*readout.rpm)) + " rpm" : juce::String ("no engine"));

    if (readout.cycle.has_value())
        text << "  cycle " << juce::String ((juce::int64) *readout.cycle) << (readout.cycleValid ? ", valid" : ", not valid");

    return text;
}

// The window keeps its length when it meets an end instead of being cut: in 10 s, a window from 7
// to 11 comes back as 6 to 10. Only one longer than the whole is shortened.
TimeWindow pannedWindow (TimeWindow window, double seconds, double longest)
{
    const auto length = std::min (window.length(), longest);
    const auto start = juce::jlimit (0.0, std::max (0.0, longest - length), window.start + seconds);
    return { start, start + length };
}

TimeWindow zoomedWindow (TimeWindow window, double around, double factor, double longest)
{
    if (longest <= 0.0 || window.length() <= 0.0)
        return { 0.0, std::max (0.0, longest) };

    // The lower limit gives way for recordings shorter than shortestWindowSeconds, as the limits
    // would otherwise be the wrong way round.
    const auto length = juce::jlimit (std::min (shortestWindowSeconds, longest), longest, window.length() * factor);
    // Taken from the limited length, not from factor, so zooming on at a limit leaves the window
    // still. Halving 2 to 6 around 3 gives 2.5 to 4.5, with 3 still a quarter of the way in.
    const auto scale = length / window.length();
    const TimeWindow zoomed { around - (around - window.start) * scale, around + (window.end - around) * scale };
    // A move of zero only brings the window back within the recordings; near an end this may shift
    // the moment zoomed around.
    return pannedWindow (zoomed, 0.0, longest);
}

double allowedOffset (const TrackScene& scene, LoopRef loop, double seconds)
{
    const auto& recording = scene.recordings[(size_t) loop.recording];
    const auto samples = samplesShown (scene, loop);
    // A loop over samples 96000 to 144000 of 480000 at 48000 Hz may move from 2 s earlier to 7 s
    // later.
    const auto earliest = -(double) samples.getStart() / recording.sampleRate;
    const auto latest = (double) (recording.numSamples - samples.getEnd()) / recording.sampleRate;
    // Including 0 keeps the limits in order even if the loop shown reaches past an end of its
    // recording.
    return juce::jlimit (std::min (earliest, 0.0), std::max (latest, 0.0), seconds);
}

std::vector<TrackAnchor> candidateAnchors (const BankPlotRecording& recording, const TrackStretch& stretch, SpeedRatio ratio)
{
    const auto from = std::min (stretch.start, stretch.end), to = std::max (stretch.start, stretch.end);
    // Rounding up keeps the anchors no further apart than anchorSpacingSeconds. A stretch from 1.0
    // to 1.6 s takes 3 steps, with anchors at 1.0, 1.2, 1.4 and 1.6 s. The minimum of one step
    // avoids dividing by zero.
    const auto steps = std::max (1, (int) std::ceil ((to - from) / anchorSpacingSeconds));
    std::vector<TrackAnchor> anchors;

    for (int i = 0; i <= steps; ++i)
    {
        const auto seconds = from + (to - from) * i / steps;

        // Moments without a tracked speed are skipped, so the result can be empty and callers must
        // allow for that.
        if (const auto rpm = trackedRpmAt (recording.bank->track, sampleAt (recording, seconds)))
            anchors.push_back ({ seconds, *rpm * ratio.value() });
    }

    return anchors;
}
