#include "plot/TrackPainter.h"

#include "plot/PlotPalette.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace
{
namespace colours
{
    using namespace plotPalette;
    const juce::Colour grid { 0xff3a3d44 };
    const juce::Colour targetLine { 0xff5a5e66 };
    const juce::Colour band = fine;
    const juce::Colour filledBand { 0xffffc107 };
    const juce::Colour refusedBand = faulty;
    const juce::Colour invalidCycle = faulty;
    const juce::Colour onLoad { 0xffff8a3d };
    const juce::Colour offLoad { 0xff4fc3f7 };
    const juce::Colour unsure { 0xffb0a8c8 };
    const juce::Colour highlight { 0xffffffff };
    const juce::Colour stretch { 0xff9575cd };
    const juce::Colour candidate { 0xffe0e0e0 };
} // namespace colours

// The band each loop was cut within, as a fraction of its RPM.
constexpr double bandHalfWidth = loopRpmTolerance;

constexpr int marginLeft = 70, marginRight = 24, marginTop = 44, marginBottom = 48;
constexpr float trackThickness = 2.0f;
constexpr float dotSize = 2.0f;
constexpr float cycleDotAlpha = 0.25f;
constexpr float bandAlpha = 0.35f;
constexpr float unsureAlpha = 0.14f;
constexpr float labelHeight = 14.0f;

constexpr float waveformAlpha = 0.12f;
constexpr float selectedBandAlpha = 0.6f;
constexpr float highlightThickness = 2.0f;
constexpr float movingBandAlpha = 0.2f;
constexpr float stretchAlpha = 0.16f;
constexpr float candidateThickness = 1.5f;
constexpr float candidateDash[] = { 6.0f, 4.0f };
constexpr float candidateLabelWidth = 40.0f;

// Past this many, more dots on one pixel change nothing that shows.
constexpr std::uint16_t mostDotsCounted = 1000;

// Seconds are never shown over less than this, so that nothing divides by 0.
constexpr double shortestWindow = 1e-3;

// Room above and below the RPMs drawn, as a fraction of their span.
constexpr double rpmRoom = 0.05;

juce::Colour colourOf (const BankPlotRecording& recording)
{
    return recording.load == "off" ? colours::offLoad : colours::onLoad;
}

juce::Colour bandColourOf (const RampLoop& loop)
{
    return loop.filledFromRpm.has_value() ? colours::filledBand : colours::band;
}

/** A round step for grid lines that gives about `wanted` of them over `span`. */
double niceStep (double span, int wanted)
{
    const auto rough = span / wanted;
    const auto magnitude = std::pow (10.0, std::floor (std::log10 (rough)));

    for (const auto multiple : { 1.0, 2.0, 2.5, 5.0 })
        if (rough <= multiple * magnitude)
            return multiple * magnitude;

    return 10.0 * magnitude;
}

/** Decimals for the time axis's labels. The whole picture keeps one for any
    step under a second; a view that zooms needs as many as its steps have. */
int timeLabelDecimals (double step, bool zoomable)
{
    if (step >= 1.0)
        return 0;

    if (! zoomable)
        return 1;

    auto decimals = 1;

    while (decimals < 6 && std::abs (step * std::pow (10.0, decimals) - std::round (step * std::pow (10.0, decimals))) > 1e-6)
        ++decimals;

    return decimals;
}

const WaveformSummary* waveformOf (const TrackScene& scene, size_t recording)
{
    return recording < scene.waveforms.size() ? scene.waveforms[recording] : nullptr;
}

/** The track points [first, end) between two moments, in seconds. */
std::pair<size_t, size_t> pointsWithin (const std::vector<EngineSpeedPoint>& track, double start, double end, int sampleRate)
{
    const auto byStart = [] (const EngineSpeedPoint& point, juce::int64 sample) { return point.sample < sample; };
    const auto first = std::lower_bound (track.begin(), track.end(), (juce::int64) std::ceil (start * sampleRate), byStart);
    const auto last = std::lower_bound (first, track.end(), (juce::int64) std::floor (end * sampleRate) + 1, byStart);
    return { (size_t) (first - track.begin()), (size_t) (last - track.begin()) };
}

/** The track points a window of the recording shows, with one more each
    side so that the line reaches the edges. */
std::pair<size_t, size_t> pointsShown (const std::vector<EngineSpeedPoint>& track, const TrackGeometry& geometry, int sampleRate)
{
    const auto [first, end] = pointsWithin (track, geometry.getWindow().start, geometry.getWindow().end, sampleRate);
    return { first > 0 ? first - 1 : first, std::min (track.size(), end + 1) };
}

/** The cycles [first, end) that reach into the window. */
std::pair<size_t, size_t> cyclesShown (const RegionList& cycles, const TrackGeometry& geometry, int sampleRate)
{
    const auto window = geometry.getWindow();
    const auto byEnd = [] (const Region& cycle, double sample) { return cycle.startSample + cycle.numSamples < sample; };
    const auto byStart = [] (double sample, const Region& cycle) { return sample < cycle.startSample; };
    const auto first = std::lower_bound (cycles.begin(), cycles.end(), window.start * sampleRate, byEnd);
    const auto end = std::upper_bound (first, cycles.end(), window.end * sampleRate, byStart);
    return { (size_t) (first - cycles.begin()), (size_t) (end - cycles.begin()) };
}

/** The RPMs the picture spans: every tracked RPM and every target, and the
    candidate lines of a stretch, with room. */
std::pair<double, double> rpmSpan (const TrackScene& scene)
{
    auto low = 1e9, high = 0.0;

    for (const auto& recording : scene.recordings)
    {
        for (const auto& point : recording.bank->track)
        {
            if (! point.engine)
                continue;

            low = std::min (low, point.rpm);
            high = std::max (high, point.rpm);
        }

        for (const auto& loop : recording.bank->loops)
        {
            low = std::min (low, loop.targetRpm * (1.0 - bandHalfWidth));
            high = std::max (high, loop.targetRpm * (1.0 + bandHalfWidth));
        }
    }

    if (scene.stretch.has_value() && scene.stretch->withCandidates && juce::isPositiveAndBelow (scene.stretch->recording, (int) scene.recordings.size()))
    {
        const auto& recording = scene.recordings[(size_t) scene.stretch->recording];

        for (const auto& point : recording.bank->track)
        {
            const auto seconds = (double) point.sample / recording.sampleRate;

            if (! point.engine || seconds < scene.stretch->start || seconds > scene.stretch->end)
                continue;

            // The ratios run from the slowest candidate to the fastest.
            low = std::min (low, point.rpm * candidateRatios.front().value());
            high = std::max (high, point.rpm * candidateRatios.back().value());
        }
    }

    if (high <= 0.0)
        return { 0.0, 1000.0 };

    const auto room = rpmRoom * (high - low);
    return { std::max (0.0, low - room), high + room };
}

/** Limits drawing to the plot's area in a view that zooms, where the data
    runs on beyond its edges. The whole picture draws as it always has. */
class PlotClip
{
public:
    PlotClip (juce::Graphics& graphics, const TrackScene& scene, const TrackGeometry& geometry)
        : g (graphics)
        , clipped (scene.window.has_value())
    {
        if (! clipped)
            return;

        g.saveState();
        g.reduceClipRegion (geometry.getArea().getSmallestIntegerContainer());
    }

    ~PlotClip()
    {
        if (clipped)
            g.restoreState();
    }

private:
    juce::Graphics& g;
    const bool clipped;

    JUCE_DECLARE_NON_COPYABLE (PlotClip)
};
} // namespace

double longestSeconds (const std::vector<BankPlotRecording>& recordings)
{
    auto seconds = 0.0;

    for (const auto& recording : recordings)
        seconds = std::max (seconds, (double) recording.numSamples / recording.sampleRate);

    return seconds;
}

TrackGeometry::TrackGeometry (juce::Rectangle<float> plotArea, TimeWindow windowShown, juce::Range<double> rpmsShown)
    : area (plotArea)
    , window { windowShown.start, std::max (windowShown.end, windowShown.start + shortestWindow) }
    , low (rpmsShown.getStart())
    , high (std::max (rpmsShown.getEnd(), rpmsShown.getStart() + 1.0))
{
}

TrackGeometry TrackGeometry::of (juce::Rectangle<int> bounds, const TrackScene& scene)
{
    const auto [low, high] = rpmSpan (scene);
    const auto window = scene.window.value_or (TimeWindow { 0.0, longestSeconds (scene.recordings) });
    const auto area = juce::Rectangle<int> (bounds.getX() + marginLeft, bounds.getY() + marginTop, bounds.getWidth() - marginLeft - marginRight, bounds.getHeight() - marginTop - marginBottom);
    return { area.toFloat(), window, { low, high } };
}

juce::Rectangle<float> bandOver (const RampLoop& loop, juce::int64 sourceStart, juce::int64 sourceEnd, const TrackGeometry& geometry, int sampleRate)
{
    // A filled loop's cycles lie where the engine ran at the RPM it was
    // filled from, so its band goes there.
    const auto rpm = loop.filledFromRpm.value_or (loop.targetRpm);
    const auto left = geometry.x ((double) sourceStart / sampleRate);
    const auto right = std::max (left + 2.0f, geometry.x ((double) sourceEnd / sampleRate));
    const auto top = geometry.y (rpm * (1.0 + bandHalfWidth));
    return { left, top, right - left, geometry.y (rpm * (1.0 - bandHalfWidth)) - top };
}

juce::Rectangle<float> loopBand (const RampLoop& loop, const TrackGeometry& geometry, int sampleRate)
{
    return bandOver (loop, loop.sourceStart, loop.sourceEnd, geometry, sampleRate);
}

std::optional<double> trackedRpmAt (const std::vector<EngineSpeedPoint>& track, juce::int64 sample)
{
    const auto after = std::lower_bound (track.begin(), track.end(), sample, [] (const EngineSpeedPoint& point, juce::int64 s) { return point.sample < s; });

    if (after == track.end())
        return track.empty() || ! track.back().engine ? std::nullopt : std::optional<double> (track.back().rpm);

    if (after == track.begin() || after->sample == sample)
        return after->engine ? std::optional<double> (after->rpm) : std::nullopt;

    const auto& before = *(after - 1);

    if (! before.engine || ! after->engine)
        return std::nullopt;

    const auto fraction = (double) (sample - before.sample) / (double) (after->sample - before.sample);
    return before.rpm + fraction * (after->rpm - before.rpm);
}

namespace
{
void drawGrid (juce::Graphics& g, juce::Rectangle<int> bounds, const TrackGeometry& geometry, bool zoomable)
{
    g.setFont (juce::Font (13.0f));
    const auto area = geometry.getArea();
    const auto rpmStep = niceStep (geometry.highestRpm() - geometry.lowestRpm(), 8);

    for (auto rpm = std::ceil (geometry.lowestRpm() / rpmStep) * rpmStep; rpm <= geometry.highestRpm(); rpm += rpmStep)
    {
        g.setColour (colours::grid);
        g.drawHorizontalLine ((int) geometry.y (rpm), area.getX(), area.getRight());
        g.setColour (colours::axisText);
        g.drawText (juce::String (std::lround (rpm)), bounds.getX(), (int) geometry.y (rpm) - 8, marginLeft - 8, 16, juce::Justification::centredRight);
    }

    const auto window = geometry.getWindow();
    const auto timeStep = niceStep (window.length(), 10);
    const auto decimals = timeLabelDecimals (timeStep, zoomable);

    for (auto time = std::ceil (window.start / timeStep) * timeStep; time <= window.end; time += timeStep)
    {
        g.setColour (colours::grid);
        g.drawVerticalLine ((int) geometry.x (time), area.getY(), area.getBottom());
        g.setColour (colours::axisText);
        g.drawText (juce::String (time, decimals) + " s", (int) geometry.x (time) - 30, (int) area.getBottom() + 4, 60, 16, juce::Justification::centred);
    }

    g.setColour (colours::axisText);
    g.drawText ("rpm", bounds.getX(), (int) area.getY() - 24, marginLeft - 8, 16, juce::Justification::centredRight);
    g.drawText ("time", area.toNearestInt().withTop ((int) area.getBottom() + 24).withHeight (16), juce::Justification::centred);
}

/** Each recording's first channel, faint, in a lane of its own across the
    area, drawn a pixel column at a time from its summary. */
void drawWaveforms (juce::Graphics& g, const TrackGeometry& geometry, const TrackScene& scene)
{
    const auto area = geometry.getArea().toNearestInt();
    const auto laneHeight = area.getHeight() / std::max (1, (int) scene.recordings.size());

    for (size_t i = 0; i < scene.recordings.size(); ++i)
    {
        const auto* waveform = waveformOf (scene, i);

        if (waveform == nullptr || waveform->peak() <= 0.0f)
            continue;

        const auto& recording = scene.recordings[i];
        const auto centre = (float) area.getY() + ((float) i + 0.5f) * (float) laneHeight;
        const auto scale = 0.5f * (float) laneHeight / waveform->peak();
        const auto lastSample = waveform->getNumSamples();
        g.setColour (colourOf (recording).withAlpha (waveformAlpha));

        // Whole pixels: a rectangle on pixel boundaries is filled directly,
        // without the edge table any other shape needs.
        for (auto x = area.getX(); x < area.getRight(); ++x)
        {
            const auto start = (juce::int64) std::floor (geometry.secondsAt ((float) x) * recording.sampleRate);
            const auto end = (juce::int64) std::floor (geometry.secondsAt ((float) (x + 1)) * recording.sampleRate);

            if (end <= 0 || start >= lastSample)
                continue;

            const auto extremes = waveform->extremesOver (start, end);
            const auto top = juce::roundToInt (centre - extremes.getEnd() * scale);
            const auto bottom = juce::roundToInt (centre - extremes.getStart() * scale);
            g.fillRect (x, top, 1, std::max (1, bottom - top));
        }
    }
}

/** Full-height shading over every stretch where the track was unsure: its
    path repeated weakly there, or another speed repeated about as well. A
    wrong stretch of the track is most likely under it. */
void drawUnsureStretches (juce::Graphics& g, const TrackGeometry& geometry, const BankPlotRecording& recording)
{
    const auto& track = recording.bank->track;
    const auto area = geometry.getArea();
    g.setColour ((recording.load == "off" ? colours::offLoad : colours::unsure).withAlpha (unsureAlpha));

    for (size_t i = 0; i < track.size();)
    {
        if (! track[i].unsure)
        {
            ++i;
            continue;
        }

        auto end = i;

        while (end < track.size() && track[end].unsure)
            ++end;

        // Each point stands for the time from halfway to the one before it
        // to halfway to the one after.
        const auto halfway = [&] (size_t a, size_t b) { return (double) (track[a].sample + track[b].sample) / 2.0 / recording.sampleRate; };
        const auto left = geometry.x (i > 0 ? halfway (i - 1, i) : 0.0);
        const auto right = geometry.x (end < track.size() ? halfway (end - 1, end) : (double) recording.numSamples / recording.sampleRate);
        g.fillRect (juce::Rectangle<float> (left, area.getY(), std::max (1.0f, right - left), area.getHeight()));
        i = end;
    }
}

/** The stretch picked to correct, shaded across the whole height. */
void drawStretch (juce::Graphics& g, const TrackGeometry& geometry, const TrackStretch& stretch)
{
    const auto area = geometry.getArea();
    const auto left = geometry.x (std::min (stretch.start, stretch.end));
    const auto right = geometry.x (std::max (stretch.start, stretch.end));
    const juce::Rectangle<float> shaded (left, area.getY(), std::max (1.0f, right - left), area.getHeight());
    g.setColour (colours::stretch.withAlpha (stretchAlpha));
    g.fillRect (shaded);
    g.setColour (colours::stretch);
    g.fillRect (shaded.withWidth (1.0f));
    g.fillRect (shaded.withLeft (shaded.getRight() - 1.0f));
}
} // namespace

juce::Range<juce::int64> samplesShown (const TrackScene& scene, LoopRef ref)
{
    const auto& loop = scene.recordings[(size_t) ref.recording].bank->loops[(size_t) ref.loop];
    juce::Range<juce::int64> samples (loop.sourceStart, loop.sourceEnd);

    for (const auto& placement : scene.refused)
        if (placement.loop == ref)
            samples = { placement.sourceStart, placement.sourceEnd };

    return samples;
}

juce::Rectangle<float> bandShown (const TrackScene& scene, LoopRef ref, const TrackGeometry& geometry, double offsetSeconds)
{
    const auto& recording = scene.recordings[(size_t) ref.recording];
    const auto samples = samplesShown (scene, ref);
    const auto offset = (juce::int64) std::llround (offsetSeconds * recording.sampleRate);
    return bandOver (recording.bank->loops[(size_t) ref.loop], samples.getStart() + offset, samples.getEnd() + offset, geometry, recording.sampleRate);
}

namespace
{
bool isRefused (const TrackScene& scene, LoopRef ref)
{
    return std::any_of (scene.refused.begin(), scene.refused.end(), [ref] (const RefusedPlacement& placement) { return placement.loop == ref; });
}

/** Whether a view that zooms may leave out something this far outside its
    area. The whole picture draws everything, as it always has. */
bool outsideView (const TrackScene& scene, const TrackGeometry& geometry, juce::Rectangle<float> drawn)
{
    return scene.window.has_value() && ! drawn.intersects (geometry.getArea());
}

/** Each loop's target as a faint line across, and its band: brighter and
    outlined when it is selected, left to the refused one in red when it
    was asked to go where it cannot. */
void drawLoopBands (juce::Graphics& g, const TrackGeometry& geometry, const TrackScene& scene, int index)
{
    const auto& recording = scene.recordings[(size_t) index];
    const auto area = geometry.getArea();

    for (size_t i = 0; i < recording.bank->loops.size(); ++i)
    {
        const auto& loop = recording.bank->loops[i];
        const LoopRef ref { index, (int) i };
        g.setColour (colours::targetLine);
        g.drawHorizontalLine ((int) geometry.y (loop.targetRpm), area.getX(), area.getRight());

        const auto band = loopBand (loop, geometry, recording.sampleRate);

        if (isRefused (scene, ref) || outsideView (scene, geometry, band))
            continue;

        const auto selected = scene.selectedLoop == ref;
        const auto colour = bandColourOf (loop);
        g.setColour (colour.withAlpha (selected ? selectedBandAlpha : bandAlpha));
        g.fillRect (band);
        g.setColour (selected ? colours::highlight : colour);
        g.drawRect (band, selected ? highlightThickness : 1.0f);
    }
}

/** Where each refused loop was asked to go, in red. */
void drawRefusedBands (juce::Graphics& g, const TrackGeometry& geometry, const TrackScene& scene)
{
    for (const auto& placement : scene.refused)
    {
        const auto band = bandShown (scene, placement.loop, geometry);
        g.setColour (colours::refusedBand.withAlpha (scene.selectedLoop == placement.loop ? selectedBandAlpha : bandAlpha));
        g.fillRect (band);
        g.setColour (scene.selectedLoop == placement.loop ? colours::highlight : colours::refusedBand);
        g.drawRect (band, highlightThickness);
    }
}

/** The band being dragged, outlined where it would go now. */
void drawMovingBand (juce::Graphics& g, const TrackGeometry& geometry, const TrackScene& scene)
{
    const auto& moving = *scene.moving;
    const auto& loop = scene.recordings[(size_t) moving.loop.recording].bank->loops[(size_t) moving.loop.loop];
    const auto band = bandShown (scene, moving.loop, geometry, moving.offsetSeconds);
    g.setColour (bandColourOf (loop).withAlpha (movingBandAlpha));
    g.fillRect (band);
    g.setColour (colours::highlight);
    g.drawRect (band, highlightThickness);
}

/** Each pixel's dots of one colour as one: as dark as `count` dots on top of
    each other would make it. */
float alphaOfDots (int count)
{
    return 1.0f - std::pow (1.0f - cycleDotAlpha, (float) count);
}

struct CycleDot
{
    juce::Point<float> at;
    bool valid;
};

/** Draws the dots a pixel at a time: a ten-minute ramp has a hundred
    thousand cycles, a few on every pixel of the track. */
class DotsPerPixel
{
public:
    explicit DotsPerPixel (juce::Rectangle<int> areaToUse)
        : area (areaToUse)
        , counts ((size_t) (area.getWidth() * area.getHeight()) * 2, 0)
    {
    }

    void add (const CycleDot& dot)
    {
        const auto column = (int) std::floor (dot.at.x) - area.getX();
        const auto row = (int) std::floor (dot.at.y) - area.getY();

        if (! juce::isPositiveAndBelow (column, area.getWidth()) || ! juce::isPositiveAndBelow (row, area.getHeight()))
            return;

        const auto cell = ((size_t) (row * area.getWidth() + column)) * 2 + (dot.valid ? 0 : 1);

        if (counts[cell] == 0)
            touched.push_back (cell);

        if (counts[cell] < mostDotsCounted)
            ++counts[cell];
    }

    void draw (juce::Graphics& g, juce::Colour valid) const
    {
        const auto size = (int) dotSize;

        for (const auto cell : touched)
        {
            const auto pixel = (int) (cell / 2);
            g.setColour ((cell % 2 == 0 ? valid : colours::invalidCycle).withAlpha (alphaOfDots (counts[cell])));
            g.fillRect (area.getX() + pixel % area.getWidth() - size / 2, area.getY() + pixel / area.getWidth() - size / 2, size, size);
        }
    }

private:
    const juce::Rectangle<int> area;
    std::vector<std::uint16_t> counts; // two per pixel: valid cycles, then invalid ones
    std::vector<size_t> touched;
};

/** Each cycle's own RPM, from its length, where it lies in the recording. */
void drawCycles (juce::Graphics& g, const TrackGeometry& geometry, const TrackScene& scene, const BankPlotRecording& recording)
{
    const auto& bank = *recording.bank;

    if (bank.track.empty())
        return;

    // RPM per firing hertz: the same for every point of a track.
    const auto rpmPerHz = bank.track.front().rpm / bank.track.front().firingHz;
    const auto [first, end] = scene.window.has_value() ? cyclesShown (bank.cycles, geometry, recording.sampleRate) : std::pair<size_t, size_t> { 0, bank.cycles.size() };
    std::optional<DotsPerPixel> pixels;

    if (scene.perPixel)
        pixels.emplace (geometry.getArea().getSmallestIntegerContainer());

    for (auto i = first; i < end; ++i)
    {
        const auto& cycle = bank.cycles[i];
        const auto time = (cycle.startSample + cycle.numSamples / 2.0) / recording.sampleRate;
        const auto rpm = rpmPerHz * recording.sampleRate / cycle.numSamples;

        if (rpm < geometry.lowestRpm() || rpm > geometry.highestRpm())
            continue;

        if (pixels.has_value())
        {
            pixels->add ({ { geometry.x (time), geometry.y (rpm) }, cycle.isValid });
            continue;
        }

        g.setColour ((cycle.isValid ? colourOf (recording) : colours::invalidCycle).withAlpha (cycleDotAlpha));
        g.fillEllipse (geometry.x (time) - dotSize / 2, geometry.y (rpm) - dotSize / 2, dotSize, dotSize);
    }

    if (pixels.has_value())
        pixels->draw (g, colourOf (recording));
}

/** Builds a line from points a pixel column at a time, keeping of each
    column's points only the first, the highest, the lowest and the last, in
    their order: the line looks the same, and a ten-minute track costs what
    the width of the view does. */
class LinePerPixel
{
public:
    explicit LinePerPixel (juce::Path& pathToBuild)
        : path (pathToBuild)
    {
    }

    void add (juce::Point<float> point)
    {
        const Kept kept { point, numAdded++ };
        const auto column = (int) std::floor (point.x);

        if (! inColumn || column != currentColumn)
        {
            flush();
            currentColumn = column;
            inColumn = true;
            columnPoints = { kept, kept, kept, kept };
            return;
        }

        if (point.y < columnPoints[highest].at.y)
            columnPoints[highest] = kept;

        if (point.y > columnPoints[lowest].at.y)
            columnPoints[lowest] = kept;

        columnPoints[last] = kept;
    }

    /** Ends the line here: the next point starts a new one. */
    void breakLine()
    {
        flush();
        started = false;
    }

    void flush()
    {
        if (! inColumn)
            return;

        std::sort (columnPoints.begin(), columnPoints.end(), [] (const Kept& a, const Kept& b) { return a.order < b.order; });

        for (size_t i = 0; i < columnPoints.size(); ++i)
        {
            if (i > 0 && columnPoints[i].order == columnPoints[i - 1].order)
                continue;

            if (started)
                path.lineTo (columnPoints[i].at);
            else
                path.startNewSubPath (columnPoints[i].at);

            started = true;
        }

        inColumn = false;
    }

private:
    struct Kept
    {
        juce::Point<float> at;
        int order; // how many points came before it
    };

    static constexpr size_t highest = 1, lowest = 2, last = 3;

    juce::Path& path;
    std::array<Kept, 4> columnPoints {}; // the first, highest, lowest and last
    int numAdded = 0;
    int currentColumn = 0;
    bool inColumn = false, started = false;
};

/** The track where it hears an engine, times `ratio`: where it does not,
    the speed it gives means nothing, and the line breaks. */
juce::Path trackLine (const BankPlotRecording& recording, const TrackGeometry& geometry, std::pair<size_t, size_t> points, double ratio, bool perPixel)
{
    const auto& track = recording.bank->track;
    juce::Path line;
    LinePerPixel columns (line);
    auto started = false;

    for (auto i = points.first; i < points.second; ++i)
    {
        const auto& point = track[i];

        if (! point.engine)
        {
            columns.breakLine();
            started = false;
            continue;
        }

        const juce::Point<float> at (geometry.x ((double) point.sample / recording.sampleRate), geometry.y (point.rpm * ratio));

        if (perPixel)
            columns.add (at);
        else if (started)
            line.lineTo (at);
        else
            line.startNewSubPath (at);

        started = true;
    }

    columns.flush();
    return line;
}

void drawTrack (juce::Graphics& g, const TrackGeometry& geometry, const TrackScene& scene, const BankPlotRecording& recording)
{
    const auto& track = recording.bank->track;
    const auto points = scene.window.has_value() ? pointsShown (track, geometry, recording.sampleRate) : std::pair<size_t, size_t> { 0, track.size() };
    g.setColour (colourOf (recording));
    g.strokePath (trackLine (recording, geometry, points, 1.0, scene.perPixel), juce::PathStrokeType (trackThickness));
}

/** The speeds the engine may really have run at over the stretch, each
    dashed along the track with its ratio at its end. */
void drawCandidates (juce::Graphics& g, const TrackGeometry& geometry, const TrackScene& scene)
{
    const auto& stretch = *scene.stretch;

    if (! juce::isPositiveAndBelow (stretch.recording, (int) scene.recordings.size()))
        return;

    const auto& recording = scene.recordings[(size_t) stretch.recording];
    const auto& track = recording.bank->track;
    const auto from = std::min (stretch.start, stretch.end), to = std::max (stretch.start, stretch.end);
    const auto points = pointsWithin (track, from, to, recording.sampleRate);
    const juce::PathStrokeType stroke (candidateThickness);
    g.setFont (juce::Font (12.0f, juce::Font::bold));

    for (const auto& ratio : candidateRatios)
    {
        const auto line = trackLine (recording, geometry, points, ratio.value(), scene.perPixel);
        juce::Path dashed;
        stroke.createDashedStroke (dashed, line, candidateDash, (int) std::size (candidateDash));
        g.setColour (colours::candidate);
        g.fillPath (dashed);

        if (const auto rpm = trackedRpmAt (track, (juce::int64) (to * recording.sampleRate)))
            g.drawText (ratio.label(), juce::Rectangle<float> (geometry.x (to) + 4.0f, geometry.y (*rpm * ratio.value()) - labelHeight / 2, candidateLabelWidth, labelHeight), juce::Justification::centredLeft);
    }
}

/** A label on the background beside a band. */
void drawBandLabel (juce::Graphics& g, const juce::String& label, juce::Rectangle<float> band, float labelY, juce::Colour colour, const juce::Font& font)
{
    const juce::Rectangle<float> box (band.getRight() + 4.0f, labelY, (float) font.getStringWidth (label) + 6.0f, labelHeight);
    g.setColour (colours::background.withAlpha (0.8f));
    g.fillRect (box);
    g.setColour (colour);
    g.drawText (label, box.reduced (3.0f, 0.0f), juce::Justification::centredLeft);
}

juce::String labelOf (const RampLoop& loop, const BankPlotRecording& recording)
{
    auto label = juce::String (loop.targetRpm) + (recording.load.isNotEmpty() ? " " + recording.load : juce::String());

    if (loop.filledFromRpm.has_value())
        label << " (from " << juce::String (*loop.filledFromRpm) << ")";

    return label;
}

/** Each band's RPM beside it, on the background, over everything else; a
    refused one's in red with the reason. */
void drawLoopLabels (juce::Graphics& g, const TrackGeometry& geometry, const TrackScene& scene, int index)
{
    const juce::Font font (12.0f, juce::Font::bold);
    g.setFont (font);
    const auto& recording = scene.recordings[(size_t) index];

    for (size_t i = 0; i < recording.bank->loops.size(); ++i)
    {
        const auto& loop = recording.bank->loops[i];
        const LoopRef ref { index, (int) i };
        const auto band = bandShown (scene, ref, geometry);

        if (outsideView (scene, geometry, band))
            continue;

        // A filled loop shares its band with the loop it came from: its label
        // goes under that loop's.
        const auto labelY = loop.filledFromRpm.has_value() ? band.getCentreY() + labelHeight / 2 : band.getCentreY() - labelHeight / 2;

        if (isRefused (scene, ref))
        {
            for (const auto& placement : scene.refused)
                if (placement.loop == ref)
                    drawBandLabel (g, labelOf (loop, recording) + ": " + placement.reason, band, labelY, colours::refusedBand, font);

            continue;
        }

        drawBandLabel (g, labelOf (loop, recording), band, labelY, bandColourOf (loop), font);
    }
}

void drawLegend (juce::Graphics& g, juce::Rectangle<int> bounds, const std::vector<BankPlotRecording>& recordings, bool titled)
{
    const auto left = bounds.getX(), top = bounds.getY();
    g.setFont (juce::Font (15.0f, juce::Font::bold));
    g.setColour (colours::axisText);

    if (titled)
        g.drawText ("Engine speed tracked through the recording, and where each loop was cut", left + marginLeft, top + 10, bounds.getWidth() - marginLeft - marginRight, 20, juce::Justification::centredLeft);

    g.setFont (juce::Font (13.0f));
    auto x = bounds.getRight() - marginRight - 130 * (int) recordings.size() - 370;

    for (const auto& recording : recordings)
    {
        g.setColour (colourOf (recording));
        g.fillRect (x, top + 18, 18, 3);
        g.drawText (recording.load.isEmpty() ? "tracked rpm" : recording.load + "-load rpm", x + 24, top + 10, 100, 20, juce::Justification::centredLeft);
        x += 130;
    }

    g.setColour (colours::band.withAlpha (bandAlpha));
    g.fillRect (x, top + 12, 18, 14);
    g.setColour (colours::axisText);
    g.drawText ("loop cut (+/-" + juce::String (loopRpmTolerance * 100.0) + " %)", x + 24, top + 10, 130, 20, juce::Justification::centredLeft);

    x += 150;
    g.setColour (colours::unsure.withAlpha (3.0f * unsureAlpha));
    g.fillRect (x, top + 12, 18, 14);
    g.setColour (colours::axisText);
    g.drawText ("track unsure", x + 24, top + 10, 100, 20, juce::Justification::centredLeft);
}

/** What lies under the grid: the waveforms, the unsure stretches and the
    stretch picked. */
void drawUnderGrid (juce::Graphics& g, const TrackGeometry& geometry, const TrackScene& scene)
{
    const PlotClip clip (g, scene, geometry);
    drawWaveforms (g, geometry, scene);

    for (const auto& recording : scene.recordings)
        drawUnsureStretches (g, geometry, recording);

    if (scene.stretch.has_value())
        drawStretch (g, geometry, *scene.stretch);
}

/** What lies over the grid: the bands, the cycles, the track, the
    candidates and the labels over all of it. */
void drawOverGrid (juce::Graphics& g, const TrackGeometry& geometry, const TrackScene& scene)
{
    const PlotClip clip (g, scene, geometry);
    const auto numRecordings = (int) scene.recordings.size();

    for (int i = 0; i < numRecordings; ++i)
        drawLoopBands (g, geometry, scene, i);

    drawRefusedBands (g, geometry, scene);

    if (scene.moving.has_value())
        drawMovingBand (g, geometry, scene);

    for (const auto& recording : scene.recordings)
        drawCycles (g, geometry, scene, recording);

    for (const auto& recording : scene.recordings)
        drawTrack (g, geometry, scene, recording);

    if (scene.stretch.has_value() && scene.stretch->withCandidates)
        drawCandidates (g, geometry, scene);

    for (int i = 0; i < numRecordings; ++i)
        drawLoopLabels (g, geometry, scene, i);
}
} // namespace

void paintTrack (juce::Graphics& g, juce::Rectangle<int> bounds, const TrackScene& scene)
{
    const auto geometry = TrackGeometry::of (bounds, scene);
    drawUnderGrid (g, geometry, scene);
    drawGrid (g, bounds, geometry, scene.window.has_value());
    drawOverGrid (g, geometry, scene);
    drawLegend (g, bounds, scene.recordings, scene.titled);
}
