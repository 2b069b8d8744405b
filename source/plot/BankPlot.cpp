#include "plot/BankPlot.h"

#include "plot/PlotPalette.h"
#include "plot/PngFile.h"

#include <algorithm>
#include <cmath>

namespace
{
namespace colours
{
    using namespace plotPalette;
    const juce::Colour grid { 0xff3a3d44 };
    const juce::Colour targetLine { 0xff5a5e66 };
    const juce::Colour band = fine;
    const juce::Colour filledBand { 0xffffc107 };
    const juce::Colour invalidCycle = faulty;
    const juce::Colour onLoad { 0xffff8a3d };
    const juce::Colour offLoad { 0xff4fc3f7 };
    const juce::Colour unsure { 0xffb0a8c8 };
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

juce::Colour colourOf (const BankPlotRecording& recording)
{
    return recording.load == "off" ? colours::offLoad : colours::onLoad;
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

/** Seconds and RPM to pixels. */
class PlotArea
{
public:
    PlotArea (juce::Rectangle<float> boundsToUse, double secondsToShow, double lowestRpm, double highestRpm)
        : bounds (boundsToUse)
        , seconds (std::max (secondsToShow, 1e-3))
        , low (lowestRpm)
        , high (std::max (highestRpm, lowestRpm + 1.0))
    {
    }

    float x (double time) const { return bounds.getX() + (float) (time / seconds) * bounds.getWidth(); }
    float y (double rpm) const { return bounds.getBottom() - (float) ((rpm - low) / (high - low)) * bounds.getHeight(); }

    const juce::Rectangle<float> bounds;
    const double seconds, low, high;
};

/** The RPMs the plot spans: every tracked RPM and every target, with room. */
std::pair<double, double> rpmSpan (const std::vector<BankPlotRecording>& recordings)
{
    auto low = 1e9, high = 0.0;

    for (const auto& recording : recordings)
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

    if (high <= 0.0)
        return { 0.0, 1000.0 };

    const auto room = 0.05 * (high - low);
    return { std::max (0.0, low - room), high + room };
}

void drawGrid (juce::Graphics& g, const PlotArea& area)
{
    g.setFont (juce::Font (13.0f));

    const auto rpmStep = niceStep (area.high - area.low, 8);

    for (auto rpm = std::ceil (area.low / rpmStep) * rpmStep; rpm <= area.high; rpm += rpmStep)
    {
        g.setColour (colours::grid);
        g.drawHorizontalLine ((int) area.y (rpm), area.bounds.getX(), area.bounds.getRight());
        g.setColour (colours::axisText);
        g.drawText (juce::String (std::lround (rpm)), 0, (int) area.y (rpm) - 8, marginLeft - 8, 16, juce::Justification::centredRight);
    }

    const auto timeStep = niceStep (area.seconds, 10);

    for (auto time = 0.0; time <= area.seconds; time += timeStep)
    {
        g.setColour (colours::grid);
        g.drawVerticalLine ((int) area.x (time), area.bounds.getY(), area.bounds.getBottom());
        g.setColour (colours::axisText);
        g.drawText (juce::String (time, timeStep < 1.0 ? 1 : 0) + " s", (int) area.x (time) - 30, (int) area.bounds.getBottom() + 4, 60, 16, juce::Justification::centred);
    }

    g.setColour (colours::axisText);
    g.drawText ("rpm", 0, (int) area.bounds.getY() - 24, marginLeft - 8, 16, juce::Justification::centredRight);
    g.drawText ("time", area.bounds.toNearestInt().withTop ((int) area.bounds.getBottom() + 24).withHeight (16), juce::Justification::centred);
}

/** Each cycle's own RPM, from its length, where it lies in the recording. */
void drawCycles (juce::Graphics& g, const PlotArea& area, const BankPlotRecording& recording)
{
    const auto& bank = *recording.bank;

    if (bank.track.empty())
        return;

    // RPM per firing hertz: the same for every point of a track.
    const auto rpmPerHz = bank.track.front().rpm / bank.track.front().firingHz;

    for (const auto& cycle : bank.cycles)
    {
        const auto time = (cycle.startSample + cycle.numSamples / 2.0) / recording.sampleRate;
        const auto rpm = rpmPerHz * recording.sampleRate / cycle.numSamples;

        if (rpm < area.low || rpm > area.high)
            continue;

        g.setColour ((cycle.isValid ? colourOf (recording) : colours::invalidCycle).withAlpha (cycleDotAlpha));
        g.fillEllipse (area.x (time) - dotSize / 2, area.y (rpm) - dotSize / 2, dotSize, dotSize);
    }
}

/** The track where it hears an engine: where it does not, the speed it
    gives means nothing, and the line breaks. */
void drawTrack (juce::Graphics& g, const PlotArea& area, const BankPlotRecording& recording)
{
    juce::Path line;
    auto started = false;

    for (const auto& point : recording.bank->track)
    {
        if (! point.engine)
        {
            started = false;
            continue;
        }

        const juce::Point<float> at (area.x ((double) point.sample / recording.sampleRate), area.y (point.rpm));

        if (started)
            line.lineTo (at);
        else
            line.startNewSubPath (at);

        started = true;
    }

    g.setColour (colourOf (recording));
    g.strokePath (line, juce::PathStrokeType (trackThickness));
}

/** Full-height shading over every stretch where the track was unsure: its
    path repeated weakly there, or another speed repeated about as well. A
    wrong stretch of the track is most likely under it. */
void drawUnsureStretches (juce::Graphics& g, const PlotArea& area, const BankPlotRecording& recording)
{
    const auto& track = recording.bank->track;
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
        const auto left = area.x (i > 0 ? halfway (i - 1, i) : 0.0);
        const auto right = area.x (end < track.size() ? halfway (end - 1, end) : (double) recording.numSamples / recording.sampleRate);
        g.fillRect (juce::Rectangle<float> (left, area.bounds.getY(), std::max (1.0f, right - left), area.bounds.getHeight()));
        i = end;
    }
}

/** The band of ±2.5 % around where a loop's cycles were taken from. A filled
    loop's cycles lie where the engine ran at the RPM it was filled from, so
    its band goes there. */
juce::Rectangle<float> bandOf (const RampLoop& loop, const PlotArea& area, int sampleRate)
{
    const auto rpm = loop.filledFromRpm.value_or (loop.targetRpm);
    const auto left = area.x ((double) loop.sourceStart / sampleRate);
    const auto right = std::max (left + 2.0f, area.x ((double) loop.sourceEnd / sampleRate));
    const auto top = area.y (rpm * (1.0 + bandHalfWidth));
    return { left, top, right - left, area.y (rpm * (1.0 - bandHalfWidth)) - top };
}

/** Each loop's target as a faint line across, and its band. */
void drawLoopBands (juce::Graphics& g, const PlotArea& area, const BankPlotRecording& recording)
{
    for (const auto& loop : recording.bank->loops)
    {
        g.setColour (colours::targetLine);
        g.drawHorizontalLine ((int) area.y (loop.targetRpm), area.bounds.getX(), area.bounds.getRight());

        const auto band = bandOf (loop, area, recording.sampleRate);
        const auto colour = loop.filledFromRpm.has_value() ? colours::filledBand : colours::band;
        g.setColour (colour.withAlpha (bandAlpha));
        g.fillRect (band);
        g.setColour (colour);
        g.drawRect (band, 1.0f);
    }
}

/** Each band's RPM beside it, on the background, over everything else. */
void drawLoopLabels (juce::Graphics& g, const PlotArea& area, const BankPlotRecording& recording)
{
    const juce::Font font (12.0f, juce::Font::bold);
    g.setFont (font);

    for (const auto& loop : recording.bank->loops)
    {
        const auto band = bandOf (loop, area, recording.sampleRate);
        auto label = juce::String (loop.targetRpm) + (recording.load.isNotEmpty() ? " " + recording.load : juce::String());

        if (loop.filledFromRpm.has_value())
            label << " (from " << juce::String (*loop.filledFromRpm) << ")";

        // A filled loop shares its band with the loop it came from: its label
        // goes under that loop's.
        const auto labelY = loop.filledFromRpm.has_value() ? band.getCentreY() + labelHeight / 2 : band.getCentreY() - labelHeight / 2;
        const juce::Rectangle<float> box (band.getRight() + 4.0f, labelY, (float) font.getStringWidth (label) + 6.0f, labelHeight);

        g.setColour (colours::background.withAlpha (0.8f));
        g.fillRect (box);
        g.setColour (loop.filledFromRpm.has_value() ? colours::filledBand : colours::band);
        g.drawText (label, box.reduced (3.0f, 0.0f), juce::Justification::centredLeft);
    }
}

void drawLegend (juce::Graphics& g, int width, const std::vector<BankPlotRecording>& recordings)
{
    g.setFont (juce::Font (15.0f, juce::Font::bold));
    g.setColour (colours::axisText);
    g.drawText ("Engine speed tracked through the recording, and where each loop was cut", marginLeft, 10, width - marginLeft - marginRight, 20, juce::Justification::centredLeft);

    g.setFont (juce::Font (13.0f));
    auto x = width - marginRight - 130 * (int) recordings.size() - 370;

    for (const auto& recording : recordings)
    {
        g.setColour (colourOf (recording));
        g.fillRect (x, 18, 18, 3);
        g.drawText (recording.load.isEmpty() ? "tracked rpm" : recording.load + "-load rpm", x + 24, 10, 100, 20, juce::Justification::centredLeft);
        x += 130;
    }

    g.setColour (colours::band.withAlpha (bandAlpha));
    g.fillRect (x, 12, 18, 14);
    g.setColour (colours::axisText);
    g.drawText ("loop cut (+/-" + juce::String (loopRpmTolerance * 100.0) + " %)", x + 24, 10, 130, 20, juce::Justification::centredLeft);

    x += 150;
    g.setColour (colours::unsure.withAlpha (3.0f * unsureAlpha));
    g.fillRect (x, 12, 18, 14);
    g.setColour (colours::axisText);
    g.drawText ("track unsure", x + 24, 10, 100, 20, juce::Justification::centredLeft);
}
} // namespace

juce::Image drawBankPlot (const std::vector<BankPlotRecording>& recordings, int width, int height)
{
    juce::Image image (juce::Image::RGB, width, height, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.fillAll (colours::background);

    auto seconds = 0.0;

    for (const auto& recording : recordings)
        seconds = std::max (seconds, (double) recording.numSamples / recording.sampleRate);

    const auto [low, high] = rpmSpan (recordings);
    const PlotArea area (juce::Rectangle<int> (marginLeft, marginTop, width - marginLeft - marginRight, height - marginTop - marginBottom).toFloat(), seconds, low, high);

    for (const auto& recording : recordings)
        drawUnsureStretches (g, area, recording);

    drawGrid (g, area);

    for (const auto& recording : recordings)
        drawLoopBands (g, area, recording);

    for (const auto& recording : recordings)
        drawCycles (g, area, recording);

    for (const auto& recording : recordings)
        drawTrack (g, area, recording);

    for (const auto& recording : recordings)
        drawLoopLabels (g, area, recording);

    drawLegend (g, width, recordings);
    return image;
}

juce::Result writeBankPlot (const std::vector<BankPlotRecording>& recordings, const juce::File& file)
{
    return writePngFile (drawBankPlot (recordings, bankPlotWidth, bankPlotHeight), file);
}
