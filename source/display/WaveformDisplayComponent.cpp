#include "display/WaveformDisplayComponent.h"

#include "analysis/NumberText.h"
#include "display/Palette.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// The display is eleven rows high: caption, eight rows of signal band, the
// "Zoom" caption and the zoom controls.
constexpr int numRows = 11;
constexpr int bandTopRow = 1;
constexpr int bandBottomRow = 9;
constexpr int centreRow = 5;

const auto traceColour = palette::trace;
const auto bandColour = palette::band;
const auto invalidMarkerColour = palette::invalidMarker;
const auto detailBoxColour = palette::detailBox;
const auto detailTextColour = palette::detailText;

constexpr float thinLine = 1.0f;
constexpr float validMarkerThickness = 3.0f;

constexpr float detailBoxOffsetX = 5.0f;
constexpr float detailBoxWidth = 70.0f;
constexpr float detailBoxHeight = 20.0f;
constexpr int firstDetailBoxOffsetY = 5;
constexpr int detailBoxSpacingY = 25;
constexpr int levelBoxRow = 2;

// How far a marker's drawing reaches either side of its position: half the
// wide line to the left, the detail boxes to the right.
constexpr float markerReachLeft = validMarkerThickness * 0.5f + 1.0f;
constexpr float markerReachRight = detailBoxOffsetX + detailBoxWidth + 1.0f;

/** A marker alone in its pixel column is stroked as a line, exactly as it
    always was. Where several regions share a column the picture is only
    like the one all of them made, and filling the line as a rectangle costs
    a tenth: a view of a long recording has a shared column everywhere. */
void drawMarkerLine (juce::Graphics& g, float x, float top, float bottom, float thickness, bool exact)
{
    if (exact)
        g.drawLine (x, top, x, bottom, thickness);
    else
        g.fillRect (juce::Rectangle<float> (x - thickness * 0.5f, top, thickness, bottom - top));
}

int readIndex (const juce::Label& label)
{
    return parseLeadingInteger (label.getText());
}

// Indices are written out in full at any size: "1e+06" would read back as 1.
void writeIndex (juce::Label& label, juce::int64 index)
{
    label.setText (juce::String (index), juce::dontSendNotification);
}

void setUpIndexLabel (juce::Label& label, const juce::String& id)
{
    label.setComponentID (id);
    label.setEditable (true, true, false);
    label.setJustificationType (juce::Justification::centred);
    label.setText ("-1", juce::dontSendNotification);
}

// A sample scaled to the band: +1 is the top, 0 the centre line, -1 the bottom.
// The scaled value is at most 1 in magnitude by construction of the gain; the
// clamp only keeps a NaN or infinity read from a damaged file out of the path.
float normalisedSample (float sample, float gain)
{
    const auto scaled = sample * gain;
    return std::isfinite (scaled) ? juce::jlimit (-1.0f, 1.0f, scaled) : 0.0f;
}
}

WaveformDisplayComponent::WaveformDisplayComponent (juce::String caption)
    : captionLabel (std::move (caption))
{
    addAndMakeVisible (captionLabel);
    addAndMakeVisible (zoomGroupLabel);

    addAndMakeVisible (firstRegionLabel);
    setUpIndexLabel (firstRegionLabel, "firstRegionLabel");
    firstRegionLabel.onTextChange = [this] { firstRegionEdited(); };

    addAndMakeVisible (lastRegionLabel);
    setUpIndexLabel (lastRegionLabel, "lastRegionLabel");
    lastRegionLabel.onTextChange = [this] { lastRegionEdited(); };

    addAndMakeVisible (previousButton);
    previousButton.onClick = [this] { showPreviousRegions(); };

    addAndMakeVisible (nextButton);
    nextButton.onClick = [this] { showNextRegions(); };

    addAndMakeVisible (resetButton);
    resetButton.onClick = [this] { showAllRegions(); };

    addAndMakeVisible (detailsButton);
    detailsButton.setClickingTogglesState (true);
    detailsButton.setToggleState (true, juce::dontSendNotification);
    detailsButton.onClick = [this] { repaint(); };
}

WaveformDisplayComponent::~WaveformDisplayComponent() = default;

void WaveformDisplayComponent::setSignal (juce::AudioBuffer<float> newSignal)
{
    setSignal (shareSignal (std::move (newSignal)));
}

void WaveformDisplayComponent::setSignal (SharedSignal newSignal)
{
    displayedSignal = newSignal != nullptr ? std::move (newSignal) : emptySignal();

    const auto numSamples = signalLength();
    viewStartSample = 0;
    viewEndSample = numSamples;

    // A silent signal keeps unit gain, so it draws as a flat trace on the
    // centre line instead of dividing by a zero peak.
    const auto peak = numSamples > 0 ? displayedSignal->getMagnitude (0, numSamples) : 0.0f;
    gain = (peak > 0.0f && std::isfinite (peak)) ? 1.0f / peak : 1.0f;

    firstShownRegion = -1;
    lastShownRegion = -1;
    writeIndex (firstRegionLabel, -1);
    writeIndex (lastRegionLabel, -1);

    displayedRegions.clear();
    repaint();
}

void WaveformDisplayComponent::setRegions (RegionList newRegions)
{
    if (newRegions.empty())
        return;

    displayedRegions = std::move (newRegions);
    firstShownRegion = 0;
    lastShownRegion = numRegions() - 1;
    writeIndex (firstRegionLabel, 0);
    writeIndex (lastRegionLabel, lastShownRegion);
    repaint();
}

int WaveformDisplayComponent::numRegions() const
{
    return (int) displayedRegions.size();
}

int WaveformDisplayComponent::signalLength() const
{
    // A buffer can report samples without having a channel to hold them.
    return displayedSignal->getNumChannels() > 0 ? displayedSignal->getNumSamples() : 0;
}

int WaveformDisplayComponent::rowHeight() const
{
    return getHeight() / numRows;
}

//==============================================================================
void WaveformDisplayComponent::resized()
{
    const auto w = getWidth();
    const auto u = rowHeight();
    const auto h = w / 2;

    captionLabel.setBounds (0, 0, w, u);
    zoomGroupLabel.setBounds (h - 2 * u, 9 * u, 4 * u, u);
    previousButton.setBounds (h - 2 * u, 10 * u, u, u);
    firstRegionLabel.setBounds (h - u, 10 * u, u, u);
    lastRegionLabel.setBounds (h, 10 * u, u, u);
    nextButton.setBounds (h + u, 10 * u, u, u);
    resetButton.setBounds (h + 3 * u, 10 * u, u, u);
    detailsButton.setBounds (h + 11 * u, 10 * u, u, u);
}

//==============================================================================
// The index labels hold what the user sees and edits; the handlers correct
// what was typed into a valid range and then derive the view from the labels.

void WaveformDisplayComponent::firstRegionEdited()
{
    const auto n = numRegions();

    if (n == 0)
    {
        writeIndex (firstRegionLabel, -1);
        return;
    }

    // f keeps the typed number even when the label is reset, so a first index
    // typed past the last one ends up equal to the last one.
    const auto f = readIndex (firstRegionLabel);

    if (f < 0 || f > n - 1)
        writeIndex (firstRegionLabel, 0);

    const auto l = readIndex (lastRegionLabel);

    if (f > l)
        writeIndex (firstRegionLabel, l);

    updateVisibleRange();
}

void WaveformDisplayComponent::lastRegionEdited()
{
    const auto n = numRegions();

    if (n == 0)
    {
        writeIndex (lastRegionLabel, -1);
        return;
    }

    const auto l = readIndex (lastRegionLabel);

    if (l < 0 || l > n - 1)
        writeIndex (lastRegionLabel, n - 1);

    const auto f = readIndex (firstRegionLabel);

    if (f > l)
        writeIndex (lastRegionLabel, std::min<juce::int64> ((juce::int64) f + 1, n - 1));

    updateVisibleRange();
}

void WaveformDisplayComponent::showPreviousRegions()
{
    const auto f = readIndex (firstRegionLabel);
    const auto l = readIndex (lastRegionLabel);

    if (f > l || f == -1 || l == -1 || numRegions() < 2 || lastRegionLabel.getText().isEmpty())
        return;

    const auto shown = (juce::int64) l - f + 1;
    writeIndex (firstRegionLabel, std::max<juce::int64> (f - shown, 0));
    writeIndex (lastRegionLabel, std::max<juce::int64> ((juce::int64) f - 1, 0));
    updateVisibleRange();
}

void WaveformDisplayComponent::showNextRegions()
{
    const auto f = readIndex (firstRegionLabel);
    const auto l = readIndex (lastRegionLabel);
    const auto n = numRegions();

    if (f > l || f == -1 || l == -1 || n < 2 || lastRegionLabel.getText().isEmpty())
        return;

    const auto shown = (juce::int64) l - f + 1;
    writeIndex (firstRegionLabel, std::min<juce::int64> ((juce::int64) l + 1, n - 1));
    writeIndex (lastRegionLabel, std::min<juce::int64> (l + shown, n - 1));
    updateVisibleRange();
}

void WaveformDisplayComponent::showAllRegions()
{
    writeIndex (firstRegionLabel, 0);
    writeIndex (lastRegionLabel, numRegions() - 1);
    updateVisibleRange();
}

void WaveformDisplayComponent::updateVisibleRange()
{
    const auto f = readIndex (firstRegionLabel);
    const auto l = readIndex (lastRegionLabel);
    const auto n = numRegions();

    if (f < 0 || l < 0 || f > n - 1 || l > n - 1 || f > l)
        return;

    const auto& first = displayedRegions[(size_t) f];
    const auto& last = displayedRegions[(size_t) l];

    firstShownRegion = f;
    lastShownRegion = l;
    viewStartSample = first.startSample;
    viewEndSample = (int) juce::jlimit<juce::int64> (0,
                                                     std::numeric_limits<int>::max(),
                                                     (juce::int64) last.startSample + last.numSamples);
    repaint();
}

//==============================================================================
void WaveformDisplayComponent::paint (juce::Graphics& g)
{
    const auto showDetails = detailsButton.getToggleState();
    const auto w = (float) getWidth();
    const auto u = rowHeight();

    g.setColour (bandColour);
    g.fillRect (juce::Rectangle<float> (0.0f, (float) (bandTopRow * u), w, (float) ((bandBottomRow - bandTopRow) * u)));

    g.setColour (traceColour);
    g.drawLine (0.0f, (float) (centreRow * u), w, (float) (centreRow * u), thinLine);

    paintTrace (g);

    if (displayedRegions.empty())
        return;

    paintRegionMarkers (g, showDetails);

    // The closing marker sits on the right edge: the end of the view.
    g.setColour (traceColour);
    g.drawLine (w, (float) (bandTopRow * u), w, (float) (bandBottomRow * u), validMarkerThickness);
}

void WaveformDisplayComponent::paintTrace (juce::Graphics& g) const
{
    const auto numSamples = signalLength();
    const auto w = getWidth();

    if (numSamples == 0 || w <= 0)
        return;

    const auto u = rowHeight();
    const auto top = (float) (bandTopRow * u);
    const auto bottom = (float) (bandBottomRow * u);
    const auto* samples = displayedSignal->getReadPointer (0);

    juce::Path trace;
    trace.preallocateSpace (3 * w);
    trace.startNewSubPath (0.0f, (float) (centreRow * u));

    // Point sampling: one sample per pixel column, so drawing costs the same
    // for a second of audio as for an hour. The 64-bit product keeps long
    // recordings on wide screens from overflowing; the clamp keeps a view that
    // reaches past the signal from reading outside it.
    const auto span = (juce::int64) viewEndSample - viewStartSample - 1;

    for (int i = 0; i < w; ++i)
    {
        const auto k = juce::jlimit<juce::int64> (0, numSamples - 1, viewStartSample + (span * i) / w);
        const auto s = normalisedSample (samples[k], gain);
        trace.lineTo ((float) i, ((s + 1.0f) * (top - bottom) * 0.5f) + bottom);
    }

    g.strokePath (trace, juce::PathStrokeType (thinLine));
}

float WaveformDisplayComponent::markerPosition (const Region& region, float scale) const
{
    return (float) ((juce::int64) region.startSample - viewStartSample) * scale;
}

/** Of the regions shown whose drawing reaches into the component, those that
    leave their mark on a pixel column: the last one in it, and before that
    the last valid one, whose wide line would show around a thin invalid
    marker. Drawing the others underneath would be lost work. Where regions
    lie a pixel or more apart, that is every one of them, in order. */
std::vector<WaveformDisplayComponent::PaintedMarker> WaveformDisplayComponent::regionsToPaint (float scale, bool showDetails) const
{
    const auto first = std::max (firstShownRegion, 0);
    const auto last = std::min (lastShownRegion, numRegions() - 1);
    const auto width = (float) getWidth();
    const auto reachRight = showDetails ? markerReachRight : markerReachLeft;

    std::vector<PaintedMarker> painted;
    auto lastInColumn = -1;
    auto lastValidInColumn = -1;
    auto regionsInColumn = 0;
    auto column = std::numeric_limits<float>::lowest();

    auto finishColumn = [&] {
        const auto alone = regionsInColumn == 1;

        if (lastValidInColumn >= 0 && lastValidInColumn != lastInColumn)
            painted.push_back ({ lastValidInColumn, alone });

        if (lastInColumn >= 0)
            painted.push_back ({ lastInColumn, alone });
    };

    for (auto i = first; i <= last; ++i)
    {
        const auto x = markerPosition (displayedRegions[(size_t) i], scale);

        if (x + reachRight < 0.0f || x - markerReachLeft > width)
            continue;

        if (std::floor (x) != column)
        {
            finishColumn();
            column = std::floor (x);
            lastInColumn = -1;
            lastValidInColumn = -1;
            regionsInColumn = 0;
        }

        lastInColumn = i;
        ++regionsInColumn;

        if (displayedRegions[(size_t) i].isValid)
            lastValidInColumn = i;
    }

    finishColumn();
    return painted;
}

/** Whether a region's thin line would vanish under the wide line of a valid
    region less than a pixel after it, as in views with several regions to a
    pixel. Thin lines in between cover nothing. */
bool WaveformDisplayComponent::thinLineIsCovered (int regionIndex, float x, float scale) const
{
    const auto last = std::min (lastShownRegion, numRegions() - 1);

    for (auto next = regionIndex + 1; next <= last; ++next)
    {
        const auto& region = displayedRegions[(size_t) next];

        if (markerPosition (region, scale) - x >= 1.0f)
            return false;

        if (region.isValid)
            return true;
    }

    return false;
}

void WaveformDisplayComponent::paintRegionMarkers (juce::Graphics& g, bool showDetails) const
{
    const auto u = rowHeight();
    const auto top = (float) (bandTopRow * u);
    const auto bottom = (float) (bandBottomRow * u);

    // A view of zero width (regions of length 0, or a signal of no samples)
    // is drawn as if one sample wide rather than dividing by zero.
    const auto viewWidth = std::max<juce::int64> ((juce::int64) viewEndSample - viewStartSample, 1);
    const auto scale = (float) getWidth() / (float) viewWidth;
    const auto painted = regionsToPaint (scale, showDetails);
    const auto boxesNotCovered = std::numeric_limits<float>::max();

    // The next painted region that has boxes: they are drawn over this one's.
    std::vector<int> nextWithBoxes (painted.size(), -1);

    for (auto j = (int) painted.size() - 2; j >= 0; --j)
    {
        const auto next = painted[(size_t) j + 1].region;
        nextWithBoxes[(size_t) j] = displayedRegions[(size_t) next].isValid ? next : nextWithBoxes[(size_t) j + 1];
    }

    for (size_t j = 0; j < painted.size(); ++j)
    {
        const auto i = painted[j].region;
        const auto exact = painted[j].alone;
        const auto& region = displayedRegions[(size_t) i];
        const auto x = markerPosition (region, scale);

        if (region.isValid)
        {
            g.setColour (traceColour);
            drawMarkerLine (g, x, top, bottom, validMarkerThickness, exact);

            // The box text leaves the colour black, which gives a valid marker
            // with boxes its dark core inside the wide whitesmoke line.
            if (showDetails)
            {
                // Where the next boxes cover every pixel.
                const auto next = nextWithBoxes[j];
                const auto coveredFrom = next >= 0 ? std::ceil (markerPosition (displayedRegions[(size_t) next], scale) + detailBoxOffsetX)
                                                   : boxesNotCovered;
                paintDetailBoxes (g, i, x, next, coveredFrom);
            }
        }
        else
        {
            g.setColour (invalidMarkerColour);
        }

        if (! thinLineIsCovered (i, x, scale))
            drawMarkerLine (g, x, top, bottom, thinLine, exact);
    }
}

bool WaveformDisplayComponent::hasLevelBox (const Region& region) const
{
    // The level at the cut: only for a start that lies inside the signal.
    return region.startSample >= 0 && region.startSample < signalLength();
}

/** A text lying wholly right of coveredFrom, where the next region's boxes
    cover every pixel, is painted over and is not drawn. */
void WaveformDisplayComponent::paintDetailBoxes (juce::Graphics& g, int regionIndex, float x, int nextBoxesRegion, float coveredFrom) const
{
    const auto& region = displayedRegions[(size_t) regionIndex];
    const auto firstBoxTop = centreRow * rowHeight() + firstDetailBoxOffsetY;
    const auto* next = nextBoxesRegion >= 0 ? &displayedRegions[(size_t) nextBoxesRegion] : nullptr;

    auto drawBox = [&] (int row, const juce::String& text) {
        const juce::Rectangle<float> box (x + detailBoxOffsetX,
                                          (float) (firstBoxTop + row * detailBoxSpacingY),
                                          detailBoxWidth,
                                          detailBoxHeight);
        g.setColour (detailBoxColour);
        g.fillRect (box);
        g.setColour (detailTextColour);

        const auto rowCovered = next != nullptr && (row != levelBoxRow || hasLevelBox (*next));
        const auto textWidth = g.getCurrentFont().getStringWidthFloat (text);
        // A pixel of slack for glyphs that reach left of their advance.
        const auto textLeft = box.getX() + std::max (0.0f, (detailBoxWidth - textWidth) * 0.5f) - 1.0f;

        if (! (rowCovered && textLeft >= coveredFrom))
            g.drawText (text, box, juce::Justification::centred, true);
    };

    drawBox (0, juce::String (regionIndex));
    drawBox (1, juce::String (region.startSample));

    if (hasLevelBox (region))
    {
        const auto level = displayedSignal->getSample (0, region.startSample);
        drawBox (levelBoxRow, formatDecibels (juce::Decibels::gainToDecibels (level)));
    }

    drawBox (3, juce::String (region.numSamples));
}
